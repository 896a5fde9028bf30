#pragma once

#include "varmo/base/object/ObjectBase.h"
#include "varmo/physics/bound/ILabelBound.h"

namespace varmo::physics::bound {

// The bound of a polyline label: the overall box and one box per glyph or
// icon, written by the polyline icon each frame. It competes and is picked
// only through its part boxes; the overall box is the quick rejection. An
// empty box list never competes and is never picked.
class PolylineLabelBound : public base::object::ObjectBase<ILabelBound> {
public:
    bool compete(ILabelBound const& other) const override;
    bool compete(PointBound const& point) const override;
    bool compete(PolylineBound const& polyline) const override;
    bool pick(math::intersection::RayT<double, double> const& ray) const override;
    ScreenBox const& getBound() const override { return _bound.box; }

    PolylineBound const& getPolylineBound() const { return _bound; }
    // For the owner that lays the glyphs out.
    PolylineBound& getPolylineBound() { return _bound; }

private:
    PolylineBound _bound;
};

}  // namespace varmo::physics::bound
