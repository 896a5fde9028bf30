// Label placement kept from the last frame, through the controller on the
// real engine with the sample map over TLS: a frame drawn with nothing
// changed places no label, and a change of each kind after a still stretch
// is placed in the very next frame, and is what the read-back frame shows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ContainerTestSupport.h"
#include "support/ControllerHarness.h"
#include "varmo/api/label/LabelLayer.h"
#include "varmo/api/label/LabelLayerOptions.h"
#include "varmo/api/label/LabelManager.h"
#include "varmo/api/label/LabelStyles.h"
#include "varmo/api/label/Poi.h"
#include "varmo/api/label/PoiOptions.h"
#include "varmo/api/view/CameraValues.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/bridge/QMCoordConverter.h"
#include "varmo/content/IContentManager.h"
#include "varmo/geometry/IGeometryManager.h"
#include "varmo/geometry/label/LabelManager.h"
#include "varmo/geometry/label/policy/LabelPolicy.h"
#include "varmo/graphics/effect/IEffectTechnique.h"
#include "varmo/graphics/gles/ScreenPasses.h"
#include "varmo/image/ImageData.h"
#include "varmo/platform/Image.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test {
namespace {

using sdk::MapPoint;

constexpr std::uint32_t kBlue = 0x1E5ADCFFu;
constexpr std::uint32_t kOrange = 0xF0A014FFu;

platform::ImagePtr dotImage(std::uint32_t rgba = kBlue) {
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < 12 * 12; ++i) {
        pixels.insert(pixels.end(), {static_cast<std::uint8_t>(rgba >> 24), static_cast<std::uint8_t>(rgba >> 16),
                                     static_cast<std::uint8_t>(rgba >> 8), static_cast<std::uint8_t>(rgba)});
    }
    return platform::Image::fromPixels(12, 12, std::move(pixels));
}

// Whether two RGBA colours differ by at most 8 in each colour channel.
bool nearRgba(std::uint32_t a, std::uint32_t b) {
    for (int shift = 8; shift < 32; shift += 8) {
        int const d = static_cast<int>((a >> shift) & 0xFFu) - static_cast<int>((b >> shift) & 0xFFu);
        if (d < -8 || d > 8) {
            return false;
        }
    }
    return true;
}

std::shared_ptr<sdk::PoiStyle> poiStyle(std::string id, double red, std::uint32_t icon = kBlue) {
    return sdk::PoiStyle::create(
        std::move(id),
        {sdk::PerLevelPoiStyle::create(
            sdk::PoiIconStyle::create(dotImage(icon), {0.5, 0.5}, {}, false, true, {}),
            sdk::PoiTextStyle::create({sdk::TransitionType::None, sdk::TransitionType::None}, false, true,
                                      {sdk::PoiTextLineStyle::create(sdk::TextStyle::create(12, {red, 0.0, 0.0, 1.0}))}),
            0.0f, 0)});
}

// Public: the table's changes reach into it.
class LabelPlacementReuseTest : public ::testing::Test {
public:
    void SetUp() override {
        ControllerHarness::Options options;
        options.factoryObjects = true;
        VARMO_START_CONTROLLER_HARNESS(harness, options);
        map = std::dynamic_pointer_cast<sdk::VarmoMap>(harness.controller().getView("map"));
        ASSERT_NE(map, nullptr);
        engine = harness.engine();
        view = engine->getRenderView("map");
        ASSERT_NE(view, nullptr);
        labels = dynamic_cast<geometry::label::LabelManager*>(view->getGeometryManager()->getLabelManager().get());
        ASSERT_NE(labels, nullptr);
        std::tie(longitude, latitude) = harness.siteCentre();
        // The map's own tiles delivered first, so that no later frame is
        // placed for their sake.
        ASSERT_TRUE(harness.pumpUntil([this] { return view->getContentManager()->getPendingCount() == 0; }));

        auto const& manager = map->getLabelManager();
        manager->addPoiStyle(poiStyle("dot", 0.0));
        manager->addPoiStyle(poiStyle("red", 1.0));
        manager->addPoiStyle(poiStyle("orange", 0.0, kOrange));
        layer = manager->addLabelLayer(sdk::LabelLayerOptions::create(
            "still", sdk::CompetitionType::None, sdk::CompetitionUnit::IconAndText, sdk::OrderingType::Rank, 10));
        ASSERT_NE(layer, nullptr);
        for (int i = 0; i < 4; ++i) {
            add("p" + std::to_string(i), 0.002 * (i - 1.5));
        }
        layer->showAllPois();
        ASSERT_TRUE(settled());
    }

    void add(std::string const& id, double dx) {
        bool done = false;
        auto const options = sdk::PoiOptions::create("dot", id);
        options->addText(sdk::PoiText::create("P", 0));
        pois.push_back(layer->addPoi(options, MapPoint::create(longitude + dx, latitude),
                                     [&done](auto const&...) { done = true; }));
        ASSERT_TRUE(harness.pumpUntil([&done] { return done; }));
    }

    static constexpr double kCrowdTop = -0.006;
    // Icon-only dots in a band below the probed points, as many as it takes
    // for the label pass to keep its image of so small a view.
    void addCrowd(int count) {
        int pending = 0;
        for (int i = 0; i < count; ++i) {
            double const dx = 0.024 * ((i % 30) / 29.0 - 0.5);
            double const dy = kCrowdTop - 0.005 * ((i / 30) / 19.0);
            ++pending;
            crowd.push_back(layer->addPoi(sdk::PoiOptions::create("dot", "crowd" + std::to_string(i)),
                                          MapPoint::create(longitude + dx, latitude + dy),
                                          [&pending](auto const&...) { --pending; }));
        }
        ASSERT_TRUE(harness.pumpUntil([&pending] { return pending <= 0; }));
        layer->showAllPois();
    }

    // Placements in one frame that the engine is asked to draw, as a host
    // changing something outside the labels would.
    std::uint64_t placementsInADrawnFrame() {
        auto const before = labels->getPlacementCount();
        engine->needDrawing();
        harness.pumpFrames(1);
        return labels->getPlacementCount() - before;
    }

    // Drawn frames until one keeps the last placement (entrances played out).
    bool settled() {
        for (int i = 0; i < 600; ++i) {
            if (placementsInADrawnFrame() == 0) {
                return true;
            }
        }
        return false;
    }

    // A drawn frame, read back.
    std::shared_ptr<image::ImageData const> drawnFrame() {
        engine->needDrawing();
        harness.pumpFrames(1);
        return harness.lastFrame();
    }

    // Whether the last frame laid a label pass's kept image rather than
    // drawing its labels (the host's POIs are drawn by "label_bg").
    bool laidKeptLabels() const {
        for (char const* name : {"label_bg", "label", "label_fg"}) {
            for (auto const& pass : view->getEffectTechnique()->getPasses(name)) {
                auto const* screen = dynamic_cast<graphics::effect::ScreenPass const*>(pass.get());
                if (screen != nullptr && screen->laidKeptImage()) {
                    return true;
                }
            }
        }
        return false;
    }

    // Where a point lands in the read-back frame.
    std::pair<unsigned, unsigned> pixelOf(double lon, double lat) const {
        auto const metres = bridge::QMCoordConverter::to3857(lon, lat);
        auto const point = view->project2d({metres.x, metres.y, 0.0});
        return {static_cast<unsigned>(point.x), static_cast<unsigned>(point.y)};
    }
    std::uint32_t colourAt(image::ImageData const& frame, double lon, double lat) const {
        auto const [x, y] = pixelOf(lon, lat);
        return container::rgbaAt(frame, x, y);
    }

    ControllerHarness harness;
    std::shared_ptr<sdk::VarmoMap> map;
    std::shared_ptr<app::IAppEngine> engine;
    std::shared_ptr<view::IRenderView> view;
    geometry::label::LabelManager* labels = nullptr;
    std::shared_ptr<sdk::LabelLayer> layer;
    std::vector<std::shared_ptr<sdk::Poi>> pois;
    std::vector<std::shared_ptr<sdk::Poi>> crowd;
    double longitude = 0.0;
    double latitude = 0.0;
};

TEST_F(LabelPlacementReuseTest, AStillFramePlacesNothingAndStillDrawsTheLabels) {
    auto const& foreground = labels->getForeground();
    ASSERT_FALSE(foreground.components.components.empty());
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(placementsInADrawnFrame(), 0u) << "still frame " << i;
        EXPECT_GT(foreground.collector->getRenderables().size(), 0u) << "still frame " << i << " drew no label";
    }
}

TEST_F(LabelPlacementReuseTest, EachKindOfChangeIsPlacedInTheFrameItLandsIn) {
    auto const* const policy =
        dynamic_cast<geometry::label::policy::LabelPolicy const*>(labels->getPolicy("still").get());
    ASSERT_NE(policy, nullptr);
    // Changes built on a worker (a new POI, a new style or text) land in a
    // later frame, as a new label handed to the policy; the others land in
    // the next frame.
    struct Case {
        char const* name;
        bool built;
        std::function<void(LabelPlacementReuseTest&)> change;
    };
    std::vector<Case> const cases = {
        {"camera move", false,
         [](auto& t) {
             t.map->moveCamera(sdk::CameraUpdate::makeWithTarget(
                 MapPoint::create(t.longitude + 0.0003, t.latitude), t.map));
         }},
        {"add", true,
         [](auto& t) {
             auto const options = sdk::PoiOptions::create("dot", "added");
             options->addText(sdk::PoiText::create("P", 0));
             t.layer->addPoi(options, MapPoint::create(t.longitude + 0.004, t.latitude))->show();
         }},
        {"remove", false, [](auto& t) { t.layer->removePoi("p0"); }},
        {"restyle", true, [](auto& t) { t.pois[1]->changeStyle("red", false); }},
        {"hide", false, [](auto& t) { t.pois[2]->hide(); }},
        {"show", false, [](auto& t) { t.pois[2]->show(); }},
        {"text change", true,
         [](auto& t) { t.pois[3]->changeTextAndStyle({sdk::PoiText::create("Q", 0)}, "dot", false); }},
        {"rank", false, [](auto& t) { t.pois[3]->setRank(7); }},
        {"pixel offset", false, [](auto& t) { t.pois[3]->setPixelOffset({4.0, 2.0}); }},
        {"clickable", false, [](auto& t) { t.pois[3]->setClickable(false); }},
        {"animation", false,
         [](auto& t) { t.pois[1]->moveAt(MapPoint::create(t.longitude, t.latitude + 0.001), 500); }},
    };
    for (auto const& one : cases) {
        SCOPED_TRACE(one.name);
        ASSERT_TRUE(settled());
        auto const handed = policy->getLabels();
        one.change(*this);
        if (!one.built) {
            EXPECT_EQ(placementsInADrawnFrame(), 1u) << "the frame after the change kept the old placement";
            continue;
        }
        bool landed = false;
        for (int i = 0; i < 600 && !landed; ++i) {
            auto const placed = placementsInADrawnFrame();
            landed = policy->getLabels() != handed;
            EXPECT_TRUE(!landed || placed == 1u) << "the frame the change landed in kept the old placement";
        }
        EXPECT_TRUE(landed);
    }
    // An animation in flight is placed every frame until it ends.
    ASSERT_TRUE(settled());
    pois[1]->moveAt(MapPoint::create(longitude, latitude - 0.001), 200);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(placementsInADrawnFrame(), 1u) << "frame " << i << " of the animation";
    }
}

// What the still frames draw from kept vertices and pages, and the kept
// image of the label pass they lay, is what the labels are now: after each
// change, the frame that first shows it and the still frames after it (which
// place nothing, upload nothing and lay the image) read back the changed
// label, never last placement's.
TEST_F(LabelPlacementReuseTest, TheReadBackShowsEachChangeAndKeepsShowingIt) {
    addCrowd(600);
    // The crowd stays clear of the probed points.
    ASSERT_GT(pixelOf(longitude, latitude + kCrowdTop).second, pixelOf(longitude, latitude).second + 24);
    harness.readBackFrames(true);
    ASSERT_TRUE(settled());
    double const west = longitude + 0.002 * -1.5;
    double const moved = latitude + 0.0015;
    double const added = longitude + 0.004;
    auto frame = drawnFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_LT(pixelOf(added, latitude).first, frame->getWidth());
    ASSERT_LT(pixelOf(west, moved).second, frame->getHeight());
    ASSERT_TRUE(nearRgba(colourAt(*frame, west, latitude), kBlue)) << std::hex << colourAt(*frame, west, latitude);
    ASSERT_FALSE(nearRgba(colourAt(*frame, added, latitude), kBlue));
    ASSERT_TRUE(laidKeptLabels()) << "a still frame drew the labels again";

    // A change that needs no building shows in the very next frame.
    pois[0]->setPosition(MapPoint::create(west, moved));
    frame = drawnFrame();
    EXPECT_FALSE(laidKeptLabels()) << "the frame that moved a dot laid the old image";
    EXPECT_TRUE(nearRgba(colourAt(*frame, west, moved), kBlue)) << "the moved dot is not at its new place";
    EXPECT_FALSE(nearRgba(colourAt(*frame, west, latitude), kBlue)) << "the moved dot is still at its old place";

    // Built changes show by the time the placement is kept again; what the
    // kept frames draw is checked on each.
    auto const showsAfterSettling = [this](char const* what, std::function<bool(image::ImageData const&)> const& shows) {
        SCOPED_TRACE(what);
        bool landed = false;
        for (int i = 0; i < 600 && !landed; ++i) {
            landed = placementsInADrawnFrame() == 0 && shows(*harness.lastFrame());
        }
        EXPECT_TRUE(landed) << "never shown";
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(placementsInADrawnFrame(), 0u);
            EXPECT_TRUE(shows(*harness.lastFrame())) << "a still frame " << i << " after lost it";
            EXPECT_TRUE(laidKeptLabels()) << "still frame " << i;
        }
    };
    auto const options = sdk::PoiOptions::create("dot", "added");
    options->addText(sdk::PoiText::create("P", 0));
    layer->addPoi(options, MapPoint::create(added, latitude))->show();
    showsAfterSettling("a POI added with the camera still", [&](image::ImageData const& shown) {
        return nearRgba(colourAt(shown, added, latitude), kBlue);
    });

    pois[1]->changeStyle("orange", false);
    double const second = longitude + 0.002 * -0.5;
    showsAfterSettling("a new icon", [&](image::ImageData const& shown) {
        return nearRgba(colourAt(shown, second, latitude), kOrange);
    });

    // The text's pixels around its POI change with the text.
    auto const [x, y] = pixelOf(longitude + 0.002 * 1.5, latitude);
    auto const around = [x = x, y = y](image::ImageData const& shown) {
        std::vector<std::uint32_t> box;
        for (unsigned row = y > 30 ? y - 30 : 0; row < std::min(y + 30, shown.getHeight()); ++row) {
            for (unsigned column = x > 30 ? x - 30 : 0; column < std::min(x + 30, shown.getWidth()); ++column) {
                box.push_back(container::rgbaAt(shown, column, row));
            }
        }
        return box;
    };
    ASSERT_TRUE(settled());
    auto const before = around(*drawnFrame());
    pois[3]->changeTextAndStyle({sdk::PoiText::create("WW", 0)}, "dot", false);
    showsAfterSettling("a new text", [&](image::ImageData const& shown) {
        auto const now = around(shown);
        std::size_t differing = 0;
        for (std::size_t i = 0; i < now.size() && i < before.size(); ++i) {
            differing += now[i] != before[i] ? 1 : 0;
        }
        return differing > 10;
    });

    ASSERT_TRUE(laidKeptLabels());
    pois[2]->hide();
    frame = drawnFrame();
    double const third = longitude + 0.002 * 0.5;
    EXPECT_FALSE(nearRgba(colourAt(*frame, third, latitude), kBlue)) << "a hidden dot still drawn";
}

// Tiles that arrive after the camera stopped bring the map's own labels: the
// frame that delivers one places again, though the camera is still.
TEST_F(LabelPlacementReuseTest, AFrameThatDeliversTilesWithTheCameraStillPlacesAgain) {
    map->moveCamera(sdk::CameraUpdate::makeWithTarget(MapPoint::create(longitude + 0.03, latitude + 0.02), map));
    harness.pumpFrames(1);
    auto const& content = view->getContentManager();
    int deliveries = 0;
    for (int i = 0; i < 2000 && content->getPendingCount() > 0; ++i) {
        auto const pending = content->getPendingCount();
        auto const placed = placementsInADrawnFrame();
        if (content->getPendingCount() < pending) {
            ++deliveries;
            EXPECT_EQ(placed, 1u) << "a frame that delivered content kept the old placement";
        }
    }
    EXPECT_GT(deliveries, 0) << "nothing was delivered with the camera still";
}

}  // namespace
}  // namespace varmo::test
