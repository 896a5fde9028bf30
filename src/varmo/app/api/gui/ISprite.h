#pragma once

#include <memory>
#include <string>

#include "varmo/app/api/gui/IScreenGui.h"

namespace varmo::app::api::gui {

namespace component {
class IGuiComponent;
}

// A host GUI at a screen position. Render thread only.
class ISprite : public IScreenGui {
public:
    virtual std::shared_ptr<component::IGuiComponent> findComponent(std::string const& id) const = 0;
};

}  // namespace varmo::app::api::gui
