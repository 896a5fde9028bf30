// Polygon and polyline components: the builder records and buffers they make
// on a worker thread, their re-centring and splitting, and the scene shapes
// they make on the render thread with the OpenGL ES device (Mesa).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/api/shape/ShapeTestSupport.h"
#include "fixtures/CrossingRings.h"
#include "graphics/gles/GlesTestSupport.h"
#include "support/LogCapture.h"
#include "varmo/app/api/shape/component/PolygonComponents.h"
#include "varmo/app/api/shape/component/PolylineComponents.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/graphics/gles/GraphicsDevice.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/graphics/texture/TextureLayer.h"
#include "varmo/math/MathConstants.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"

namespace {

using namespace varmo::test::shape;
using namespace varmo::app::api::shape;
using namespace varmo::app::api::shape::component;
using varmo::app::api::shape::style::PolygonStyleDatas;
using varmo::app::api::shape::style::PolylineStyleDatas;
using Vector2d = varmo::math::algebra::Vector2T<double, double>;
using Vector2f = varmo::math::algebra::Vector2T<float, float>;
using Vector3d = varmo::math::algebra::Vector3T<double, double>;
using Buffers = std::vector<varmo::geometry::buffer::DFBufferT<float>>;

// Four corners, anticlockwise when x0 < x1 and y0 < y1, with the first one not repeated. Callers
// that want a closed ring must push the first corner themselves.
std::vector<Vector2d> rectangle(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// Narrows each coordinate to float, as the local shape data takes float points where the map data
// takes double.
std::vector<Vector2f> toFloat(std::vector<Vector2d> const& points) {
    std::vector<Vector2f> result;
    for (auto const& p : points) {
        result.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
    }
    return result;
}

// n points on a circle, counter-clockwise.
std::vector<Vector2d> circle(std::size_t n, double radius, Vector2d centre = {0, 0}) {
    std::vector<Vector2d> points;
    points.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // i / n stays below 1, so the last point stops one step short of the first and the ring is
        // left open. With n = 4 the angles are 0, 90, 180 and 270 degrees.
        double const a = 2.0 * varmo::math::PI * double(i) / double(n);
        points.emplace_back(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a));
    }
    return points;
}

// 'F' fill, 'S' outline or first pass, 'B' a line's second pass.
std::string kinds(Buffers const& buffers, bool lines) {
    // One letter per buffer, in list order, so a single string comparison checks both the number
    // of buffers and their sequence.
    std::string result;
    for (auto const& buffer : buffers) {
        // An empty buffer shows up as '-' instead of being passed over, so an expected string
        // without '-' also proves that each buffer has vertices. It also guards the front() call
        // below.
        if (buffer.vertices.empty()) {
            result += '-';
        } else if (buffer.vertices.front().flag.x == 0) {
            result += 'S';
        } else {
            // Only the first vertex is looked at, so a buffer is taken to be of one kind
            // throughout. The caller has to say whether the list came from lines, because the flag
            // alone does not tell a fill from a second pass.
            result += lines ? 'B' : 'F';
        }
    }
    return result;
}

float maxDistance(varmo::geometry::buffer::DFBufferT<float> const& buffer) {
    // Starts from zero, so a buffer without vertices gives 0. For an outline, the largest line.y
    // is the length of the path it follows.
    float result = 0.0f;
    for (auto const& v : buffer.vertices) {
        result = std::max(result, v.line.y);
    }
    return result;
}

// The centre-line points of a buffer lie within this box.
bool within(varmo::geometry::buffer::DFBufferT<float> const& buffer, float x0, float y0, float x1, float y1) {
    // all_of is true for an empty buffer, so callers check kinds() first; otherwise a buffer with
    // no vertices would pass any box.
    return std::all_of(buffer.vertices.begin(), buffer.vertices.end(), [&](auto const& v) {
        return v.position.x >= x0 && v.position.x <= x1 && v.position.y >= y0 && v.position.y <= y1;
    });
}

// Style 0 outlined (width 2 at every level), style 1 fill only.
PolygonMultiStyleDatas polygonStyles(std::string const& id = "areas") {
    // The position in the outer list is the styleIndex that the test polygons refer to: 0 gives
    // "FS" and 1 gives "F".
    return {id, {{polygonEntry(0, kRed, 2.0f, kBlue)}, {polygonEntry(0, kBlue)}}};
}
PolylineMultiStyleDatas lineStyles(std::string const& id = "roads") {
    // Style 0 makes two passes ('S' and 'B'), style 1 only the second ('B'). Many expected strings
    // below rest on this difference.
    return {id, {{lineEntry(0, kRed, 3.0f, 1.0f, kBlue)}, {lineEntry(0, kBlue, 2.0f)}}, {}, {}};
}

MapPolygonPointsData mapPolygon(std::vector<Vector2d> exterior, unsigned styleIndex = 0,
                                std::vector<std::vector<Vector2d>> holes = {}) {
    return {std::move(exterior), std::move(holes), styleIndex};
}

// Shared ground for the tests: one rig plus one default style set per shape kind. Components made
// without a style of their own share that set, so their buffers are found under its
// getStylesName().
class ShapeComponents : public ::testing::Test {
protected:
    std::shared_ptr<MapPolygonComponents> mapPolygons(std::vector<MapPolygonPointsData> polygons,
                                                     std::shared_ptr<PolygonStyle> style = nullptr) {
        MapPolygonData data;
        data.id = "polygons";
        data.polygons = std::move(polygons);
        // A null style means the default set here, so this helper cannot make components without a
        // palette. The failed-build test constructs its objects directly for that reason.
        data.style = style ? style : polygonStyle();
        return std::make_shared<MapPolygonComponents>(&rig.engine, &rig.view, data);
    }
    std::shared_ptr<MapPolylineComponents> mapLines(std::vector<MapPolylinePointsData> lines,
                                                   std::shared_ptr<PolylineStyle> style = nullptr) {
        MapPolylineData data;
        data.id = "lines";
        data.polylines = std::move(lines);
        data.style = style ? style : lineStyle();
        return std::make_shared<MapPolylineComponents>(&rig.engine, &rig.view, data);
    }
    std::shared_ptr<PolygonStyle> polygonStyle() {
        // Made on first use and then kept, so repeated calls return the same set, and style
        // pointers and names taken at different points of a test can be compared.
        if (!polygonStyle_) {
            polygonStyle_ = rig.makeStyle<PolygonStyle>(polygonStyles());
        }
        return polygonStyle_;
    }
    std::shared_ptr<PolylineStyle> lineStyle() {
        if (!lineStyle_) {
            lineStyle_ = rig.makeStyle<PolylineStyle>(lineStyles());
        }
        return lineStyle_;
    }

    // Declared first and so destroyed last: the style sets made through the rig go before it does.
    ShapeRig rig;
    std::shared_ptr<PolygonStyle> polygonStyle_;
    std::shared_ptr<PolylineStyle> lineStyle_;
};

// The centre is the middle of the box round all exterior rings. For the two polygons, x runs from
// -300 to 300 and y from 0 to 150, giving (0, 75). A hole takes no part, even one lying far
// outside its ring, and no polygon at all gives the origin.
TEST_F(ShapeComponents, MapPolygonsCentreOnTheBoxOfTheirExteriorRings) {
    struct Case {
        char const* name;
        std::vector<MapPolygonPointsData> polygons;
        Vector3d position;
    };
    auto const ring = rectangle(100, 50, 300, 150);
    std::vector<Case> const cases{
        {"one ring", {mapPolygon(ring)}, {200, 100, 0}},
        {"a hole outside the ring", {mapPolygon(ring, 0, {rectangle(1000, 1000, 1010, 1010)})}, {200, 100, 0}},
        {"two polygons", {mapPolygon(ring), mapPolygon(rectangle(-300, 0, -100, 10))}, {0, 75, 0}},
        {"no polygon", {}, {0, 0, 0}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const components = mapPolygons(c.polygons);
        // The position is still zero after construction; the build on the worker is what sets it.
        EXPECT_EQ(components->getComponentPosition(), Vector3d(0, 0, 0));
        initializeOnWorker(*components);
        EXPECT_FALSE(components->isInitializeFailed());
        EXPECT_EQ(components->getComponentPosition(), c.position);
    }
    // Records are asked for without initialize() here and still come out re-centred: the corner
    // (100, 50) less the centre (200, 100) is (-100, -50).
    auto const records = mapPolygons({mapPolygon(ring)})->makeRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].points, (std::vector<Vector2f>{{-100, -50}, {100, -50}, {100, 50}, {-100, 50}}));

    // A local polygon's offsets are its geometry, whatever its base position.
    PolygonData local;
    local.id = "local";
    // Far from the origin on purpose: if the base position leaked into the component position or
    // the points, both checks below would fail clearly.
    local.basePosition = {5e6, 5e6, 0};
    local.polygons = {{toFloat(ring), {}, 1}};
    local.style = polygonStyle();
    PolygonComponents components(&rig.engine, &rig.view, local);
    initializeOnWorker(components);
    EXPECT_EQ(components.getComponentPosition(), Vector3d(0, 0, 0));
    EXPECT_EQ(components.makeRecords().at(0).points, toFloat(ring));
}

// Each polygon has a square exterior of four points and a triangular hole of three, flattened into
// one list of seven points with the ring sizes beside it.
TEST_F(ShapeComponents, PolygonRecordsOutlineEveryRingOfAStrokedStyle) {
    struct Case {
        unsigned styleIndex;
        // Pairs of first point and point count into the flattened list: {0, 4} is the square and
        // {4, 3} the hole that follows it. A style without an outline leaves the list empty.
        std::vector<std::pair<std::uint16_t, std::uint16_t>> runs;
        std::string buffers;
    };
    std::vector<Case> const cases{
        {0, {{0, 4}, {4, 3}}, "FS"},
        {1, {}, "F"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.styleIndex);
        auto const components =
            mapPolygons({mapPolygon(rectangle(0, 0, 100, 100), c.styleIndex, {{{10, 10}, {50, 10}, {10, 50}}})});
        auto const records = components->makeRecords();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].points.size(), 7u);
        EXPECT_EQ(records[0].rings, (std::vector<std::uint16_t>{4, 3}));
        EXPECT_EQ(records[0].outlineRuns, c.runs);
        // Compared with the set's own style for that index, which shows that styleIndex was looked
        // up in the right set.
        EXPECT_EQ(records[0].style, polygonStyle()->getStyle(c.styleIndex));
        EXPECT_EQ(records[0].scale, 1.0f);
        auto const data = components->makeVectorData();
        EXPECT_EQ(kinds(data.buffers.at(polygonStyle()->getStylesName()), false), c.buffers);
    }
}

// A polygon's fill closes every ring, so its outline goes round the whole
// ring too, whether the host repeats the first point at the end or not (an
// open ring used to lose its closing edge: 500 of its 600 units).
TEST_F(ShapeComponents, OutlinesGoRoundTheWholeRingWhetherOrNotItRepeatsItsFirstPoint) {
    auto ring = rectangle(100, 50, 300, 150);
    struct Case {
        char const* name;
        std::vector<Vector2d> points;
        float length;
    };
    // Five points whose last equals the first, against four in the open ring. Both must give the
    // same outline, so the repeated point may add no length.
    auto closed = ring;
    closed.push_back(ring.front());
    std::vector<Case> const cases{{"four corners", ring, 600.0f}, {"first point repeated", closed, 600.0f}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const data = mapPolygons({mapPolygon(c.points)})->makeVectorData();
        auto const& list = data.buffers.at(polygonStyle()->getStylesName());
        // Must stop the test on failure, because list[1] below exists only when an outline follows
        // the fill.
        ASSERT_EQ(kinds(list, false), "FS");
        // The perimeter of a 200 by 100 rectangle is 2 * (200 + 100) = 600, reached only if the
        // closing edge is measured too.
        EXPECT_FLOAT_EQ(maxDistance(list[1]), c.length);
    }
}

TEST_F(ShapeComponents, PolygonBuffersFollowPolygonOrderInOneList) {
    // A two-point polygon makes no triangle: it adds nothing, outline included.
    auto const components = mapPolygons({mapPolygon(rectangle(0, 0, 10, 10), 0),
                                         mapPolygon({{50, 50}, {60, 60}}, 0),
                                         mapPolygon(rectangle(100, 0, 110, 10), 1),
                                         mapPolygon(rectangle(200, 0, 210, 10), 0)});
    // The two-point polygon draws nothing but still counts towards the centre: its y of 60
    // stretches the box to 0..60, hence a centre y of 30 where the squares alone would give 5. In
    // x the box is 0..210, hence 105.
    auto const data = components->makeVectorData();
    // Buffers are keyed by style set name, and all four polygons use the same set.
    ASSERT_EQ(data.buffers.size(), 1u);
    auto const& list = data.buffers.at(polygonStyle()->getStylesName());
    // Read by polygon: "FS" for the first, nothing for the second, "F" for the third with its
    // plain style, "FS" for the fourth. Fills and outlines stay together per polygon and are not
    // grouped by kind.
    ASSERT_EQ(kinds(list, false), "FSFFS");
    // Re-centred on (105, 30): each buffer lies around its own polygon.
    EXPECT_TRUE(within(list[0], -106, -31, -94, -19));
    // The first square spans -105..-95 in x and -30..-20 in y once re-centred; each box leaves one
    // unit of slack on every side.
    EXPECT_TRUE(within(list[1], -106, -31, -94, -19));
    EXPECT_TRUE(within(list[2], -6, -31, 6, -19));
    EXPECT_TRUE(within(list[3], 94, -31, 106, -19));
    EXPECT_TRUE(within(list[4], 94, -31, 106, -19));
    // Each fill carries its own style's palette cell.
    EXPECT_NE(list[0].vertices[0].uv, list[2].vertices[0].uv);
    // Buffers 0 and 3 are the fills of the first and last polygons, both in style 0, while buffer
    // 2 is the fill in style 1.
    EXPECT_EQ(list[0].vertices[0].uv, list[3].vertices[0].uv);
    EXPECT_EQ(data.stylesSet, rig.stylesSet);
}

TEST_F(ShapeComponents, PolygonsBeyondSixteenBitCountsAreSkippedAlone) {
    struct Case {
        char const* name;
        // Point counts of the two rings; a hole of 0 means that the polygon has none.
        std::size_t exterior, hole;
        bool kept;
    };
    // Counts are held in 16 bits, so 65535 is the last total that fits and 65536 would wrap to 0.
    // The limit is on the sum over all rings: 60000 + 6000 = 66000 is refused although each ring
    // would fit alone.
    std::vector<Case> const cases{
        {"65535 points", 65535, 0, true},
        {"65536 points", 65536, 0, false},
        {"rings that fit, together too many", 60000, 6000, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so a warning from one case is not mistaken for the next one's.
        varmo::test::LogCapture log;
        std::vector<std::vector<Vector2d>> holes;
        if (c.hole != 0) {
            holes.push_back(circle(c.hole, 10.0));
        }
        auto const components =
            mapPolygons({mapPolygon(rectangle(-5000, -5000, -4000, -4000)), mapPolygon(circle(c.exterior, 1000.0), 0, holes)});
        auto const records = components->makeRecords();
        ASSERT_EQ(records.size(), c.kept ? 2u : 1u);
        // The small square comes first and must survive whether or not its neighbour is kept.
        EXPECT_EQ(records[0].points.size(), 4u);
        if (c.kept) {
            // Reached only for 65535, which the cast keeps unchanged.
            EXPECT_EQ(records[1].rings, std::vector<std::uint16_t>{std::uint16_t(c.exterior)});
        }
        // The number in the message is the polygon's index in the input, so the host can find the
        // one that was left out.
        EXPECT_EQ(log.contains("polygon 1 has"), !c.kept);
    }
    // The shape still draws its other polygons.
    auto const components = mapPolygons({mapPolygon(circle(70000, 1000.0)), mapPolygon(rectangle(0, 0, 10, 10), 1)});
    initializeOnWorker(*components);
    // An oversized polygon is not a failed build: the object stays usable with what remains.
    EXPECT_FALSE(components->isInitializeFailed());
    auto const data = components->makeVectorData();
    EXPECT_EQ(kinds(data.buffers.at(polygonStyle()->getStylesName()), false), "F");
}

// A polygon whose ring crosses itself is cut where it crosses (a fill with a
// vertex more per crossing), up to the triangulator's bound; one that
// crosses more often (1,000 strewn points, some 120,000 crossings, which
// held a worker for half a minute) is refused alone, with one warning, and
// its neighbours draw.
TEST_F(ShapeComponents, SelfCrossingPolygonsAreCutOrPastTheBoundRefusedAlone) {
    auto const strewn = [](int n, std::uint64_t seed) {
        return varmo::fixtures::strewnRing<Vector2d>(n, seed, 2000.0f);
    };
    varmo::test::LogCapture log;
    // The first ring's edges (0,0)-(100,100) and (100,0)-(0,100) cross once, at (50, 50). All four
    // polygons use the fill-only style, so each one drawn adds exactly one 'F'.
    auto const components = mapPolygons({mapPolygon({{0, 0}, {100, 100}, {100, 0}, {0, 100}}, 1),
                                         mapPolygon(strewn(1000, 3), 1), mapPolygon(strewn(150, 4), 1),
                                         mapPolygon(rectangle(3000, 0, 3010, 10), 1)});
    auto const data = components->makeVectorData();
    auto const& list = data.buffers.at(polygonStyle()->getStylesName());
    // Three fills for four polygons: the ring of 1000 points is the one missing, and the order of
    // the others is unchanged.
    ASSERT_EQ(kinds(list, false), "FFF");
    // Four corners plus the one crossing point.
    EXPECT_EQ(list[0].vertices.size(), 5u);
    // 150 input points grow to more than 1000 vertices, nearly all of them added at crossings, yet
    // this ring stays within the bound.
    EXPECT_GT(list[1].vertices.size(), 1000u);
    EXPECT_EQ(list[2].vertices.size(), 4u);
    EXPECT_EQ(log.count("polygon of 1000 points not drawn: its rings cross more than 6144 times"), 1u);
    // Counts the shared start of the message, so together with the line above it shows that no
    // other polygon was refused.
    EXPECT_EQ(log.count("polygon of"), 1u);
}

// A piece starts on the last point of the one before it. For 12000 points the first piece takes
// 0..4999, the second 4999..9999 (5001 points) and the third 9999..11999 (2001 points).
TEST_F(ShapeComponents, LongGeographicLinesAreBuiltInPiecesWhoseEndsMeet) {
    struct Case {
        std::size_t points;
        std::vector<std::size_t> pieces;
        // Summed over the pieces: for 12000 points, 5000 and 5001 need three buffers each and 2001
        // fits in one, so 7. For 10000 points the last piece is a single point and adds none, so
        // 6.
        std::size_t buffers;
    };
    // The builder fills each piece as buffers of at most 2,048 points that
    // fit its blocks (a piece of one point fills none).
    std::vector<Case> const cases{
        {5000, {5000}, 3},
        {5001, {5000, 2}, 4},
        {10000, {5000, 5001, 1}, 6},
        {12000, {5000, 5001, 2001}, 7},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.points);
        std::vector<Vector2d> line;
        for (std::size_t i = 0; i < c.points; ++i) {
            line.emplace_back(double(i), double(i % 7));
        }
        // A short line goes first, so the long line's pieces start at record 1. This also shows
        // that cutting one line leaves its neighbour whole.
        auto const components = mapLines({{{{-50, -50}, {-40, -50}}, 1, 3}, {line, 1, 2}});
        auto const records = components->makeRecords();
        ASSERT_EQ(records.size(), 1 + c.pieces.size());
        for (std::size_t k = 0; k < c.pieces.size(); ++k) {
            auto const& piece = records[k + 1];
            EXPECT_EQ(piece.points.size(), c.pieces[k]) << "piece " << k;
            // The line's own cap flags are carried on to every piece, not just to the first and
            // last.
            EXPECT_EQ(piece.capFlags, 2) << "piece " << k;
            EXPECT_EQ(piece.style, lineStyle()->getStyle(1));
            if (k > 0) {
                // records[k] is the previous piece, since piece k sits at k + 1. Without the
                // shared point, the segment between two pieces would not be drawn.
                EXPECT_EQ(piece.points.front(), records[k].points.back()) << "piece " << k;
            }
        }
        auto const data = components->makeVectorData();
        // The extra one is the short line's buffer. Style 1 has no first pass, so every buffer is
        // a 'B'.
        EXPECT_EQ(kinds(data.buffers.at(lineStyle()->getStylesName()), true), std::string(1 + c.buffers, 'B'));
    }
}

TEST_F(ShapeComponents, GeographicLinesAreOffsetsFromTheirCentre) {
    // At this size neighbouring floats lie 2 apart in x, so the 0.25 offset below would be lost if
    // points were narrowed before the centre is subtracted.
    Vector2d const corner(20037000.0, -10000000.0);
    std::vector<Vector2d> line;
    for (int i = 0; i <= 100; ++i) {
        line.emplace_back(corner.x + 10.0 * i + 0.25, corner.y + 5.0 * (i % 2) * i);
    }
    auto const components = mapLines({{line, 0, 3}, {{corner, corner + Vector2d(3, 1)}, 0, 3}});
    initializeOnWorker(*components);
    auto const& centre = components->getComponentPosition();
    // In x the second line starts at the corner itself and the first ends 1000.25 beyond it, so
    // the middle is 500.125. In y the highest point is at i = 99, 5 * 99 = 495 above the corner,
    // so the middle is 247.5.
    EXPECT_DOUBLE_EQ(centre.x, corner.x + 500.125);
    EXPECT_DOUBLE_EQ(centre.y, corner.y + 247.5);
    EXPECT_EQ(centre.z, 0.0);
    auto const records = components->makeRecords();
    ASSERT_EQ(records.size(), 2u);
    for (std::size_t i = 0; i < line.size(); ++i) {
        auto const& p = records[0].points[i];
        EXPECT_LE(std::abs(p.x), 500.125f);
        EXPECT_LE(std::abs(p.y), 247.5f);
        // The difference is taken in double here, so a build that subtracted in float would miss
        // this tolerance.
        EXPECT_NEAR(p.x, line[i].x - centre.x, 1e-3);
        EXPECT_NEAR(p.y, line[i].y - centre.y, 1e-3);
    }
    EXPECT_EQ(records[0].attribute, 0.5f);
    EXPECT_EQ(records[0].scale, 1.0f);
    EXPECT_EQ(records[0].startDistance, 0.0);
}

// All first passes are listed before any second pass, so when the list is drawn in order a later
// line's first pass cannot cover an earlier line's second one.
TEST_F(ShapeComponents, FirstPassesOfStrokedLinesComeBeforeEverySecondPass) {
    struct Case {
        char const* name;
        std::vector<unsigned> styles;
        std::string kinds;
        // Which line (by its y) each buffer belongs to.
        std::vector<int> lines;
    };
    std::vector<Case> const cases{
        {"two stroked lines", {0, 0}, "SSBB", {0, 1, 0, 1}},
        {"stroked, plain, stroked", {0, 1, 0}, "SSBBB", {0, 2, 0, 1, 2}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        PolylineData data;
        data.id = "lines";
        data.style = lineStyle();
        for (std::size_t i = 0; i < c.styles.size(); ++i) {
            // Lines lie 100 apart and rise by only 20, so the boxes checked below cannot overlap
            // and each buffer can be traced to one line.
            float const y = 100.0f * float(i);
            data.polylines.push_back({{{0, y}, {50, y}, {50, y + 20}}, c.styles[i], 3});
        }
        PolylineComponents components(&rig.engine, &rig.view, data);
        auto const vector = components.makeVectorData();
        ASSERT_EQ(vector.buffers.size(), 1u);
        auto const& list = vector.buffers.at(lineStyle()->getStylesName());
        ASSERT_EQ(kinds(list, true), c.kinds);
        for (std::size_t b = 0; b < list.size(); ++b) {
            // These are local lines, which are not re-centred, so the input y can be used as it
            // is.
            float const y = 100.0f * float(c.lines[b]);
            EXPECT_TRUE(within(list[b], -10, y - 10, 60, y + 30)) << "buffer " << b;
        }
    }
}

TEST_F(ShapeComponents, LinesWithoutEnoughPointsBuildNothing) {
    varmo::test::LogCapture log;
    auto const empty = mapLines({});
    // One line with no points and one with a single point. The single point alone decides the
    // centre, which is why the position below is exactly (7e6, 7e6).
    auto const hollow = mapLines({{{}, 0, 3}, {{{7e6, 7e6}}, 0, 3}});
    PolylineData data;
    data.id = "dot";
    data.style = lineStyle();
    data.polylines = {{{{1, 1}}, 0, 3}};
    auto const dot = std::make_shared<PolylineComponents>(&rig.engine, &rig.view, data);
    // Cast to the shared interface so that map and local components can go through the same loop.
    for (auto const& components : {std::static_pointer_cast<IPolylineComponents>(empty),
                                   std::static_pointer_cast<IPolylineComponents>(hollow),
                                   std::static_pointer_cast<IPolylineComponents>(dot)}) {
        initializeOnWorker(*components);
        EXPECT_FALSE(components->isInitializeFailed()) << components->getName();
    }
    EXPECT_EQ(empty->getComponentPosition(), Vector3d(0, 0, 0));
    EXPECT_EQ(hollow->getComponentPosition(), Vector3d(7e6, 7e6, 0));
    // A line without points is left out; a one-point line is handed on and
    // makes no buffer.
    EXPECT_EQ(hollow->makeRecords().size(), 1u);
    EXPECT_EQ(dot->makeRecords().size(), 1u);
    // at() throws on an unknown name, so this also checks that the set's entry is there even when
    // its list is empty.
    EXPECT_TRUE(dot->makeVectorData().buffers.at(lineStyle()->getStylesName()).empty());
    EXPECT_TRUE(empty->makeVectorData().buffers.at(lineStyle()->getStylesName()).empty());
    // Too few points is an accepted input, so not a single line may be logged for it.
    EXPECT_TRUE(log.lines().empty());
}

// Components hold their style set's palette from the moment they are made:
// a set released before the build runs leaves them their colours.
TEST_F(ShapeComponents, BuildsAfterTheirStyleSetIsReleasedStillDraw) {
    auto const polygonSet = rig.makeStyle<PolygonStyle>(polygonStyles("dropped"));
    auto const lineSet = rig.makeStyle<PolylineStyle>(lineStyles("dropped"));
    auto const polygon = mapPolygons({mapPolygon(rectangle(0, 0, 10, 10), 0)}, polygonSet);
    auto const line = mapLines({{{{0, 0}, {10, 0}}, 1, 3}}, lineSet);
    // Taken before the release, so the palettes can still be compared with the styles in the
    // records afterwards.
    auto const polygonPalette = polygonSet->getStyles();
    auto const linePalette = lineSet->getStyles();
    polygonSet->release();
    lineSet->release();
    initializeOnWorker(*polygon);
    initializeOnWorker(*line);
    EXPECT_FALSE(polygon->isInitializeFailed());
    EXPECT_FALSE(line->isInitializeFailed());
    auto const polygonData = polygon->makeVectorData();
    auto const lineData = line->makeVectorData();
    // The set's name is still used as the buffer key after its release.
    EXPECT_EQ(kinds(polygonData.buffers.at(polygonSet->getStylesName()), false), "FS");
    EXPECT_EQ(kinds(lineData.buffers.at(lineSet->getStylesName()), true), "B");
    // The records must point at the very styles of the palette held since construction, not at
    // equal copies.
    EXPECT_EQ(polygon->makeRecords().at(0).style, polygonPalette->getStyle(0));
    EXPECT_EQ(line->makeRecords().at(0).style, linePalette->getStyle(1));
}

TEST_F(ShapeComponents, EnableAfterAFailedBuildLeavesNoShape) {
    varmo::test::LogCapture log;
    // Without a palette there is nothing to build with.
    PolygonData polygon{"local polygon", 0, {{toFloat(rectangle(0, 0, 1, 1)), {}, 0}}, nullptr, {0, 0, 0}};
    MapPolygonData mapPolygon{"map polygon", 0, {}, nullptr};
    PolylineData line{"local line", 0, nullptr, {{{{0, 0}, {1, 1}}, 0, 3}}, {0, 0, 0}};
    MapPolylineData mapLine{"map line", 0, {{{{0, 0}, {1, 1}}, 0, 3}}, nullptr};
    struct Case {
        // Held through the common base for the shared steps. The function asks the concrete object
        // afresh on each call, so it can be read after enable() has run.
        std::shared_ptr<varmo::app::api::IApiObject> object;
        std::function<bool()> hasShape;
    };
    auto const a = std::make_shared<PolygonComponents>(&rig.engine, &rig.view, polygon);
    auto const b = std::make_shared<MapPolygonComponents>(&rig.engine, &rig.view, mapPolygon);
    auto const c = std::make_shared<PolylineComponents>(&rig.engine, &rig.view, line);
    auto const d = std::make_shared<MapPolylineComponents>(&rig.engine, &rig.view, mapLine);
    // The lambdas capture a to d by reference, which holds because those locals outlive the list
    // of cases.
    std::vector<Case> const cases{{a, [&] { return a->getShape() != nullptr; }},
                                  {b, [&] { return b->getShape() != nullptr; }},
                                  {c, [&] { return c->getShape() != nullptr; }},
                                  {d, [&] { return d->getShape() != nullptr; }}};
    for (auto const& entry : cases) {
        SCOPED_TRACE(entry.object->getName());
        initializeOnWorker(*entry.object);
        EXPECT_TRUE(entry.object->isInitializeFailed());
        // The failure is reported with the object's name, which differs for each of the four.
        EXPECT_TRUE(log.contains("fail to initialize " + entry.object->getName()));
        entry.object->enable();
        // enable() still switches the state on after a failed build; only the shape is missing.
        // Code that needs the shape must test the pointer, not isEnable().
        EXPECT_TRUE(entry.object->isEnable());
        EXPECT_FALSE(entry.hasShape());
        entry.object->release();
    }
}

// The worker builds while the render thread releases the sets the builds
// use and files new palettes in the same styles set.
class ShapeComponentsConcurrency : public ShapeComponents {};

// Run order between the threads is left open, so what is checked holds for any interleaving: no
// build fails, and each polygon still makes the buffers of its style.
TEST_F(ShapeComponentsConcurrency, BuildsRunWhileTheirSetsAreReleased) {
    auto const polygonSet = rig.makeStyle<PolygonStyle>(polygonStyles("racing"));
    auto const lineSet = rig.makeStyle<PolylineStyle>(lineStyles("racing"));
    std::vector<std::shared_ptr<MapPolygonComponents>> polygons;
    std::vector<std::shared_ptr<MapPolylineComponents>> lines;
    for (int i = 0; i < 16; ++i) {
        double const x = 1000.0 * i;
        // Even indices use style 0 and odd ones style 1, so both styles are being built during the
        // release.
        polygons.push_back(mapPolygons({mapPolygon(circle(200, 300.0, {x, 0}), unsigned(i % 2))}, polygonSet));
        lines.push_back(mapLines({{circle(500, 300.0, {x, 0}), unsigned(i % 2), 3}}, lineSet));
    }
    std::atomic<bool> go{false};
    std::thread worker([&] {
        // Spins without sleeping, so the first build starts as close as possible to the release
        // below and the two are likely to overlap.
        while (!go.load()) {
        }
        for (std::size_t i = 0; i < polygons.size(); ++i) {
            polygons[i]->initialize();
            lines[i]->initialize();
        }
    });
    go.store(true);
    polygonSet->release();
    lineSet->release();
    // Keeps the new sets alive to the end of the test, so their palettes are not dropped while the
    // worker is running. They reuse the id "racing" of the released line set.
    std::vector<std::shared_ptr<PolylineStyle>> added;
    for (int i = 0; i < 16; ++i) {
        added.push_back(rig.makeStyle<PolylineStyle>(lineStyles("racing")));
    }
    // The results may be read only after this, as the worker writes to the components until it
    // ends.
    worker.join();
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        EXPECT_FALSE(polygons[i]->isInitializeFailed());
        EXPECT_FALSE(lines[i]->isInitializeFailed());
        EXPECT_EQ(kinds(polygons[i]->makeVectorData().buffers.at(polygonSet->getStylesName()), false),
                  i % 2 ? "F" : "FS");
    }
}

// Enabled on the render thread (the test's) with the OpenGL ES device.
class ShapeComponentsIntegration : public ShapeComponents {
protected:
    // The order matters: the host comes first, then the device is made and initialized, and only
    // then is it handed to the view that the shapes use.
    void SetUp() override {
        VARMO_REQUIRE_HOST(host);
        host_ = std::move(host);
        // The device keeps a reference to its description.
        info_ = varmo::test::gles::offscreenDeviceInfo();
        device_ = std::make_shared<varmo::graphics::device::GraphicsDevice>(
            info_, std::make_shared<varmo::content::asset::AssetManager>());
        device_->setViewSize({64, 64});
        device_->initialize();
        rig.view.setGraphicsDevice(device_.get());
    }
    void TearDown() override {
        // googletest calls TearDown even when SetUp ended early, so there may be no device to
        // release.
        if (device_) {
            // Palette textures belong to the device, so they are released while it still exists.
            rig.stylesSet->release(device_.get());
            // The view was given a raw pointer and outlives the device, so it is cleared before
            // the device goes.
            rig.view.setGraphicsDevice(nullptr);
            device_->release();
            device_.reset();
        }
        // Last, because releasing the device's OpenGL ES objects needs the host's context.
        host_.reset();
    }

    // The palette textures the shape's renderables draw with.
    std::vector<std::shared_ptr<varmo::graphics::texture::ITexture>> textures(
        varmo::scene::node::shape::IShape const& shape) const {
        std::vector<std::shared_ptr<varmo::graphics::texture::ITexture>> result;
        for (auto const& mesh : shape.getMeshes()) {
            // One entry per renderable, repeats included, so a caller can check that each of them
            // uses the expected palette.
            for (auto const& renderable : mesh->getRenderables()) {
                result.push_back(renderable->getMaterial()->getTexture(varmo::graphics::texture::TextureLayer::Diffuse));
            }
        }
        return result;
    }

    std::unique_ptr<varmo::platform::egl::EglHost> host_;
    // Declared before device_ so that it is destroyed after it, as the device refers to it.
    varmo::graphics::device::GraphicsDeviceInfo info_;
    std::shared_ptr<varmo::graphics::device::GraphicsDevice> device_;
};

// Both sets carry the id "shared" and their palettes go through the same device, so a texture
// looked up by id alone would give one of the shapes the other's colours.
TEST_F(ShapeComponentsIntegration, SetsSharingAnIdDrawWithTheirOwnPalettes) {
    auto const polygonSet = rig.makeStyle<PolygonStyle>(polygonStyles("shared"));
    auto const lineSet = rig.makeStyle<PolylineStyle>(lineStyles("shared"));
    auto const polygon = mapPolygons({mapPolygon(rectangle(0, 0, 10, 10), 0)}, polygonSet);
    auto const line = mapLines({{{{0, 0}, {10, 0}, {10, 10}}, 0, 3}}, lineSet);
    initializeOnWorker(*polygon);
    initializeOnWorker(*line);
    // The build on the worker only prepared data; the scene shape is made here, on the thread that
    // has the device.
    polygon->enable();
    line->enable();
    ASSERT_TRUE(polygon->getShape());
    ASSERT_TRUE(line->getShape());
    auto const polygonTextures = textures(*polygon->getShape());
    auto const lineTextures = textures(*line->getShape());
    // Without these two checks the loops below would pass on empty lists.
    ASSERT_FALSE(polygonTextures.empty());
    ASSERT_FALSE(lineTextures.empty());
    auto const polygonPalette = polygonSet->getStyles()->getTexture(device_.get());
    auto const linePalette = lineSet->getStyles()->getTexture(device_.get());
    // If both sets had the same texture, the comparisons below would prove nothing.
    ASSERT_NE(polygonPalette, linePalette);
    for (auto const& texture : polygonTextures) {
        EXPECT_EQ(texture, polygonPalette);
    }
    for (auto const& texture : lineTextures) {
        EXPECT_EQ(texture, linePalette);
    }
    // The shape data went into the shape: enabling again makes no other.
    auto const shape = polygon->getShape();
    polygon->disable();
    polygon->enable();
    EXPECT_EQ(polygon->getShape(), shape);
    polygon->release();
    line->release();
    // release() drops the component's own reference; the local copy in shape does not keep
    // getShape() filled.
    EXPECT_FALSE(polygon->getShape());
    EXPECT_FALSE(line->getShape());
}

// Unlike a failed build, which leaves getShape() null, a build that succeeds with nothing to draw
// still gives a shape, only one without meshes.
TEST_F(ShapeComponentsIntegration, ShapesWithoutGeometryStillGetASceneShape) {
    PolylineData dot{"dot", 0, lineStyle(), {{{{1, 1}}, 0, 3}}, {0, 0, 0}};
    auto const polygons = mapPolygons({});
    auto const line = std::make_shared<PolylineComponents>(&rig.engine, &rig.view, dot);
    initializeOnWorker(*polygons);
    initializeOnWorker(*line);
    polygons->enable();
    line->enable();
    ASSERT_TRUE(polygons->getShape());
    ASSERT_TRUE(line->getShape());
    EXPECT_TRUE(polygons->getShape()->getMeshes().empty());
    EXPECT_TRUE(line->getShape()->getMeshes().empty());
    EXPECT_EQ(polygons->getComponentPosition(), Vector3d(0, 0, 0));
    polygons->release();
    line->release();
}

}  // namespace
