#pragma once

#include <memory>

#include "varmo/app/api/animation/IAnimator.h"

namespace varmo::app::api::gui {
class IInfoWindow;
}

namespace varmo::app::api::gui::animation {

// An effect played on a group of info windows together. Windows are taken
// and let go only while the animator is not running.
class IInfoWindowAnimator : public api::animation::IAnimator {
public:
    virtual void addInfoWindow(std::shared_ptr<IInfoWindow> const& window) = 0;
    virtual void clearInfoWindows() = 0;
};

}  // namespace varmo::app::api::gui::animation
