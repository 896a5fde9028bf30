#pragma once

#include <memory>
#include <string>

#include "varmo/content/ContentManagerOption.h"

namespace varmo::content::asset {
class AssetManager;
}
namespace varmo::geometry::font {
class IFontManager;
}
namespace varmo::graphics::device {
class IGraphicsDevice;
}

namespace varmo::view {
class IRenderViewScene;
class RenderView;
}  // namespace varmo::view

namespace varmo::view::factory {

// A render view, not yet initialised, that builds and drives `scene`; the
// device is the engine's.
std::shared_ptr<RenderView> CreateRenderView(std::string const& name, graphics::device::IGraphicsDevice* device,
                                             content::ContentManagerOption const& option,
                                             std::shared_ptr<geometry::font::IFontManager> const& fontManager,
                                             std::shared_ptr<content::asset::AssetManager> const& assetManager,
                                             std::unique_ptr<IRenderViewScene> scene);

}  // namespace varmo::view::factory
