// Values a host passes that the engine cannot use (not finite, off the
// globe, out of range) are refused at the public door: one warning naming
// the value, nothing changes, and the map goes on drawing and moving.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "support/ControllerHarness.h"
#include "support/LogCapture.h"
#include "varmo/api/view/CameraValues.h"
#include "varmo/api/view/Failure.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/api/view/ViewInfo.h"
#include "varmo/bridge/container/IMapContainer.h"

namespace varmo::test {
namespace {

using sdk::CameraUpdate;
using sdk::MapPoint;

// Gives a running map, its controller and its container values they refuse, and checks that what
// was there before stays. The fixture starts a harness and pumps ten frames before a test body
// runs. The table test takes a CameraState through stateOf() around each call, counts the warning
// in a new LogCapture and fails if a refused move reports its completion. The other tests cover
// the order of completions, a view that cannot be added and a container resized to nothing. Sound
// moves follow the refused ones to show that the map still answers.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// What a refused call must leave as it was.
struct CameraState {
    double height = 0;
    double rotation = 0;
    double tilt = 0;
    platform::EdgeInsets margins;
    platform::Rect viewRect;
    float buildingScale = 0;
};

// Fills CameraState by position, so the values must stay in the order of its fields. A field added
// at the end but not here would keep its default in both snapshots and compare equal whatever
// happened.
CameraState stateOf(sdk::VarmoMap const& map) {
    return {map.cameraHeight(), map.rotationAngle(), map.tiltAngle(), map.margins(), map.viewRect(),
            map.buildingScale()};
}

class RefusedValues : public ::testing::Test {
protected:
    void SetUp() override {
        VARMO_START_CONTROLLER_HARNESS(harness, ControllerHarness::Options{});
        map = harness.map();
        // A fatal failure in SetUp keeps GoogleTest from running the test body, which uses the map
        // without checking it.
        ASSERT_NE(map, nullptr);
        // Lets the opening frames pass, so that changes from starting up are not taken for the
        // effect of a refused call.
        harness.pumpFrames(10);
    }

    std::shared_ptr<MapPoint> centre() const {
        auto const [longitude, latitude] = harness.siteCentre();
        return MapPoint::create(longitude, latitude);
    }

    // Declared before the map: members are destroyed in reverse order, so the fixture lets go of
    // its map before the harness is torn down.
    ControllerHarness harness;
    std::shared_ptr<RecordingMap> map;
};

TEST_F(RefusedValues, EachRefusedValueWarnsOnceChangesNothingAndTheMapStillMoves) {
    auto const& m = map;
    auto const target = centre();
    struct Case {
        char const* what;
        // Takes the completion to hand on to a camera move. The rows for margins, viewport, view
        // rectangle and building scale ignore it, as those setters have none.
        std::function<void(std::function<void()>)> call;
        // A part of the warning: the operation and the value it names.
        std::string warning;
    };
    // Turns an update into a call the table can hold. The update is captured by value, because the
    // parameter is gone once this lambda returns and the call runs later, in the loop.
    auto move = [&](std::shared_ptr<CameraUpdate> update) {
        return [&m, update](std::function<void()> done) { m->moveCamera(update, std::move(done)); };
    };
    // Where several values are bad, the warning names the first one checked: rotation before tilt,
    // and the top margin before the rest. Some values are sound alone and refused together:
    // margins of 200 left and 200 right need 400, more than the view is wide. An update made
    // without its position, transform or area is refused at the move, not when it is made.
    std::vector<Case> const cases = {
        {"NaN longitude", move(CameraUpdate::makeWithTarget(MapPoint::create(kNaN, 0.0), 15, 0.0, 0.0, m)),
         "moveCamera refused: target (nan, 0)"},
        {"infinite target", move(CameraUpdate::makeWithTarget(MapPoint::create(kInf, -kInf), 15, 0.0, 0.0, m)),
         "moveCamera refused: target (inf, -inf)"},
        {"longitude off the globe", move(CameraUpdate::makeWithTarget(MapPoint::create(138236.0, 0.0), 15, 0.0, 0.0, m)),
         "moveCamera refused: target (138236, 0)"},
        {"latitude beyond the pole", move(CameraUpdate::makeWithTarget(MapPoint::create(0.0, 91.0), 15, 0.0, 0.0, m)),
         "moveCamera refused: target (0, 91)"},
        {"NaN rotation, infinite tilt", move(CameraUpdate::makeWithRotation(kNaN, kInf, m)),
         "moveCamera refused: rotation nan"},
        {"infinite tilt", move(CameraUpdate::makeWithRotation(0.0, kInf, m)), "moveCamera refused: tilt inf"},
        {"level beyond 30", move(CameraUpdate::makeWithTarget(target, 99, 0.0, 0.0, m)),
         "moveCamera refused: level 99"},
        {"negative level", move(CameraUpdate::makeWithZoomLevel(-3, m)), "moveCamera refused: level -3"},
        {"height below 0",
         move(CameraUpdate::makeWithCameraPosition(sdk::CameraPosition::createWithHeight(target, -5.0, 0.0, 0.0))),
         "moveCamera refused: height -5"},
        {"NaN height",
         move(CameraUpdate::makeWithCameraPosition(sdk::CameraPosition::createWithHeight(target, kNaN, 0.0, 0.0))),
         "moveCamera refused: height nan"},
        {"NaN transform",
         move(CameraUpdate::makeWithTransform(sdk::CameraTransform::create({kNaN, 0.0}, 0.0, 0.0, 0.0))),
         "moveCamera refused: longitude delta nan"},
        {"infinite rotation delta",
         move(CameraUpdate::makeWithTransform(sdk::CameraTransform::create({0.0, 0.0}, 0.0, -kInf, 0.0))),
         "moveCamera refused: rotation delta -inf"},
        {"no update", move(nullptr), "moveCamera refused: no update"},
        {"a position update without its position", move(CameraUpdate::makeWithCameraPosition(nullptr)),
         "moveCamera refused: the update has no position"},
        {"a transform update without its transform", move(CameraUpdate::makeWithTransform(nullptr)),
         "moveCamera refused: the update has no transform"},
        {"an area update without its area", move(CameraUpdate::makeWithArea(nullptr, -1)),
         "moveCamera refused: the update has no area"},
        {"level limit below -1",
         move(CameraUpdate::makeWithArea(sdk::AreaRect::create(target, target), -2)),
         "moveCamera refused: level limit -2"},
        {"level limit beyond 30",
         move(CameraUpdate::makeWithArea(sdk::AreaRect::create(target, target), 31)),
         "moveCamera refused: level limit 31"},
        {"area corner not finite",
         move(CameraUpdate::makeWithArea(sdk::AreaRect::create(MapPoint::create(kNaN, 0.0), target), 15)),
         "moveCamera refused: south-west corner (nan, 0)"},
        {"animation of a year",
         [&m, target](std::function<void()> done) {
             sdk::CameraAnimationOptions options;
             // 365 days x 86,400,000 ms. This is more than 32 bits can hold: cut to the low 32
             // bits it would be 1,471,228,928 ms, about 17 days.
             options.durationInMillis = 31'536'000'000ULL;
             // The target and the level are sound, so the duration is the only reason to refuse.
             m->animateCamera(CameraUpdate::makeWithTarget(target, 15, 0.0, 0.0, m), options, std::move(done));
         },
         "animateCamera refused: duration 31536000000 ms"},
        {"margins NaN, inf, -inf, 1e308",
         [&m](std::function<void()>) { m->setMargins({kNaN, kInf, -kInf, 1e308}); }, "setMargins refused: top margin nan"},
        {"margins wider than the view",
         [&m](std::function<void()>) { m->setMargins({0.0, 200.0, 0.0, 200.0}); },
         "setMargins refused: left and right margins 200 + 200"},
        {"viewport not finite", [&m](std::function<void()>) { m->setViewport({{0.0, 0.0}, {kNaN, 100.0}}); },
         "setViewport refused: viewport (0, 0, nan x 100)"},
        {"view rectangle not finite", [&m](std::function<void()>) { m->setViewRect({{kInf, 0.0}, {100.0, 100.0}}); },
         "setViewRect refused: view rectangle (inf, 0, 100 x 100)"},
        {"building scale NaN", [&m](std::function<void()>) { m->setBuildingScale(std::nanf("")); },
         "setBuildingScale refused: scale nan"},
        {"negative building scale", [&m](std::function<void()>) { m->setBuildingScale(-2.0f); },
         "setBuildingScale refused: scale -2"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        CameraState const before = stateOf(*map);
        LogCapture log;
        bool completed = false;
        c.call([&completed] { completed = true; });
        // Gives a move that was let through, or a completion that was queued, time to show before
        // the checks.
        harness.pumpFrames(20);
        EXPECT_EQ(log.count(c.warning), 1u);
        EXPECT_FALSE(completed) << "a refused move has no end to report";
        CameraState const after = stateOf(*map);
        // Compared exactly, without a tolerance: a refused call may not even set a value again
        // with a rounding difference.
        EXPECT_EQ(after.height, before.height);
        EXPECT_EQ(after.rotation, before.rotation);
        EXPECT_EQ(after.tilt, before.tilt);
        EXPECT_EQ(after.margins, before.margins);
        EXPECT_EQ(after.viewRect, before.viewRect);
        EXPECT_EQ(after.buildingScale, before.buildingScale);
        // An infinite height before and after would pass the equality check above, so being finite
        // is checked separately.
        EXPECT_TRUE(std::isfinite(after.height));
    }

    // A point not finite has no position; the map still answers for its
    // centre, and a sound move after all of them arrives.
    EXPECT_FALSE(map->getPosition({kNaN, kInf})->hasWgsCoord());
    // The view's middle is taken from the size alone, without the origin, since getPosition is
    // given points measured from the view's own corner.
    auto const rect = map->viewRect();
    EXPECT_TRUE(map->getPosition({rect.size.width / 2, rect.size.height / 2})->hasWgsCoord());
    bool moved = false;
    // Level 16 is used by none of the refused moves above, so reaching it cannot be the late
    // effect of one of them.
    map->moveCamera(CameraUpdate::makeWithTarget(target, 16, 0.0, 0.0, map), [&moved] { moved = true; });
    ASSERT_TRUE(harness.pumpUntil([&] { return moved; }));
    EXPECT_EQ(map->zoomLevel(), 16);
    auto const there = map->getPosition({rect.size.width / 2, rect.size.height / 2});
    ASSERT_TRUE(there->hasWgsCoord());
    // 1e-3 degrees of latitude is about 111 m: enough to show that the camera went to the target,
    // with room for the conversion from the screen point.
    EXPECT_NEAR(there->wgsCoord().longitude, target->wgsCoord().longitude, 1e-3);
    EXPECT_NEAR(there->wgsCoord().latitude, target->wgsCoord().latitude, 1e-3);
}

// Completions are matched to move ends by order: a refused move queues
// none, so the next move's completion runs for that move.
TEST_F(RefusedValues, ARefusedEmptyUpdateLeavesTheNextMoveItsOwnCompletion) {
    // Each completion adds its own name, so the list shows which ones ran and in what order.
    std::vector<std::string> done;
    map->moveCamera(CameraUpdate::makeWithCameraPosition(nullptr), [&] { done.push_back("no position"); });
    map->animateCamera(CameraUpdate::makeWithTransform(nullptr), {}, [&] { done.push_back("no transform"); });
    // Had either refused call queued its completion, the end of this move would run that one
    // first, and the list would begin with "no position" or "no transform".
    map->moveCamera(CameraUpdate::makeWithTarget(centre(), 16, 0.0, 0.0, map), [&] { done.push_back("sound"); });
    ASSERT_TRUE(harness.pumpUntil([&] { return !done.empty(); }));
    // The wait above ends at the first entry. These frames let a second, unwanted completion
    // arrive before the list is compared.
    harness.pumpFrames(5);
    EXPECT_EQ(done, (std::vector<std::string>{"sound"}));
    EXPECT_EQ(map->zoomLevel(), 16);
}

TEST_F(RefusedValues, AViewAtAPositionNotFiniteFailsAsARefusedValue) {
    // Each pair has one bad coordinate beside a sound one: a NaN longitude, an infinite latitude,
    // and a longitude one degree beyond 180.
    for (auto const& [longitude, latitude] : {std::pair{kNaN, 37.0}, std::pair{127.0, kInf}, std::pair{181.0, 0.0}}) {
        harness.delegate().failures.clear();
        // The result is dropped on purpose: this empties the recorded events, so that the
        // comparison below sees only those of this addView.
        harness.delegate().take();
        harness.controller().addView(sdk::MapviewInfo::create("elsewhere", "varmomap", "map",
                                                              MapPoint::create(longitude, latitude), 14, true));
        // No frame is pumped after addView, so the failure has to be reported before the call
        // returns. The list must hold this one event and nothing else.
        EXPECT_EQ(harness.delegate().take(), (std::vector<std::string>{"addViewFailed elsewhere map"}));
        ASSERT_EQ(harness.delegate().failures.size(), 1u);
        EXPECT_EQ(harness.delegate().failures[0].code, sdk::FailureCode::RefusedValue);
        EXPECT_NE(harness.delegate().failures[0].message.find("default position"), std::string::npos);
        // The name must stay unknown to the controller as well, as the next pair asks for
        // "elsewhere" again.
        EXPECT_EQ(harness.controller().getView("elsewhere"), nullptr);
        EXPECT_EQ(harness.engine()->getRenderView("elsewhere"), nullptr) << "nothing reached the engine";
    }
}

// A minimised window lays its container out at 0 x 0 every frame: one
// warning, the last good frame stays and the camera still moves.
TEST_F(RefusedValues, AContainerResizedToNothingKeepsItsLastGoodFrameWithOneWarning) {
    auto& container = harness.container();
    // A copy, not a reference, so it keeps the old frame to compare with after the resizes.
    platform::Rect const good = container.frame();
    LogCapture log;
    // Twenty bad frames of two kinds, with a drawn frame after each pair. The single warning
    // covers the whole run: changing from 0 x 0 to a NaN width does not bring another.
    for (int i = 0; i < 10; ++i) {
        container.setFrame({{0.0, 0.0}, {0.0, 0.0}});
        container.setFrame({{0.0, 0.0}, {kNaN, 240.0}});
        harness.pumpFrames(1);
    }
    EXPECT_EQ(log.count("QMViewContainer: frame"), 1u);
    EXPECT_EQ(container.frame(), good);
    // The render view has a frame of its own, which must not have followed the bad sizes either.
    EXPECT_EQ(container.renderView()->frame().size, good.size);
    bool moved = false;
    auto const [longitude, latitude] = harness.siteCentre();
    // The move is made while the last size asked for is still a bad one, so it arrives only if the
    // map goes on working with the frame it kept.
    map->moveCamera(CameraUpdate::makeWithTarget(MapPoint::create(longitude, latitude), 15, 0.0, 0.0, map),
                    [&moved] { moved = true; });
    ASSERT_TRUE(harness.pumpUntil([&] { return moved; }));
    // A good frame again, then a bad one: warned again.
    container.setFrame({{0.0, 0.0}, {300.0, 200.0}});
    // A negative width with a sound height: one bad side is enough to refuse the frame.
    container.setFrame({{0.0, 0.0}, {-1.0, 200.0}});
    // Counted since the log was opened at the top: one for the run in the loop and one for this
    // frame. The good frame between them is what lets the warning come again.
    EXPECT_EQ(log.count("QMViewContainer: frame"), 2u);
    // The frame kept is the latest good one, 300 x 200, and not the one the test started with.
    EXPECT_EQ(container.frame().size, (platform::Size{300.0, 200.0}));
}

}  // namespace
}  // namespace varmo::test
