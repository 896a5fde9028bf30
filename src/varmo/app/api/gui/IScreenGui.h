#pragma once

#include <string>

#include "varmo/app/api/IApiObject.h"
#include "varmo/app/api/gui/LayoutInfo.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::app::api::gui {

// What every API object of a GUI at a screen position offers (host sprites,
// compass, scale bar, logo). Render thread only.
class IScreenGui : public IApiObject {
public:
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool isShow() const = 0;
    virtual void setViewOrigin(LayoutInfo const& origin) = 0;
    // Points from the edge or centre of the view that the origin names.
    virtual void setViewPosition(math::algebra::Vector2T<float, float> const& position) = 0;
    // Radians about the screen's normal; the system GUIs only store it.
    virtual void setViewOrientation(float angle) = 0;
    virtual std::string const& getId() const = 0;
    virtual void setZOrder(int zOrder) = 0;
    virtual int getZOrder() const = 0;
};

}  // namespace varmo::app::api::gui
