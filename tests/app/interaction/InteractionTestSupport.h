#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/AppTestSupport.h"
#include "app/interaction/ScreenBoxes.h"
#include "support/ScopedTempDir.h"
#include "support/TestEngine.h"
#include "varmo/app/input/touch/TouchEventManager.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/view/IRenderView.h"
#include "view/RenderViewRig.h"

// The fixture of the touch interaction, selection and tilt tests: a real
// render view registered with a test engine that has a real touch event
// manager.
namespace varmo::test::interaction {

// The test engine with a real touch event manager for its views.
class InteractionEngine : public TestEngine {
public:
    using TestEngine::TestEngine;

    std::shared_ptr<app::input::touch::ITouchEventManager> getTouchEventManager(varmo::view::IRenderView*) override {
        return touches;
    }

    std::shared_ptr<app::input::touch::TouchEventManager> touches;
};

// A real render view (OpenGL ES on Mesa) of 320 x 240 pixels, registered
// with the test engine under a registry view manager, with box layers drawn
// into its collector tables.
class InteractionFixture : public ::testing::Test {
protected:
    InteractionFixture() : engine(dir.path(), dir.path()) {}

    void SetUp() override {
        rig.width = 320;
        rig.height = 240;
        VARMO_APP_START_RIG(rig);
        view = rig.view;
        view->setViewport({0, 0, 320, 240});
        engine.addRenderView(view);
        engine.touches = std::make_shared<app::input::touch::TouchEventManager>(&engine, view.get());
        engine.setViewManager(view.get(), viewManager);
    }
    void TearDown() override {
        for (auto const& [name, manager] : viewManager->managers) {
            manager->release();
        }
        viewManager->managers.clear();
        engine.setViewManager(view.get(), nullptr);
    }

    std::shared_ptr<BoxLayer> addLayer(std::string const& id, std::vector<ScreenBox> const& boxes) {
        auto layer = std::make_shared<BoxLayer>(id);
        for (auto const& box : boxes) {
            layer->add(box);
        }
        view->getSceneManager()->addLayer(layer, false);
        log.listen(layer);
        return layer;
    }
    // Fills the view's collector tables as a drawn frame does.
    void draw() { view->draw(false); }

    // Registers the manager with the view manager (which initialises it)
    // and enables it, as the map view does.
    template <class M>
    std::shared_ptr<M> add(std::shared_ptr<M> manager) {
        viewManager->addApiManager(manager);
        manager->enable();
        return manager;
    }

    // The touch event manager reports the tap gesture at the point until the
    // next frame reads it.
    void recognise(app::input::touch::GestureType gesture, float x, float y) {
        app::input::touch::TapPoints taps{};
        taps[0].used = true;
        taps[0].position = {x, y};
        engine.touches->setState(gesture, app::input::touch::RecognizerState::Ended);
        engine.touches->setTapPos(taps, gesture);
    }
    // Engine events 0 and 1, then the frame's taps are forgotten.
    void runFrame() {
        engine.dispatch(base::event::Event(&engine, app::IAppEngine::kEventUpdate));
        engine.dispatch(base::event::Event(&engine, app::IAppEngine::kEventPostUpdate));
        engine.touches->finishRead();
    }

    ScopedTempDir dir{"varmo-interaction"};
    InteractionEngine engine;
    view::RenderViewRig rig;
    std::shared_ptr<varmo::view::RenderView> view;
    std::shared_ptr<appevent::RegistryViewManager> viewManager = std::make_shared<appevent::RegistryViewManager>();
    LayerLog log;
};

}  // namespace varmo::test::interaction
