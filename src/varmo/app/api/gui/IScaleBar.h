#pragma once

#include <cstdint>

#include "varmo/app/api/gui/IScreenGui.h"
#include "varmo/app/input/touch/TouchTypes.h"

namespace varmo::app::api::gui {

// How the scale bar fades, milliseconds.
struct FadeInOutOption {
    std::uint32_t fadeInTime = 1000;
    std::uint32_t fadeOutTime = 1000;
    // How long the bar stays fully visible after the camera stops.
    std::uint32_t retentionTime = 5000;
};

// A bar of a round ground length for the current camera height, labelled,
// that fades in while the map is zoomed and out again a while later. Render
// thread only.
class IScaleBar : public IScreenGui {
public:
    using GestureType = input::touch::GestureType;

    // Off: the bar stays at full alpha while the camera is not tilted.
    virtual void setAutoDisappear(bool on) = 0;
    virtual void setFadeInOutOption(FadeInOutOption const& option) = 0;
    // The gestures whose camera moves bring the bar back.
    virtual void addLinkageGesture(GestureType const& gesture) = 0;
    virtual void removeLinkageGesture(GestureType const& gesture) = 0;
};

}  // namespace varmo::app::api::gui
