#pragma once

#include <memory>

#include "varmo/app/AppInfo.h"
#include "varmo/base/event/IEventDispatcher.h"

namespace varmo::content::asset {
class AssetManager;
}

namespace varmo::app {

// The engine facade. Its event 0 (update) fires once per frame on the render
// thread; listeners added or removed during the dispatch take effect after it.
class IAppEngine : public base::event::IEventDispatcher {
public:
    static constexpr unsigned int kEventUpdate = 0;

    virtual AppInfo const& getAppInfo() const = 0;
    virtual std::shared_ptr<content::asset::AssetManager> const& getAssetManager() const = 0;
};

}  // namespace varmo::app
