// Panorama pins on the real engine: a panorama view built from the packaged
// view document (technique "pano", sphere terrain) with the scene manager
// asking nginx over TLS for the served sample panorama and a hand-written one
// with past shots, and the marker manager drawing the pins that the requests
// carry. Frames are read back from the host's framebuffer.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "DataPaths.h"
#include "app/AppTestSupport.h"
#include "fixtures/PanoramaSample.h"
#include "graphics/gles/GlesTestSupport.h"
#include "net/SharedServer.h"
#include "platform/FileChecks.h"
#include "support/LogCapture.h"
#include "support/MapViewHarness.h"
#include "varmo/app/AppEngine.h"
#include "varmo/app/api/WayscopeMarkerManager.h"
#include "varmo/app/api/WayscopeSceneManager.h"
#include "varmo/app/api/gui/WayscopeMarkerGui.h"
#include "varmo/app/config/WayscopeViewInfo.h"
#include "varmo/app/config/builder/PanoramaViewResult.h"
#include "varmo/app/config/factory/PanoramaViewReaderFactory.h"
#include "varmo/app/config/uri/TileUri.h"
#include "varmo/app/config/uri/UriData.h"
#include "varmo/app/event/PanoramaApplicationEventManager.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/base/io/net/Http2Stream.h"
#include "varmo/base/time/Clock.h"
#include "varmo/content/reader/ITypeReader.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/image/ImageData.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/panorama/PanoramaInfo.h"
#include "varmo/scene/terrain/PanoramaSphereTerrain.h"

namespace varmo::test::panorama {
namespace {

using app::api::WayscopeLookAt;
using app::api::WayscopeMarkerManager;
using app::api::WayscopeSceneManager;
using content::data::PanoramaMarkerData;
using Vector3 = WayscopeSceneManager::Vector3;
using MarkerFired = std::pair<std::uint32_t, std::uint32_t>;

constexpr const char* kWithPast = "3000000001";

// The view info whose view manager is the test's registry.
class RegistryViewInfo : public app::config::WayscopeViewInfo {
public:
    explicit RegistryViewInfo(std::shared_ptr<appevent::RegistryViewManager> registry)
        : WayscopeViewInfo(app::config::ViewInfoData{}), _registry(std::move(registry)) {}
    // Ignores both arguments and hands out the same registry at each call, so the managers a test
    // adds through its own pointer are the ones the view gets.
    std::shared_ptr<app::config::IViewManager> createViewManager(app::IAppEngine*, view::IRenderView*) override {
        return _registry;
    }

private:
    std::shared_ptr<appevent::RegistryViewManager> _registry;
};

// The leading 1 marks a pin by place, 0 in the helper below one by direction; the fields of the
// other kind are left at zero.
PanoramaMarkerData positionMarker(Vector3 const& at) { return {1, 0.0, 0.0, at}; }
PanoramaMarkerData directionMarker(double pan, double tilt) { return {0, pan, tilt, Vector3::Zero()}; }

// The path of a test: the scene manager asks the server for a panorama, its arrival raises events
// of type 2, the marker manager turns the pending pin data into pins, and these can show once the
// panorama is positioned. Tests step this along by drawing frames and by moving a manual clock,
// and wait on the events kept in fired.
class WayscopeMarkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = sharedServer();
        VARMO_REQUIRE_SERVER(server);
        MapViewHarness::Options options;
        options.assetRoot = VARMO_ASSET_ROOT;
        VARMO_START_MAP_VIEW_HARNESS(harness, options);
        // Set through a static member, so it outlasts this view; TearDown sets it again.
        base::io::net::Http2Stream::SetCaFile(server->caFile());
        auto const* const test = ::testing::UnitTest::GetInstance()->current_test_info();
        // Suite and test name keep the files of each test apart on the server that the tests
        // share.
        root = std::string(test->test_suite_name()) + "/" + test->name() + "/";
        std::string viewDocument;
        // The documents are made with this test's own URL. The one with wayscope/pano in its path
        // is the view document and is kept for the reader; were it not in the set, the string
        // would stay empty and buildPanoramaView would fail.
        for (auto const& file : fixtures::panoramaFlatTileSet(server->tlsUrl("/" + root))) {
            std::string const body(file.bytes.begin(), file.bytes.end());
            server->writeFile(root + file.path, body);
            if (file.path.find("wayscope/pano") != std::string::npos) {
                viewDocument = body;
            }
        }
        server->writeFile(root + "wayscope/info/" + kWithPast,
                          ::varmo::platform::files::readFile(std::string(VARMO_PANORAMA_DOCUMENTS) +
                                                             "/info_with_past.json"));
        site = fixtures::panoramaSampleSite();

        view = harness.createView("pano");
        ASSERT_TRUE(view);
        buildPanoramaView(viewDocument);
        // An ASSERT in buildPanoramaView ends that function alone, so SetUp has to stop by itself
        // before it uses a half-built view.
        if (HasFatalFailure()) {
            return;
        }
        registry = std::make_shared<appevent::RegistryViewManager>();
        auto events = std::make_shared<app::event::PanoramaApplicationEventManager>(&engine(), view.get());
        events->addEventCategory(app::event::PanoramaAppEventCategoryPanorama);
        registry->eventManager = events;
        ASSERT_EQ(harness.makeView(view, std::make_shared<RegistryViewInfo>(registry)), registry);
        // Keeps (type, action) of the events of types 0 and 2 in order of arrival; the waits below
        // look for such pairs.
        recorder = base::functional::MakeDelegate<void(base::event::Event const&)>(
            [this](base::event::Event const& event) { fired.emplace_back(event.type, event.actionType); });
        for (std::uint32_t type : {0u, 2u}) {
            events->getEventDispatcher(app::event::PanoramaAppEventCategoryPanorama)->addEventListener(type, recorder);
        }

        scenes = std::make_shared<WayscopeSceneManager>(&engine(), view.get());
        registry->addApiManager(scenes);
        info.setData(app::config::uri::UriData::MakeUriData(server->tlsUrl("/" + root + "wayscope/info/")));
        search.setData(app::config::uri::UriData::MakeUriData(server->tlsUrl("/" + root + "wayscope/search")));
        scenes->setUri(&info, &search);
        scenes->enable();
        markers = std::make_shared<WayscopeMarkerManager>(&engine(), view.get());
        registry->addApiManager(markers);
        markers->enable();
    }
    void TearDown() override {
        // Released in reverse order of making. Either pointer is null when SetUp stopped early,
        // and the reader below may be too.
        for (auto const& manager : {std::shared_ptr<app::api::IApiManager>(markers),
                                    std::shared_ptr<app::api::IApiManager>(scenes)}) {
            if (manager) {
                manager->release();
            }
        }
        if (reader) {
            reader->release();
        }
        base::io::net::Http2Stream::SetCaFile("");
    }

    // The panorama view as its document makes it: the sphere terrain, the
    // technique "pano" and a 70° lens reaching past the pins.
    void buildPanoramaView(std::string const& document) {
        ASSERT_FALSE(document.empty());
        reader = app::config::factory::PanoramaViewReaderFactory::CreateJsonTypeReaderToPanoramaViewResult(
            view.get(), "wayscope");
        std::shared_ptr<app::config::builder::PanoramaViewResult> result;
        // Writes to a local by reference, so it has to run before read returns; the check after
        // read relies on that. An object of another type casts to null and fails the same check.
        auto callback = std::make_shared<content::reader::ITypeReader::Callback>(
            [&result](std::shared_ptr<base::object::IObject> object) {
                result = std::dynamic_pointer_cast<app::config::builder::PanoramaViewResult>(object);
            });
        auto bytes = std::make_shared<base::container::ByteArray>(static_cast<unsigned>(document.size()));
        bytes->writeBuffer(document.data(), static_cast<unsigned>(document.size()));
        bytes->setPosition(0);
        reader->read(bytes, nullptr, callback);
        ASSERT_TRUE(result && result->isValid());
        terrain = std::dynamic_pointer_cast<scene::terrain::PanoramaSphereTerrain>(result->terrain);
        ASSERT_TRUE(terrain);
        view->getSceneManager()->setTerrain(terrain);
        terrain->initialize();
        view->setEffectTechnique(result->technique);
        auto const& lense = camera().getLense();
        lense->setFov(70.0 * std::numbers::pi / 180.0);
        lense->setNear(1.0);
        lense->setFar(2000.0);
    }

    app::AppEngine& engine() { return harness.engine(); }
    scene::node::camera::ICamera& camera() { return *view->getSceneManager()->getCamera(); }
    // Says that the pair came at some time since fired was last cleared, not how often or in what
    // order. A caller that does not clear it first can match an event of an earlier panorama.
    bool saw(MarkerFired const& event) const {
        return std::find(fired.begin(), fired.end(), event) != fired.end();
    }
    // Frames until the record switches the sphere; the wait for a preview
    // (there is none) then runs out on the test clock, and the positioned
    // panorama is drawn.
    void arrive() {
        // Returns at once when the switch is already in fired, which lets a test wait for the
        // switch itself, look at the pins and then call arrive.
        ASSERT_TRUE(harness.framesUntil([&] { return saw({2, 0}) || saw({2, 1}); }));
        // The clock is manual, so no real time passes; it has to move after the switch, since the
        // wait starts there.
        base::time::ManualClock::advance(std::chrono::milliseconds(WayscopeSceneManager::kPreviewWaitMilliseconds));
        ASSERT_TRUE(harness.framesUntil([&] { return saw({2, 4}); }, 3));
        harness.frame();
    }
    void request(std::string const& id, std::vector<PanoramaMarkerData> const& pins,
                 WayscopeLookAt lookAt = {2, Vector3::Zero(), 0.0f, 0.0f}) {
        fired.clear();
        scenes->requestWayscope(id, here, pins, lookAt);
        arrive();
        // A request without pins keeps the size of the last ones, which later pixel counts still
        // use.
        if (!allPins().empty()) {
            pinSize = allPins().front()->getViewSize();
        }
    }
    Vector3 panoramaPosition() const { return terrain->getCurrentPanoramaInfo()->getPanoCoord(); }
    // Red pin pixels within a pin's extent of where a point of the scene is
    // drawn.
    int pinPixelsAt(image::ImageData const& frame, Vector3 const& position) const {
        // Looks at a box of one pin size to each side, (2w + 1) by (2h + 1) pixels: a 20 by 30 pin
        // would give 41 by 61. Before any pin was made the size is 0 by 0 and the box is a single
        // pixel.
        auto const at = view->project2d(position);
        int const w = static_cast<int>(pinSize.width);
        int const h = static_cast<int>(pinSize.height);
        int count = 0;
        for (int y = static_cast<int>(at.y) - h; y <= static_cast<int>(at.y) + h; ++y) {
            for (int x = static_cast<int>(at.x) - w; x <= static_cast<int>(at.x) + w; ++x) {
                // The box can reach past the edge of the frame; those pixels are left out, not
                // clamped, so none is counted twice.
                if (x < 0 || y < 0 || x >= static_cast<int>(frame.getWidth()) ||
                    y >= static_cast<int>(frame.getHeight())) {
                    continue;
                }
                auto const p = gles::pixelAt(frame, x, y);
                count += p[0] > 180 && p[1] < 110 && p[2] < 110 ? 1 : 0;
            }
        }
        return count;
    }
    std::vector<std::shared_ptr<app::api::gui::WayscopeMarkerGui>> allPins() const {
        std::vector<std::shared_ptr<app::api::gui::WayscopeMarkerGui>> pins;
        // Pins by place come first, then those by direction, grouped by panorama id. The index in
        // this list is thus not the place in the request; the pin's name tells that.
        for (auto const& [position, pin] : markers->getPositionMarkers()) {
            pins.push_back(pin);
        }
        for (auto const& [id, list] : markers->getDirectionMarkers()) {
            pins.insert(pins.end(), list.begin(), list.end());
        }
        return pins;
    }

    // Declared first and so destroyed last, after the view and the managers made from its engine.
    MapViewHarness harness;
    NginxServer* server = nullptr;
    std::string root;
    fixtures::PanoramaSampleSite site;
    std::shared_ptr<view::IRenderView> view;
    std::shared_ptr<content::reader::ITypeReader> reader;
    std::shared_ptr<scene::terrain::PanoramaSphereTerrain> terrain;
    std::shared_ptr<appevent::RegistryViewManager> registry;
    std::shared_ptr<WayscopeSceneManager> scenes;
    std::shared_ptr<WayscopeMarkerManager> markers;
    app::config::uri::RequestUri info;
    app::config::uri::RequestUri search;
    base::event::EventListenerPtr recorder;
    std::vector<MarkerFired> fired;
    // The extent of a drawn pin, pixels.
    app::api::gui::GuiBase::Size pinSize{0u, 0u};
    Vector3 const here{14135000.0, 4518000.0, 0.0};
};

TEST_F(WayscopeMarkerTest, ARequestsPinsAreMadeInOrderWhenItsPanoramaArrives) {
    EXPECT_EQ(WayscopeMarkerManager::GetName(), "wayscope_marker_manager");
    EXPECT_EQ(WayscopeMarkerManager::Get(&engine(), view.get()), markers);
    ASSERT_TRUE(markers->getLayer());
    EXPECT_EQ(markers->getLayer()->getId(), "wayscope_marker_manager_layer");
    EXPECT_EQ(markers->getLayer()->getZOrder(), 11000);

    // Does not go through request(), which would run past the arrival: the pins are checked before
    // it, and again between the switch and the positioning.
    fired.clear();
    scenes->requestWayscope(site.panoramaId, here,
                            {directionMarker(0.0, 0.0), positionMarker(here), directionMarker(1.0, 0.2)}, {});
    EXPECT_EQ(markers->getPendingMarkers().size(), 3u) << "made only when the panorama arrives";
    EXPECT_TRUE(allPins().empty());
    ASSERT_TRUE(harness.framesUntil([&] { return saw({2, 0}); }));
    EXPECT_TRUE(markers->getPendingMarkers().empty());
    auto const pins = allPins();
    ASSERT_EQ(pins.size(), 3u);
    for (auto const& pin : pins) {
        EXPECT_FALSE(pin->isShow()) << pin->getName() << ": shown before the panorama is positioned";
    }
    // Named and stacked by their place in the request.
    ASSERT_EQ(markers->getPositionMarkers().size(), 1u);
    auto const& made = markers->getDirectionMarkers().at(site.panoramaId);
    ASSERT_EQ(made.size(), 2u);
    struct Expected {
        app::api::gui::WayscopeMarkerGui const* pin;
        char const* name;
        int z;
    };
    // Both kinds share one count: number n gets the name ending in n and the z order 20000 - n, so
    // the pin by place in the middle takes 1 and 19999.
    for (auto const& e : {Expected{made[0].get(), "wayscope_marker_0", 20000},
                          Expected{markers->getPositionMarkers()[0].second.get(), "wayscope_marker_1", 19999},
                          Expected{made[1].get(), "wayscope_marker_2", 19998}}) {
        EXPECT_EQ(e.pin->getName(), e.name);
        EXPECT_EQ(e.pin->getZOrder(), e.z) << e.name;
        EXPECT_EQ(e.pin->getLayer(), markers->getLayer().get()) << e.name;
    }
}

TEST_F(WayscopeMarkerTest, PinsShowByDistanceAndDirectionAndAreDrawnWhereTheyStand) {
    // The panorama's place is known only from its record: ask once, then
    // hand in pins around it with the next request.
    request(site.panoramaId, {});
    Vector3 const p = panoramaPosition();
    double const side = 0.45;  // radians either side of north
    // Just inside the limit of 100, while the next one stands exactly on it and must be hidden: a
    // pin by place shows when it is nearer than 100.
    Vector3 const nearLeft = p + Vector3(-std::sin(side), std::cos(side), 0.0) * 99.9;
    Vector3 const atHundred = p + Vector3(0.0, 100.0, 0.0);
    struct Pin {
        char const* name;
        PanoramaMarkerData data;
        Vector3 standsAt;
        bool shown;
    };
    // Direction pins are set 100 away and show there, so the distance limit does not apply to
    // them. Their direction is (sin pan, cos pan, -sin tilt) before normalising: a tilt of pi/2 at
    // pan 0 gives (0, 1, -1), which is 45 degrees down at (0, 70.7, -70.7), not straight below.
    std::vector<Pin> const pins = {
        {"99.9 m to the left", positionMarker(nearLeft), nearLeft, true},
        {"100 m ahead", positionMarker(atHundred), atHundred, false},
        {"direction to the right", directionMarker(side, 0.0),
         p + Vector3(std::sin(side), std::cos(side), 0.0) * 100.0, true},
        {"direction east", directionMarker(std::numbers::pi / 2.0, 0.0), p + Vector3(100.0, 0.0, 0.0), true},
        {"direction below", directionMarker(0.0, std::numbers::pi / 2.0),
         p + Vector3(0.0, 1.0, -1.0).normalizedCopy() * 100.0, true},
    };
    std::vector<PanoramaMarkerData> data;
    for (auto const& pin : pins) {
        data.push_back(pin.data);
    }
    // Leave and come back so that the panorama arrives again.
    request(kWithPast, {});
    request(site.panoramaId, data);
    ASSERT_EQ(panoramaPosition(), p);
    auto const made = allPins();
    ASSERT_EQ(made.size(), pins.size());
    auto const frame = harness.readBack();
    ASSERT_TRUE(frame);
    for (auto const& pin : pins) {
        SCOPED_TRACE(pin.name);
        std::shared_ptr<app::api::gui::WayscopeMarkerGui> gui;
        for (auto const& candidate : made) {
            // The loop variable must stay a reference into pins: on a copy, the pointer difference
            // would be no row number.
            if (candidate->getName() == "wayscope_marker_" + std::to_string(&pin - pins.data())) {
                gui = candidate;
            }
        }
        ASSERT_TRUE(gui);
        auto const at = gui->getPanelShape()->getAbsolutePosition();
        EXPECT_NEAR(at.x, pin.standsAt.x, 1e-6);
        EXPECT_NEAR(at.y, pin.standsAt.y, 1e-6);
        EXPECT_NEAR(at.z, pin.standsAt.z, 1e-6);
        EXPECT_EQ(gui->isShow(), pin.shown);
        // Those in front of the camera are drawn exactly when shown.
        auto const ahead = (pin.standsAt - p).normalizedCopy().y;
        // ahead is the cosine of the angle to north. The pins to the sides have cos 0.45 = 0.90
        // and pass; the one to the east with 0 and the one below with 0.71 do not, as they may lie
        // outside the picture.
        if (ahead > 0.8) {
            EXPECT_EQ(pinPixelsAt(*frame, pin.standsAt) > 40, pin.shown);
        }
    }

    // Before each drawing only the shown pins follow the camera.
    auto const spriteMatrix = [](app::api::gui::WayscopeMarkerGui const& gui) {
        // Copied out, so that a value read before the turn is a snapshot and not a view of the
        // changing matrix.
        std::vector<float> value(16, 0.0f);
        std::uint32_t size = 0;
        gui.getRenderable(0)->tryGetParameter(graphics::effect::EffectParameterType::SpriteMatrix, value.data(),
                                              &size);
        return value;
    };
    // allPins lists pins by place first, so these are the one at 99.9 and the one at 100; the
    // assertion below makes sure.
    auto const& shownPin = *made[0];
    auto const& hiddenPin = *made[1];
    ASSERT_TRUE(shownPin.isShow() && !hiddenPin.isShow());
    auto const shownBefore = spriteMatrix(shownPin);
    auto const hiddenBefore = spriteMatrix(hiddenPin);
    camera().setOrientation(camera().getAbsoluteOrientation() * WayscopeSceneManager::TurnX(0.1));
    camera().updateTransform();
    harness.frame();
    EXPECT_NE(spriteMatrix(shownPin), shownBefore);
    EXPECT_EQ(spriteMatrix(hiddenPin), hiddenBefore);
}

TEST_F(WayscopeMarkerTest, APinStandsOnItsTipOverTheSpotItMarks) {
    request(site.panoramaId, {directionMarker(0.0, 0.0)});
    Vector3 const ahead = panoramaPosition() + Vector3(0.0, 100.0, 0.0);
    auto const frame = harness.readBack();
    ASSERT_TRUE(frame);
    auto const at = view->project2d(ahead);
    int const w = static_cast<int>(pinSize.width);
    int const h = static_cast<int>(pinSize.height);
    // With a size of a few pixels the tolerance of 2 below would accept almost anything.
    ASSERT_GT(w, 4);
    ASSERT_GT(h, 4);
    // The red pixels' box (right and bottom exclusive) within two pin sizes.
    int left = INT32_MAX;
    // The box starts inside out, so the first red pixel sets all four sides; with none, left stays
    // above right and the assertion after the loop fails.
    int top = INT32_MAX;
    int right = INT32_MIN;
    int bottom = INT32_MIN;
    // Wider than the pin itself, so that a pin drawn a whole size off is still found and then
    // fails by its position.
    for (int y = static_cast<int>(at.y) - 2 * h; y <= static_cast<int>(at.y) + 2 * h; ++y) {
        for (int x = static_cast<int>(at.x) - 2 * w; x <= static_cast<int>(at.x) + 2 * w; ++x) {
            if (x < 0 || y < 0 || x >= static_cast<int>(frame->getWidth()) ||
                y >= static_cast<int>(frame->getHeight())) {
                continue;
            }
            auto const p = gles::pixelAt(*frame, x, y);
            if (p[0] > 180 && p[1] < 110 && p[2] < 110) {
                left = std::min(left, x);
                top = std::min(top, y);
                // One past the pixel, so a lone pixel at 7 spans 7 to 8 with its middle at 7.5.
                right = std::max(right, x + 1);
                bottom = std::max(bottom, y + 1);
            }
        }
    }
    ASSERT_LT(left, right) << "no pin drawn";
    // Centred over the spot, its lower edge on it.
    EXPECT_NEAR((left + right) / 2.0, at.x, 2.0);
    EXPECT_NEAR(bottom, at.y, 2.0);
    EXPECT_LE(bottom - top, h);
}

TEST_F(WayscopeMarkerTest, DisablingAndEnablingKeepsShownPinsShown) {
    request(site.panoramaId, {directionMarker(0.0, 0.0)});
    Vector3 const ahead = panoramaPosition() + Vector3(0.0, 100.0, 0.0);
    EXPECT_GT(pinPixelsAt(*harness.readBack(), ahead), 40);
    // Disabling takes the layer out, not the pins: isShow stays true, which is why enabling brings
    // them back without a new request.
    markers->disable();
    harness.frame();
    EXPECT_EQ(pinPixelsAt(*harness.readBack(), ahead), 0) << "the layer leaves the drawing";
    EXPECT_TRUE(allPins().front()->isShow());
    markers->enable();
    harness.frame();
    EXPECT_GT(pinPixelsAt(*harness.readBack(), ahead), 40);
}

TEST_F(WayscopeMarkerTest, AfterAPastShotOnlyTheResultsDirectionPinsShow) {
    // Pins made for the sample panorama, then a step to the panorama with
    // past shots (which hands in no pins), then to its newest past shot.
    request(site.panoramaId, {directionMarker(0.0, 0.0)});
    auto const samplePin = allPins().front();
    struct Step {
        char const* name;
        std::function<void()> act;
        bool sampleShown;
    };
    // The order matters: moveTo(1) reaches a past shot of the panorama that the first step
    // brought, and moveTo(0) goes back to it. A direction pin made for another panorama shows on
    // results, not on a past shot.
    std::vector<Step> const steps = {
        {"another result", [&] { scenes->requestNextWayscope(kWithPast, here); }, true},
        {"its past shot", [&] { scenes->moveTo(1); }, false},
        {"back to the result", [&] { scenes->moveTo(0); }, true},
    };
    for (auto const& step : steps) {
        SCOPED_TRACE(step.name);
        fired.clear();
        step.act();
        ASSERT_TRUE(harness.framesUntil([&] { return saw({2, 0}) || saw({2, 1}); }));
        EXPECT_FALSE(samplePin->isShow()) << "hidden while the sphere switches";
        arrive();
        EXPECT_EQ(samplePin->isShow(), step.sampleShown);
    }

    // Pins made for the result itself stay with it on its past shot.
    fired.clear();
    // Steps off the result first, so that asking for it again is an arrival, which pending pins
    // need. The request's pin then replaces the sample's.
    scenes->moveTo(1);
    arrive();
    request(kWithPast, {directionMarker(0.0, 0.0)});
    auto const resultPins = allPins();
    ASSERT_EQ(resultPins.size(), 1u);
    ASSERT_EQ(markers->getDirectionMarkers().count(kWithPast), 1u);
    EXPECT_TRUE(resultPins.front()->isShow());
    fired.clear();
    // The same move hid the sample's pin above; this one shows because it is filed under the
    // result's own id.
    scenes->moveTo(1);
    arrive();
    EXPECT_TRUE(resultPins.front()->isShow());
}

TEST_F(WayscopeMarkerTest, NewPinsReplaceEveryPinAndPinsAtNoNumberAreRefused) {
    request(site.panoramaId, {directionMarker(0.0, 0.0), positionMarker(here)});
    ASSERT_EQ(allPins().size(), 2u);
    // A copy of the pointers, which keeps the pins alive after the manager lets them go, so their
    // released state can be seen.
    auto const released = allPins();
    // An empty list clears the pins at once, without waiting for a panorama.
    markers->addMarkerData({});
    EXPECT_TRUE(allPins().empty());
    for (auto const& pin : released) {
        EXPECT_FALSE(pin->isInitialized());
        EXPECT_FALSE(pin->getPanelShape());
    }
    harness.frame();
    EXPECT_EQ(pinPixelsAt(*harness.readBack(), panoramaPosition() + Vector3(0.0, 100.0, 0.0)), 0);

    double const nan = std::numeric_limits<double>::quiet_NaN();
    {
        LogCapture log;
        // Of the four, the pin by direction at (0, 0) is left. A single NaN or infinite
        // coordinate, pan or tilt is enough to drop the others.
        markers->addMarkerData({positionMarker(Vector3(nan, 0.0, 0.0)), directionMarker(0.0, 0.0),
                                directionMarker(std::numeric_limits<double>::infinity(), 0.0),
                                directionMarker(0.0, nan)});
        EXPECT_TRUE(log.contains("wayscope marker dropped"));
    }
    ASSERT_EQ(markers->getPendingMarkers().size(), 1u);
    // Pending pins wait for the next panorama of a request result.
    fired.clear();
    // Hands in no pins of its own, so the pending one is kept for this arrival.
    scenes->requestNextWayscope(kWithPast, here);
    arrive();
    auto const made = allPins();
    ASSERT_EQ(made.size(), 1u);
    // Second in the list but number 0: dropped entries take no number.
    EXPECT_EQ(made.front()->getName(), "wayscope_marker_0");
    EXPECT_TRUE(made.front()->isShow());
}

}  // namespace
}  // namespace varmo::test::panorama
