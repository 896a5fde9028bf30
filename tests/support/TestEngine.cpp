/*
 * Sets up file-based asset access, turns each runFrame call into one update event for the
 * registered listeners, and looks up views by name and view managers by view pointer.
 */
#include "support/TestEngine.h"

#include "varmo/content/asset/FileAssetAccessor.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test {

TestEngine::TestEngine(std::string const& assetRoot, std::string const& cacheDirectory)
    : assetManager(std::make_shared<content::asset::AssetManager>()) {
    assetManager->setAssetAccessor(std::make_shared<content::asset::FileAssetAccessor>());
    assetManager->setRootPath(assetRoot);
    assetManager->setDocumentDirectoryPath(cacheDirectory);
    assetManager->setCacheDirectoryPath(cacheDirectory);
}

void TestEngine::runFrame() {
    // Counted before the dispatch, so a listener that reads frameCount during the first frame sees
    // 1.
    ++frames;
    dispatch(base::event::Event(this, app::IAppEngine::kEventUpdate));
}

std::shared_ptr<app::config::IViewManager> const& TestEngine::getViewManager(view::IRenderView* view) {
    // The method returns a reference, so a miss needs a null pointer that outlives the call.
    static std::shared_ptr<app::config::IViewManager> const none;
    auto const found = viewManagers.find(view);
    return found != viewManagers.end() ? found->second : none;
}

void TestEngine::setViewManager(view::IRenderView* view, std::shared_ptr<app::config::IViewManager> const& manager) {
    if (manager) {
        viewManagers[view] = manager;
    } else {
        viewManagers.erase(view);
    }
}

std::shared_ptr<view::IRenderView> TestEngine::getRenderView(std::string const& name) const {
    for (auto const& view : renderViews) {
        // addRenderView accepts null pointers, so they are skipped here; among views with the same
        // name the one added first wins.
        if (view && view->getName() == name) {
            return view;
        }
    }
    return nullptr;
}

std::size_t TestEngine::updateListenerCount() { return getEventListeners(app::IAppEngine::kEventUpdate)->size(); }

}  // namespace varmo::test
