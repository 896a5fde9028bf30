#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "varmo/app/IAppEngine.h"
#include "varmo/app/config/IViewManager.h"
#include "varmo/base/event/EventDispatcherBase.h"
#include "varmo/content/asset/AssetManager.h"

namespace varmo::test {

// An engine for tests: its event 0 (update) runs when the test calls
// runFrame, once per call, on the calling thread. Holds an asset manager
// over an asset root and a caches folder of the test's choice.
class TestEngine : public base::event::EventDispatcherBase<app::IAppEngine> {
public:
    TestEngine(std::string const& assetRoot, std::string const& cacheDirectory);

    app::AppInfo const& getAppInfo() const override { return appInfo; }
    std::shared_ptr<content::asset::AssetManager> const& getAssetManager() const override { return assetManager; }

    // One frame: dispatches event 0 once.
    void runFrame();
    std::size_t updateListenerCount();
    std::size_t frameCount() const { return frames; }

    std::shared_ptr<app::config::IViewManager> const& getViewManager(view::IRenderView* view) override;
    std::vector<std::shared_ptr<view::IRenderView>> const& getRenderViews() const override { return renderViews; }
    // Appends the view to the render views.
    void addRenderView(std::shared_ptr<view::IRenderView> const& view) { renderViews.push_back(view); }
    // Makes the manager the view's; an empty manager removes the entry.
    void setViewManager(view::IRenderView* view, std::shared_ptr<app::config::IViewManager> const& manager);

    app::AppInfo appInfo;

private:
    std::shared_ptr<content::asset::AssetManager> assetManager;
    std::size_t frames = 0;
    std::vector<std::shared_ptr<view::IRenderView>> renderViews;
    std::map<view::IRenderView*, std::shared_ptr<app::config::IViewManager>> viewManagers;
};

}  // namespace varmo::test
