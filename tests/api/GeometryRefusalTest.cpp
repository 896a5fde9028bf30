// A bad point in the geometry of a route, a shape of a layer or a dimming
// highlight: not finite, off the globe, empty or without a coordinate (for
// a local shape: an offset not finite or off the globe, or a bad base).
// Each refuses the object, or the change of its geometry, with one warning
// naming the point by its place and its value, and nothing reaches the
// bridge: before, the engine drew the shape without the point, not at all,
// or toward (0, 0).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/RecordingMapBridges.h"
#include "api/SdkTestDoubles.h"
#include "varmo/api/route/Route.h"
#include "varmo/api/route/RouteLayer.h"
#include "varmo/api/route/RouteManager.h"
#include "varmo/api/route/RouteOptions.h"
#include "varmo/api/route/RouteSegment.h"
#include "varmo/api/shape/DimScreen.h"
#include "varmo/api/shape/PolygonShape.h"
#include "varmo/api/shape/PolylineShape.h"
#include "varmo/api/shape/ShapeGeometry.h"
#include "varmo/api/shape/ShapeLayer.h"
#include "varmo/api/shape/ShapeManager.h"
#include "varmo/api/shape/ShapeOptions.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/PublicLogger.h"
#include "varmo/api/view/VarmoMap.h"

namespace varmo::sdk {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using Points = std::vector<std::shared_ptr<MapPoint>>;
using Offsets = std::vector<platform::Point>;

// Four sound points with the third one replaced by `bad`.
Points withBadThird(std::shared_ptr<MapPoint> bad) {
    // The replaced entry has index 2, counted from zero, which is why the expected warnings speak
    // of "point 2".
    return {MapPoint::create(10.0, 50.0), MapPoint::create(10.1, 50.0), std::move(bad),
            MapPoint::create(10.0, 50.1)};
}
Offsets withBadThird(platform::Point bad) {
    // The offset version also replaces index 2, so both forms of a bad value share the same
    // position in their warnings.
    return {{0.0, 0.0}, {0.01, 0.0}, bad, {0.0, 0.01}};
}

// One bad value, as a geographic point and, where a local shape can hold
// it, as an offset from a base at (10, 50) or as the base itself.
struct BadValue {
    char const* name;
    std::shared_ptr<MapPoint> point;
    // The text the warning shows for the point.
    char const* pointText;
    // Empty where the defect cannot be expressed as an offset, such as a null point. The test
    // skips those values for local kinds.
    std::optional<platform::Point> offset;
    char const* offsetText;
};

std::vector<BadValue> badValues() {
    // The values cover different checks: 1e308 is finite but far off the globe, while NaN and
    // infinity are not finite at all. The offset for latitude 100 is 50, because the base already
    // lies at 50 and the sum is checked. The warning still shows the offset as given, (0, 50). A
    // null point and a point without a coordinate are both reported as missing.
    return {
        {"NaN longitude", MapPoint::create(kNaN, 50.0), "point 2 (nan, 50)", platform::Point{kNaN, 0.0},
         "point 2 (nan, 0)"},
        {"infinite latitude", MapPoint::create(10.0, kInf), "point 2 (10, inf)", platform::Point{0.0, kInf},
         "point 2 (0, inf)"},
        {"1e308", MapPoint::create(1e308, 50.0), "point 2 (1e+308, 50)", platform::Point{1e308, 0.0},
         "point 2 (1e+308, 0)"},
        {"latitude 100", MapPoint::create(10.0, 100.0), "point 2 (10, 100)", platform::Point{0.0, 50.0},
         "point 2 (0, 50)"},
        {"no point", nullptr, "point 2 missing", std::nullopt, nullptr},
        {"a point without a coordinate", MapPoint::create(), "point 2 missing", std::nullopt, nullptr},
    };
}

// What one kind of object does with a geometry: `add` makes it anew and
// answers whether it was made; `made` makes one of sound points and answers
// what changes its geometry. Both take a geographic list or local offsets;
// the kind reads the one it holds.
struct Kind {
    char const* name;
    // Decides which geometry the kind reads, and so which of the two warning texts applies.
    bool local;
    // The start of the refusal's warning and the place the bad point has
    // in the geometry.
    char const* addRefused;
    char const* place;
    // Only local kinds read the base. The others ignore it along with the offsets.
    std::function<bool(Points const&, Offsets const&, std::shared_ptr<MapPoint> const& base)> add;
    // Returns a closure that owns a newly made object, so each change is tried on an object no
    // earlier attempt has touched.
    std::function<std::function<void(Points const&, Offsets const&)>()> made;
};

class GeometryRefusalTest : public ::testing::Test {
protected:
    void SetUp() override {
        PublicLogger::registerType(logger);
        map = VarmoMap::create("geometry", platform::Rect{{0, 0}, {320, 240}}, engine);
        shapes = map->getShapeManager()->addShapeLayer("shapes", 1, ShapeLayerPassType::Vector);
        routes = map->getRouteManager()->addRouteLayer("routes", 1);
        // A fatal failure in SetUp keeps GoogleTest from running the test body, which uses both
        // layers without checking them.
        ASSERT_NE(shapes, nullptr);
        ASSERT_NE(routes, nullptr);
    }

    // Adds up the messages of the three bridges these objects can use. An unchanged sum shows that
    // nothing went to any of them, so the test need not know which bridge a kind belongs to.
    std::size_t sent() const {
        return engine->vectorShapes->messages.size() + engine->dimScreen->messages.size() +
               engine->routes->messages.size();
    }

    // Built on demand, because the closures need the map and the layers that SetUp creates. Some
    // of them capture the fixture pointer and must not outlive the test.
    std::vector<Kind> kinds() {
        // Sets the base position and returns the options, so a local shape's options can be
        // prepared in one expression. It is generic because polygon and polyline options are
        // different types.
        auto const base = [](std::shared_ptr<MapPoint> const& given, auto const& options) {
            options->setBasePosition(given);
            return options;
        };
        // The ring becomes the exterior of a single polygon without interior rings, so a bad point
        // in it is reported under "polygon 0 exterior ring".
        auto const polygonOptions = [base](Offsets const& ring, std::shared_ptr<MapPoint> const& at) {
            auto options = base(at, PolygonShapeOptions::create("style", 0));
            options->setPolygons({Polygon::create(ring, std::nullopt, 0)});
            return options;
        };
        auto const mapPolygonOptions = [](Points const& ring) {
            auto options = MapPolygonShapeOptions::create("style", 0);
            options->setPolygons({MapPolygon::create(ring, std::nullopt, 0)});
            return options;
        };
        // A single polyline has no rings, so its place in the warning is just "polyline 0".
        auto const polylineOptions = [base](Offsets const& line, std::shared_ptr<MapPoint> const& at) {
            auto options = base(at, PolylineShapeOptions::create("style", 0));
            options->setPolylines({Polyline::create(line, 0)});
            return options;
        };
        auto const mapPolylineOptions = [](Points const& line) {
            auto options = MapPolylineShapeOptions::create("style", 0);
            options->setPolylines({MapPolyline::create(line, 0)});
            return options;
        };
        // The bad points are in the second segment.
        auto const segments = [](Points const& points) {
            // The first segment is sound and has index 0. The expected place "segment 1" therefore
            // proves that the check goes on past the first segment and counts from zero.
            return std::vector{RouteSegment::create({MapPoint::create(9.0, 50.0), MapPoint::create(9.1, 50.0)}, 0),
                               RouteSegment::create(points, 0)};
        };
        auto const dim = map->dimScreen();
        auto const sound = MapPoint::create(10.0, 50.0);
        // One entry for each kind of object, so the test can treat them all alike. Those added to
        // a layer go through shapes or routes, the highlights through the dimming screen.
        return {
            {"route", false, "addRoute refused: ", "segment 1 ",
             [=, this](Points const& points, Offsets const&, auto const&) {
                 // A route has no local form, so the offsets and the base are ignored.
                 auto options = RouteOptions::create("style", 0);
                 options->setSegments(segments(points));
                 return routes->addRoute(options) != nullptr;
             },
             [=, this] {
                 auto options = RouteOptions::create("style", 0);
                 // Despite the helper's name the third point is sound here: the route has to be
                 // created before a change to it can be refused.
                 options->setSegments(segments(withBadThird(MapPoint::create(10.0, 50.0))));
                 // The closure holds the route by shared pointer, which keeps it alive until the
                 // change has been tried. The style stays the same, so only the geometry can cause
                 // a refusal.
                 return [=, route = routes->addRoute(options)](Points const& points, Offsets const&) {
                     route->changeStyleAndData("style", segments(points));
                 };
             }},
            {"geographic polygon", false, "addMapPolygonShape refused: ", "polygon 0 exterior ring ",
             [=, this](Points const& points, Offsets const&, auto const&) {
                 return shapes->addMapPolygonShape(mapPolygonOptions(points)) != nullptr;
             },
             [=, this] {
                 // The shape is made once, when the closure is created, and not on each call. The
                 // call itself only changes it.
                 return [shape = shapes->addMapPolygonShape(mapPolygonOptions(withBadThird(sound)))](
                            Points const& points, Offsets const&) {
                     shape->changeStyleAndData("style", {MapPolygon::create(points, std::nullopt, 0)});
                 };
             }},
            {"local polygon", true, "addPolygonShape refused: ", "polygon 0 exterior ring ",
             [=, this](Points const&, Offsets const& offsets, std::shared_ptr<MapPoint> const& at) {
                 // The base is passed through as well, since a local shape can be refused for its
                 // base as well as for an offset.
                 return shapes->addPolygonShape(polygonOptions(offsets, at)) != nullptr;
             },
             [=, this] {
                 // A default point is the offset (0, 0), which lands on the base itself and is
                 // therefore sound.
                 return [shape = shapes->addPolygonShape(polygonOptions(withBadThird(platform::Point{}), sound))](
                            Points const&, Offsets const& offsets) {
                     // Only the offsets are replaced. The new ones are measured from the base the
                     // shape was created with.
                     shape->changeStyleAndData("style", {Polygon::create(offsets, std::nullopt, 0)});
                 };
             }},
            {"geographic polyline", false, "addMapPolylineShape refused: ", "polyline 0 ",
             [=, this](Points const& points, Offsets const&, auto const&) {
                 return shapes->addMapPolylineShape(mapPolylineOptions(points)) != nullptr;
             },
             [=, this] {
                 return [shape = shapes->addMapPolylineShape(mapPolylineOptions(withBadThird(sound)))](
                            Points const& points, Offsets const&) {
                     shape->changeStyleAndData("style", {MapPolyline::create(points, 0)});
                 };
             }},
            {"local polyline", true, "addPolylineShape refused: ", "polyline 0 ",
             [=, this](Points const&, Offsets const& offsets, std::shared_ptr<MapPoint> const& at) {
                 return shapes->addPolylineShape(polylineOptions(offsets, at)) != nullptr;
             },
             [=, this] {
                 return [shape = shapes->addPolylineShape(polylineOptions(withBadThird(platform::Point{}), sound))](
                            Points const&, Offsets const& offsets) {
                     // A changed line goes through the same check as an added one, and the warning
                     // uses the same place text, "polyline 0".
                     shape->changeStyleAndData("style", {Polyline::create(offsets, 0)});
                 };
             }},
            {"geographic highlight", false, "addMapPolygonShape refused: ", "polygon 0 exterior ring ",
             [=](Points const& points, Offsets const&, auto const&) {
                 // The highlight closures capture the screen by value and use no fixture members,
                 // so they do not need the fixture pointer. The expected warning is the same as
                 // for a shape on a layer, without the word highlight.
                 return dim->addHighlightMapPolygonShape(mapPolygonOptions(points)) != nullptr;
             },
             [=] {
                 return [shape = dim->addHighlightMapPolygonShape(mapPolygonOptions(withBadThird(sound)))](
                            Points const& points, Offsets const&) {
                     shape->changeStyleAndData("style", {MapPolygon::create(points, std::nullopt, 0)});
                 };
             }},
            {"local highlight", true, "addPolygonShape refused: ", "polygon 0 exterior ring ",
             [=](Points const&, Offsets const& offsets, std::shared_ptr<MapPoint> const& at) {
                 return dim->addHighlightPolygonShape(polygonOptions(offsets, at)) != nullptr;
             },
             [=] {
                 return [shape = dim->addHighlightPolygonShape(polygonOptions(withBadThird(platform::Point{}), sound))](
                            Points const&, Offsets const& offsets) {
                     // A highlight on the dimming screen refuses a bad change in the same way as a
                     // shape on a layer, so the test uses one expected text for both.
                     shape->changeStyleAndData("style", {Polygon::create(offsets, std::nullopt, 0)});
                 };
             }},
        };
    }

    // One warning, naming the place and the value.
    void expectOneWarning(std::string const& start, std::string const& place) const {
        // The fatal check ends this helper when the count is wrong, so the line below never reads
        // an element that is not there. The calling test goes on.
        ASSERT_EQ(logger->warnings.size(), 1u);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. It leaves the rest of the warning open; the batch test compares complete texts.
        EXPECT_EQ(logger->warnings[0].rfind(start + place, 0), 0u)
            << logger->warnings[0] << "\nwanted to start with: " << start + place;
    }

    std::shared_ptr<doubles::RecordingLogger> logger = std::make_shared<doubles::RecordingLogger>();
    std::shared_ptr<doubles::RecordingMapEngine> engine = std::make_shared<doubles::RecordingMapEngine>();
    std::shared_ptr<VarmoMap> map;
    std::shared_ptr<ShapeLayer> shapes;
    std::shared_ptr<RouteLayer> routes;
};

TEST_F(GeometryRefusalTest, ABadPointRefusesTheObjectOrTheChangeWithOneWarningNamingItsPlaceAndValue) {
    auto const sound = MapPoint::create(10.0, 50.0);
    for (auto const& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        // Sound points go through, and so does a local shape's base without
        // a coordinate (it reads (0, 0)).
        logger->warnings.clear();
        std::size_t const before = sent();
        // The control case: the same four-point geometry with a sound third point must pass.
        // Without it, a kind that refused everything would pass the checks below.
        EXPECT_TRUE(kind.add(withBadThird(MapPoint::create(10.0, 50.2)), withBadThird(platform::Point{0.01, 0.01}),
                             sound));
        if (kind.local) {
            EXPECT_TRUE(kind.add({}, withBadThird(platform::Point{0.01, 0.01}), MapPoint::create()));
        }
        // GoogleTest evaluates the streamed text only when the check fails, and then the list has
        // a first element to show.
        EXPECT_TRUE(logger->warnings.empty()) << logger->warnings.front();
        // Proves that the counter really sees this kind's messages. Otherwise the later checks for
        // an unchanged count would mean nothing.
        EXPECT_GT(sent(), before);

        for (auto const& bad : badValues()) {
            if (kind.local && !bad.offset) {
                continue;
            }
            SCOPED_TRACE(bad.name);
            char const* const text = kind.local ? bad.offsetText : bad.pointText;
            Points const points = withBadThird(bad.point);
            // A geographic kind may have no offset for this value. The default only fills the
            // argument, which such a kind does not read.
            Offsets const offsets = withBadThird(bad.offset.value_or(platform::Point{}));

            logger->warnings.clear();
            // Counted just before the call, because the sound objects made earlier in the loop
            // have already sent messages of their own.
            std::size_t const atAdd = sent();
            EXPECT_FALSE(kind.add(points, offsets, sound));
            expectOneWarning(kind.addRefused, std::string(kind.place) + text);
            EXPECT_EQ(sent(), atAdd) << "a refused object sends nothing";

            // Creating the object sends messages itself, so it has to happen before the warnings
            // are cleared and the count is taken.
            auto const changeTo = kind.made();
            logger->warnings.clear();
            std::size_t const atChange = sent();
            changeTo(points, offsets);
            // All kinds share this start for a refused change. Only the place and the value differ
            // from one to the next.
            expectOneWarning("changeStyleAndData refused: ", std::string(kind.place) + text);
            EXPECT_EQ(sent(), atChange) << "a refused change sends nothing";
        }
        if (kind.local) {
            SCOPED_TRACE("a base off the globe");
            logger->warnings.clear();
            std::size_t const atAdd = sent();
            // The offsets are sound here, so only the base can be the reason. The warning names
            // the base position and no place in the geometry, as the fault does not belong to a
            // single point.
            EXPECT_FALSE(kind.add({}, withBadThird(platform::Point{}), MapPoint::create(10.0, kNaN)));
            expectOneWarning(kind.addRefused, "base position (10, nan)");
            EXPECT_EQ(sent(), atAdd);
        }
    }
}

// A batch add makes the sound shapes and refuses each bad one with its own
// warning naming its index.
TEST_F(GeometryRefusalTest, ABatchAddSkipsTheShapesWithABadPointEachWithOneWarning) {
    auto const options = [](Points const& ring) {
        auto made = MapPolygonShapeOptions::create("style", 0);
        made->setPolygons({MapPolygon::create(ring, std::nullopt, 0)});
        return made;
    };
    auto const sound = options(withBadThird(MapPoint::create(10.0, 50.2)));
    auto const bad = options(withBadThird(MapPoint::create(10.0, 100.0)));
    // The same bad options appear twice and must give two warnings, for index 1 and index 2.
    // Refusals are reported per entry and not merged.
    auto const madeOnLayer = shapes->addMapPolygonShapes({sound, bad, bad});
    ASSERT_TRUE(madeOnLayer);
    // The refused entries leave no gaps or null elements: the list holds only the shape that was
    // made.
    EXPECT_EQ(madeOnLayer->size(), 1u);
    // With the bad entry first, this shows that a refusal does not stop the batch: the sound entry
    // after it is still made.
    auto const madeOnDim = map->dimScreen()->addHighlightMapPolygonShapes({bad, sound});
    ASSERT_TRUE(madeOnDim);
    EXPECT_EQ(madeOnDim->size(), 1u);
    // The complete texts in the order of the calls: two from the layer, then one from the dimming
    // screen. The index counts places in the list as passed, so the screen's warning says options
    // 0.
    EXPECT_EQ(logger->warnings,
              (std::vector<std::string>{
                  "addMapPolygonShapes refused: options 1, polygon 0 exterior ring point 2 (10, 100) (longitude -180 "
                  "to 180 and latitude -90 to 90 wanted)",
                  "addMapPolygonShapes refused: options 2, polygon 0 exterior ring point 2 (10, 100) (longitude -180 "
                  "to 180 and latitude -90 to 90 wanted)",
                  "addMapPolygonShapes refused: options 0, polygon 0 exterior ring point 2 (10, 100) (longitude -180 "
                  "to 180 and latitude -90 to 90 wanted)"}));
}

}  // namespace
}  // namespace varmo::sdk
