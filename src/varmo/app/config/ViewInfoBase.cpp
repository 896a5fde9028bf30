#include "varmo/app/config/ViewInfoBase.h"

#include <stdexcept>

#include "varmo/app/config/MapViewManager.h"
#include "varmo/common/Log.h"

namespace varmo::app::config {

namespace {
// Set by the host before its first view; read on the render thread.
std::string& developmentAddress() {
    static std::string& address = *new std::string();
    return address;
}
std::string& serviceAddress() {
    static std::string& address = *new std::string();
    return address;
}
}  // namespace

std::string ViewInfoBase::ConfigAddress(bool development) {
    return development ? developmentAddress() : serviceAddress();
}

void ViewInfoBase::SetDevConfigAddress(std::string const& address) {
    developmentAddress() = address;
}

void ViewInfoBase::SetSvcConfigAddress(std::string const& address) {
    serviceAddress() = address;
}

std::string ViewInfoBase::AddressText(ViewInfoData const& data) {
    std::string const address = ConfigAddress(data.serviceStage == 0);
    return address.empty() ? std::string() : address + data.appName + "/" + data.viewKind;
}

base::io::Uri ViewInfoBase::getUri() const {
    std::string const text = AddressText(_data);
    if (text.empty()) {
        // Without a host the name alone would read as one.
        common::log2Error(common::kTagCore, "no view information address is set");
        return {};
    }
    try {
        return base::io::Uri(text);
    } catch (std::out_of_range const&) {
        common::log2Error(common::kTagCore, "view information address is not an address: %s", text.c_str());
        return {};
    }
}

std::shared_ptr<IViewManager> MapViewInfo::createViewManager(IAppEngine* engine, view::IRenderView* view) {
    common::log2Info(common::kTagCore, "start to make a map view");
    return std::make_shared<MapViewManager>(engine, view);
}

std::shared_ptr<base::object::IObject> MapViewInfo::memberwiseClone() const {
    return std::make_shared<MapViewInfo>(_data);
}

}  // namespace varmo::app::config
