#pragma once

#include <string>

#include "varmo/base/event/Event.h"

namespace varmo::view {
class IRenderView;
}
namespace varmo::app::api::gui {
class IGui;
}

namespace varmo::app::event {

// An event of a GUI component: the sender is the component, the GUI its
// owner and the view the owner's view.
class GuiApplicationEvent : public base::event::Event {
public:
    void setRenderView(view::IRenderView* view) { _renderView = view; }
    view::IRenderView* getRenderView() const { return _renderView; }
    void setGui(api::gui::IGui* gui) { _gui = gui; }
    api::gui::IGui* getGui() const { return _gui; }
    void setGuiComponentId(std::string const& id) { _guiComponentId = id; }
    std::string const& getGuiComponentId() const { return _guiComponentId; }
    // The owner GUI's name; empty while the record has no GUI.
    std::string getGuiId() const;

private:
    view::IRenderView* _renderView = nullptr;
    api::gui::IGui* _gui = nullptr;
    std::string _guiComponentId;
};

}  // namespace varmo::app::event
