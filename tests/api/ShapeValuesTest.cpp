// The shape values: style sets, polygon and polyline geometry and the four
// options kinds, as the shape bridge reads them back by name.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/RecordingShapeManagers.h"
#include "varmo/api/shape/PolygonShape.h"
#include "varmo/api/shape/PolylineShape.h"
#include "varmo/api/shape/ShapeGeometry.h"
#include "varmo/api/shape/ShapeOptions.h"
#include "varmo/api/shape/ShapeStyles.h"
#include "varmo/api/view/MapPoint.h"

namespace varmo::sdk {
namespace {

using PointList = std::vector<platform::Point>;
using MapPointList = std::vector<std::shared_ptr<MapPoint>>;

// The two colours differ in three of their four components, so a style that returned its stroke
// where the fill belongs, or dropped the half alpha, fails a comparison.
constexpr platform::Color kRed{1.0, 0.0, 0.0, 1.0};
constexpr platform::Color kHalfBlue{0.0, 0.0, 1.0, 0.5};

// Makes distinct points on one straight line: a count of 3 gives (0,0), (1,0.5), (2,1), and 0
// gives an empty list. Equal counts give equal lists, so a test can call it a second time for the
// expected value. The points enclose no area, so tests built on them check counts and copies, not
// shapes.
PointList pointsOf(std::size_t count) {
    PointList points;
    for (std::size_t i = 0; i < count; ++i) {
        points.push_back({static_cast<double>(i), static_cast<double>(i) * 0.5});
    }
    return points;
}

// Unlike the plain points, each call makes new MapPoint objects. Two lists of the same count hold
// equal coordinates but different pointers, and comparing shared pointers compares addresses, so a
// test must keep the list it passed in to check identity. A count of 3 gives (127,37), (128,37),
// (129,37).
MapPointList mapPointsOf(std::size_t count) {
    MapPointList points;
    for (std::size_t i = 0; i < count; ++i) {
        points.push_back(MapPoint::create(127.0 + static_cast<double>(i), 37.0));
    }
    return points;
}

TEST(ShapeValuesTest, PerLevelStylesWithoutAnOutlineHaveAClearZeroWidthStroke) {
    auto const polygon = PerLevelPolygonStyle::create(kRed, 7);
    EXPECT_EQ(polygon->color(), kRed);
    EXPECT_EQ(polygon->strokeWidth(), 0u);
    // This check does not rest on what clear() returns: if clear() stopped being transparent, the
    // comparison after it would still pass and only this one would fail.
    EXPECT_EQ(polygon->strokeColor().alpha, 0.0);
    EXPECT_EQ(polygon->strokeColor(), platform::Color::clear());
    EXPECT_EQ(polygon->level(), 7);

    // The short line form takes colour, body width, level, so 12 is the width and -3 the level. A
    // negative level must come back as given, neither clamped to 0 nor turned into an unsigned
    // number.
    auto const line = PerLevelPolylineStyle::create(kRed, 12, -3);
    EXPECT_EQ(line->bodyColor(), kRed);
    EXPECT_EQ(line->bodyWidth(), 12u);
    EXPECT_EQ(line->strokeWidth(), 0u);
    EXPECT_EQ(line->strokeColor(), platform::Color::clear());
    EXPECT_EQ(line->level(), -3);

    // The full forms keep every value where the bridge reads it.
    auto const fullPolygon = PerLevelPolygonStyle::create(kRed, 4, kHalfBlue, 15);
    EXPECT_EQ(fullPolygon->color(), kRed);
    EXPECT_EQ(fullPolygon->strokeWidth(), 4u);
    EXPECT_EQ(fullPolygon->strokeColor(), kHalfBlue);
    EXPECT_EQ(fullPolygon->level(), 15);
    // Width, stroke width and level are all integers, so the compiler would accept them in the
    // wrong order. The distinct values 9, 2 and 11 make a swap show up.
    auto const fullLine = PerLevelPolylineStyle::create(kRed, 9, kHalfBlue, 2, 11);
    EXPECT_EQ(fullLine->bodyColor(), kRed);
    EXPECT_EQ(fullLine->bodyWidth(), 9u);
    EXPECT_EQ(fullLine->strokeColor(), kHalfBlue);
    EXPECT_EQ(fullLine->strokeWidth(), 2u);
    EXPECT_EQ(fullLine->level(), 11);
}

TEST(ShapeValuesTest, StyleSetsListTheirStylesInOrderAndKeepTheCapType) {
    // One entry is reused on purpose: the checks compare pointers, so they prove that a style
    // hands back the same object, and that listing it twice is not reduced to one.
    auto const entry = PerLevelPolygonStyle::create(kRed, 1);
    auto const a = PolygonStyle::create({entry, entry});
    auto const b = PolygonStyle::create({});
    auto const c = PolygonStyle::create({entry});
    // The style holds its entries themselves, in the host's order.
    ASSERT_EQ(a->styles().size(), 2u);
    EXPECT_EQ(a->styles()[0], entry);
    EXPECT_EQ(a->styles()[1], entry);

    // A style is found by its place in the set, so repeats have to stay. The list a, b, a followed
    // by c puts c at index 3; dropping the second a would move c to 2 and change what an index of
    // 3 means.
    auto const polygons = PolygonStyleSet::create("fills", {a, b, a});
    polygons->addStyle(c);
    polygons->addStyle(nullptr);  // no index of the set names nothing
    EXPECT_EQ(polygons->styleSetID(), "fills");
    // The extra parentheses are needed: commas inside braces would otherwise split the vector into
    // several macro arguments.
    EXPECT_EQ(polygons->styles(), (std::vector{a, b, a, c}));
    EXPECT_TRUE(PolygonStyleSet::create("empty")->styles().empty());

    auto const plain = PolylineStyleSet::create("roads");
    EXPECT_EQ(plain->styleSetID(), "roads");
    EXPECT_EQ(plain->capType(), PolylineCapType::Square);
    // The number is pinned beside the enumerator, so reordering or inserting enumerators fails
    // here even though the check by name would still pass.
    EXPECT_EQ(static_cast<std::int64_t>(plain->capType()), 1);
    EXPECT_TRUE(plain->styles().empty());

    auto const lineA = PolylineStyle::create({PerLevelPolylineStyle::create(kRed, 3, 10)});
    auto const lineB = PolylineStyle::create({});
    // The last two caps are made from bare numbers, which works only while the enum has a fixed
    // underlying type, and a signed one for -1. The set must return them as given and not fall
    // back to Square.
    for (auto const cap : {PolylineCapType::ArrowSecondForm, PolylineCapType{7}, PolylineCapType{-1}}) {
        auto const set = PolylineStyleSet::create("arrows", {lineA, lineB}, cap);
        set->addStyle(lineA);
        EXPECT_EQ(set->capType(), cap);
        EXPECT_EQ(set->styles(), (std::vector{lineA, lineB, lineA}));
    }
}

// One table for both option families: the first entry decides nothing, one
// entry with enough points makes the whole list valid.
TEST(ShapeValuesTest, OptionsAreValidWhenOneEntryHasEnoughPoints) {
    // Each number in counts becomes one entry with that many points. A polygon needs three points
    // and a polyline two, so {1, 2} is invalid for polygons but valid for polylines through its
    // second entry, and {3, 1} is valid for both through its first.
    struct Case {
        char const* what;
        std::vector<std::size_t> counts;
        bool polygonValid;
        bool polylineValid;
    } const cases[] = {
        {"no entries", {}, false, false},
        {"one point", {1}, false, false},
        {"two points", {2}, false, true},
        {"one then two points", {1, 2}, false, true},
        {"two then three points", {2, 3}, true, true},
        {"three then one point", {3, 1}, true, true},
        {"empty entries only", {0, 0}, false, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const local = PolygonShapeOptions::create("s", 0);
        auto const geo = MapPolygonShapeOptions::create("s", 0);
        auto const localLines = PolylineShapeOptions::create("s", 0);
        auto const geoLines = MapPolylineShapeOptions::create("s", 0);
        std::vector<std::shared_ptr<Polygon>> polygons;
        std::vector<std::shared_ptr<MapPolygon>> mapPolygons;
        std::vector<std::shared_ptr<Polyline>> lines;
        std::vector<std::shared_ptr<MapPolyline>> mapLines;
        // One count feeds the local and the geographic form of both families, so the two forms
        // must agree on each row. The options are made anew for each row, so no entry carries over
        // from the row before.
        for (auto const count : c.counts) {
            polygons.push_back(Polygon::create(pointsOf(count), std::nullopt, 0));
            mapPolygons.push_back(MapPolygon::create(mapPointsOf(count), std::nullopt, 0));
            lines.push_back(Polyline::create(pointsOf(count), 0));
            mapLines.push_back(MapPolyline::create(mapPointsOf(count), 0));
        }
        local->setPolygons(polygons);
        geo->setPolygons(mapPolygons);
        localLines->setPolylines(lines);
        geoLines->setPolylines(mapLines);
        EXPECT_EQ(local->isValid(), c.polygonValid);
        EXPECT_EQ(geo->isValid(), c.polygonValid);
        EXPECT_EQ(localLines->isValid(), c.polylineValid);
        EXPECT_EQ(geoLines->isValid(), c.polylineValid);
    }

    // Holes of one point, a huge style index and an unset base position are
    // not looked at.
    auto const withHoles = PolygonShapeOptions::create("s", 0);
    withHoles->setPolygons({Polygon::create(pointsOf(3), std::vector{pointsOf(1), pointsOf(1)}, UINT64_MAX)});
    EXPECT_TRUE(withHoles->isValid());
    auto const withMapHoles = MapPolygonShapeOptions::create("s", 0);
    withMapHoles->setPolygons({MapPolygon::createWithHole(mapPointsOf(3), mapPointsOf(1), 2)});
    EXPECT_TRUE(withMapHoles->isValid());
    // An empty entry is no polygon.
    auto const withEmpty = PolygonShapeOptions::create("s", 0);
    // The list has size 1 here, so a check of the list size alone would answer valid. The null
    // entry must be skipped before its ring is read.
    withEmpty->setPolygons({nullptr});
    EXPECT_FALSE(withEmpty->isValid());
}

// Holes have two different empty states: no list, and a list with nothing in it. Both factories
// must pass on the first without turning it into the second, for local and geographic polygons
// alike.
TEST(ShapeValuesTest, AbsentHolesStayAbsentAndAnEmptyListStaysEmpty) {
    auto const ring = pointsOf(4);
    auto const none = Polygon::createWithHole(ring, std::nullopt, 1);
    EXPECT_EQ(none->holes(), std::nullopt);
    EXPECT_EQ(Polygon::create(ring, std::nullopt, 1)->holes(), std::nullopt);

    // The single-hole form wraps its ring in a list of one, so a reader of holes() handles both
    // factories the same way.
    auto const one = Polygon::createWithHole(ring, pointsOf(3), 2);
    // This has to be an ASSERT: it ends the test before the lines below dereference an optional
    // that holds nothing, which would be undefined behaviour.
    ASSERT_TRUE(one->holes().has_value());
    ASSERT_EQ(one->holes()->size(), 1u);
    EXPECT_EQ(one->holes()->front(), pointsOf(3));
    EXPECT_EQ(one->exteriorRing(), ring);
    EXPECT_EQ(one->styleIndex(), 2u);

    auto const empty = Polygon::create(ring, std::vector<PointList>{}, 0);
    ASSERT_TRUE(empty->holes().has_value());
    EXPECT_TRUE(empty->holes()->empty());

    auto const mapNone = MapPolygon::createWithHole(mapPointsOf(3), std::nullopt, 0);
    EXPECT_EQ(mapNone->holes(), std::nullopt);
    auto const mapEmpty = MapPolygon::create(mapPointsOf(3), std::vector<MapPointList>{}, 0);
    ASSERT_TRUE(mapEmpty->holes().has_value());
    EXPECT_TRUE(mapEmpty->holes()->empty());
}

TEST(ShapeValuesTest, GeographicGeometryHoldsTheCallersPointsAndLocalGeometryACopy) {
    auto const ring = mapPointsOf(3);
    auto const hole = mapPointsOf(3);
    auto const polygon = MapPolygon::createWithHole(ring, hole, 0);
    auto const line = MapPolyline::create(ring, 5);
    // The points are moved after the geometry was made. The polygon and the line share the object
    // ring[1], so both must now read (10,20); a deep copy in either would still show (128,37).
    ring[1]->setWgsCoord({10.0, 20.0});
    hole[2]->setWgsCoord({-1.0, -2.0});
    EXPECT_EQ(polygon->exteriorRing()[1], ring[1]);
    EXPECT_EQ(polygon->exteriorRing()[1]->wgsCoord(), (GeoCoordinate{10.0, 20.0}));
    EXPECT_EQ(polygon->holes()->front()[2]->wgsCoord(), (GeoCoordinate{-1.0, -2.0}));
    EXPECT_EQ(line->line()[1]->wgsCoord(), (GeoCoordinate{10.0, 20.0}));
    EXPECT_EQ(line->styleIndex(), 5u);

    // The list is the polygon's own: the caller's vector may change.
    auto callers = mapPointsOf(3);
    auto const kept = MapPolygon::create(callers, std::nullopt, 0);
    callers.clear();
    EXPECT_EQ(kept->exteriorRing().size(), 3u);
    auto localRing = pointsOf(3);
    auto const local = Polyline::create(localRing, 0);
    // Plain points are values, so copying the list copies the coordinates too. The polyline must
    // keep (0,0) as its first point although the caller's list now starts with (99,99).
    localRing[0] = {99.0, 99.0};
    EXPECT_EQ(local->line(), pointsOf(3));
}

TEST(ShapeValuesTest, NewOptionsHaveNoShapeIdNoEntriesAndAnUnsetBasePosition) {
    struct Case {
        char const* what;
        std::function<std::optional<std::string>()> shapeID;
        std::function<std::string()> styleID;
        std::function<std::int64_t()> zOrder;
        std::function<bool()> empty;
    };
    // The z-orders include a negative number and the largest 64-bit value, so narrowing to 32 bits
    // or to an unsigned type on the way would change what is read back.
    auto const polygon = PolygonShapeOptions::create("fill", -4);
    auto const mapPolygon = MapPolygonShapeOptions::create("fill", INT64_MAX);
    auto const polyline = PolylineShapeOptions::create("line", 3);
    auto const mapPolyline = MapPolylineShapeOptions::create("line", 0);
    // The four options types are unrelated as far as this test goes, so closures give them one
    // shape for the loop. They capture by reference, so the four options must stay in scope as
    // long as the table is used.
    Case const cases[] = {
        {"PolygonShapeOptions", [&] { return polygon->shapeID(); }, [&] { return polygon->styleID(); },
         [&] { return polygon->zOrder(); }, [&] { return polygon->polygons().empty(); }},
        {"MapPolygonShapeOptions", [&] { return mapPolygon->shapeID(); }, [&] { return mapPolygon->styleID(); },
         [&] { return mapPolygon->zOrder(); }, [&] { return mapPolygon->polygons().empty(); }},
        {"PolylineShapeOptions", [&] { return polyline->shapeID(); }, [&] { return polyline->styleID(); },
         [&] { return polyline->zOrder(); }, [&] { return polyline->polylines().empty(); }},
        {"MapPolylineShapeOptions", [&] { return mapPolyline->shapeID(); }, [&] { return mapPolyline->styleID(); },
         [&] { return mapPolyline->zOrder(); }, [&] { return mapPolyline->polylines().empty(); }},
    };
    // These two arrays run parallel to the table, and the loop bound comes from the table alone. A
    // new row needs a value in both at the same index, or the loop reads past their end.
    std::int64_t const zOrders[] = {-4, INT64_MAX, 3, 0};
    std::string const styles[] = {"fill", "fill", "line", "line"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(cases[i].shapeID(), std::nullopt);
        EXPECT_EQ(cases[i].styleID(), styles[i]);
        EXPECT_EQ(cases[i].zOrder(), zOrders[i]);
        EXPECT_TRUE(cases[i].empty());
    }
    // The base point object exists from the start, but without a coordinate. It then reads as
    // (0,0), so hasWgsCoord() is the only way to tell an unset point from one really placed at
    // (0,0).
    for (auto const& base : {polygon->basePosition(), polyline->basePosition()}) {
        ASSERT_NE(base, nullptr);
        EXPECT_FALSE(base->hasWgsCoord());
        EXPECT_EQ(base->wgsCoord(), (GeoCoordinate{0.0, 0.0}));
    }

    // With a shape ID (an empty one too) it is kept; the host may change it.
    EXPECT_EQ(PolygonShapeOptions::create("a", "s", 1)->shapeID(), std::optional<std::string>("a"));
    EXPECT_EQ(MapPolygonShapeOptions::create("", "s", 1)->shapeID(), std::optional<std::string>(""));
    EXPECT_EQ(PolylineShapeOptions::create("b", "s", 1)->styleID(), "s");
    auto const named = MapPolylineShapeOptions::create("c", "s", 1);
    named->setShapeID(std::nullopt);
    EXPECT_EQ(named->shapeID(), std::nullopt);
}

TEST(ShapeValuesTest, SettingTheBasePositionWritesIntoThePointTheOptionsHold) {
    auto const options = PolygonShapeOptions::create("s", 0);
    auto const earlier = options->basePosition();
    auto const given = MapPoint::create(127.5, 37.25);
    // The coordinate is copied into the existing point, so whoever fetched basePosition() before
    // the call sees the new value. Swapping the pointer instead would leave those holders with the
    // old one.
    options->setBasePosition(given);
    EXPECT_EQ(options->basePosition(), earlier);
    EXPECT_NE(options->basePosition(), given);
    EXPECT_EQ(earlier->wgsCoord(), (GeoCoordinate{127.5, 37.25}));
    // The given point stays the caller's.
    given->setWgsCoord({1.0, 1.0});
    EXPECT_EQ(earlier->wgsCoord(), (GeoCoordinate{127.5, 37.25}));

    // A point without a coordinate takes the coordinate away; an empty one
    // changes nothing.
    options->setBasePosition(nullptr);
    EXPECT_TRUE(earlier->hasWgsCoord());
    options->setBasePosition(MapPoint::create());
    EXPECT_FALSE(earlier->hasWgsCoord());
}

// Reusing one options object for a second shape moves what the first
// shape's basePosition reads, and nothing else: the first shape is not
// moved in the engine.
TEST(ShapeValuesTest, ReusedOptionsChangeTheFirstShapesBasePositionOnly) {
    auto const engine = std::make_shared<doubles::ShapeEngine>();
    auto const view = doubles::LabelTestView::create("map-v", engine);

    auto const polygonOptions = PolygonShapeOptions::create("s", 0);
    polygonOptions->setBasePosition(MapPoint::create(1.0, 2.0));
    auto const first = PolygonShape::create(std::string("L"), "first", polygonOptions);
    // The first shape gets its view before the options change. Without a view the silence checked
    // at the end would prove little, as the shape would have no engine to reach.
    first->setView(view);
    EXPECT_EQ(first->basePosition(), polygonOptions->basePosition());
    polygonOptions->setBasePosition(MapPoint::create(3.0, 4.0));
    auto const second = PolygonShape::create(std::string("L"), "second", polygonOptions);
    EXPECT_EQ(first->basePosition()->wgsCoord(), (GeoCoordinate{3.0, 4.0}));
    // Both shapes and the options hold one and the same point, so a host that wants independent
    // positions needs separate options for each shape.
    EXPECT_EQ(second->basePosition(), first->basePosition());

    auto const lineOptions = PolylineShapeOptions::create("s", 0);
    auto const firstLine = PolylineShape::create("L", "line", lineOptions);
    firstLine->setView(view);
    lineOptions->setBasePosition(MapPoint::create(5.0, 6.0));
    EXPECT_EQ(firstLine->basePosition()->wgsCoord(), (GeoCoordinate{5.0, 6.0}));

    EXPECT_TRUE(engine->silent());
}

}  // namespace
}  // namespace varmo::sdk
