#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "varmo/app/api/IApiObject.h"
#include "varmo/base/toolkit/SizeT.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::app::api::gui {

namespace component {
class IGuiComponent;
}

// An information window: a GUI of a body and a tail that stands at a map
// position and can be slid to another one. The window is an API object that
// holds its drawable GUI, not a GUI itself. Render thread only.
class IInfoWindow : public IApiObject {
public:
    using Vector3 = math::algebra::Vector3T<double, double>;

    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool isShow() const = 0;
    virtual std::string const& getId() const = 0;
    virtual void setZOrder(int zOrder) = 0;
    virtual int getZOrder() const = 0;
    // Pixels; (0, 0) while the window is not enabled.
    virtual base::toolkit::SizeT<unsigned int> getViewSize() const = 0;
    virtual std::shared_ptr<component::IGuiComponent> findComponent(std::string const& id) const = 0;
    // Map metres. Ends a running move.
    virtual void setPosition(Vector3 const& position) = 0;
    virtual Vector3 getPosition() const = 0;
    // Slides the window to `target` in a straight line over `durationMs`.
    virtual void moveAt(Vector3 const& target, std::uint32_t durationMs) = 0;
};

}  // namespace varmo::app::api::gui
