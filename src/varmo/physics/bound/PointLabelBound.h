#pragma once

#include "varmo/base/object/ObjectBase.h"
#include "varmo/physics/bound/ILabelBound.h"

namespace varmo::physics::bound {

// The one-box bound of a point label part.
class PointLabelBound : public base::object::ObjectBase<ILabelBound> {
public:
    bool compete(ILabelBound const& other) const override;
    bool compete(PointBound const& point) const override;
    // Only when this box meets the overall box and one of the part boxes.
    bool compete(PolylineBound const& polyline) const override;
    bool pick(math::intersection::RayT<double, double> const& ray) const override;
    ScreenBox const& getBound() const override { return _bound.box; }

    void setBound(ScreenBox const& box) { _bound.box = box; }

private:
    PointBound _bound;
};

}  // namespace varmo::physics::bound
