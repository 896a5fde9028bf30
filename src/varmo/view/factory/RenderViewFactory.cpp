/*
 * Supplies the definition behind a header that only forward-declares its types, so the concrete
 * view class is included here and not by each caller.
 */
#include "varmo/view/factory/RenderViewFactory.h"

#include <utility>

#include "varmo/view/RenderView.h"

namespace varmo::view::factory {

std::shared_ptr<RenderView> CreateRenderView(std::string const& name, graphics::device::IGraphicsDevice* device,
                                             content::ContentManagerOption const& option,
                                             std::shared_ptr<geometry::font::IFontManager> const& fontManager,
                                             std::shared_ptr<content::asset::AssetManager> const& assetManager,
                                             std::unique_ptr<IRenderViewScene> scene) {
    // The scene is a unique_ptr and must be moved; ownership leaves this function with the call.
    return std::make_shared<RenderView>(name, device, option, fontManager, assetManager, std::move(scene));
}

}  // namespace varmo::view::factory
