#pragma once

#include <memory>
#include <string>
#include <vector>

#include "varmo/app/config/ViewControlData.h"
#include "varmo/app/config/ViewInfoData.h"
#include "varmo/base/object/IObject.h"

namespace varmo::app::api {
class IApiManager;
}
namespace varmo::app::event {
class IAppEventManager;
}

namespace varmo::app::config {

class IConfig;
class IViewInfo;

// The builder of one view and the registry of its API managers, found with
// the engine's getViewManager(view).
class IViewManager : public base::object::IObject {
public:
    using StringList = std::vector<std::string>;

    // Starts building the view from the view information; the view raises
    // event 3 once built, 4 on failure and 5 on a later update.
    virtual void createView(std::shared_ptr<IViewInfo> const& viewInfo) = 0;
    // Applies a refreshed view-information result; at most once per
    // createView.
    virtual void updateView(std::shared_ptr<IViewInfo> const& viewInfo,
                            std::shared_ptr<base::object::IObject> const& result) = 0;
    virtual void removeConfig(std::string const& id) = 0;
    // The base map configuration; empty before the first build.
    virtual std::shared_ptr<IConfig> getConfig() const = 0;
    // Empty when there is no overlay of that id.
    virtual std::shared_ptr<IConfig> getOverlayConfig(std::string const& id) const = 0;
    // The base map or an overlay owes a retry of content that timed out (see
    // IConfig::owesRetry).
    virtual bool owesRetry() const { return false; }
    virtual StringList getOverlayIds() const = 0;
    virtual ViewInfoData getViewData() const = 0;
    virtual ViewControlData getViewControlData() const = 0;
    virtual void initialize() = 0;
    virtual void release() = 0;
    virtual std::shared_ptr<event::IAppEventManager> const& getAppEventManager() const = 0;
    // A manager whose name key is already registered is refused; otherwise
    // it is registered under its key and initialised.
    virtual void addApiManager(std::shared_ptr<api::IApiManager> const& manager) = 0;
    // An empty pointer when no manager has that key.
    virtual std::shared_ptr<api::IApiManager> const& getApiManager(std::string const& name) const = 0;
    virtual void removeApiManager(std::string const& name) = 0;
    virtual StringList getAvailableStyleIds() const = 0;
    virtual void changeStyle(std::string const& styleId) = 0;
    // A label scale suffix such as "-2x".
    virtual void changeLabelScale(std::string const& scale) = 0;
    // 1 map view, 2 panorama view.
    virtual int getType() const = 0;
    // True once the view is built.
    virtual bool getState() const = 0;
};

}  // namespace varmo::app::config
