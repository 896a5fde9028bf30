#include <ostream>
#include <sstream>
#include <stdexcept>

#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/math/algebra/Vector4T.h"

namespace varmo::math::algebra {

namespace detail {

void throwOutOfRange() {
    throw std::runtime_error("Out of range");
}

}  // namespace detail

namespace {

template <class V>
std::string textOf(V const& v) {
    std::ostringstream os;
    os << v;
    return os.str();
}

}  // namespace

template <class T, class R>
std::ostream& operator<<(std::ostream& os, Vector2T<T, R> const& v) {
    return os << "(" << v.x << "," << v.y << ")";
}

template <class T, class R>
std::ostream& operator<<(std::ostream& os, Vector3T<T, R> const& v) {
    return os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

template <class T, class R>
std::ostream& operator<<(std::ostream& os, Vector4T<T, R> const& v) {
    return os << "(" << v.x << "," << v.y << ", " << v.z << ", " << v.w << ")";
}

template <class T, class R>
std::string Vector2T<T, R>::toString() const {
    return textOf(*this);
}

template <class T, class R>
std::string Vector3T<T, R>::toString() const {
    return textOf(*this);
}

template <class T, class R>
std::string Vector4T<T, R>::toString() const {
    return textOf(*this);
}

#define VARMO_INSTANTIATE_VECTORS(T, R)                                      \
    template class Vector2T<T, R>;                                           \
    template class Vector3T<T, R>;                                           \
    template class Vector4T<T, R>;                                           \
    template std::ostream& operator<<(std::ostream&, Vector2T<T, R> const&); \
    template std::ostream& operator<<(std::ostream&, Vector3T<T, R> const&); \
    template std::ostream& operator<<(std::ostream&, Vector4T<T, R> const&);

VARMO_INSTANTIATE_VECTORS(double, double)
VARMO_INSTANTIATE_VECTORS(float, float)
VARMO_INSTANTIATE_VECTORS(short, float)
VARMO_INSTANTIATE_VECTORS(char, float)

#undef VARMO_INSTANTIATE_VECTORS

}  // namespace varmo::math::algebra
