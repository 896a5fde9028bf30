// The map object selection and the object selection over a real render view
// (OpenGL ES on Mesa): recognised taps read from a real touch event manager
// pick the layers of the view with the real layer-order picker, which makes
// the picked layer dispatch the pick.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/interaction/InteractionTestSupport.h"
#include "varmo/app/api/MapObjectSelectionManager.h"
#include "varmo/app/api/ObjectSelectionManager.h"
#include "varmo/geometry/IGeometryManager.h"
#include "varmo/scene/factory/MapTerrainFactory.h"
#include "varmo/scene/label/ILabelManager.h"
#include "varmo/scene/terrain/ITerrain.h"

namespace varmo::test::interaction {
namespace {

using app::api::MapObjectSelectionManager;
using app::api::ObjectSelectionManager;
using app::input::touch::GestureType;
using Strings = std::vector<std::string>;
using Vector3 = math::algebra::Vector3T<double, double>;

constexpr char kBackground[] = "label_manager_bg";

// A label layer (named after the view's label manager) with a POI box and
// the manager's background layer, which draws the second-group (L0) labels,
// with one POI of its own and one under the first, over a terrain whose
// layer covers the whole view nearer to the eye than the POIs: the order of
// the targets decides, not the distance.
class MapSelectionTest : public InteractionFixture {
protected:
    void SetUp() override {
        InteractionFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        auto const& labels = view->getGeometryManager()->getLabelManager();
        ASSERT_TRUE(labels);
        labels->setId("labels");
        addLayer("labels", {{"poi", 100, 100, 140, 130, 200}});
        ASSERT_EQ(labels->getLayerIds(), (Strings{"labels", kBackground}));
        addLayer(kBackground, {{"under", 100, 100, 140, 130, 150}, {"l0", 200, 150, 240, 180, 200}});
        auto const ground = addLayer("ground", {{"tile", 0, 0, 320, 240, 100}});
        terrain = scene::factory::MapTerrainFactory::CreateFlatTerrain(*view, Vector3(-1000, -1000, 0),
                                                                         Vector3(1000, 1000, 0));
        terrain->setTerrainLayer(ground);
        view->getSceneManager()->setTerrain(terrain);
        draw();
        selection = add(std::make_shared<MapObjectSelectionManager>(&engine, view.get()));
    }

    // Recognises the gesture at the point and runs a frame; answers what the
    // layers heard.
    Strings tap(GestureType gesture, float x, float y) {
        log.entries.clear();
        recognise(gesture, x, y);
        runFrame();
        return log.entries;
    }

    std::shared_ptr<scene::terrain::ITerrain> terrain;
    std::shared_ptr<MapObjectSelectionManager> selection;
};

TEST_F(MapSelectionTest, ATapOrDoubleTapSelectsTheLabelBeforeTheTerrainAndALongTapOnlyTheTerrain) {
    struct Case {
        char const* what;
        GestureType gesture;
        float x, y;
        Strings heard;
    };
    Case const cases[] = {
        {"a tap on the POI", GestureType::OneFingerSingleTap, 120, 115, {"0:labels:poi"}},
        {"a tap on an L0 POI", GestureType::OneFingerSingleTap, 220, 165, {"0:label_manager_bg:l0"}},
        {"a tap on bare map", GestureType::OneFingerSingleTap, 20, 20, {"0:ground:tile"}},
        {"a long tap on the POI", GestureType::LongTap, 120, 115, {"4:ground:tile"}},
        // The map view promises POI and terrain taps for a double tap as well.
        {"a double tap on the POI", GestureType::OneFingerDoubleTap, 120, 115, {"1:labels:poi"}},
        {"a double tap on an L0 POI", GestureType::OneFingerDoubleTap, 220, 165, {"1:label_manager_bg:l0"}},
        {"a double tap on bare map", GestureType::OneFingerDoubleTap, 20, 20, {"1:ground:tile"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tap(c.gesture, c.x, c.y), c.heard);
        log.entries.clear();
        runFrame();
        EXPECT_TRUE(log.entries.empty()) << "a tap is picked in one frame only";
    }
}

TEST_F(MapSelectionTest, TargetsRunInPriorityOrderUntilClearEmptiesThem) {
    auto const& tap0 = selection->getSelectionTargets(GestureType::OneFingerSingleTap);
    ASSERT_EQ(tap0.size(), 3u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(tap0[i].kind, MapObjectSelectionManager::kLabelTarget);
        EXPECT_EQ(tap0[i].priority, 9000u);
    }
    EXPECT_EQ(tap0[0].name, "labels");
    EXPECT_EQ(tap0[1].name, kBackground);
    EXPECT_EQ(tap0[2].kind, MapObjectSelectionManager::kTerrainTarget);
    EXPECT_EQ(tap0[2].priority, 8000u);
    EXPECT_EQ(selection->getGestureOrders(),
              (std::vector<GestureType>{GestureType::OneFingerSingleTap, GestureType::OneFingerDoubleTap,
                                        GestureType::LongTap}));

    selection->clear();
    EXPECT_TRUE(selection->getGestureOrders().empty());
    EXPECT_TRUE(selection->getSelectionTargets(GestureType::OneFingerSingleTap).empty());
    EXPECT_TRUE(tap(GestureType::OneFingerSingleTap, 120, 115).empty());

    // Named layers, added out of order; the nearest is the lowest.
    addLayer("low", {{"l", 0, 0, 320, 240, 1}});
    addLayer("mid", {{"m", 100, 100, 140, 130, 50}});
    addLayer("high", {{"h", 0, 0, 50, 50, 90}});
    draw();
    using Target = MapObjectSelectionManager::SelectionTarget;
    selection->addSelectionTarget(GestureType::LongTap, Target{MapObjectSelectionManager::kNamedTarget, "low", 1});
    selection->addSelectionTarget(GestureType::LongTap, Target{MapObjectSelectionManager::kNamedTarget, "high", 5});
    selection->addSelectionTarget(GestureType::LongTap, Target{MapObjectSelectionManager::kNamedTarget, "mid", 3});
    Strings names;
    for (auto const& target : selection->getSelectionTargets(GestureType::LongTap)) {
        names.push_back(target.name);
    }
    EXPECT_EQ(names, (Strings{"high", "mid", "low"}));
    EXPECT_TRUE(tap(GestureType::LongTap, 120, 115).empty()) << "not in the gesture order";
    selection->setGestureOrders({GestureType::LongTap});
    EXPECT_EQ(tap(GestureType::LongTap, 120, 115), (Strings{"4:mid:m"}));
    EXPECT_EQ(tap(GestureType::LongTap, 300, 200), (Strings{"4:low:l"}));
    EXPECT_EQ(tap(GestureType::LongTap, 10, 10), (Strings{"4:high:h"}));
}

TEST_F(MapSelectionTest, AnInvalidViewPicksNothing) {
    view->setViewport({0, 0, 0, 0});
    EXPECT_TRUE(tap(GestureType::OneFingerSingleTap, 120, 115).empty());
    view->setViewport({0, 0, 320, 240});
    EXPECT_EQ(tap(GestureType::OneFingerSingleTap, 120, 115), (Strings{"0:labels:poi"}));
}

TEST_F(MapSelectionTest, AReleasedManagerListensToNoFrame) {
    selection->release();
    EXPECT_EQ(selection->getPicker(), nullptr);
    EXPECT_TRUE(selection->getGestureOrders().empty());
    EXPECT_TRUE(tap(GestureType::OneFingerSingleTap, 120, 115).empty());
}

// The object selection of other views: its tables start empty; each
// gesture of its order picks with its whole list on the update event, the
// first listed layer with a hit winning over a nearer one.
TEST_F(InteractionFixture, ObjectSelectionPicksEachListedGestureWithItsWholeListOnTheUpdateEvent) {
    addLayer("preview", {{"p", 100, 100, 140, 130, 50}});
    addLayer("tile", {{"t", 0, 0, 320, 240, 10}});
    draw();
    auto const selection = add(std::make_shared<ObjectSelectionManager>(&engine, view.get()));
    auto const tapAt = [&](float x, float y, bool updateEvent) {
        log.entries.clear();
        recognise(GestureType::OneFingerSingleTap, x, y);
        engine.dispatch(base::event::Event(&engine, updateEvent ? app::IAppEngine::kEventUpdate
                                                                : app::IAppEngine::kEventPostUpdate));
        engine.touches->finishRead();
        return log.entries;
    };
    EXPECT_TRUE(tapAt(120, 115, true).empty()) << "nothing set";

    selection->setGestureAndLayers(GestureType::OneFingerSingleTap, {"preview", "tile"});
    selection->setGestureOrder({GestureType::LongTap, GestureType::OneFingerSingleTap});
    EXPECT_EQ(tapAt(120, 115, true), (Strings{"0:preview:p"}));
    EXPECT_EQ(tapAt(20, 20, true), (Strings{"0:tile:t"}));
    EXPECT_TRUE(tapAt(120, 115, false).empty()) << "the post-update event is not its own";

    selection->setGestureAndLayers(GestureType::OneFingerSingleTap, {"tile"});
    EXPECT_EQ(tapAt(120, 115, true), (Strings{"0:tile:t"})) << "the list was replaced";
}

}  // namespace
}  // namespace varmo::test::interaction
