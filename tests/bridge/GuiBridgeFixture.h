#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "support/ControllerHarness.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/MapGuiManager.h"
#include "varmo/bridge/EngineInterface.h"
#include "varmo/bridge/managers/MapGuiManager.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test {

// A map view "map" built through the controller, with the GUI bridge and
// the view's engine GUI manager found; frames run on the test clock.
class GuiBridgeFixture : public ::testing::Test {
protected:
    // What the harness starts with; the defaults unless a suite says more.
    virtual ControllerHarness::Options harnessOptions() const { return {}; }

    void SetUp() override {
        VARMO_START_CONTROLLER_HARNESS(harness, harnessOptions());
        engine = harness.engine();
        view = engine->getRenderView("map");
        ASSERT_NE(view, nullptr);
        bridge = std::dynamic_pointer_cast<bridge::MapGuiManager>(
            harness.controller().engineInterface()->getManagerProtocol(sdk::MapGuiManagerProtocol::kName));
        ASSERT_NE(bridge, nullptr);
        manager = app::api::MapGuiManager::Get(engine.get(), view.get());
        ASSERT_NE(manager, nullptr);
    }

    void frame(int count = 1) { harness.pumpFrames(count); }

    ControllerHarness harness;
    std::shared_ptr<app::IAppEngine> engine;
    std::shared_ptr<view::IRenderView> view;
    std::shared_ptr<bridge::MapGuiManager> bridge;
    std::shared_ptr<app::api::MapGuiManager> manager;
};

}  // namespace varmo::test
