#pragma once

#include <string>

#include "varmo/app/api/IApiObject.h"
#include "varmo/app/api/gui/LayoutInfo.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::app::api::gui {

// The map's logo in a corner of a view, kept inside the viewport. Not
// clickable. Render thread only.
class ILogo : public IApiObject {
public:
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool isShow() const = 0;
    virtual void setViewOrigin(LayoutInfo const& origin) = 0;
    virtual void setViewPosition(math::algebra::Vector2T<float, float> const& position) = 0;
    // Stored only.
    virtual void setViewOrientation(float angle) = 0;
    virtual std::string const& getId() const = 0;
    virtual void setZOrder(int zOrder) = 0;
    virtual int getZOrder() const = 0;
};

}  // namespace varmo::app::api::gui
