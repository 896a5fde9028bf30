#pragma once

#include "varmo/base/object/IObject.h"
#include "varmo/graphics/ValueTypes.h"

namespace varmo::view {

// A view's rectangle inside the container, in pixels of the drawable. The
// render-view library owns this interface and adds its other operations.
class IViewport : public base::object::IObject {
public:
    virtual graphics::RectangleT<int> const& getRectangle() const = 0;
};

}  // namespace varmo::view
