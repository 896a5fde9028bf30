#pragma once

#include "varmo/geometry/label/EntranceTransition.h"
#include "varmo/physics/label/ILabel.h"

namespace varmo::geometry::label {

// The point-label builder's resolved style.
struct PointLabelStyleResult;

// A label drawn at one map position: an icon with badges and a text part.
class IPointLabel : public physics::label::ILabel {
public:
    virtual void bindStyleResult(PointLabelStyleResult const& result, EntranceTransition entrance) = 0;
    virtual float getScale() const = 0;
    virtual void setScale(float scale) = 0;
};

}  // namespace varmo::geometry::label
