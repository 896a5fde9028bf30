#pragma once

#include "varmo/app/api/label/PointLabelData.h"
#include "varmo/app/api/label/style/IPointLabelStyle.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::app::api::label {

// A label of a level-of-detail layer.
class ILodPointLabel {
public:
    virtual ~ILodPointLabel() = default;
    virtual PointLabelData const& getLabelData() const = 0;
};

// The engine-side object behind one host POI, as far as the camera reads it.
class IPointLabel : public ILodPointLabel {
public:
    virtual math::algebra::Vector3T<double, double> getPosition() const = 0;
    // Radians.
    virtual float getOrientation() const = 0;
};

}  // namespace varmo::app::api::label
