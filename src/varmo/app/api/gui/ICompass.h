#pragma once

#include "varmo/app/api/gui/IScreenGui.h"

namespace varmo::app::api::gui {

// The needle of a map view that follows the camera heading and turns the
// camera back to north when tapped. Render thread only.
class ICompass : public IScreenGui {
public:
    virtual void setBackToNorthOnClick(bool back) = 0;
};

}  // namespace varmo::app::api::gui
