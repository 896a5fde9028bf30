#pragma once

#include "varmo/app/config/ViewInfoBase.h"

namespace varmo::app::config {

// The view info of a panorama view.
class WayscopeViewInfo : public ViewInfoBase {
public:
    explicit WayscopeViewInfo(ViewInfoData data) : ViewInfoBase(std::move(data)) {}

    std::shared_ptr<base::object::IObject> memberwiseClone() const override;
    // Announces the panorama view in the log. The panorama view manager is
    // not part of the engine yet: until it is, no manager is made and the
    // engine reports the view as one without a view manager.
    std::shared_ptr<IViewManager> createViewManager(IAppEngine* engine, view::IRenderView* view) override;
};

}  // namespace varmo::app::config
