// GUIs on a configured map view end to end: the sample map served by nginx
// over TLS with a view document that asks for the logo, drawn with OpenGL ES
// on Mesa and read back; host touches through the touch conversion and the
// engine's receiver; frames on the test clock. A failing test leaves its
// last frame as a PNG in the test output folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/MapSample.h"
#include "graphics/gles/GlesTestSupport.h"
#include "support/ConfiguredMapViewTest.h"
#include "support/MapViewHarness.h"
#include "support/TouchScript.h"
#include "varmo/app/api/MapGuiManager.h"
#include "varmo/app/api/gui/GuiLayers.h"
#include "varmo/app/api/gui/ILogo.h"
#include "varmo/app/api/gui/InfoWindow.h"
#include "varmo/app/api/gui/Sprite.h"
#include "varmo/app/api/gui/builder/GuiComponentData.h"
#include "varmo/app/event/GuiApplicationEvent.h"
#include "varmo/app/event/IAppEventManager.h"
#include "varmo/app/input/touch/TouchEventConverter.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/image/ImageData.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "DataPaths.h"

namespace varmo::test::api {
namespace {

namespace builder = app::api::gui::builder;
namespace gui = app::api::gui;
using app::api::MapGuiManager;
using platform::TouchPhase;

// The box of pixels that differ between two frames; empty when none do.
struct ChangedBox {
    int left = -1, top = -1, right = -1, bottom = -1;
    bool empty() const { return left < 0; }
};

bool closeColours(gles::Rgba const& p, gles::Rgba const& q) {
    return std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) <= 24;
}

bool samePixel(image::ImageData const& a, image::ImageData const& b, int x, int y) {
    return closeColours(gles::pixelAt(a, x, y), gles::pixelAt(b, x, y));
}

// The pixels that `b` changed and `again` (drawn after `b`, in the state of
// `a`) put back. The map's tiles may still arrive from the server while the
// frames are taken: a pixel they change differs between `a` and `again` and
// is left out.
ChangedBox changedBetween(image::ImageData const& a, image::ImageData const& b, image::ImageData const& again) {
    ChangedBox box;
    for (int y = 0; y < static_cast<int>(a.getHeight()); ++y) {
        for (int x = 0; x < static_cast<int>(a.getWidth()); ++x) {
            if (samePixel(a, b, x, y) || !samePixel(a, again, x, y)) {
                continue;
            }
            if (box.empty()) {
                box = {x, y, x + 1, y + 1};
            }
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x + 1);
            box.bottom = std::max(box.bottom, y + 1);
        }
    }
    return box;
}

// A frame that shows the map: the background is one colour, so a pixel of
// the left half unlike the top-left one is the map's (the logo keeps to the
// right).
bool showsMap(image::ImageData const& frame) {
    auto const ground = gles::pixelAt(frame, 0, 0);
    for (int y = 0; y < static_cast<int>(frame.getHeight()); ++y) {
        for (int x = 0; x < static_cast<int>(frame.getWidth()) / 2; ++x) {
            if (!closeColours(gles::pixelAt(frame, x, y), ground)) {
                return true;
            }
        }
    }
    return false;
}

class MapGuiIntegration : public ConfiguredMapViewTest {
protected:
    static void SetUpTestSuite() {
        fixtures::MapSampleOptions options;
        options.displayLogo = true;
        startMapView("gui-map-view", options);
    }
    static void TearDownTestSuite() { stopMapView(); }

    void SetUp() override {
        ConfiguredMapViewTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        manager = MapGuiManager::Get(&harness->engine(), view.get());
        ASSERT_NE(manager, nullptr);
        camera = view->getSceneManager()->getCamera();
        home = camera->getAbsolutePosition();
        guiCategory = harness->engine().getViewManager(view.get())->getAppEventManager()->getEventDispatcher(0);
        ASSERT_NE(guiCategory, nullptr);
        clickListener = base::functional::MakeDelegate<void(base::event::Event const&)>([this](base::event::Event const& e) {
            auto const& record = static_cast<app::event::GuiApplicationEvent const&>(e);
            clicks.push_back({record.getGuiId(), record.getGuiComponentId()});
        });
        guiCategory->addEventListener(0, clickListener);
    }
    void TearDown() override {
        if (HasFailure() && harness) {
            auto const* info = ::testing::UnitTest::GetInstance()->current_test_info();
            std::string const path = std::string(VARMO_TEST_OUTPUT_DIR) + "/map-gui/" + info->name() + ".png";
            std::cerr << "frame written to " << harness->writeFrame(path) << "\n";
        }
        if (guiCategory) {
            guiCategory->removeEventListener(0, clickListener);
        }
        if (manager) {
            manager->getSpriteLayer()->clearAllSprites();
            manager->getInfoWindowLayer()->clearAllInfoWindows();
        }
        if (camera) {
            camera->setPosition(home);
            camera->updateTransform();
        }
        script.reset();
        converter.reset();
    }

    static void frames(int count) {
        for (int i = 0; i < count; ++i) {
            harness->frame();
        }
    }
    std::shared_ptr<gui::ILogo> logo() const { return manager->getSystemGuiLayer()->getLogo(); }

    std::shared_ptr<MapGuiManager> manager;
    std::shared_ptr<scene::node::camera::ICamera> camera;
    math::algebra::Vector3T<double, double> home;
    std::shared_ptr<base::event::IEventDispatcher> guiCategory;
    base::event::EventListenerPtr clickListener;
    std::vector<std::pair<std::string, std::string>> clicks;
    std::unique_ptr<app::input::touch::TouchEventConverter> converter;
    std::unique_ptr<TouchScript> script;
};

TEST_F(MapGuiIntegration, TheLogoTheDocumentAsksForIsDrawnBottomRight) {
    auto const system = std::dynamic_pointer_cast<gui::SystemGuiLayer>(manager->getSystemGuiLayer());
    ASSERT_NE(system, nullptr);
    ASSERT_NE(system->getLogoObject(), nullptr) << "made by the view's build";
    ASSERT_TRUE(logo()->isShow());
    // The three frames below tell the logo from the map only while the map
    // holds still. On a busy machine the tiles, their style and their fade
    // arrive over many frames, and a frame drawn in between can come back
    // to look like the one before it: the comparison starts once the map is
    // drawn and settled.
    ASSERT_TRUE(harness->settle(*view, showsMap)) << "the map never came to rest";
    frames(2);
    auto const with = harness->readBack();
    logo()->hide();
    frames(2);
    auto const without = harness->readBack();
    logo()->show();
    frames(2);
    auto const again = harness->readBack();

    auto const box = changedBetween(*with, *without, *again);
    ASSERT_FALSE(box.empty()) << "no logo drawn";
    int const w = static_cast<int>(MapViewHarness::kWidth);
    int const h = static_cast<int>(MapViewHarness::kHeight);
    EXPECT_GE(box.left, w / 2) << "right half";
    EXPECT_GE(box.top, h / 2) << "bottom half";
    EXPECT_LE(box.right, w);
    EXPECT_LE(box.bottom, h);
    EXPECT_GT(box.right, w * 3 / 4) << "near the right edge";
    EXPECT_GT(box.bottom, h * 3 / 4) << "near the bottom edge";
}

TEST_F(MapGuiIntegration, AHostButtonPressedAndReleasedThroughTheEngineGivesOneClick) {
    auto button = std::make_shared<builder::ButtonData>();
    button->id = "ok";
    button->image = std::make_shared<image::ImageData>(48, 48, image::PixelFormat::RGBA8888);
    button->image->fillColor(image::Color(0x2060C0FFu));
    gui::SpriteData data;
    data.id = "sg_confirm";
    data.rootComponent = button;
    data.viewTransform.origin = {gui::LayoutInfo::Vertical::Center, gui::LayoutInfo::Horizontal::Center};
    auto const sprite = manager->getSpriteLayer()->addSprite(data);
    sprite->show();
    frames(2);

    converter = std::make_unique<app::input::touch::TouchEventConverter>(&harness->engine());
    script = std::make_unique<TouchScript>(*converter, base::time::steadyNow());
    double const density = harness->appInfo().graphicsDeviceInfo.density;
    double const x = MapViewHarness::kWidth / 2.0;
    double const y = MapViewHarness::kHeight / 2.0;
    script->playFromNow(0, {{TouchPhase::Began, 1, x, y}}, density);
    frames(1);
    script->playFromNow(60, {{TouchPhase::Ended, 1, x, y}}, density);
    for (int i = 0; i < 60 && clicks.empty(); ++i) {
        frames(1);
    }
    frames(30);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].first, "sg_confirm");
    EXPECT_EQ(clicks[0].second, "ok");
}

TEST_F(MapGuiIntegration, AnInfoWindowAtAMapPositionFollowsACameraMoveOnTheNextFrame) {
    gui::InfoWindowData data;
    data.id = "iw_place";
    auto body = std::make_shared<builder::BitmapData>();
    body->image = std::make_shared<image::ImageData>(20, 20, image::PixelFormat::RGBA8888);
    body->image->fillColor(image::Color(0xFF00FFFFu));
    data.body = body;
    auto const site = fixtures::mapSampleSite();
    data.position = {site.centre.x, site.centre.y, 0.0};
    auto const window = manager->getInfoWindowLayer()->addInfoWindow(data);
    window->show();
    frames(2);
    auto const before = harness->readBack();

    // The camera slides 40 pixels' worth of ground to the east: the window
    // must appear that much further west in the very next frame.
    auto const a = view->getViewPosition({0.0, MapViewHarness::kHeight / 2.0});
    auto const b = view->getViewPosition({40.0, MapViewHarness::kHeight / 2.0});
    camera->setPosition(camera->getAbsolutePosition() + (b - a));
    camera->updateTransform();
    frames(1);
    auto const after = harness->readBack();

    // The magenta body's columns in the middle rows of each frame.
    auto const magentaColumns = [](image::ImageData const& frame) {
        std::pair<int, int> span{-1, -1};
        for (int y = 0; y < static_cast<int>(frame.getHeight()); ++y) {
            for (int x = 0; x < static_cast<int>(frame.getWidth()); ++x) {
                auto const p = gles::pixelAt(frame, x, y);
                if (p[0] > 200 && p[1] < 60 && p[2] > 200) {
                    span.first = span.first < 0 ? x : std::min(span.first, x);
                    span.second = std::max(span.second, x + 1);
                }
            }
        }
        return span;
    };
    auto const was = magentaColumns(*before);
    auto const is = magentaColumns(*after);
    ASSERT_GE(was.first, 0) << "the window was not drawn";
    ASSERT_GE(is.first, 0) << "the window was lost";
    EXPECT_NEAR(was.first - is.first, 40, 2);
    EXPECT_NEAR(was.second - is.second, 40, 2);
}

}  // namespace
}  // namespace varmo::test::api
