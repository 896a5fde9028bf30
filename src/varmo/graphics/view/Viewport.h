#pragma once

#include "varmo/base/object/ObjectBase.h"
#include "varmo/graphics/view/IViewport.h"

namespace varmo::graphics::view {

// The rectangle of a view and its local twin (0, 0, width, height), kept in
// step by setRectangle. Both start as (0, 0, 1, 1).
class Viewport : public base::object::ObjectBase<IViewport> {
public:
    Viewport() = default;
    explicit Viewport(Rectangle const& rectangle) { setRectangle(rectangle); }

    Rectangle const& getRectangle() const override { return _rectangle; }
    Point getCenter() const override;
    void setRectangle(Rectangle const& rectangle) override;
    Rectangle getLocalMarginedViewport(int margin) const override;
    Edges getLocalMarginedViewportEdges(int margin) const override;
    Rectangle getLocalMarginedViewport(Margin const& margin) const override;
    Edges getLocalMarginedViewportEdges(Margin const& margin) const override;

    // The corners of a rectangle in the viewport's edge order.
    static Edges EdgesOf(Rectangle const& rectangle);

private:
    Rectangle _rectangle{0, 0, 1, 1};
    Rectangle _localRectangle{0, 0, 1, 1};
};

}  // namespace varmo::graphics::view
