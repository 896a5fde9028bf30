/*
 * Prints rays as text, with toString going through operator<<, and instantiates the ray and
 * intersection templates for double and float.
 */
#include <ostream>
#include <sstream>

#include "varmo/math/intersection/IntersectionT.h"
#include "varmo/math/intersection/RayT.h"

namespace varmo::math::intersection {

template <class T, class R>
std::ostream& operator<<(std::ostream& os, RayT<T, R> const& ray) {
    return os << "(" << ray.origin << "," << ray.direction << ")";
}

template <class T, class R>
std::string RayT<T, R>::toString() const {
    std::ostringstream os;
    os << *this;
    return os.str();
}

template class RayT<double, double>;
template class RayT<float, float>;
template class IntersectionT<double, double>;
template class IntersectionT<float, float>;
// Instantiating RayT does not cover this free function template, and its body is visible only
// here, so another scalar type needs its own line to link.
template std::ostream& operator<<(std::ostream&, RayT<double, double> const&);
template std::ostream& operator<<(std::ostream&, RayT<float, float> const&);

}  // namespace varmo::math::intersection
