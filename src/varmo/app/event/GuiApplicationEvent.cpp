/*
 * Asks the GUI for its name on each call, so no copy is kept.
 */
#include "varmo/app/event/GuiApplicationEvent.h"

#include "varmo/app/api/gui/IGui.h"

namespace varmo::app::event {

std::string GuiApplicationEvent::getGuiId() const {
    return _gui != nullptr ? _gui->getName() : std::string();
}

}  // namespace varmo::app::event
