// Taps and a long press on bare ground of the served sample coast, through
// the controller as a host feeds its touches: each raises the terrain event
// of its kind with the ground's position under the finger, beside the map's
// own tap event.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "SampleCoastSite.h"
#include "SampleCoastSupport.h"
#include "sampledata/SampleCoast.h"
#include "support/ControllerHarness.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/base/time/Clock.h"
#include "varmo/platform/HostInput.h"

namespace varmo::test::sample_coast {
namespace {

struct Heard {
    std::vector<std::shared_ptr<sdk::MapPoint>> taps;
    std::vector<std::shared_ptr<sdk::MapPoint>> longPresses;
    int mapTaps = 0;
};

class SampleCoastTerrainEvents : public ::testing::Test {
protected:
    void SetUp() override {
        ControllerHarness::Options options;
        options.site = coastSite(sampledata::kViewService);
        options.centre = squareCentre();
        options.defaultLevel = 15;
        VARMO_START_CONTROLLER_HARNESS(harness, options);
        ASSERT_TRUE(harness.delegate().saw("addViewSucceeded")) << harness.delegate().calls.front();
        map = harness.map();
        ASSERT_NE(map, nullptr);
        handles = {
            map->addTerrainTappedEventHandler<Heard>(
                heard, [](Heard& h, sdk::TerrainInteractionEventParam const& e) { h.taps.push_back(e.position); }),
            map->addTerrainLongPressedEventHandler<Heard>(
                heard,
                [](Heard& h, sdk::TerrainInteractionEventParam const& e) { h.longPresses.push_back(e.position); }),
            map->addMapTappedEventHandler<Heard>(heard,
                                                 [](Heard& h, sdk::ViewInteractionEventParam const&) { ++h.mapTaps; }),
        };
    }
    void TearDown() override {
        for (auto const& handle : handles) handle->dispose();
    }

    void touch(platform::TouchPhase phase, platform::Point at) {
        platform::HostTouch finger;
        finger.id = touchId;
        finger.phase = phase;
        finger.position = at;
        finger.timestamp = std::chrono::duration<double>(base::time::steadyNow().time_since_epoch()).count();
        harness.container().touchEvent({phase, {finger}, {finger}});
    }
    void tap(platform::Point at) {
        ++touchId;
        touch(platform::TouchPhase::Began, at);
        harness.pumpFrames(1);
        touch(platform::TouchPhase::Ended, at);
        harness.pumpFrames(1);
    }
    // Metres on the ground between the reported position and the one under
    // the finger's point.
    double metresFrom(sdk::MapPoint const& reported, platform::Point at) const {
        auto const expected = map->getPosition(at);
        double const degree = std::acos(-1.0) / 180.0;
        double const dx = (reported.wgsCoord().longitude - expected->wgsCoord().longitude) * degree *
                          std::cos(expected->wgsCoord().latitude * degree);
        double const dy = (reported.wgsCoord().latitude - expected->wgsCoord().latitude) * degree;
        return std::hypot(dx, dy) * 6371000.0;
    }

    ControllerHarness harness;
    std::shared_ptr<sdk::VarmoMap> map;
    std::shared_ptr<Heard> heard = std::make_shared<Heard>();
    std::vector<std::shared_ptr<sdk::DisposableEventHandler>> handles;
    int touchId = 0;
};

TEST_F(SampleCoastTerrainEvents, ATapADoubleTapAndALongPressOnTheGroundEachRaiseTheirTerrainEvent) {
    // Bare land of the square, clear of its names: level 15 draws the ground
    // round the centre.
    platform::Point const at{60.0, 200.0};
    // The ground is picked on the tiles drawn: taps wait for the map drawn.
    int idle = 0;
    auto const target = std::make_shared<int>(0);
    auto const settled = map->addDrawnAndIdleEventHandler<int>(
        target, [&](int&, std::shared_ptr<sdk::VarmoMap> const&) { ++idle; });
    ASSERT_TRUE(harness.pumpUntil([&] { return idle > 0; }, std::chrono::minutes(2))) << "the map was never drawn";
    settled->dispose();

    tap(at);
    ASSERT_TRUE(harness.pumpUntil([&] { return !heard->taps.empty(); }, std::chrono::seconds(20)))
        << "no terrain tap; map taps: " << heard->mapTaps;
    EXPECT_LT(metresFrom(*heard->taps.front(), at), 10.0);
    EXPECT_GE(heard->mapTaps, 1);

    heard->taps.clear();
    tap(at);
    tap(at);
    EXPECT_TRUE(harness.pumpUntil([&] { return !heard->taps.empty(); }, std::chrono::seconds(20)))
        << "no terrain tap for a double tap";

    // 1.2 s of the test clock with the finger down.
    ++touchId;
    touch(platform::TouchPhase::Began, at);
    harness.pumpFrames(75);
    touch(platform::TouchPhase::Ended, at);
    ASSERT_TRUE(harness.pumpUntil([&] { return !heard->longPresses.empty(); }, std::chrono::seconds(20)))
        << "no terrain long press";
    EXPECT_LT(metresFrom(*heard->longPresses.front(), at), 10.0);
}

}  // namespace
}  // namespace varmo::test::sample_coast
