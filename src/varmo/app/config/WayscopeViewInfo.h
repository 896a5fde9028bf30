#pragma once

#include "varmo/app/config/ViewInfoBase.h"

namespace varmo::app::config {

// The view info of a panorama view: makes panorama view managers.
class WayscopeViewInfo : public ViewInfoBase {
public:
    explicit WayscopeViewInfo(ViewInfoData data) : ViewInfoBase(std::move(data)) {}

    std::shared_ptr<base::object::IObject> memberwiseClone() const override;
    // A new, uninitialised WayscopeViewManager, announced in the log.
    std::shared_ptr<IViewManager> createViewManager(IAppEngine* engine, view::IRenderView* view) override;
};

}  // namespace varmo::app::config
