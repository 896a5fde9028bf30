#pragma once

#include "varmo/base/object/IObject.h"
#include "varmo/base/toolkit/RectangleT.h"

namespace varmo::view {

// A view's rectangle inside the container, in pixels. The render-view library
// adds the other operations of the viewport.
class IViewport : public base::object::IObject {
public:
    virtual base::toolkit::RectangleT<int> const& getRectangle() const = 0;
    // The view-local rectangle grown by the margin on every side:
    // (-margin, -margin, width + 2 margin, height + 2 margin).
    virtual base::toolkit::RectangleT<int> getLocalMarginedViewport(int margin) const = 0;
};

}  // namespace varmo::view
