/*
 * Gives the touch tests a real engine on an offscreen-capable EGL host, with helpers to add views,
 * reach the receiver and attach probes. SetUp prepares the host, the manual clock and the
 * application description; runningEngine then builds the engine from them, and the other helpers
 * need that engine. Without a host nothing is built and the test skips with the reason kept by the
 * fixture. The spy receiver logs host calls as text and passes them on, so real behaviour and call
 * order can be checked together.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/engine/EngineTestSupport.h"
#include "support/OutsideService.h"
#include "support/TouchProbe.h"
#include "varmo/app/api/ITouchEventListeningUi.h"
#include "varmo/app/input/touch/TouchEventManager.h"
#include "varmo/app/input/touch/TouchEventReceiver.h"
#include "varmo/base/event/EventDispatcherBase.h"
#include "varmo/base/time/Clock.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/content/asset/FileAssetAccessor.h"
#include "varmo/graphics/gles/EglHostDeviceInfo.h"

namespace varmo::test::touch {

using app::input::touch::GestureType;
using app::input::touch::RecognizerState;
using app::input::touch::TouchEventManager;
using app::input::touch::TouchEventPhase;
using app::input::touch::TouchEventReceiver;
using app::input::touch::TouchPointMap;
using app::input::touch::TouchPosition;
using engine::ProbeEngine;

// A real receiver that also writes down every call it gets, in the host's
// terms: "event <phase> <id> <x> <y> <time>", "moved <id> <x> <y> <time>",
// "move", "reset".
class SpyReceiver : public TouchEventReceiver {
public:
    using TouchEventReceiver::TouchEventReceiver;

    // Logs before forwarding, so a call stands in the list ahead of any calls its handling leads
    // to. The phase is written as its enumerator's integer value.
    void eventOccured(TouchEventPhase phase, int id, float x, float y, double time) override {
        calls.push_back("event " + std::to_string(static_cast<int>(phase)) + " " + std::to_string(id) + " " +
                        number(x) + " " + number(y) + " " + number(time));
        TouchEventReceiver::eventOccured(phase, id, x, y, time);
    }
    // For example, pointMoved(3, 5.5, 6, 2) is logged as "moved 3 5.5 6 2".
    void pointMoved(int id, float x, float y, double time) override {
        calls.push_back("moved " + std::to_string(id) + " " + number(x) + " " + number(y) + " " +
                        number(time));
        TouchEventReceiver::pointMoved(id, x, y, time);
    }
    void moveEventOccured() override {
        calls.push_back("move");
        TouchEventReceiver::moveEventOccured();
    }
    void resetAll() override {
        calls.push_back("reset");
        TouchEventReceiver::resetAll();
    }

    // %g drops trailing zeros, so 5.0 reads "5" and 10.5 reads "10.5". It keeps six significant
    // digits, so 1234567 becomes "1.23457e+06" and larger times lose their last digits in the log.
    static std::string number(double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", value);
        return text;
    }

    std::vector<std::string> calls;
};

// The generic engine on the EGL host with real render views, on the manual
// clock; its application description says operating-system kind 1, so the
// receiver turns host seconds into milliseconds.
class TouchEngineTest : public ::testing::Test {
protected:
    static constexpr unsigned kWidth = 64;
    static constexpr unsigned kHeight = 48;

    // A missing host is no failure here: SetUp returns early, and runningEngine later reports
    // false on the empty host pointer.
    void SetUp() override {
        host = gles::tryMakeHost(why);
        if (!host) {
            return;
        }
        host->resize({kWidth, kHeight});
        // Installed just when there is a host; TearDown uninstalls it under the same condition, so
        // the two stay paired.
        base::time::ManualClock::install();
        info.assetManager = std::make_shared<content::asset::AssetManager>();
        info.assetManager->setAssetAccessor(std::make_shared<content::asset::FileAssetAccessor>());
        info.paths.assetPath = dir.path();
        info.paths.documentPath = dir.path();
        info.paths.cachePath = dir.path();
        info.systemInfo.osType = 1;
        graphics::gles::fillDeviceInfo(*host, info.graphicsDeviceInfo);
        info.graphicsDeviceInfo.viewSize = {kWidth, kHeight};
        info.graphicsDeviceInfo.density = 1.0f;
    }
    void TearDown() override {
        // Empty when the test skipped before building an engine.
        if (engine) {
            // The test body's locals are already destroyed when TearDown runs, so an override that
            // pointed at one must be dropped before the engine stops.
            engine->receiverOverride = nullptr;
            engine->stop();
            engine->release();
            engine.reset();
        }
        if (host) {
            base::time::ManualClock::uninstall();
        }
    }

    // Initialised, started and resumed; false (the test then skips) without
    // OpenGL ES here.
    bool runningEngine() {
        if (!host) {
            return false;
        }
        // The engine is constructed from info, so a test that needs other settings has to change
        // them before this call.
        engine = std::make_unique<ProbeEngine>(info);
        engine->recordingViews = false;
        engine->initialize();
        engine->start();
        engine->resume();
        return true;
    }
    // The rectangle is left, top, width and height: {10, 10, 20, 20} reaches from 10 to 30 on both
    // axes. Views added later lie above earlier ones.
    std::shared_ptr<view::IRenderView> addView(std::string const& name, app::IAppEngine::Rectangle rect) {
        return engine->createRenderView(name, rect, content::ContentManagerOption{2, 1, 1, 16, 0, 0, 0, 1});
    }
    TouchEventReceiver& receiver() {
        // The cast to the concrete class also accepts a derived receiver such as SpyReceiver.
        auto* made = dynamic_cast<TouchEventReceiver*>(engine->getTouchEventReceiver());
        EXPECT_NE(made, nullptr);
        return *made;
    }
    // Null when the engine's manager for the view is of another type.
    std::shared_ptr<TouchEventManager> manager(view::IRenderView* view) {
        return std::dynamic_pointer_cast<TouchEventManager>(engine->getTouchEventManager(view));
    }
    // A probe listening to the named view's touches.
    std::shared_ptr<ProbeUi> listen(std::string const& viewName) {
        auto ui = std::make_shared<ProbeUi>();
        receiver().addListeningUi(viewName, ui);
        // The receiver does not keep its listeners alive, so the fixture holds the probe until the
        // test ends, even if the caller ignores the returned pointer.
        probes.push_back(ui);
        return ui;
    }

    std::string why;
    // Declared before the engine, so that it is destroyed after it.
    std::unique_ptr<platform::egl::EglHost> host;
    ScopedTempDir dir{"varmo-touch"};
    app::AppInfo info;
    std::unique_ptr<ProbeEngine> engine;
    std::vector<std::shared_ptr<ProbeUi>> probes;
};

// clang-format off
#define VARMO_TOUCH_ENGINE(call) \
    if (!(call)) VARMO_SERVICE_MISSING("OpenGL ES", why)
// clang-format on

}  // namespace varmo::test::touch
