#pragma once

#include "varmo/physics/label/ILabel.h"

namespace varmo::geometry::label {

struct PolylineLabelStyleResult;

// A label laid glyph by glyph along a line on the map.
class IPolylineLabel : public physics::label::ILabel {
public:
    virtual void bindStyleResult(PolylineLabelStyleResult const& result) = 0;
    virtual float getScale() const = 0;
    virtual float const& getPadding() const = 0;
    virtual void setPadding(float const& padding) = 0;
};

}  // namespace varmo::geometry::label
