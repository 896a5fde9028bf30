/*
 * Writes rectangles, triangles, ellipses and circles as text. The stream operators set the layout,
 * and each toString passes its object through one shared helper to the matching operator, so a
 * change of layout is made in the operator alone. The definitions stay out of the headers, so the
 * macro at the end has to instantiate them for the scalars in use, double and float.
 */
#include <ostream>
#include <sstream>

#include "varmo/math/primitive/CircleT.h"
#include "varmo/math/primitive/EllipseT.h"
#include "varmo/math/primitive/RectangleT.h"
#include "varmo/math/primitive/Triangle2T.h"
#include "varmo/math/primitive/TriangleT.h"

namespace varmo::math::primitive {

namespace {

// A new stream has default formatting, whatever the caller's own streams use: a circle radius of
// 1.23456789 comes out as 1.23457, so the text may not read back to an equal value.
template <class V>
std::string textOf(V const& v) {
    std::ostringstream os;
    os << v;
    return os.str();
}

}  // namespace

template <class T, class R>
std::ostream& operator<<(std::ostream& os, RectangleT<T, R> const& r) {
    return os << "(" << r.x << "," << r.y << "," << r.width << "," << r.height << ")";
}

// Only the first two vertices have a comma between them: (0,0), (1,0), (0,1) gives
// ((0,0),(1,0)(0,1)). A parser has to split the last two at the brackets.
template <class T, class R>
std::ostream& operator<<(std::ostream& os, Triangle2T<T, R> const& t) {
    return os << "(" << t.vertex0 << "," << t.vertex1 << t.vertex2 << ")";
}

template <class T, class R>
std::ostream& operator<<(std::ostream& os, TriangleT<T, R> const& t) {
    return os << "(" << t.vertex0 << "," << t.vertex1 << t.vertex2 << ")";
}

template <class T, class R>
std::ostream& operator<<(std::ostream& os, EllipseT<T, R> const& e) {
    return os << "(" << e.radius1 << "," << e.radius2 << "," << e.axis << e.center << ")";
}

// One template serves both centre types, as the centre prints itself: a 2-D centre (1,3) with
// radius 2 gives ((1,3),2).
template <class S, class V>
std::ostream& operator<<(std::ostream& os, CircleT<S, V> const& c) {
    return os << "(" << c.center << "," << c.radius << ")";
}

template <class T, class R>
std::string RectangleT<T, R>::toString() const {
    return textOf(*this);
}
template <class T, class R>
std::string Triangle2T<T, R>::toString() const {
    return textOf(*this);
}
template <class T, class R>
std::string TriangleT<T, R>::toString() const {
    return textOf(*this);
}
template <class T, class R>
std::string EllipseT<T, R>::toString() const {
    return textOf(*this);
}
template <class S, class V>
std::string CircleT<S, V>::toString() const {
    return textOf(*this);
}

// Has to follow the definitions above, since a class instantiation covers only members already
// defined at that point. T fills both template parameters, and the circle appears twice, for its
// 2-D and 3-D centres. The expansion ends in its own semicolon, so the uses carry none.
#define VARMO_INSTANTIATE_FIGURES(T)                                                              \
    template class RectangleT<T, T>;                                                              \
    template class Triangle2T<T, T>;                                                              \
    template class TriangleT<T, T>;                                                               \
    template class EllipseT<T, T>;                                                                \
    template class CircleT<T, algebra::Vector2T<T, T>>;                                           \
    template class CircleT<T, algebra::Vector3T<T, T>>;                                           \
    template std::ostream& operator<<(std::ostream&, RectangleT<T, T> const&);                    \
    template std::ostream& operator<<(std::ostream&, Triangle2T<T, T> const&);                    \
    template std::ostream& operator<<(std::ostream&, TriangleT<T, T> const&);                     \
    template std::ostream& operator<<(std::ostream&, EllipseT<T, T> const&);                      \
    template std::ostream& operator<<(std::ostream&, CircleT<T, algebra::Vector2T<T, T>> const&); \
    template std::ostream& operator<<(std::ostream&, CircleT<T, algebra::Vector3T<T, T>> const&);

VARMO_INSTANTIATE_FIGURES(double)
VARMO_INSTANTIATE_FIGURES(float)

#undef VARMO_INSTANTIATE_FIGURES

}  // namespace varmo::math::primitive
