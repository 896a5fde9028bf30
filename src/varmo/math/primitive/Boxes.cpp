/*
 * Builds corner lists for the axis-aligned and oriented boxes and writes the axis-aligned ones as
 * text. Each corner list is a newly allocated array of copies, so changing it leaves the box
 * untouched. The string forms run through the stream operators, which keeps the layout in one
 * place. The axis-aligned headers declare the double and float versions extern, so the
 * instantiations at the end supply the code that other translation units link to.
 */
#include <memory>
#include <ostream>
#include <sstream>

#include "varmo/math/primitive/AxisAlignedBox2T.h"
#include "varmo/math/primitive/AxisAlignedBoxT.h"
#include "varmo/math/primitive/OrientedBoxT.h"

namespace varmo::math::primitive {

template <class T, class R>
std::shared_ptr<std::array<typename AxisAlignedBoxT<T, R>::Vector, 8>> AxisAlignedBoxT<T, R>::getCorners()
    const {
    auto corners = std::make_shared<std::array<Vector, 8>>();
    for (int i = 0; i < 8; ++i) {
        (*corners)[i] = Vector((i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z);
    }
    return corners;
}

template <class T, class R>
std::shared_ptr<std::array<typename AxisAlignedBox2T<T, R>::Vector, 4>> AxisAlignedBox2T<T, R>::getCorners()
    const {
    return std::make_shared<std::array<Vector, 4>>(std::array<Vector, 4>{
        Vector(min.x, min.y), Vector(max.x, min.y), Vector(max.x, max.y), Vector(min.x, max.y)});
}

template <class T, class R>
std::shared_ptr<std::array<typename OrientedBoxT<T, R>::Vector, 8>> OrientedBoxT<T, R>::getCorners() const {
    auto corners = std::make_shared<std::array<Vector, 8>>();
    // center is turned by orientation before position is added, so it is an offset along the box's
    // own axes.
    Vector const base = position + orientation * center;
    for (int i = 0; i < 8; ++i) {
        T const sx = (i & 1) ? T(1) : T(-1);
        T const sy = (i & 2) ? T(1) : T(-1);
        // The z sign runs opposite to the bit: corners 0 to 3 take +z. Before rotation corner 0 is
        // (-x, -y, +z) and corner 5 is (+x, -y, -z), so indices do not match those of an
        // axis-aligned box.
        T const sz = i < 4 ? T(1) : T(-1);
        (*corners)[i] = base + orientation * Vector(sx * halfSize.x, sy * halfSize.y, sz * halfSize.z);
    }
    return corners;
}

template <class T, class R>
std::ostream& operator<<(std::ostream& os, AxisAlignedBoxT<T, R> const& box) {
    return os << "(" << box.min << "," << box.max << ")";
}

template <class T, class R>
std::ostream& operator<<(std::ostream& os, AxisAlignedBox2T<T, R> const& box) {
    return os << "(" << box.min << "," << box.max << ")";
}

template <class T, class R>
std::string AxisAlignedBoxT<T, R>::toString() const {
    std::ostringstream os;
    os << *this;
    return os.str();
}

template <class T, class R>
std::string AxisAlignedBox2T<T, R>::toString() const {
    std::ostringstream os;
    os << *this;
    return os.str();
}

template class AxisAlignedBoxT<double, double>;
template class AxisAlignedBoxT<float, float>;
template class AxisAlignedBox2T<double, double>;
template class AxisAlignedBox2T<float, float>;
template class OrientedBoxT<double, double>;
template class OrientedBoxT<float, float>;
// Instantiating a class leaves out its free operators, so these are listed separately.
template std::ostream& operator<<(std::ostream&, AxisAlignedBoxT<double, double> const&);
template std::ostream& operator<<(std::ostream&, AxisAlignedBoxT<float, float> const&);
template std::ostream& operator<<(std::ostream&, AxisAlignedBox2T<double, double> const&);
template std::ostream& operator<<(std::ostream&, AxisAlignedBox2T<float, float> const&);

}  // namespace varmo::math::primitive
