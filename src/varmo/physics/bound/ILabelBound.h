#pragma once

#include <vector>

#include "varmo/base/object/IObject.h"
#include "varmo/math/intersection/RayT.h"
#include "varmo/math/primitive/AxisAlignedBox2T.h"

namespace varmo::physics::bound {

using ScreenBox = math::primitive::AxisAlignedBox2T<float, float>;

// The screen box of a point label part, in pixels.
struct PointBound {
    ScreenBox box;
};

// The boxes of a polyline label: the overall box and one box per placed
// glyph or icon.
struct PolylineBound {
    ScreenBox box;
    std::vector<ScreenBox> boxes;
};

// The 2-D screen bound of a label part, for competition and picking. Boxes
// that only touch overlap.
class ILabelBound : public base::object::IObject {
public:
    // Double dispatch: asks the other bound to compete with this one's boxes.
    virtual bool compete(ILabelBound const& other) const = 0;
    virtual bool compete(PointBound const& point) const = 0;
    virtual bool compete(PolylineBound const& polyline) const = 0;
    // Against the screen pick rectangle the ray carries.
    virtual bool pick(math::intersection::RayT<double, double> const& ray) const = 0;
    // The (overall) box.
    virtual ScreenBox const& getBound() const = 0;
};

}  // namespace varmo::physics::bound
