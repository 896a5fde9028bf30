#pragma once

#include <string>
#include <vector>

#include "varmo/app/api/gui/IInternalLayer.h"
#include "varmo/app/event/GuiApplicationEvent.h"
#include "varmo/base/functional/Delegate.h"

namespace varmo::test::gui {

// The GUI layer a test's sprites and info windows sit in: a scene layer of
// the test's (null: a layer not initialised) and a click listener that
// records the clicked components' ids.
class TestGuiLayer : public app::api::gui::IInternalLayer {
public:
    explicit TestGuiLayer(scene::layer::ILayer* layer) : layer(layer) {
        click = base::functional::MakeDelegate<void(base::event::Event const&)>([this](base::event::Event const& e) {
            clicks.push_back(static_cast<app::event::GuiApplicationEvent const&>(e).getGuiComponentId());
        });
    }

    scene::layer::ILayer* getInternalLayer() const override { return layer; }
    base::event::EventListenerPtr const& getGlobalClickListener() const override { return click; }

    scene::layer::ILayer* layer;
    base::event::EventListenerPtr click;
    std::vector<std::string> clicks;
};

}  // namespace varmo::test::gui
