#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "varmo/app/api/gui/GuiBase.h"
#include "varmo/app/api/gui/IInternalLayer.h"
#include "varmo/app/event/GuiApplicationEvent.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/graphics/effect/EffectParameterType.h"
#include "varmo/graphics/renderable/IRenderable.h"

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

// The sprite matrix of a GUI's first renderable, as bytes; empty before the
// GUI has one.
inline std::vector<unsigned char> spriteMatrixOf(app::api::gui::GuiBase const& gui) {
    std::vector<unsigned char> bytes(64);
    std::uint32_t size = 0;
    if (auto* renderable = gui.getRenderable(0)) {
        renderable->tryGetParameter(graphics::effect::EffectParameterType::SpriteMatrix, bytes.data(), &size);
    }
    bytes.resize(size);
    return bytes;
}

}  // namespace varmo::test::gui
