#pragma once

#include <memory>

namespace varmo::content {
class IContentManager;
}
namespace varmo::view {
class IRenderView;
}
namespace varmo::scene {
class ISceneManager;
}

namespace varmo::scene::factory {

// The content manager may still be empty: a render view makes its scene
// before its content manager and hands that over later.
std::shared_ptr<ISceneManager> CreateDefaultSceneManager(
    view::IRenderView* view, std::shared_ptr<content::IContentManager> const& contentManager);

}  // namespace varmo::scene::factory
