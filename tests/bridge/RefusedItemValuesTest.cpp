// The map items follow the camera's rule: a position, angle, offset,
// duration or width the engine cannot use (not finite, off the globe, beyond
// what the engine counts in) is refused at the public door with one warning
// naming it, and the item stays as it was. Before, 2^32 ms cut to its low
// bits played at once, a NaN turned a POI into nothing drawn, and a line
// width of 300 drew as 44.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/ShapeViewFixture.h"
#include "support/LogCapture.h"
#include "varmo/api/label/LabelLayer.h"
#include "varmo/api/label/LabelLayerOptions.h"
#include "varmo/api/label/LabelManager.h"
#include "varmo/api/label/Poi.h"
#include "varmo/api/label/PoiOptions.h"
#include "varmo/api/route/RouteLayer.h"
#include "varmo/api/route/RouteManager.h"
#include "varmo/api/route/RouteOptions.h"
#include "varmo/api/route/RouteSegment.h"
#include "varmo/api/route/RouteStyle.h"
#include "varmo/api/shape/PolygonShape.h"
#include "varmo/api/shape/PolylineShape.h"
#include "varmo/api/shape/ShapeGeometry.h"
#include "varmo/api/shape/ShapeLayer.h"
#include "varmo/api/shape/ShapeManager.h"
#include "varmo/api/shape/ShapeOptions.h"
#include "varmo/api/shape/ShapeStyles.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/VarmoMap.h"

namespace varmo::test::refused_items {
namespace {

using sdk::MapPoint;

// Passes the public calls of a POI, a polygon shape, the map and its layer managers values out of
// range, and checks that each refused call logs its warning exactly once. The fixture puts one
// ready POI and one shape on a drawn map, and state() reads their values back through the getters,
// so a snapshot before a call can be compared with one after it. The tests walk tables of cases: a
// label for the trace, the input and a piece of the expected warning. A new LogCapture for each
// case keeps the counts apart. Sound calls after the tables show that the same objects still work.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// One more than the largest unsigned 32-bit value, so its low 32 bits are all zero. The path case
// adds 5 to it: 4294967301, whose low 32 bits are 5, a duration that would look sound after the
// cut.
constexpr std::uint64_t k2To32 = 0x1'0000'0000ULL;
constexpr platform::Color kRed{1.0, 0.0, 0.0, 1.0};

// What a refused call must leave as it was, read back from the engine.
struct ItemState {
    // The zeros are only starting values: state() writes each field, with NaN standing in for a
    // position that cannot be read.
    double longitude = 0;
    double latitude = 0;
    double poiOrientation = 0;
    platform::Point pixelOffset;
    double shapeOrientation = 0;
    // The levels belong to the map, not to the POI or the shape. They are kept here because the
    // same table also calls setCameraMinLevel and setCameraMaxLevel.
    std::int64_t cameraMinLevel = 0;
    std::int64_t cameraMaxLevel = 0;
};

// Holds the map, both layers, the POI and the shape as members, so that a test can call them
// directly and state() can read them. SetUp must have run to its end before state(), here() or
// there() is used, since they dereference these pointers or rely on the started view.
class RefusedItemValues : public ShapeViewFixture {
protected:
    void SetUp() override {
        ShapeViewFixture::SetUp();
        // A skip or a failed ASSERT only returns from the function it is in, so the base SetUp
        // comes back here either way. Without this check the lines below would use a harness that
        // may not have started.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        map = harness.map();
        ASSERT_NE(map, nullptr);
        // The style set is registered before the shape that names "fill" is made. It holds one
        // style with one entry, which starts at level 0.
        map->getShapeManager()->addPolygonStyleSet(sdk::PolygonStyleSet::create(
            "fill", {sdk::PolygonStyle::create({sdk::PerLevelPolygonStyle::create(kRed, 0)})}));
        labels = map->getLabelManager()->addLabelLayer(sdk::LabelLayerOptions::create(
            "pois", sdk::CompetitionType::None, sdk::CompetitionUnit::IconAndText, sdk::OrderingType::Rank, 10));
        shapes = map->getShapeManager()->addShapeLayer("shapes", 0, sdk::ShapeLayerPassType::Vector);
        // Both layers are dereferenced right below, so a missing one has to stop the set-up here.
        ASSERT_TRUE(labels && shapes);

        // The callback writes to this local by reference, so SetUp has to wait for it before it
        // returns.
        bool ready = false;
        poi = labels->addPoi(sdk::PoiOptions::create("s", "poi"), here(), [&](auto const&) { ready = true; });
        auto const options = sdk::MapPolygonShapeOptions::create("square", "fill", 0);
        options->setPolygons(squareAt(centre.x, centre.y, 20.0));
        shape = shapes->addMapPolygonShape(options, {});
        ASSERT_TRUE(poi && shape);
        // The POI is handed back by addPoi itself, but its callback may need further frames.
        // Waiting for it means that the tests start with a POI the engine has finished making.
        ASSERT_TRUE(harness.pumpUntil([&] { return ready; }));
        poi->show();
        shape->show();
        // Lets both show() calls take effect before a test takes its first snapshot.
        harness.pumpFrames(2);
    }

    std::shared_ptr<MapPoint> here() const { return wgsAt(centre.x, centre.y); }
    // Differs from here() in x alone, so a move that slips through changes the position that
    // state() reads.
    std::shared_ptr<MapPoint> there() const { return wgsAt(centre.x + 50.0, centre.y); }

    // Asks the objects again at each call instead of remembering what was set, so a refused value
    // that was stored anyway shows up in the next snapshot.
    ItemState state() const {
        ItemState s;
        auto const at = poi->position();
        if (at && at->hasWgsCoord()) {
            s.longitude = at->wgsCoord().longitude;
            s.latitude = at->wgsCoord().latitude;
        } else {
            // NaN compares equal to nothing, itself included. If the POI lost its position, the
            // comparison fails even when both snapshots lack one, where a 0 would pass as
            // unchanged.
            s.longitude = s.latitude = kNaN;
        }
        s.poiOrientation = poi->orientation();
        s.pixelOffset = poi->pixelOffset();
        s.shapeOrientation = shape->orientation();
        s.cameraMinLevel = map->cameraMinLevel();
        s.cameraMaxLevel = map->cameraMaxLevel();
        return s;
    }

    std::shared_ptr<sdk::VarmoMap> map;
    std::shared_ptr<sdk::LabelLayer> labels;
    std::shared_ptr<sdk::ShapeLayer> shapes;
    std::shared_ptr<sdk::Poi> poi;
    std::shared_ptr<sdk::MapPolygonShape> shape;
};

TEST_F(RefusedItemValues, EachRefusedValueWarnsOnceAndLeavesTheItemAsItWas) {
    // Short names for the table's lambdas, which capture them by reference. They refer to fixture
    // members, so they outlive the cases.
    auto const& p = poi;
    auto const& s = shape;
    auto const& m = map;
    // Kept for the whole test: it is the sound target of the moves refused for their duration, and
    // the place the last move must reach.
    auto const to = there();
    // A sound path, so that a case using it can be refused only for its duration, radius,
    // threshold or base angle.
    auto const path = std::vector<std::shared_ptr<MapPoint>>{here(), to};
    struct Case {
        char const* what;
        std::function<void()> call;
        // A part of the warning: the operation and the value it names.
        std::string warning;
    };
    // Each row puts its bad value among sound arguments, so that the warning has one cause. The
    // texts also fix how a value is written: nan, inf and -inf for values that are not finite, and
    // durations in full with their unit.
    std::vector<Case> const cases = {
        {"POI at NaN", [&] { p->setPosition(MapPoint::create(kNaN, 0.0)); }, "setPosition refused: position (nan, 0)"},
        {"POI off the globe", [&] { p->setPosition(MapPoint::create(200.0, 0.0)); },
         "setPosition refused: position (200, 0)"},
        {"POI at a point without a coordinate", [&] { p->setPosition(MapPoint::create()); },
         "setPosition refused: position missing"},
        {"POI turned to NaN", [&] { p->setOrientation(kNaN); }, "setOrientation refused: orientation nan"},
        {"POI offset infinite",
         [&] {
             // One bad component is enough to refuse the pair, although y is sound.
             p->setPixelOffset({kInf, 0.0});
         },
         "setPixelOffset refused: offset (inf, 0)"},
        // Cut to its low 32 bits, 2^32 ms was a move of 0 ms: at once.
        {"POI moved over 2^32 ms", [&] { p->moveAt(to, k2To32); }, "moveAt refused: duration 4294967296 ms"},
        {"POI moved to infinity", [&] { p->moveAt(MapPoint::create(kInf, 0.0), 100); },
         "moveAt refused: position (inf, 0)"},
        {"POI turned over 2^32 ms", [&] { p->rotateAt(1.0, k2To32); }, "rotateAt refused: duration 4294967296 ms"},
        {"POI turned to infinity", [&] { p->rotateAt(kInf, 100); }, "rotateAt refused: angle inf"},
        {"path through NaN",
         [&] {
             // Point 0 is sound and point 1 is not, so the check has to look past the start of the
             // path. The warning counts points from 0.
             p->moveOnPath({here(), MapPoint::create(kNaN, kNaN)}, 100, 0.0f, 0.0f);
         },
         "moveOnPath refused: path point 1 (nan, nan)"},
        {"path over 2^32 ms", [&] { p->moveOnPath(path, k2To32 + 5, 0.0f, 0.0f); },
         "moveOnPath refused: duration 4294967301 ms"},
        {"path with a negative corner radius", [&] { p->moveOnPath(path, 100, -1.0f, 0.0f); },
         "moveOnPath refused: corner radius -1"},
        {"path with a NaN jump threshold",
         [&] { p->moveOnPath(path, 100, 0.0f, std::numeric_limits<float>::quiet_NaN()); },
         "moveOnPath refused: jump threshold nan"},
        {"turning path with a NaN base", [&] { p->moveAndRotateOnPath(path, std::nanf(""), 100, 0.0f, 0.0f); },
         "moveAndRotateOnPath refused: base radian nan"},
        {"shape turned to NaN", [&] { s->setOrientation(kNaN); }, "setOrientation refused: orientation nan"},
        {"shape turned to -infinity", [&] { s->setOrientation(-kInf); }, "setOrientation refused: orientation -inf"},
        {"camera's lowest level beyond the view's", [&] { m->setCameraMinLevel(99); },
         "setCameraMinLevel refused: level 99"},
        {"camera's highest level below 0", [&] { m->setCameraMaxLevel(-1); }, "setCameraMaxLevel refused: level -1"},
        {"a language the document does not offer", [&] { m->setLanguage("xx"); },
         "setLanguage refused: language \"xx\""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew for each case, so a value changed by one case is reported there and not again
        // in the cases after it.
        ItemState const before = state();
        // Opened after the snapshot, so only what the call and its frames log is counted.
        LogCapture log;
        c.call();
        // A change need not show at the call itself. These frames give a move or turn that was let
        // through the time to alter what state() reads.
        harness.pumpFrames(5);
        // Exactly one: 0 would be a silent refusal, and more would mean that the warning repeats,
        // for instance with each frame.
        EXPECT_EQ(log.count(c.warning), 1u);
        ItemState const after = state();
        // EXPECT_DOUBLE_EQ allows a few units in the last place but fails on NaN, so a coordinate
        // or angle that turned into NaN is caught here.
        EXPECT_DOUBLE_EQ(after.longitude, before.longitude);
        EXPECT_DOUBLE_EQ(after.latitude, before.latitude);
        EXPECT_DOUBLE_EQ(after.poiOrientation, before.poiOrientation);
        EXPECT_EQ(after.pixelOffset, before.pixelOffset);
        EXPECT_DOUBLE_EQ(after.shapeOrientation, before.shapeOrientation);
        EXPECT_EQ(after.cameraMinLevel, before.cameraMinLevel);
        EXPECT_EQ(after.cameraMaxLevel, before.cameraMaxLevel);
    }

    // The items still move: a sound move arrives, a sound turn is applied.
    poi->moveAt(to, 0);
    shape->setOrientation(0.5);
    harness.pumpFrames(3);
    auto const moved = poi->position();
    ASSERT_TRUE(moved && moved->hasWgsCoord());
    // The move had a duration of 0, so three frames are enough for it. At the equator 1e-9 degrees
    // is about 0.1 mm, so the POI has to be at the target itself, not on the way.
    EXPECT_NEAR(moved->wgsCoord().longitude, to->wgsCoord().longitude, 1e-9);
    EXPECT_NEAR(shape->orientation(), 0.5, 1e-6);
}

// A POI at no position was a handle the engine never made: its callback
// never came and the layer listed it. Now it is refused like a duplicate.
TEST_F(RefusedItemValues, APoiWithoutASoundPositionIsRefusedAndItsCallbackHearsNone) {
    struct Case {
        char const* what;
        std::shared_ptr<MapPoint> at;
        std::string warning;
    };
    // The first two rows expect the same text, because neither has numbers to name. The last one
    // is 5 degrees beyond the latitude limit of 90.
    std::vector<Case> const cases = {
        {"no point", nullptr, "addPoi refused: position missing"},
        {"a point without a coordinate", MapPoint::create(), "addPoi refused: position missing"},
        {"NaN", MapPoint::create(kNaN, 0.0), "addPoi refused: position (nan, 0)"},
        {"beyond the pole", MapPoint::create(0.0, 95.0), "addPoi refused: position (0, 95)"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        int calls = 0;
        // Starts as a real POI, so that finding null below proves the callback was given null.
        // Starting at null would hide a callback that never ran.
        std::shared_ptr<sdk::Poi> handed = poi;
        auto const made = labels->addPoi(sdk::PoiOptions::create("s", "nowhere"), c.at, [&](auto got) {
            ++calls;
            handed = got;
        });
        EXPECT_EQ(made, nullptr);
        // No frame is pumped before this check, so the callback has to run inside addPoi, and only
        // once.
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(handed, nullptr);
        // The refused ID must not be registered. The cases share "nowhere", and a leftover from
        // one would get in the way of the next and of the sound POI below.
        EXPECT_EQ(labels->getPoi("nowhere"), nullptr);
        EXPECT_EQ(log.count(c.warning), 1u);
    }
    // The batch form refuses the whole batch; the ID stays free for a POI
    // with a position.
    LogCapture log;
    // Position 0 is sound and position 1 is null. The empty answer shows that the sound one is not
    // made either, and the warning names the bad one by its index from 0.
    EXPECT_TRUE(labels->addPois(sdk::PoiOptions::create("s"), {here(), nullptr}).empty());
    EXPECT_EQ(log.count("addPois refused: position 1 missing"), 1u);
    bool ready = false;
    // The flag is set only for a POI that is not null, so a callback reporting a refusal would
    // leave the wait below to fail.
    ASSERT_NE(
        labels->addPoi(sdk::PoiOptions::create("s", "nowhere"), here(), [&](auto got) { ready = got != nullptr; }),
        nullptr);
    EXPECT_TRUE(harness.pumpUntil([&] { return ready; }));
}

// The engine's palette keeps a line's width plus twice its stroke width in
// one byte: 256 drew nothing and 300 drew as 44. A set asking for more is
// refused whole; a shape or route naming it falls back to the default style,
// with the warning that says so.
TEST_F(RefusedItemValues, AStyleSetWiderThanTheEnginesByteIsRefusedWhole) {
    auto const shapesManager = map->getShapeManager();
    auto const routesManager = map->getRouteManager();
    struct Case {
        char const* what;
        std::function<void()> add;
        std::string warning;  // empty: accepted without a word
    };
    // The limit is width + 2 x stroke width <= 255. The cases sit close to it: 255 + 0 passes,
    // while 200 + 2 x 28, 0 + 2 x 128 and 256 + 0 all come to 256 and are refused. The warning
    // names the style by its index in the set and the entry by its level.
    std::vector<Case> const cases = {
        {"polyline of 255",
         [&] {
             // The largest sum that still fits in a byte. This set must be accepted, as the
             // polyline "a" below uses it.
             shapesManager->addPolylineStyleSet(sdk::PolylineStyleSet::create(
                 "widest", {sdk::PolylineStyle::create({sdk::PerLevelPolylineStyle::create(kRed, 255, 0)})},
                 sdk::PolylineCapType::Square));
         },
         ""},
        {"polyline of 300",
         [&] {
             shapesManager->addPolylineStyleSet(sdk::PolylineStyleSet::create(
                 "too-wide", {sdk::PolylineStyle::create({sdk::PerLevelPolylineStyle::create(kRed, 300, 0)})},
                 sdk::PolylineCapType::Square));
         },
         "addPolylineStyleSet refused: style 0 level 0: width 300 and stroke width 0"},
        {"polyline of 200 with a stroke of 28 in its second style",
         [&] {
             // The first style and the level 0 entry of the second are sound, and only the entry
             // at level 12 is too wide. The check therefore has to visit each entry of each style,
             // and one bad entry refuses the whole set.
             shapesManager->addPolylineStyleSet(sdk::PolylineStyleSet::create(
                 "stroked",
                 {sdk::PolylineStyle::create({sdk::PerLevelPolylineStyle::create(kRed, 8, 0)}),
                  sdk::PolylineStyle::create({sdk::PerLevelPolylineStyle::create(kRed, 4, 0),
                                              sdk::PerLevelPolylineStyle::create(kRed, 200, kRed, 28, 12)})},
                 sdk::PolylineCapType::Square));
         },
         "addPolylineStyleSet refused: style 1 level 12: width 200 and stroke width 28"},
        {"polygon outline of 128",
         [&] {
             // A polygon has no line width, so the warning gives it as 0. The outline alone counts
             // twice: 2 x 128 = 256.
             shapesManager->addPolygonStyleSet(sdk::PolygonStyleSet::create(
                 "outlined", {sdk::PolygonStyle::create({sdk::PerLevelPolygonStyle::create(kRed, 128, kRed, 0)})}));
         },
         "addPolygonStyleSet refused: style 0 level 0: width 0 and stroke width 128"},
        {"route of 256",
         [&] {
             // The three route cases share the name "trip". As all three are refused, the name
             // stays unknown to the engine, which the route at the end relies on.
             routesManager->addRouteStyleSet(sdk::RouteStyleSet::create(
                 "trip", {sdk::RouteStyle::create({sdk::PerLevelRouteStyle::create(256, kRed, 0, -1)})}));
         },
         "addRouteStyleSet refused: style 0 level 0: width 256 and stroke width 0"},
        {"route stroke of 2^63",
         [&] {
             // Doubling 2^63 in 64 bits wraps to 0, so a sum taken that way would be 8 + 0 = 8 and
             // look sound. The warning writes this stroke width as nan.
             routesManager->addRouteStyleSet(sdk::RouteStyleSet::create(
                 "trip", {sdk::RouteStyle::create(
                             {sdk::PerLevelRouteStyle::create(8, kRed, 0x8000'0000'0000'0000ULL, kRed, 0, -1)})}));
         },
         "addRouteStyleSet refused: style 0 level 0: width 8 and stroke width nan"},
        // A negative width a host computed arrives wrapped; it is named as
        // written.
        {"route of -5",
         [&] {
             // As an unsigned value -5 becomes 2^64 - 5. The expected text stops inside the
             // bracket, because it only has to match a part of the warning.
             routesManager->addRouteStyleSet(sdk::RouteStyleSet::create(
                 "trip", {sdk::RouteStyle::create({sdk::PerLevelRouteStyle::create(
                             static_cast<std::uint64_t>(std::int64_t{-5}), kRed, 0, -1)})}));
         },
         "addRouteStyleSet refused: style 0 level 0: width -5 and stroke width 0 (not negative"},
        {"polyline stroke of -1",
         [&] {
             // Becomes 2^64 - 1. In 64 bits 4 + 2 x (2^64 - 1) wraps to 2, so the sum alone would
             // not show that the stroke is out of range.
             shapesManager->addPolylineStyleSet(sdk::PolylineStyleSet::create(
                 "stroked",
                 {sdk::PolylineStyle::create({sdk::PerLevelPolylineStyle::create(
                     kRed, 4, kRed, static_cast<std::uint64_t>(std::int64_t{-1}), 0)})},
                 sdk::PolylineCapType::Square));
         },
         "addPolylineStyleSet refused: style 0 level 0: width 4 and stroke width -1 (not negative"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        c.add();
        harness.pumpFrames(2);
        // For an accepted set only the word "refused" is looked for, so other log lines do not
        // fail the case.
        if (c.warning.empty()) {
            EXPECT_FALSE(log.contains("refused"));
        } else {
            EXPECT_EQ(log.count(c.warning), 1u);
        }
    }

    // What the engine holds: the refused sets are not there.
    LogCapture log;
    // Adds a polyline that ends at the centre and names the given style. The log opened above
    // hears what the engine says when it looks that style up.
    auto line = [&](std::string const& id, std::string const& style) {
        auto const options = sdk::MapPolylineShapeOptions::create(id, style, 0);
        options->setPolylines({sdk::MapPolyline::create({wgsAt(centre.x - 30, centre.y), here()}, 0)});
        shapes->addMapPolylineShape(options, {});
    };
    line("a", "widest");
    line("b", "too-wide");
    auto const route = sdk::RouteOptions::create("r", "trip", 0);
    route->setSegments({sdk::RouteSegment::create({wgsAt(centre.x - 40, centre.y), here()}, 0)});
    // The route is added after the three refused "trip" sets, so the lookup of its style finds
    // none of them.
    map->getRouteManager()->addRouteLayer("routes", 0)->addRoute(route);
    harness.pumpFrames(3);
    // The accepted set has to be found. This tells a set that was really added from one dropped
    // without a word, which the table alone could not do.
    EXPECT_FALSE(log.contains("No polyline style \"widest\""));
    EXPECT_EQ(log.count("No polyline style \"too-wide\" in this view"), 1u);
    EXPECT_EQ(log.count("No route style \"trip\" in this view"), 1u);
}

}  // namespace
}  // namespace varmo::test::refused_items
