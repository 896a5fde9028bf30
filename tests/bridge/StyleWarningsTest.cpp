// A shape, route or POI that names a style set the view does not hold, or a
// style index past its set's end (a POI: a text line's index past its
// style's text-line styles), is still made and drawn (with the default set,
// with the set's first style, with the last text-line style): the host hears
// one warning naming what it gave and what was used instead, once per object
// or batch.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/ShapeViewFixture.h"
#include "support/LogCapture.h"
#include "varmo/api/label/LabelLayer.h"
#include "varmo/api/label/LabelLayerOptions.h"
#include "varmo/api/label/LabelManager.h"
#include "varmo/api/label/LabelStyles.h"
#include "varmo/api/label/Poi.h"
#include "varmo/api/label/PoiOptions.h"
#include "varmo/api/route/Route.h"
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
#include "varmo/api/view/VarmoMap.h"

namespace varmo::test {
namespace {

constexpr platform::Color kRed{1.0, 0.0, 0.0, 1.0};
// The low 32 bits of this value are all zero, so a plain cast to 32 bits would turn it into index
// 0, which is in range here, and no warning would be due. That makes it the value that tells a
// checked conversion from a wrapped one.
constexpr std::uint64_t kBeyond32Bits = 0x1'0000'0000ULL;

// A map with one style set of each kind and one layer of each kind, plus builders for the options
// that name them. The builders take the style name and index as they come, in range or not, so a
// test decides through its arguments alone whether a request is sound.
class StyleWarnings : public ShapeViewFixture {
protected:
    void SetUp() override {
        ShapeViewFixture::SetUp();
        // A skip or a fatal failure in the base SetUp returns from that function only. Without
        // this check the lines below would go on with a harness that may not have started.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        map = harness.map();
        ASSERT_NE(map, nullptr);
        // One style in each set: index 0 is the only one in range.
        map->getShapeManager()->addPolygonStyleSet(sdk::PolygonStyleSet::create(
            "fill", {sdk::PolygonStyle::create({sdk::PerLevelPolygonStyle::create(kRed, 0)})}));
        map->getShapeManager()->addPolylineStyleSet(sdk::PolylineStyleSet::create(
            "stroke", {sdk::PolylineStyle::create({sdk::PerLevelPolylineStyle::create(kRed, 8, 0)})},
            sdk::PolylineCapType::Square));
        map->getRouteManager()->addRouteStyleSet(sdk::RouteStyleSet::create(
            "trip", {sdk::RouteStyle::create({sdk::PerLevelRouteStyle::create(8, kRed, 0, -1)})}));
        // The style has a single text-line style, so line index 0 is the one index in range and
        // the first and the last text-line style are the same.
        map->getLabelManager()->addPoiStyle(sdk::PoiStyle::create(
            "poi", {sdk::PerLevelPoiStyle::createWithTextStyle(
                       sdk::PoiTextStyle::create({sdk::TransitionType::Fade, sdk::TransitionType::Scale}, false, true,
                                                 {sdk::PoiTextLineStyle::create(
                                                     sdk::TextStyle::create(14, {0.0, 0.0, 0.0, 1.0}))}),
                       0.0f, 0)}));
        shapes = map->getShapeManager()->addShapeLayer("shapes", 0, sdk::ShapeLayerPassType::Vector);
        routes = map->getRouteManager()->addRouteLayer("routes", 0);
        labels = map->getLabelManager()->addLabelLayer(sdk::LabelLayerOptions::create(
            "pois", sdk::CompetitionType::None, sdk::CompetitionUnit::IconAndText, sdk::OrderingType::Rank, 10));
        // The layers are dereferenced without a check in the test body, so a missing one has to
        // stop the test here.
        ASSERT_TRUE(shapes && routes && labels);
        // These frames run before a case makes its LogCapture, which keeps the work of setting up
        // apart from what a case counts.
        harness.pumpFrames(2);
    }

    // A shape of one polygon, so a bad index is reported as 1 of 1 parts. squareAt gives its
    // polygon index 0, hence just its outer ring is taken and a new polygon is made with the index
    // asked for.
    std::shared_ptr<sdk::MapPolygonShapeOptions> polygon(std::string const& id, std::string const& style,
                                                         std::uint64_t index) const {
        auto const options = sdk::MapPolygonShapeOptions::create(id, style, 0);
        auto const ring = squareAt(centre.x, centre.y, 20.0).front()->exteriorRing();
        options->setPolygons({sdk::MapPolygon::create(ring, std::nullopt, index)});
        return options;
    }
    // Two lines that cross at the centre. The horizontal one keeps index 0 and the vertical one
    // takes the given index, so with index 5 and a set of one style the warning must count 1 of 2
    // parts.
    std::shared_ptr<sdk::MapPolylineShapeOptions> polyline(std::string const& id, std::string const& style,
                                                           std::uint64_t index) const {
        auto const options = sdk::MapPolylineShapeOptions::create(id, style, 0);
        options->setPolylines(
            {sdk::MapPolyline::create({wgsAt(centre.x - 30, centre.y), wgsAt(centre.x + 30, centre.y)}, 0),
             sdk::MapPolyline::create({wgsAt(centre.x, centre.y - 30), wgsAt(centre.x, centre.y + 30)}, index)});
        return options;
    }
    // A route of one segment that ends at the centre; the given index belongs to the segment,
    // while the style name belongs to the route's options.
    std::shared_ptr<sdk::RouteOptions> route(std::string const& id, std::string const& style,
                                             std::uint64_t index) const {
        auto const options = sdk::RouteOptions::create(id, style, 0);
        options->setSegments({sdk::RouteSegment::create({wgsAt(centre.x - 40, centre.y), wgsAt(centre.x, centre.y)},
                                                        index)});
        return options;
    }

    // Options of style "poi" with one text line per index; no ID when `id`
    // is empty (the layer makes them up).
    static std::shared_ptr<sdk::PoiOptions> poiWithLines(std::string const& id,
                                                         std::vector<std::uint64_t> const& indexes) {
        auto const options = id.empty() ? sdk::PoiOptions::create("poi") : sdk::PoiOptions::create("poi", id);
        for (auto const index : indexes) {
            // The text is the same for each line, since what the tests look at is the index. The
            // order of `indexes` becomes the order of the lines.
            options->addText(sdk::PoiText::create("line", index));
        }
        return options;
    }

    // SetUp fills these four, and the cases add their objects through the three layers.
    std::shared_ptr<sdk::VarmoMap> map;
    std::shared_ptr<sdk::ShapeLayer> shapes;
    std::shared_ptr<sdk::RouteLayer> routes;
    std::shared_ptr<sdk::LabelLayer> labels;
};

// The cases are rows of a table, run in order on one map. Objects stay on their layers from one
// case to the next, which is why the IDs differ and why a later row can work on a POI that an
// earlier one added.
TEST_F(StyleWarnings, AnUnknownStyleIdOrAStyleIndexOutOfRangeWarnsOnceAndTheObjectIsStillMade) {
    struct Case {
        char const* what;
        // Adds the object and calls `made` once the engine has built it.
        std::function<void(std::function<void()> made)> add;
        // The warning, whole enough to name the id or index and the fallback;
        // empty for a sound request, which must warn about no style at all.
        std::string warning;
    };
    // Returns a new point at the view's centre at each call, so the POIs of these cases share one
    // place.
    auto const at = [this] { return wgsAt(centre.x, centre.y); };
    std::vector<Case> const cases = {
        {"sound polygon", [&](auto made) { shapes->addMapPolygonShape(polygon("p0", "fill", 0), [made](auto) { made(); }); },
         ""},
        {"polygon of an unknown style set",
         [&](auto made) { shapes->addMapPolygonShape(polygon("p1", "no-fill", 0), [made](auto) { made(); }); },
         "No polygon style \"no-fill\" in this view: the default polygon style is used instead"},
        {"polygon style index past the set",
         [&](auto made) { shapes->addMapPolygonShape(polygon("p2", "fill", 3), [made](auto) { made(); }); },
         "polygon shape \"p2\": style index 3 is out of range for style \"fill\" of 1 styles (1 of 1 parts); the "
         "style's first entry is used instead"},
        // The engine keeps 32 bits: 2^32 must not wrap onto style 0 unheard.
        {"polygon style index past 32 bits",
         [&](auto made) { shapes->addMapPolygonShape(polygon("p3", "fill", kBeyond32Bits), [made](auto) { made(); }); },
         "polygon shape \"p3\": style index 4294967295 is out of range for style \"fill\""},
        {"polyline of an unknown style set",
         [&](auto made) { shapes->addMapPolylineShape(polyline("l1", "no-stroke", 0), [made](auto) { made(); }); },
         "No polyline style \"no-stroke\" in this view: the default polyline style is used instead"},
        {"one polyline of two past the set",
         [&](auto made) { shapes->addMapPolylineShape(polyline("l2", "stroke", 5), [made](auto) { made(); }); },
         "polyline shape \"l2\": style index 5 is out of range for style \"stroke\" of 1 styles (1 of 2 parts)"},
        {"route of an unknown style set",
         [&](auto made) { routes->addRoute(route("r1", "no-trip", 0), [made](auto const&) { made(); }); },
         "No route style \"no-trip\" in this view: the default route style is used instead"},
        // A route line keeps one byte of index: 256 must not wrap onto 0.
        {"route segment index 256",
         [&](auto made) { routes->addRoute(route("r2", "trip", 256), [made](auto const&) { made(); }); },
         "route \"r2\": style index 256 is out of range for style \"trip\" of 1 styles"},
        {"sound route", [&](auto made) { routes->addRoute(route("r0", "trip", 0), [made](auto const&) { made(); }); },
         ""},
        {"POI of an unknown style",
         [&](auto made) {
             // This POI has no text lines, so the missing style is the one thing there is to warn
             // about.
             labels->addPoi(sdk::PoiOptions::create("no-poi", "q1"), at(), [made](auto const&) { made(); });
         },
         "No POI style \"no-poi\" in this view: the default POI style is used instead"},
        // A batch names its style once: one line, not one per POI.
        {"forty POIs of one unknown style",
         [&](auto made) {
             // The vector holds forty references to one point, and the single options object gives
             // no ID. A warning raised per POI would be counted forty times and fail the check for
             // exactly one.
             labels->addPois(sdk::PoiOptions::create("no-poi-batch"),
                             std::vector<std::shared_ptr<sdk::MapPoint>>(40, at()),
                             [made](auto const&) { made(); });
         },
         "No POI style \"no-poi-batch\" in this view"},
        {"sound POI",
         [&](auto made) { labels->addPoi(sdk::PoiOptions::create("poi", "q0"), at(), [made](auto const&) { made(); }); },
         ""},
        // A text line names a text-line style of its POI style; "poi" has one.
        {"POI text line past its style's lines",
         [&](auto made) {
             labels->addPoi(poiWithLines("q2", {0, 3}), at(), [made](auto const&) { made(); });
         },
         "POI \"q2\": style index 3 is out of range for style \"poi\" of 1 text-line styles (1 of 2 lines); the "
         "style's last text-line style is used instead"},
        // 2^32 must not wrap onto line style 0 unheard.
        {"POI text line past 32 bits",
         [&](auto made) {
             // The expected text has 2147483647, the largest signed 32-bit number, where the
             // polygon case has 4294967295, the largest unsigned one. A text line's index is thus
             // reported as the top of a narrower range, though both requests give 2^32.
             labels->addPoi(poiWithLines("q3", {kBeyond32Bits}), at(), [made](auto const&) { made(); });
         },
         "POI \"q3\": style index 2147483647 is out of range for style \"poi\""},
        {"forty POIs of one options object with a line past the style",
         [&](auto made) {
             // The empty ID leaves the naming to the layer, so the expected text starts after the
             // place where an ID would stand. The forty POIs share one options object, and its bad
             // line must be reported once.
             labels->addPois(poiWithLines("", {2}), std::vector<std::shared_ptr<sdk::MapPoint>>(40, at()),
                             [made](auto const&) { made(); });
         },
         "style index 2 is out of range for style \"poi\" of 1 text-line styles (1 of 1 lines)"},
        {"POIs each of its own options, one with a line past the style",
         [&](auto made) {
             // Here each POI brings its own options, so the report belongs to one POI: q5 is named
             // with 1 of 1 lines, and the line of q4 does not enter the count.
             labels->addPois({poiWithLines("q4", {0}), poiWithLines("q5", {6})}, {at(), at()},
                             [made](auto const&) { made(); });
         },
         "POI \"q5\": style index 6 is out of range for style \"poi\" of 1 text-line styles (1 of 1 lines)"},
        {"POI text changed to a line past the style",
         [&](auto made) {
             // This row needs the POI "q0" from the "sound POI" row, so it has to stay after it.
             // The POI was made with no text lines; the change gives it one, with index 4.
             labels->getPoi("q0")->changeTextAndStyle({sdk::PoiText::create("changed", 4)}, "poi", false);
             // The change takes no callback, so the case reports itself done at once. The frames
             // pumped after the wait are what give the warning time to appear.
             made();
         },
         "POI \"q0\": style index 4 is out of range for style \"poi\" of 1 text-line styles (1 of 1 lines)"},
        {"sound POI with text lines",
         [&](auto made) { labels->addPoi(poiWithLines("q6", {0, 0}), at(), [made](auto const&) { made(); }); },
         ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // A capture of its own for each case, made before the object is added, so that the warning
        // falls inside it and lines of earlier cases are not counted.
        LogCapture log;
        bool made = false;
        c.add([&made] { made = true; });
        // An assertion that ends the test, because a log without the object would say little and a
        // later row may depend on this one.
        ASSERT_TRUE(harness.pumpUntil([&] { return made; })) << "the object is still made";
        // The callback may come before the object has been drawn. Two more frames let a warning
        // that is raised late, or raised a second time, reach the count below.
        harness.pumpFrames(2);
        if (c.warning.empty()) {
            // Both kinds of message contain the word style followed by a quoted name, and the
            // second check covers the range message by its own words. A sound request must produce
            // neither.
            EXPECT_EQ(log.count(" style \""), 0u);
            EXPECT_EQ(log.count("out of range"), 0u);
        } else {
            // Zero would mean that the fallback was silent, and two or more that the warning was
            // repeated for a part, a POI or a frame.
            EXPECT_EQ(log.count(c.warning), 1u);
            // The count says nothing about the level of the line, so the lines are searched again
            // for the matching one, which has to be a warning and not an error or a note.
            for (auto const& line : log.lines()) {
                if (line.text.find(c.warning) != std::string::npos) {
                    EXPECT_EQ(line.level, common::LogLevel::Warning);
                }
            }
        }
    }
}

}  // namespace
}  // namespace varmo::test
