/*
 * Gives cones and cylinders one common text form. A call to toString on the shared base goes to
 * the stream operator of the derived type, and both operators hand over to a single template, so a
 * change there alters both kinds. The template bodies are defined here, not in a header, so other
 * sources depend on the double and float instantiations at the end.
 */
#include <ostream>
#include <sstream>

#include "varmo/math/primitive/ConeT.h"
#include "varmo/math/primitive/CylinderT.h"

namespace varmo::math::primitive {

namespace {

template <class Solid>
std::ostream& write(std::ostream& os, Solid const& s) {
    // No comma follows dimension3 or the position: sizes 1, 2, 3 print as "(1,2,3" with the
    // position's own text directly after.
    return os << "(" << s.dimension1 << "," << s.dimension2 << "," << s.dimension3 << s.position
              << s.orientation << ")";
}

}  // namespace

template <class T, class R>
std::ostream& operator<<(std::ostream& os, ConeT<T, R> const& cone) {
    return write(os, cone);
}

template <class T, class R>
std::ostream& operator<<(std::ostream& os, CylinderT<T, R> const& cylinder) {
    return write(os, cylinder);
}

namespace detail {

template <class Solid, class T, class R>
std::string PlacedSolidT<Solid, T, R>::toString() const {
    std::ostringstream os;
    // The cast is valid because Solid derives from this base; it selects the cone's or the
    // cylinder's operator.
    os << static_cast<Solid const&>(*this);
    return os.str();
}

template class PlacedSolidT<ConeT<double, double>, double, double>;
template class PlacedSolidT<ConeT<float, float>, float, float>;
template class PlacedSolidT<CylinderT<double, double>, double, double>;
template class PlacedSolidT<CylinderT<float, float>, float, float>;

}  // namespace detail

template class ConeT<double, double>;
template class ConeT<float, float>;
template class CylinderT<double, double>;
template class CylinderT<float, float>;
template std::ostream& operator<<(std::ostream&, ConeT<double, double> const&);
template std::ostream& operator<<(std::ostream&, ConeT<float, float> const&);
template std::ostream& operator<<(std::ostream&, CylinderT<double, double> const&);
template std::ostream& operator<<(std::ostream&, CylinderT<float, float> const&);

}  // namespace varmo::math::primitive
