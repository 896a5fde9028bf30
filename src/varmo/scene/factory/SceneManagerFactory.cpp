/*
 * Creates the default scene manager for a view and returns it behind the ISceneManager interface.
 */
#include "varmo/scene/factory/SceneManagerFactory.h"

#include "varmo/scene/DefaultSceneManager.h"

namespace varmo::scene::factory {

std::shared_ptr<ISceneManager> CreateDefaultSceneManager(
    view::IRenderView* view, std::shared_ptr<content::IContentManager> const& contentManager) {
    auto manager = std::make_shared<DefaultSceneManager>(view);
    // The constructor takes only the view, so the content manager follows separately; an empty
    // pointer is passed on unchecked.
    manager->setContentManager(contentManager);
    return manager;
}

}  // namespace varmo::scene::factory
