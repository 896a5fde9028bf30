/*
 * Holds what graphics commands share: the device's default render target is fetched once, at
 * construction, so the view must already have its device.
 */
#include "varmo/graphics/effect/GraphicsCommandBase.h"

#include <stdexcept>

#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/view/IGraphicsView.h"

namespace varmo::graphics::effect {

GraphicsCommandBase::GraphicsCommandBase(view::IGraphicsView const& view)
    : renderTarget(view.getGraphicsDevice()->getDefaultRenderTarget()), renderView(&view) {}

std::shared_ptr<base::object::IObject> GraphicsCommandBase::memberwiseClone() const {
    throw std::logic_error("not implemented.");
}

void GraphicsCommandBase::release() {
    // Gives up this command's share only; other holders keep the target alive.
    renderTarget.reset();
}

}  // namespace varmo::graphics::effect
