/*
 * Keeps a view's rectangle and its origin-based copy together, and derives margined rectangles and
 * corner lists from the copy; the int overloads build a Margin and pass it on to the Margin ones.
 */
#include "varmo/graphics/view/Viewport.h"

namespace varmo::graphics::view {

Viewport::Point Viewport::getCenter() const {
    return {_rectangle.x + _rectangle.width * 0.5, _rectangle.y + _rectangle.height * 0.5};
}

void Viewport::setRectangle(Rectangle const& rectangle) {
    _rectangle = rectangle;
    _localRectangle = Rectangle(0, 0, rectangle.width, rectangle.height);
}

Viewport::Rectangle Viewport::getLocalMarginedViewport(int margin) const {
    return getLocalMarginedViewport(Margin(margin));
}

Viewport::Edges Viewport::getLocalMarginedViewportEdges(int margin) const {
    return EdgesOf(getLocalMarginedViewport(margin));
}

// Margins push outwards on each side: a 100 by 50 view with 10 all round gives (-10, -10, 120,
// 70).
Viewport::Rectangle Viewport::getLocalMarginedViewport(Margin const& margin) const {
    return {_localRectangle.x - margin.left, _localRectangle.y - margin.top,
            margin.left + _localRectangle.width + margin.right, margin.top + _localRectangle.height + margin.bottom};
}

Viewport::Edges Viewport::getLocalMarginedViewportEdges(Margin const& margin) const {
    return EdgesOf(getLocalMarginedViewport(margin));
}

// Converted to double first, so the sums are made in double.
Viewport::Edges Viewport::EdgesOf(Rectangle const& r) {
    double const x = r.x;
    double const y = r.y;
    double const w = r.width;
    double const h = r.height;
    return {Point(x, y), Point(x, y + h), Point(x + w, y + h), Point(x + w, y)};
}

}  // namespace varmo::graphics::view
