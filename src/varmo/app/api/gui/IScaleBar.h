#pragma once

#include <cstdint>
#include <string>

#include "varmo/app/api/IApiObject.h"
#include "varmo/app/api/gui/LayoutInfo.h"
#include "varmo/app/input/touch/TouchTypes.h"
#include "varmo/math/algebra/Vector2T.h"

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
class IScaleBar : public IApiObject {
public:
    using GestureType = input::touch::GestureType;

    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool isShow() const = 0;
    // Off: the bar stays at full alpha while the camera is not tilted.
    virtual void setAutoDisappear(bool on) = 0;
    virtual void setViewOrigin(LayoutInfo const& origin) = 0;
    virtual void setViewPosition(math::algebra::Vector2T<float, float> const& position) = 0;
    // Stored only.
    virtual void setViewOrientation(float angle) = 0;
    virtual std::string const& getId() const = 0;
    virtual void setZOrder(int zOrder) = 0;
    virtual int getZOrder() const = 0;
    virtual void setFadeInOutOption(FadeInOutOption const& option) = 0;
    // The gestures whose camera moves bring the bar back.
    virtual void addLinkageGesture(GestureType const& gesture) = 0;
    virtual void removeLinkageGesture(GestureType const& gesture) = 0;
};

}  // namespace varmo::app::api::gui
