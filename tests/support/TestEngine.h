#pragma once

#include <memory>
#include <string>

#include "varmo/app/IAppEngine.h"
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

    app::AppInfo appInfo;

private:
    std::shared_ptr<content::asset::AssetManager> assetManager;
    std::size_t frames = 0;
};

}  // namespace varmo::test
