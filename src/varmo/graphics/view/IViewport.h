#pragma once

#include <array>

#include "varmo/base/object/IObject.h"
#include "varmo/base/toolkit/MarginT.h"
#include "varmo/base/toolkit/RectangleT.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::graphics::view {

// A view's rectangle inside the container, in pixels, and the view-local
// rectangles derived from it for margins and screen-edge tests.
class IViewport : public base::object::IObject {
public:
    using Rectangle = base::toolkit::RectangleT<int>;
    using Margin = base::toolkit::MarginT<int>;
    using Point = math::algebra::Vector2T<double, double>;
    // Corners in the order (x, y), (x, y + h), (x + w, y + h), (x + w, y).
    using Edges = std::array<Point, 4>;

    virtual Rectangle const& getRectangle() const = 0;
    virtual Point getCenter() const = 0;
    virtual void setRectangle(Rectangle const& rectangle) = 0;
    // The view-local rectangle grown by the margin on every side:
    // (-margin, -margin, width + 2 margin, height + 2 margin).
    virtual Rectangle getLocalMarginedViewport(int margin) const = 0;
    virtual Edges getLocalMarginedViewportEdges(int margin) const = 0;
    // Grown by each side's own margin; negative margins shrink it.
    virtual Rectangle getLocalMarginedViewport(Margin const& margin) const = 0;
    virtual Edges getLocalMarginedViewportEdges(Margin const& margin) const = 0;
};

}  // namespace varmo::graphics::view
