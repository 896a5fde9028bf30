// A panorama on screen end to end: the real engine on the EGL host (Mesa)
// with its frame loop on the test clock, a panorama view made the way a host
// makes one, and the flat-tile sample panorama served by nginx over TLS. The
// frames are read back: every preview and tile image is one flat colour
// that names its tile key. A failing test leaves its last frame as a PNG.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "panorama/PanoramaViewSupport.h"
#include "varmo/app/api/WayscopeRoadNameGuiManager.h"
#include "varmo/app/api/WayscopeSceneManager.h"
#include "varmo/app/api/WayscopeTransitionGuiManager.h"
#include "varmo/app/api/gui/WayscopeArrowShape.h"
#include "varmo/app/api/gui/WayscopeRoadNameGui.h"
#include "varmo/app/event/IAppEventManager.h"
#include "varmo/app/event/PanoramaApplicationEventManager.h"
#include "varmo/app/event/WayscopeEvent.h"
#include "varmo/app/input/touch/ITouchEventReceiver.h"
#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/image/ImageData.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/layer/ILayer.h"

namespace varmo::test::panorama {
namespace {

using app::api::WayscopeSceneManager;
using Fired = std::pair<std::uint32_t, std::uint32_t>;
using Clock = std::chrono::steady_clock;

struct TileKey {
    int level = -2;
    int row = -1;
    int column = -1;
};

class PanoramaViewIntegration : public ServedPanoramaViewTest {
protected:
    void SetUp() override {
        ServedPanoramaViewTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        site = fixtures::panoramaSampleSite();
        view = create();
        ASSERT_TRUE(view);
        ASSERT_TRUE(settled());
        ASSERT_EQ(events, std::vector<unsigned>{3});
        scenes = WayscopeSceneManager::Get(&harness.anyEngine(), view.get());
        ASSERT_TRUE(scenes);
        dispatcher = viewManager(view.get())
                         ->getAppEventManager()
                         ->getEventDispatcher(app::event::PanoramaAppEventCategoryPanorama);
        ASSERT_TRUE(dispatcher);
        recorder = base::functional::MakeDelegate<void(base::event::Event const&)>(
            [this](base::event::Event const& event) {
                fired.emplace_back(event.type, event.actionType);
                if (auto const* wayscope = dynamic_cast<app::event::WayscopeEvent const*>(&event);
                    wayscope != nullptr && event.type == 0 && event.actionType == 0) {
                    announced = *wayscope;
                }
            });
        for (std::uint32_t type : {0u, 1u, 2u}) {
            dispatcher->addEventListener(type, recorder);
        }
    }
    void TearDown() override {
        if (HasFailure() && view) {
            auto const* const test = ::testing::UnitTest::GetInstance()->current_test_info();
            std::cerr << "last frame: "
                      << harness.writeFrame(std::string("test-output/") + test->test_suite_name() + "/" +
                                            test->name() + ".png")
                      << "\n";
        }
        if (dispatcher) {
            for (std::uint32_t type : {0u, 1u, 2u}) {
                dispatcher->removeEventListener(type, recorder);
            }
        }
        ServedPanoramaViewTest::TearDown();
    }

    // The sample's documents and images asked for under the test's folder,
    // in order, from "wayscope/".
    std::vector<std::string> requested() const {
        std::vector<std::string> uris;
        std::string const prefix = "/" + folder + "/wayscope/";
        for (auto const& line : server->accessLog()) {
            if (line.uri.rfind(prefix, 0) == 0) {
                uris.push_back(line.uri.substr(prefix.size() - std::string("wayscope/").size()));
            }
        }
        return uris;
    }
    // The key whose flat colour the frame shows at a point (by default a few
    // pixels off the centre, where four level-1 tiles meet); level -2 when
    // the colour names none.
    TileKey keyAt(int x = static_cast<int>(MapViewHarness::kWidth / 2) + 4,
                  int y = static_cast<int>(MapViewHarness::kHeight / 2) + 4) const {
        TileKey key;
        auto const frame = harness.readBack();
        if (!frame) {
            return key;
        }
        auto const pixel = gles::pixelAt(*frame, x, y);
        fixtures::PanoramaTileColour const colour{static_cast<std::uint8_t>(pixel[0]),
                                                  static_cast<std::uint8_t>(pixel[1]),
                                                  static_cast<std::uint8_t>(pixel[2])};
        if (!fixtures::panoramaFlatTileKey(colour, &key.level, &key.row, &key.column)) {
            key.level = -2;
        }
        return key;
    }
    bool firedSoFar(Fired const& wanted) const {
        return std::find(fired.begin(), fired.end(), wanted) != fired.end();
    }

    fixtures::PanoramaSampleSite site;
    std::shared_ptr<view::IRenderView> view;
    std::shared_ptr<WayscopeSceneManager> scenes;
    std::shared_ptr<base::event::IEventDispatcher> dispatcher;
    base::event::EventListenerPtr recorder;
    std::vector<Fired> fired;
    app::event::WayscopeEvent announced;
    WayscopeSceneManager::Vector3 const here{14135000.0, 4518000.0, 0.0};
};

TEST_F(PanoramaViewIntegration, ARequestByPositionShowsThePreviewThenTheTilesOfTheLevel) {
    // Tiles on a local server may beat the preview to the screen: their
    // layer stays hidden until the preview has been seen.
    auto const& tiles = view->getSceneManager()->getLayer("tile");
    ASSERT_TRUE(tiles);
    tiles->setVisible(false);
    auto const asked = Clock::now();
    scenes->requestWayscope("0", here, {}, {});
    ASSERT_TRUE(harness.framesUntil([&] { return firedSoFar({2, 4}); }));
    EXPECT_EQ(fired, (std::vector<Fired>{{0, 0}, {2, 0}, {2, 4}}));

    auto const uris = requested();
    ASSERT_GE(uris.size(), 2u);
    auto const p = WayscopeSceneManager::To5181(here);
    std::string const query = "PX=" + std::to_string(static_cast<long long>(p.x)) +
                              "&PY=" + std::to_string(static_cast<long long>(p.y));
    EXPECT_EQ(uris[0], "wayscope/search?&" + query + "&RAD=100&PAGE_SIZE=1&INPUT=wtm&SERVICE=app");
    // The hit is then asked for by its id at its own position.
    std::string const found = "PX=" + std::to_string(static_cast<long long>(site.position.x)) +
                              "&PY=" + std::to_string(static_cast<long long>(site.position.y));
    EXPECT_EQ(uris[1], "wayscope/info/" + site.panoramaId + "?" + found + "&RAD=100&INPUT=wtm&SERVICE=app");

    // The announcement carries the panorama in EPSG:3857 with its menus and
    // one address per menu.
    EXPECT_EQ(announced.getPanoramaId(), site.panoramaId);
    auto const at = WayscopeSceneManager::To5181(announced.getPosition());
    EXPECT_NEAR(at.x, site.position.x, 1.0);
    EXPECT_NEAR(at.y, site.position.y, 1.0);
    EXPECT_FALSE(announced.getMenus().empty());
    EXPECT_EQ(announced.getAddressList().size(), announced.getMenus().size());

    // The preview first (level 0), then a tile of a deeper level, looking
    // north at the horizon: one of the two middle rows.
    TileKey key;
    ASSERT_TRUE(harness.framesUntil([&] {
        key = keyAt();
        return key.level >= 0;
    })) << "no tile colour at the centre";
    auto const previewShown = Clock::now();
    EXPECT_EQ(key.level, 0) << "the preview";
    // Showing a layer asks for no frame by itself.
    tiles->setVisible(true);
    ASSERT_TRUE(harness.framesUntil([&] {
        key = keyAt();
        harness.anyEngine().needDrawing();
        return key.level >= 1;
    })) << "no tile of a deeper level";
    auto const tilesShown = Clock::now();
    int const rows = 1 << (key.level + 1);
    EXPECT_TRUE(key.row == rows / 2 || key.row == rows / 2 - 1) << key.level << " " << key.row;
    EXPECT_GE(key.column, 0);

    auto const ms = [asked](Clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(t - asked).count();
    };
    RecordProperty("preview_ms", static_cast<int>(ms(previewShown)));
    RecordProperty("tiles_ms", static_cast<int>(ms(tilesShown)));
    std::cout << "request to preview on screen " << ms(previewShown) << " ms, to level-" << key.level
              << " tiles " << ms(tilesShown) << " ms\n";
}

// The answer for the id asked for holds no panorama: the request failed. A
// wider search would answer with whatever panorama lies near, the one shown
// among them, as if it were the one asked for.
TEST_F(PanoramaViewIntegration, AnEmptyInformationDocumentFailsWithoutAWiderSearch) {
    std::string const miss = R"({"street_view": {"cnt": "0"}})";
    server->writeFile(folder + "/wayscope/info/nope", miss);
    server->writeFile(folder + "/wayscope/search_400", miss);
    scenes->requestWayscope("nope", here, {}, {});
    ASSERT_TRUE(harness.framesUntil([&] { return !fired.empty(); }));
    EXPECT_EQ(fired, (std::vector<Fired>{{0, 1}}));
    EXPECT_FALSE(scenes->getPendingSearch());
    auto const uris = server->waitForLogLines("/" + folder + "/wayscope/", 1);
    ASSERT_EQ(uris.size(), 1u);
    EXPECT_NE(uris[0].uri.find("wayscope/info/nope?"), std::string::npos) << uris[0].uri;
}

TEST_F(PanoramaViewIntegration, ATapOnADirectionArrowMovesToItsSpot) {
    // Each spot is served as a panorama of its own.
    std::string const info = (std::filesystem::path(service->folder()) / "wayscope/info" / site.panoramaId).string();
    std::ifstream in(info, std::ios::binary);
    std::string const record((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_NE(record.find(site.panoramaId), std::string::npos);
    for (auto const& spot : site.spotIds) {
        std::string text = record;
        text.replace(text.find(site.panoramaId), site.panoramaId.size(), spot);
        server->writeFile(folder + "/wayscope/info/" + spot, text);
    }

    scenes->requestWayscope(site.panoramaId, here, {}, {});
    ASSERT_TRUE(harness.framesUntil([&] { return firedSoFar({2, 4}); }));
    auto const transitions = app::api::WayscopeTransitionGuiManager::Get(&harness.anyEngine(), view.get());
    auto const roadNames = app::api::WayscopeRoadNameGuiManager::Get(&harness.anyEngine(), view.get());
    ASSERT_TRUE(transitions && roadNames);
    ASSERT_EQ(transitions->getArrows().size(), site.spotIds.size());
    ASSERT_EQ(roadNames->getGuis().size(), site.spotIds.size());
    for (auto const& label : roadNames->getGuis()) {
        EXPECT_TRUE(label->isShow());
    }

    // The arrow in view, drawn over the sphere.
    harness.anyEngine().needDrawing();
    ASSERT_TRUE(harness.frame());
    int chosen = -1;
    view::IRenderView::Vector2 point;
    for (auto const& [index, entry] : transitions->getArrows()) {
        auto const& shape = *entry.second;
        auto const& c = shape.getCorners();
        app::api::gui::WayscopeArrowShape::Vector3 const middle(
            (c[0].x + c[2].x) / 2.0, (c[0].y + c[2].y) / 2.0, app::api::gui::WayscopeArrowShape::kHeight);
        auto const at = view->project2d(shape.getAbsolutePosition() + middle);
        if (at.x >= 0.0 && at.y >= 0.0 && at.x < MapViewHarness::kWidth && at.y < MapViewHarness::kHeight) {
            chosen = index;
            point = at;
        }
    }
    ASSERT_GE(chosen, 0) << "no arrow in view";
    EXPECT_EQ(keyAt(static_cast<int>(point.x), static_cast<int>(point.y)).level, -2) << "the sphere shows there";

    // Press and release through the engine's touch entry.
    fired.clear();
    auto* touches = harness.anyEngine().getTouchEventReceiver();
    ASSERT_NE(touches, nullptr);
    auto const x = static_cast<float>(point.x);
    auto const y = static_cast<float>(point.y);
    touches->eventOccured(app::input::touch::TouchEventPhase::Began, 1, x, y, 0.0);
    touches->eventOccured(app::input::touch::TouchEventPhase::Ended, 1, x, y, 0.05);
    ASSERT_TRUE(harness.framesUntil([&] { return firedSoFar({2, 4}); }));
    EXPECT_EQ(fired, (std::vector<Fired>{{0, 0}, {2, 0}, {2, 4}}));
    EXPECT_EQ(announced.getPanoramaId(), site.spotIds[static_cast<std::size_t>(chosen)]);
    // The log is written after the answer: wait for the line.
    auto const spotAsked =
        server->waitForLogLines("/" + folder + "/wayscope/info/" + site.spotIds[static_cast<std::size_t>(chosen)] + "?", 1);
    EXPECT_EQ(spotAsked.size(), 1u);
}

}  // namespace
}  // namespace varmo::test::panorama
