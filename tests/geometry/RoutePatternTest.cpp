/*
 * Checks how tessellated lines become textured quads: where each copy of a pattern image stands,
 * which texture corners it gets, and how the quads are indexed and written to bytes. The fixture
 * sets the camera so that an image pixel spans a known number of map units, and expected positions
 * are mostly given in steps, a step being one image plus the gap after it. Lines are made by hand
 * in the form the builder takes, passed through build(), and read back as groups of four vertices.
 * Lines get raw style pointers, so the styles have to outlive the build.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "geometry/RouteTestSupport.h"
#include "geometry/StyleTestSupport.h"
#include "support/LogCapture.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/geometry/factory/StyleFactory.h"
#include "varmo/geometry/line/renderable/PatternToP3T2.h"
#include "varmo/geometry/style/pattern/PatternBase.h"

namespace varmo::geometry::line::renderable {
namespace {

using test::route::RouteScene;
using test::route::Vector2d;
using test::route::Vector3d;
using Vector2f = math::algebra::Vector2T<float, float>;
using PlanePoints = std::vector<Vector2f>;
using Line = TesselatedLineT<float>;

// The image lies along the line: its width along, its height across.
constexpr unsigned int kImageWidth = 8;
constexpr unsigned int kImageHeight = 16;
// With a distance of three widths, a step is 32 image pixels at the scale
// drawn: a power of two, so whole multiples of it are exact in float.
constexpr float kDistance = 24.0f;
// The four x values differ from each other, and so do the four y values, so a swapped corner or a
// symbol drawn with the pattern's part of the texture shows up. As multiples of an eighth they are
// exact in float and can be compared with EXPECT_EQ.
Vector2f const kLeftTop(0.25f, 0.125f);
Vector2f const kRightBottom(0.5f, 0.375f);
Vector2f const kSymbolLeftTop(0.625f, 0.0f);
Vector2f const kSymbolRightBottom(0.875f, 0.5f);

// A pattern with texture corners of its own, as an atlas would set them.
class PlacedPattern : public style::pattern::Pattern {
public:
    explicit PlacedPattern(style::pattern::PatternData const& data) : Pattern(data) {
        leftTopUv = kLeftTop;
        rightBottomUv = kRightBottom;
        symbolLeftTopUv = kSymbolLeftTop;
        symbolRightBottomUv = kSymbolRightBottom;
    }
};

// Each call makes a new object, so two calls with equal arguments still give two different
// patterns; the restart case below depends on that.
std::shared_ptr<style::pattern::IPattern> patternOf(bool pinStart, bool pinEnd, bool symbol = false,
                                                    unsigned int width = kImageWidth, float distance = kDistance) {
    style::pattern::PatternData data;
    data.image = test::style::solidImage(width, kImageHeight, 0xFF0000FFu);
    data.distance = distance;
    data.pinStart = pinStart;
    data.pinEnd = pinEnd;
    if (symbol) {
        data.symbol = test::style::solidImage(12, 20, 0x0000FFFFu);
    }
    return std::make_shared<PlacedPattern>(data);
}

// A null pattern is accepted. The width has no effect on the expected quad sizes and serves only
// to make two styles differ.
std::shared_ptr<style::IStyle> lineStyle(std::shared_ptr<style::pattern::IPattern> const& pattern,
                                         float width = 6.0f) {
    style::StyleData d;
    d.width = width;
    d.pattern = pattern;
    return factory::StyleFactory::CreatePalleteStyle(d);
}

// A tessellated line as the tessellator leaves it: each point carries the
// direction and length of the segment that arrives at it.
Line lineThrough(PlanePoints const& points, style::IStyle* style) {
    Line line;
    line.style = style;
    for (std::size_t i = 0; i < points.size(); ++i) {
        TesselatedPointT<float>& p = line.points.emplace_back();
        p.position = points[i];
        if (i > 0) {
            Vector2f d = points[i] - points[i - 1];
            // normalize() returns the former length and leaves d as a unit vector, so d is stored
            // as the direction only after this call. A step of (3, 4) gives distance 5 and
            // direction (0.6, 0.8).
            p.distance = d.normalize();
            p.direction = d;
        }
    }
    // No segment arrives at the first point, so it borrows the direction of the second. A line of
    // one point has nothing to borrow.
    if (line.points.size() > 1) {
        line.points[0].direction = line.points[1].direction;
    }
    return line;
}

class PatternTest : public ::testing::Test {
protected:
    PatternTest() {
        // A height at which an image pixel spans 4 map units: the view's
        // metres per pixel grow with the height.
        double const ratio = scene.device.info.densityRatio;
        // The first settling only serves to measure. The second scales the height by 4 over the
        // measured value: if 3000 gave 2 map units per image pixel, the camera would move to 6000.
        scene.settleAt(0, 0, 3000);
        scene.settleAt(0, 0, 3000 * 4 / (scene.view.getDistancePerPixel() * ratio));
        size = static_cast<float>(scene.view.getDistancePerPixel() * ratio);
        // The gap is in half points at the scale drawn, as the image is.
        step = (kImageWidth + kDistance) * size;
        patternLength = kImageWidth * size;
        patternBreadth = kImageHeight * size;
        // How far the line coordinates reach along x at the screen point (1000, 500); the
        // off-screen case expects patterns to stop there.
        half = std::abs(scene.view.getViewPosition(Vector2d(1000, 500)).x);
    }

    // base is the number given to the first vertex in the indices. Each build replaces the result
    // of the one before, which the loops below rely on.
    void build(std::vector<Line> const& lines, std::uint16_t base = 0) {
        builder.makeVertices(lines, static_cast<int>(lines.size()), base);
    }

    std::size_t quads() const { return builder.getVertices().size() / 4; }
    // Corners 0 and 1 form the back edge, 2 and 3 the front. Seen in the direction of travel, 0
    // and 2 are on the left, 1 and 3 on the right.
    Vector2f corner(std::size_t quad, std::size_t k) const {
        auto const& p = builder.getVertices()[quad * 4 + k].position;
        return {p.x, p.y};
    }
    // The middle of a quad's front edge.
    Vector2f front(std::size_t quad) const { return (corner(quad, 2) + corner(quad, 3)) * 0.5f; }

    // Has to be declared before builder: members are initialised in order of declaration, and
    // builder is constructed from scene.view.
    RouteScene scene;
    PatternToP3T2 builder{scene.view};
    float size = 0;
    float step = 0;
    float patternLength = 0;
    float patternBreadth = 0;
    double half = 0;
};

void expectNear(Vector2f const& got, Vector2f const& want, float tolerance, std::string const& name) {
    EXPECT_NEAR(got.x, want.x, tolerance) << name;
    EXPECT_NEAR(got.y, want.y, tolerance) << name;
}

TEST_F(PatternTest, ScaleMakesStepsExactAndQuadsFitTheView) {
    // What the other cases rely on.
    ASSERT_GT(step, 0.0f);
    // Rounding the logarithm gives step back only if it is a power of two: 128 passes, while 130
    // would come back as 128.
    EXPECT_EQ(std::exp2(std::round(std::log2(step))), step);
    // The spacing cases reach ten steps along x, and patterns with their front off screen are
    // dropped, so the view must extend beyond that for their counts to hold.
    ASSERT_GT(half, 12.0 * step);
}

// Fronts in units of the step along the given lines; no pins.
TEST_F(PatternTest, PatternsKeepEvenSpacingAlongARun) {
    // plain and other are equal in content but separate objects, while style and wider share one
    // pattern and differ in width. This tells a restart caused by the pattern from one caused by
    // the style.
    auto const plain = patternOf(false, false);
    auto const other = patternOf(false, false);
    auto const style = lineStyle(plain);
    auto const wider = lineStyle(plain, 9.0f);
    auto const otherStyle = lineStyle(other);
    auto const noPattern = lineStyle(nullptr);
    float const s = step;
    struct Case {
        char const* name;
        std::vector<Line> lines;
        PlanePoints fronts;
    };
    Vector2f const o(0, 0);
    // A front falls at every whole step from where the run began, and the length left over passes
    // to the next piece. In the second case 0.4 + 0.4 steps yield nothing, so the first front
    // comes 0.2 into the third piece, at 1, and the next at 2. A restart drops the leftover: a
    // line that begins at 2.5 has its first front at 3.5, not at 3.
    std::vector<Case> const cases{
        {"ten steps exactly, then round the corner",
         {lineThrough({o, {10 * s, 0}, {10 * s, 2.5f * s}}, style.get())},
         {{s, 0}, {2 * s, 0}, {3 * s, 0}, {4 * s, 0}, {5 * s, 0}, {6 * s, 0}, {7 * s, 0}, {8 * s, 0}, {9 * s, 0},
          {10 * s, 0}, {10 * s, s}, {10 * s, 2 * s}}},
        {"short pieces pass their length on",
         {lineThrough({o, {0.4f * s, 0}, {0.8f * s, 0}, {2.5f * s, 0}}, style.get())},
         {{s, 0}, {2 * s, 0}}},
        {"spacing carries across the lines of a run",
         {lineThrough({o, {0.7f * s, 0}}, style.get()), lineThrough({{0.7f * s, 0}, {3.5f * s, 0}}, style.get())},
         {{s, 0}, {2 * s, 0}, {3 * s, 0}}},
        {"another pattern restarts",
         {lineThrough({o, {2.5f * s, 0}}, style.get()),
          lineThrough({{2.5f * s, 0}, {5 * s, 0}}, otherStyle.get())},
         {{s, 0}, {2 * s, 0}, {3.5f * s, 0}, {4.5f * s, 0}}},
        {"another style size restarts",
         {lineThrough({o, {2.5f * s, 0}}, style.get()), lineThrough({{2.5f * s, 0}, {5 * s, 0}}, wider.get())},
         {{s, 0}, {2 * s, 0}, {3.5f * s, 0}, {4.5f * s, 0}}},
        {"a gap restarts",
         {lineThrough({o, {2.5f * s, 0}}, style.get()),
          lineThrough({{2.625f * s, 0}, {5.125f * s, 0}}, style.get())},
         {{s, 0}, {2 * s, 0}, {3.625f * s, 0}, {4.625f * s, 0}}},
        {"a line without a pattern ends the run",
         {lineThrough({o, {2.5f * s, 0}}, style.get()), lineThrough({{2.5f * s, 0}, {5 * s, 0}}, noPattern.get()),
          lineThrough({{5 * s, 0}, {7.5f * s, 0}}, style.get())},
         {{s, 0}, {2 * s, 0}, {6 * s, 0}, {7 * s, 0}}},
    };
    for (Case const& c : cases) {
        build(c.lines, 100);
        ASSERT_EQ(quads(), c.fronts.size()) << c.name;
        ASSERT_EQ(builder.getIndexCount(), static_cast<int>(6 * quads())) << c.name;
        for (std::size_t q = 0; q < quads(); ++q) {
            std::string const name = std::string(c.name) + " quad " + std::to_string(q);
            expectNear(front(q), c.fronts[q], 1e-3f * s, name);
            // Image width along the line, back behind the front; height across.
            EXPECT_NEAR(corner(q, 2).distance(corner(q, 0)), patternLength, 1e-3f * s) << name;
            EXPECT_NEAR(corner(q, 1).distance(corner(q, 0)), patternBreadth, 1e-3f * s) << name;
            // The image read along the way: its left column behind, its top
            // row (the corners' rightBottom v) on the left of travel.
            auto const& v = builder.getVertices();
            Vector2f const uvs[] = {{kLeftTop.x, kRightBottom.y}, kLeftTop, kRightBottom, {kRightBottom.x, kLeftTop.y}};
            for (std::size_t k = 0; k < 4; ++k) {
                EXPECT_EQ(v[q * 4 + k].uv, uvs[k]) << name << " corner " << k;
                EXPECT_EQ(v[q * 4 + k].position.z, 0.0f) << name << " corner " << k;
            }
            // Two triangles, 0-1-2 and 2-1-3, share the edge between corners 1 and 2 and wind the
            // same way. For quad 1 the indices are 104, 105, 106, 106, 105, 107.
            auto const b = static_cast<std::uint16_t>(100 + 4 * q);
            std::vector<std::uint16_t> const want{b, static_cast<std::uint16_t>(b + 1), static_cast<std::uint16_t>(b + 2),
                                                  static_cast<std::uint16_t>(b + 2), static_cast<std::uint16_t>(b + 1),
                                                  static_cast<std::uint16_t>(b + 3)};
            std::vector<std::uint16_t> const got(builder.getIndices().begin() + static_cast<long>(6 * q),
                                                 builder.getIndices().begin() + static_cast<long>(6 * q + 6));
            EXPECT_EQ(got, want) << name;
        }
    }
}

// Between two levels the map is drawn at neither level's scale: the copies
// still stand the image's width plus the distance apart, at the scale drawn.
TEST_F(PatternTest, TheGapIsTheDistanceAtTheScaleDrawnBetweenLevels) {
    auto const style = lineStyle(patternOf(false, false));
    for (double const z : {3000.0 * 1.3, 3000.0 * 1.7}) {
        scene.settleAt(0, 0, z);
        auto& tiles = scene.tiles();
        double const drawn = scene.view.getDistancePerPixel();
        // Guards the case itself: if the drawn scale were close to the level's own, a gap taken at
        // the wrong one could still pass.
        ASSERT_GT(std::abs(drawn / tiles.getTileInfoPerLevel(tiles.getCurrentLevel()).resolution - 1.0), 0.1) << z;
        // The fixture's step was measured at another height, so the spacing is worked out again
        // for this one.
        float const pitch = static_cast<float>((kImageWidth + kDistance) * drawn * scene.device.info.densityRatio);
        build({lineThrough({{0, 0}, {5.5f * pitch, 0}}, style.get())});
        ASSERT_EQ(quads(), 5u) << z;
        for (std::size_t q = 1; q < quads(); ++q) {
            EXPECT_NEAR(front(q).x - front(q - 1).x, pitch, 1e-3f * pitch) << z << " quad " << q;
        }
    }
}

TEST_F(PatternTest, PinsPlaceTheFirstAndLastPatternOnTheEnds) {
    // With s = 128 and h = 32, twoPoint is 16 + 384 + 16 = 416 and withEnd is 448 + 16 = 464.
    float const s = step;
    float const h = patternLength;
    // Lengths chosen so that no placement sits within rounding of a bound.
    float const twoPoint = 0.5f * h + 3 * s + 0.5f * h;
    float const withEnd = 3.5f * s + 0.5f * h;
    struct Case {
        char const* name;
        bool pinStart;
        bool pinEnd;
        PlanePoints points;
        std::vector<float> fronts;  // along x
    };
    // A pinned start centres the first pattern on the first point, so fronts come at 16, 144 and
    // 272; the next, at 400, would be just 16 short of the end front at 416 and is left out. With
    // the end pinned alone, 384 is 80 before 464 and stays. Two points with only the start pinned
    // still get an end pattern, but three points do not: the fronts pass the middle point at 336,
    // reach 400, and the last 32 units stay empty.
    for (Case const& c : {
             // 0.85 x the height stays free before the end pattern, so the
             // third step of the middle does not fit.
             Case{"two points, start pinned", true, false, {{0, 0}, {twoPoint, 0}},
                  {0.5f * h, 0.5f * h + s, 0.5f * h + 2 * s, twoPoint}},
             Case{"two points, both pinned", true, true, {{0, 0}, {twoPoint, 0}},
                  {0.5f * h, 0.5f * h + s, 0.5f * h + 2 * s, twoPoint}},
             Case{"end pinned", false, true, {{0, 0}, {withEnd, 0}}, {s, 2 * s, 3 * s, withEnd}},
             Case{"start pinned, three points", true, false,
                  {{0, 0}, {2.5f * s + 0.5f * h, 0}, {3.25f * s + 0.5f * h, 0}},
                  {0.5f * h, 0.5f * h + s, 0.5f * h + 2 * s, 0.5f * h + 3 * s}},
         }) {
        auto const style = lineStyle(patternOf(c.pinStart, c.pinEnd));
        build({lineThrough(c.points, style.get())});
        ASSERT_EQ(quads(), c.fronts.size()) << c.name;
        for (std::size_t q = 0; q < quads(); ++q) {
            expectNear(front(q), {c.fronts[q], 0}, 1e-3f * s, std::string(c.name) + " quad " + std::to_string(q));
        }
    }
}

TEST_F(PatternTest, SymbolSitsOnTheMiddlePatternOfRunsOfThreeOrMore) {
    auto const style = lineStyle(patternOf(false, false, true));
    float const s = step;
    struct Case {
        float length;
        std::size_t patterns;
        bool symbol;
    };
    for (Case const c : {Case{2.5f * s, 2, false}, Case{3.5f * s, 3, true}, Case{5.5f * s, 5, true}}) {
        build({lineThrough({{0, 0}, {c.length, 0}}, style.get())});
        ASSERT_EQ(quads(), c.patterns + (c.symbol ? 1 : 0)) << c.length / s;
        if (!c.symbol) {
            continue;
        }
        // Whole division picks index 1 of 3 and index 2 of 5. The symbol's quad follows all the
        // patterns, so its index equals their number.
        std::size_t const middle = c.patterns / 2;
        std::size_t const symbol = c.patterns;
        auto centre = [this](std::size_t q) {
            return (corner(q, 0) + corner(q, 1) + corner(q, 2) + corner(q, 3)) * 0.25f;
        };
        // Centres are compared because the fronts differ: the symbol is 12 pixels long and the
        // pattern 8, so around one centre their fronts lie 2 pixels apart.
        expectNear(centre(symbol), centre(middle), 1e-3f * s, "symbol centre");
        EXPECT_NEAR(corner(symbol, 2).distance(corner(symbol, 0)), 12 * size, 1e-3f * s);
        EXPECT_NEAR(corner(symbol, 1).distance(corner(symbol, 0)), 20 * size, 1e-3f * s);
        EXPECT_EQ(builder.getVertices()[symbol * 4 + 1].uv, kSymbolLeftTop);
        EXPECT_EQ(builder.getVertices()[symbol * 4 + 2].uv, kSymbolRightBottom);
    }
}

TEST_F(PatternTest, OnlyPatternsWhoseFrontIsOnScreenAreKeptOffScreen) {
    auto const style = lineStyle(patternOf(false, false));
    auto const far = static_cast<float>(20 * half);
    build({lineThrough({{0, 0}, {far, 0}}, style.get())});
    ASSERT_GT(quads(), 0u);
    EXPECT_LT(quads(), static_cast<std::size_t>(far / step));
    for (std::size_t q = 0; q < quads(); ++q) {
        Vector2d const screen = scene.view.project2d(Vector3d(front(q).x, front(q).y, 0));
        EXPECT_TRUE(scene.view.getViewport().getRectangle().containPoint(screen)) << q;
    }
    // The line starts under the camera, so about half / step fronts fit before the edge. The
    // tolerance of one covers the part of a step left there: room for 15.6 steps holds 15
    // patterns.
    EXPECT_NEAR(static_cast<double>(quads()), half / step, 1.0);
}

TEST_F(PatternTest, FillVerticesWritesTheBuiltBuffers) {
    auto const style = lineStyle(patternOf(false, false));
    base::container::ByteArray vertexBytes(256);
    base::container::ByteArray indexBytes(256);
    // An empty build must leave both write positions at 0, so the second fill starts at the
    // beginning of the same arrays.
    build({});
    builder.fillVertices(&vertexBytes, &indexBytes);
    EXPECT_EQ(vertexBytes.getPosition(), 0u);
    EXPECT_EQ(indexBytes.getPosition(), 0u);
    EXPECT_EQ(builder.getVertexComponent(), graphics::buffer::VertexComponentPreset::GetPT());

    build({lineThrough({{0, 0}, {2.5f * step, 0}}, style.get())}, 7);
    ASSERT_EQ(quads(), 2u);
    builder.fillVertices(&vertexBytes, &indexBytes);
    ASSERT_EQ(vertexBytes.getPosition(), 8u * 20u);
    ASSERT_EQ(indexBytes.getPosition(), 12u * 2u);
    unsigned char const* raw = indexBytes.getBegin();
    // Index 11 is the last corner of the second quad: base 7, plus 4 for the first quad, plus
    // corner 3, so 14. Its two bytes are expected low byte first.
    EXPECT_EQ(raw[2 * 11] | (raw[2 * 11 + 1] << 8), 7 + 4 + 3);
    buffer::P3T2VertexT<float> last;
    // Copied rather than cast, since raw bytes need not be aligned for the vertex type. A vertex
    // is three position floats and two texture floats, 20 bytes, so vertex 7 begins at byte 140.
    std::memcpy(&last, vertexBytes.getBegin() + 7 * 20, 20);
    EXPECT_EQ(last.uv, Vector2f(kRightBottom.x, kLeftTop.y));
    EXPECT_EQ(last.position.x, builder.getVertices()[7].position.x);
}

TEST_F(PatternTest, PatternWithoutSpacingIsLeftOutWithALogLine) {
    test::LogCapture log;
    // Width 0 and distance 0 make a step of zero, which could never advance along a line.
    auto const flat = lineStyle(patternOf(false, false, false, 0, 0.0f));
    auto const good = lineStyle(patternOf(false, false));
    // The line to be left out comes first, so the two quads show that building goes on with the
    // next one.
    build({lineThrough({{0, 0}, {5 * step, 0}}, flat.get()), lineThrough({{0, 10}, {2.5f * step, 10}}, good.get())});
    EXPECT_EQ(quads(), 2u);
    EXPECT_EQ(log.count("route pattern without size or spacing"), 1u);
}

TEST_F(PatternTest, QuadsStopWhereSixteenBitIndicesRunOut) {
    auto const style = lineStyle(patternOf(false, false));
    // A zigzag on screen long enough for 40 patterns.
    PlanePoints zigzag;
    // Eight steps stay within the twelve that the view is known to reach to one side. Six legs of
    // slightly more than 8 steps give about 48 patterns, while the zigzag is only 1.5 steps high.
    float const width = 8 * step;
    for (int k = 0; k <= 6; ++k) {
        zigzag.emplace_back(k % 2 == 0 ? 0.0f : width, static_cast<float>(k) * 0.25f * step);
    }
    Line const line = lineThrough(zigzag, style.get());
    build({line});
    std::size_t const all = quads();
    ASSERT_GE(all, 40u);
    struct Case {
        std::uint16_t base;
        std::size_t quads;
    };
    // Indices end at 65535, so base 65500 leaves 36 vertices, which is 9 quads. From 65532 exactly
    // one fits, and from 65533 the three numbers left are too few.
    for (Case const c : {Case{0, all}, Case{65500, 9}, Case{65532, 1}, Case{65533, 0}}) {
        test::LogCapture log;
        build({line}, c.base);
        EXPECT_EQ(quads(), c.quads) << c.base;
        EXPECT_EQ(log.count("route pattern buffer full"), c.quads == all ? 0u : 1u) << c.base;
        for (std::uint16_t const i : builder.getIndices()) {
            // An index that went past 65535 would wrap round to a small number and fall below the
            // base.
            EXPECT_GE(i, c.base) << c.base;
        }
    }
}

}  // namespace
}  // namespace varmo::geometry::line::renderable
