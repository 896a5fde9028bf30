#include "varmo/app/config/WayscopeViewInfo.h"

#include "varmo/app/config/WayscopeViewManager.h"
#include "varmo/common/Log.h"

namespace varmo::app::config {

std::shared_ptr<base::object::IObject> WayscopeViewInfo::memberwiseClone() const {
    return std::make_shared<WayscopeViewInfo>(_data);
}

std::shared_ptr<IViewManager> WayscopeViewInfo::createViewManager(IAppEngine* engine, view::IRenderView* view) {
    common::log2Info(common::kTagCore, "start to make a panorama view");
    return std::make_shared<WayscopeViewManager>(engine, view);
}

}  // namespace varmo::app::config
