// The distance-field line and fill shaders drawing real palettes and real
// line vertices on Mesa: widths and colours per level, caps, joints, dashes,
// polygon fills with outlines, tints and degenerate input, checked at chosen
// pixels of the read-back frame; and the reflection check over every shader
// asset of the project.

#include <GLES2/gl2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "DfMeshSupport.h"
#include "EffectTestSupport.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/geometry/buffer/DFVertexT.h"
#include "varmo/geometry/builder/VectorDataBuilder.h"
#include "varmo/geometry/line/TesselatedLineT.h"
#include "varmo/geometry/line/processing/DfPolylineBufferingT.h"
#include "varmo/geometry/polygon/processing/TriangulatorT.h"
#include "varmo/geometry/style/PalletePerLevelStyles.h"
#include "varmo/geometry/style/PalleteStyles.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/graphics/buffer/VertexComponent.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/buffer/VertexSemantic.h"
#include "varmo/graphics/effect/EffectParameterType.h"
#include "varmo/graphics/factory/EffectFactory.h"
#include "varmo/graphics/gles/EffectTechnique.h"
#include "varmo/graphics/gles/ShaderProgram.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/material/MaterialType.h"
#include "varmo/graphics/texture/TextureLayer.h"
#include "varmo/image/ImageData.h"
#include "DataPaths.h"

namespace {

using namespace varmo::graphics;
using namespace varmo::graphics::effect;
using varmo::geometry::buffer::DashType;
using varmo::geometry::buffer::LineType;
using varmo::geometry::style::DashStyleData;
using varmo::geometry::style::IStyle;
using varmo::geometry::style::IStyles;
using varmo::geometry::style::PalletePerLevelStyle;
using varmo::geometry::style::PalletePerLevelStyles;
using varmo::geometry::style::PalleteStyle;
using varmo::geometry::style::PalleteStyles;
using varmo::geometry::style::StyleData;
using varmo::graphics::factory::EffectFactory;
using varmo::graphics::view::ViewEffectParameterType;
using varmo::image::Color;
using varmo::test::gles::EffectFixture;
using varmo::test::gles::Rgba;

using Vertex = varmo::geometry::buffer::DFVertexT<float>;
using Buffering = varmo::geometry::line::processing::DfPolylineBufferingT<float>;
using Line = varmo::geometry::line::TesselatedLineT<float>;
using Point2 = varmo::math::algebra::Vector2T<float, float>;
using Matrix4d = varmo::test::graphics::Matrix4d;
using Vector4f = varmo::math::algebra::Vector4T<float, float>;

Rgba const kBackground{0, 0, 0, 255};
Rgba const kRed{255, 0, 0, 255};
Rgba const kGreen{0, 255, 0, 255};
Rgba const kBlue{0, 0, 255, 255};
Color const kRedColor(0xFF0000FFu);
Color const kGreenColor(0x00FF00FFu);
Color const kBlueColor(0x0000FFFFu);

constexpr float kSqrt2 = 1.41421354f;
// One screen pixel in world units: the lens and view are the identity, so
// world units are clip units.
constexpr double kPixel = 2.0 / 64.0;

std::string readText(std::filesystem::path const& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::filesystem::path effectsDir() {
    return std::filesystem::path(VARMO_SHADER_ASSETS);
}

// A style that keeps `data` at every level 0 .. 20.
std::shared_ptr<PalletePerLevelStyle> everyLevel(StyleData const& data) {
    return std::make_shared<PalletePerLevelStyle>(std::vector<StyleData>(21, data));
}

StyleData styleData(Color color, float width, float stroke = 0.0f, Color strokeColor = kGreenColor,
                    std::uint8_t cap = 2, std::int32_t dashId = 0) {
    StyleData d;
    d.color = color;
    d.width = width;
    d.strokeWidth = stroke;
    d.strokeColor = strokeColor;
    d.cap = cap;
    d.dashId = dashId;
    return d;
}

using Mesh = varmo::test::gles::DfMesh;

// A line in pixel-sized world units unless told otherwise.
void addLine(Mesh* mesh, IStyle* style, std::vector<Point2> const& points, bool startCap, bool endCap,
             double startDistance = 0.0, double distanceScale = kPixel, float extrusion = 1.0f) {
    varmo::test::gles::addDfLine(mesh, style, points, startCap, endCap, startDistance, distanceScale, extrusion);
}

// A polygon the way the tile builder makes it: the fill over ear-clipping
// indices, then its rings as half-width outlines of line type 0, with a
// rounded joint at every turn. Without a stroke or width of its own the
// outline is the fill's edge band, outside the fill only: the pairs'
// vertices on the fill's side stay on the ring at full coverage.
void addPolygon(Mesh* mesh, IStyle* style, std::vector<std::vector<Point2>> const& rings) {
    std::vector<Point2> points;
    std::vector<std::uint16_t> ringSizes;
    for (auto const& ring : rings) {
        points.insert(points.end(), ring.begin(), ring.end());
        ringSizes.push_back(static_cast<std::uint16_t>(ring.size()));
    }
    std::vector<std::uint16_t> fillIndices;
    std::vector<Point2> added;
    varmo::geometry::polygon::processing::TriangulatorT<float>::EarCut(&fillIndices, points, ringSizes, &added);
    ASSERT_FALSE(fillIndices.empty());
    std::vector<Vertex> fill;
    auto const uv = style->getLeftTopUv();
    std::vector<Point2> vertices = points;
    vertices.insert(vertices.end(), added.begin(), added.end());
    for (auto const& p : vertices) {
        Vertex v{};
        v.position = {p.x, p.y, 0.0f, 0.0f};
        v.normal = {0, 0};
        v.uv = {static_cast<short>(uv.x * 16384.0f), static_cast<short>(uv.y * 16384.0f)};
        v.line = {0.0f, 0.0f, 1.0f, 0.0f};
        v.flag = {1, 0, 0, 0};
        fill.push_back(v);
    }
    mesh->append(fill, fillIndices);

    std::vector<Vertex> outline;
    std::vector<std::uint16_t> outlineIndices;
    Buffering::Param param;
    param.bodyExtrusion = 0.5f;
    param.cornerExtrusion = kSqrt2 * 0.5f;
    param.lineType = LineType::Stroke;
    param.vertices = &outline;
    param.indices = &outlineIndices;
    bool const edgeBand = !style->hasStroke() && !(style->getWidestHalfWidth() > 0.0f);
    for (std::size_t r = 0; r < rings.size(); ++r) {
        auto const& ring = rings[r];
        std::vector<Point2> closed = ring;
        closed.push_back(ring.front());
        Line line;
        line.style = style;
        line.hasStartCap = true;
        line.hasEndCap = true;
        Line::MakeTesselatedLine(&line, 0.0, kPixel, 0.0f, closed.begin(), static_cast<int>(closed.size()));
        std::size_t const first = outline.size();
        ASSERT_TRUE(Buffering::MakeVertices(&param, line));
        if (!edgeBand) {
            continue;
        }
        // The outer ring holds the area on its anticlockwise side, a hole on
        // its clockwise one; the pairs' across codes are -2 left, 2 right.
        double twiceArea = 0.0;
        for (std::size_t i = 0; i < ring.size(); ++i) {
            Point2 const& a = ring[i];
            Point2 const& b = ring[(i + 1) % ring.size()];
            twiceArea += double(a.x) * double(b.y) - double(b.x) * double(a.y);
        }
        char const fillCode = (r == 0) == (twiceArea > 0.0) ? -2 : 2;
        for (std::size_t i = first; i < outline.size(); ++i) {
            Vertex& v = outline[i];
            if (v.flag.w == 0 && v.flag.z == fillCode) {
                v.line.x = 0.0f;
                v.flag.z = 0;
            }
        }
    }
    mesh->append(outline, outlineIndices);
}

// Model units of one screen pixel, origin at the bottom-left corner:
// `unitsPerPixel` model units per pixel, turned by `quarterTurns` × 90°
// about the screen centre.
Matrix4d pixelModel(double worldPerPixel = kPixel, double unitsPerPixel = 1.0, int quarterTurns = 0) {
    Matrix4d m = Matrix4d::Identity();
    double const s = worldPerPixel / unitsPerPixel;
    // Model units run from the bottom-left corner; the screen centre is
    // at 32 pixels.
    double const half = 32.0 * worldPerPixel;
    if (quarterTurns % 2 == 0) {
        m.m[0] = s;
        m.m[5] = s;
        m.m[12] = -half;
        m.m[13] = -half;
    } else {
        // (x, y) -> (-y, x) about the centre.
        m.m[0] = 0.0;
        m.m[5] = 0.0;
        m.m[1] = s;
        m.m[4] = -s;
        m.m[12] = half;
        m.m[13] = -half;
    }
    return m;
}

class DfShaderIntegration : public EffectFixture {
protected:
    void SetUp() override {
        EffectFixture::SetUp();
        if (IsSkipped() || HasFailure()) {
            return;
        }
        device_->addVertexShader("df", readText(effectsDir() / "vector/df_vs.glsl"));
        device_->addFragmentShader("df", readText(effectsDir() / "vector/df_fs.glsl"));
        setViewInfo(kPixel, 1.0f);
        setLevel(0.0f);
    }

    void setViewInfo(double distancePerPixel, float displayScale) {
        view_->effectParameters[ViewEffectParameterType::ViewInfo] =
            Vector4f{static_cast<float>(distancePerPixel), displayScale, 0.0f, 0.0f};
    }
    void setLevel(float level) {
        view_->effectParameters[ViewEffectParameterType::ViewLevel] = Vector4f{level, 0.0f, 0.0f, 0.0f};
    }

    // A per-level group of the given styles (id = position) and dashes.
    std::shared_ptr<PalletePerLevelStyles> perLevel(std::vector<std::shared_ptr<IStyle>> const& styles,
                                                    std::vector<DashStyleData> const& dashes = {}) {
        auto group = std::make_shared<PalletePerLevelStyles>("lines", 0, 20, dashes);
        for (std::size_t i = 0; i < styles.size(); ++i) {
            group->addStyle(static_cast<unsigned>(i), styles[i]);
        }
        group->build();
        return group;
    }

    void draw(Mesh const& mesh, IStyles& styles, Matrix4d const& model = pixelModel(),
              Vector4f tint = {1.0f, 1.0f, 1.0f, 1.0f}) {
        auto const renderable = varmo::test::gles::makeDfRenderable(*device_, mesh, styles, model, tint);
        view_->collectors.clear();
        view_->addRenderable("df", renderable);
        renderOnePass("df", "df");
    }

    // Pixel (x, y) counted from the bottom-left corner.
    static ::testing::AssertionResult at(varmo::image::ImageData const& frame, int x, int y, Rgba expected) {
        return pixelIs(frame, x, kHeight - 1 - y, expected);
    }
    static Rgba pixel(varmo::image::ImageData const& frame, int x, int y) {
        return varmo::test::gles::pixelAt(frame, x, kHeight - 1 - y);
    }
};

// A horizontal line through y = 32 seen at column 32: rows counted from the
// centre line.
struct WidthCase {
    const char* name;
    bool singleLevel;
    float width;
    float stroke;
    float displayScale;
    // Distance per pixel divided by this, the model keeping pixel units.
    double zoom;
    int quarterTurns;
    double unitsPerPixel;
    int body;
    int outer;
    Rgba band;
};

// An area as the tile builder itself makes it, every ring an outline run.
void addBuiltArea(Mesh* mesh, std::shared_ptr<IStyle> const& style, std::vector<std::vector<Point2>> const& rings) {
    varmo::geometry::builder::PolygonDataT<float> record;
    record.style = style;
    record.outlineRunsAreRings = true;
    for (auto const& ring : rings) {
        auto const size = static_cast<std::uint16_t>(ring.size());
        record.outlineRuns.emplace_back(static_cast<std::uint16_t>(record.points.size()), size);
        record.rings.push_back(size);
        record.points.insert(record.points.end(), ring.begin(), ring.end());
    }
    std::vector<varmo::geometry::buffer::DFBufferT<float>> buffers;
    ASSERT_TRUE(varmo::geometry::builder::VectorDataBuilder<float>::FillPolygon(&buffers, record));
    for (auto const& buffer : buffers) {
        mesh->append(buffer.vertices, buffer.indices);
    }
}

TEST_F(DfShaderIntegration, LineWidthsAndColoursFollowThePaletteAndTheView) {
    WidthCase const cases[] = {
        {"size 8 stroke 2", false, 8, 2, 1.0f, 1.0, 0, 1.0, 8, 12, kGreen},
        {"display scale 2", false, 4, 1, 2.0f, 1.0, 0, 1.0, 8, 12, kGreen},
        {"half the distance per pixel", false, 8, 2, 1.0f, 2.0, 0, 1.0, 8, 12, kGreen},
        {"tile scaled model", false, 8, 2, 1.0f, 1.0, 0, 4.0, 8, 12, kGreen},
        {"rotated model", false, 8, 2, 1.0f, 1.0, 1, 1.0, 8, 12, kGreen},
        {"no stroke", false, 5, 0, 1.0f, 1.0, 0, 1.0, 5, 5, kRed},
        // The fallback styles' single-level cell: its band in its stroke
        // colour too.
        {"single level", true, 6, 2, 1.0f, 1.0, 0, 1.0, 6, 10, kGreen},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh;
        std::shared_ptr<IStyles> group;
        std::shared_ptr<IStyle> style;
        StyleData const data = styleData(kRedColor, c.width, c.stroke);
        if (c.singleLevel) {
            auto single = std::make_shared<PalleteStyles>("default");
            style = std::make_shared<PalleteStyle>(data);
            single->addStyle(0, style);
            single->build();
            group = single;
        } else {
            style = everyLevel(data);
            group = perLevel({style});
        }
        double const u = c.unitsPerPixel;
        addLine(&mesh, style.get(), {Point2(float(4 * u), float(32 * u)), Point2(float(60 * u), float(32 * u))},
                false, false, 0.0, kPixel / u);
        double const worldPerPixel = kPixel / c.zoom;
        view_->referenceViewMatrix = Matrix4d::Identity();
        view_->referenceViewMatrix.m[0] = c.zoom;
        view_->referenceViewMatrix.m[5] = c.zoom;
        setViewInfo(worldPerPixel, c.displayScale);
        draw(mesh, *group, pixelModel(worldPerPixel, u, c.quarterTurns));
        auto frame = readFrame(c.name);
        // Column 32 across the line; a rotated model turns the line upright,
        // read along row 32 instead.
        auto check = [&](int offset, Rgba expected) {
            return c.quarterTurns == 1 ? at(*frame, 31 - offset, 32, expected) : at(*frame, 32, 32 + offset, expected);
        };
        EXPECT_TRUE(check(0, kRed));
        EXPECT_TRUE(check(-1, kRed));
        EXPECT_TRUE(check(c.body - 1, kRed));
        EXPECT_TRUE(check(-c.body, kRed));
        if (c.outer > c.body) {
            EXPECT_TRUE(check(c.body, c.band));
            EXPECT_TRUE(check(c.outer - 1, c.band));
            EXPECT_TRUE(check(-c.outer, c.band));
        }
        EXPECT_TRUE(check(c.outer, kBackground));
        EXPECT_TRUE(check(-c.outer - 1, kBackground));
    }
}

TEST_F(DfShaderIntegration, PerLevelColumnFollowsTheWholeLevel) {
    std::vector<StyleData> levels(21, styleData(kRedColor, 4));
    for (int level = 10; level <= 20; ++level) {
        levels[static_cast<std::size_t>(level)] = styleData(kGreenColor, 6);
    }
    auto style = std::make_shared<PalletePerLevelStyle>(levels);
    auto group = perLevel({style});
    Mesh mesh;
    addLine(&mesh, style.get(), {Point2(4, 32), Point2(60, 32)}, false, false);
    struct Case {
        float level;
        Rgba color;
        int body;
    } const cases[] = {{9.0f, kRed, 4}, {9.99f, kRed, 4}, {10.0f, kGreen, 6}, {14.5f, kGreen, 6}, {-3.0f, kRed, 4}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.level);
        setLevel(c.level);
        draw(mesh, *group);
        auto frame = readFrame("level");
        EXPECT_TRUE(at(*frame, 32, 32, c.color));
        EXPECT_TRUE(at(*frame, 32, 32 + c.body - 1, c.color));
        EXPECT_TRUE(at(*frame, 32, 32 + c.body, kBackground));
    }
}

TEST_F(DfShaderIntegration, LineEndsFollowTheirCapCode) {
    // A line ending at x = 40 with body half width 6.
    struct Case {
        std::uint8_t cap;
        bool pastEnd;
        // A pixel off the end diagonally: only the square end reaches it.
        bool checkDiagonal;
        bool diagonal;
    } const cases[] = {{0, true, true, false},
                       {1, true, true, true},
                       {2, false, true, false},
                       {3, true, false, false},
                       {4, true, false, false}};
    for (auto const& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.cap));
        auto style = everyLevel(styleData(kRedColor, 6, 0, kGreenColor, c.cap));
        auto group = perLevel({style});
        Mesh mesh;
        addLine(&mesh, style.get(), {Point2(8, 32), Point2(40, 32)}, true, true);
        draw(mesh, *group);
        auto frame = readFrame("cap" + std::to_string(c.cap));
        EXPECT_TRUE(at(*frame, 39, 32, kRed));
        EXPECT_TRUE(at(*frame, 42, 32, c.pastEnd ? kRed : kBackground));
        if (c.checkDiagonal) {
            EXPECT_TRUE(at(*frame, 45, 37, c.diagonal ? kRed : kBackground));
        }
        // Nothing reaches past the wings and tip.
        EXPECT_TRUE(at(*frame, 56, 32, kBackground));
        if (c.cap == 3) {
            // The arrow's tip reaches 2 × (6 + 1) pixels past the end.
            EXPECT_TRUE(at(*frame, 48, 32, kRed));
        }
    }
}

// Every pixel within `inside` of the polyline (not near its two ends) is
// the line colour; every pixel farther than `outside` from it is background.
void expectAroundPolyline(varmo::image::ImageData const& frame, std::vector<Point2> const& points, float inside,
                          float outside, Rgba color) {
    int wrong = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            Point2 const p(x + 0.5f, y + 0.5f);
            float best = 1e9f;
            bool nearEnd = false;
            for (std::size_t i = 0; i + 1 < points.size(); ++i) {
                Point2 const a = points[i];
                Point2 const d = points[i + 1] - a;
                float const length2 = d.x * d.x + d.y * d.y;
                float t = length2 > 0 ? ((p.x - a.x) * d.x + (p.y - a.y) * d.y) / length2 : 0.0f;
                bool const clampedAtEnd = (i == 0 && t < 0) || (i + 2 == points.size() && t > 1);
                t = std::clamp(t, 0.0f, 1.0f);
                float const dx = p.x - (a.x + t * d.x);
                float const dy = p.y - (a.y + t * d.y);
                float const distance = std::sqrt(dx * dx + dy * dy);
                if (distance < best) {
                    best = distance;
                    nearEnd = clampedAtEnd;
                }
            }
            // The ends are the cap tests' business.
            for (Point2 const& end : {points.front(), points.back()}) {
                Point2 const e = p - end;
                nearEnd = nearEnd || std::sqrt(e.x * e.x + e.y * e.y) < inside + 2.0f;
            }
            Rgba const actual = varmo::test::gles::pixelAt(frame, x, 63 - y);
            if (best <= inside && !nearEnd && actual != color) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") at " << best << " from the line is not covered";
                ++wrong;
            }
            if (best > outside && actual != kBackground) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") at " << best << " from the line is drawn";
                ++wrong;
            }
            if (wrong > 5) {
                return;
            }
        }
    }
}

TEST_F(DfShaderIntegration, JointsLeaveNoGapAndNothingStrays) {
    struct Case {
        const char* name;
        std::vector<Point2> points;
    } const cases[] = {
        {"right angle", {Point2(8, 16), Point2(40, 16), Point2(40, 56)}},
        {"gentle bend", {Point2(4, 30), Point2(32, 30), Point2(60, 31)}},
        {"bend with a joint", {Point2(4, 24), Point2(32, 24), Point2(60, 36)}},
        {"sharp turn back", {Point2(8, 20), Point2(50, 30), Point2(8, 40)}},
        // Degenerate input: a repeated point, a zero-length start and a
        // collinear run.
        {"repeated points", {Point2(10, 32), Point2(10, 32), Point2(20, 32), Point2(30, 32), Point2(30, 32),
                             Point2(50, 32)}},
    };
    auto style = everyLevel(styleData(kRedColor, 5));
    auto group = perLevel({style});
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh;
        addLine(&mesh, style.get(), c.points, false, false);
        draw(mesh, *group);
        auto frame = readFrame(c.name);
        expectAroundPolyline(*frame, c.points, 4.0f, 6.5f, kRed);
    }
    // The outer corner of the right angle is filled by the round joint.
    Mesh mesh;
    addLine(&mesh, style.get(), cases[0].points, false, false);
    draw(mesh, *group);
    auto frame = readFrame("corner");
    EXPECT_TRUE(at(*frame, 42, 13, kRed));
    EXPECT_TRUE(at(*frame, 44, 11, kBackground));
}

// The red a line of half width `width` pushed out by `extrusion` gives a
// pixel `distance` pixels from its centre line, as the line shader covers it.
int expectedRed(float width, float extrusion, float distance) {
    float const coverage = std::max(width, 0.5f) + 0.5f - distance / extrusion;
    return static_cast<int>(std::lround(255.0f * std::clamp(coverage, 0.0f, 1.0f)));
}

// A turn gets its round joint only where the line's width would show the
// corner without it. Below the width's threshold the turn is one quad
// shorter and no farther from the line's true coverage than the joined turn
// is or than the allowed gap moves it (the joint's quad blends over the
// segments' edges, so the joined turn is not exact either); past it the
// pixels are the joined turn's.
TEST_F(DfShaderIntegration, JointsAreLeftOutOnlyWhereTheWidthHidesThem) {
    struct Case {
        const char* name;
        float width;      // the style's half width
        float extrusion;  // 1 for a line, 0.5 for a polygon's outline
        float turnDegrees;
        bool joined;
    } const cases[] = {
        {"polygon outline, 40 degrees", 0.0f, 0.5f, 40.0f, false},
        {"polygon outline, 70 degrees", 0.0f, 0.5f, 70.0f, false},
        {"polygon outline, right angle", 0.0f, 0.5f, 90.0f, true},
        {"thin line, 20 degrees", 1.0f, 1.0f, 20.0f, false},
        {"thin line, 60 degrees", 1.0f, 1.0f, 60.0f, true},
        {"wide line, 10 degrees", 5.0f, 1.0f, 10.0f, false},
        {"wide line, 30 degrees", 5.0f, 1.0f, 30.0f, true},
        {"wide line, right angle", 5.0f, 1.0f, 90.0f, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto style = everyLevel(styleData(kRedColor, c.width));
        auto group = perLevel({style});
        float const turn = c.turnDegrees * 3.14159265f / 180.0f;
        std::vector<Point2> const points = {Point2(8, 24), Point2(32, 24),
                                            Point2(32 + 24 * std::cos(turn), 24 + 24 * std::sin(turn))};
        float const dot = Buffering::JointDot(c.extrusion * (c.width + 1.0f));
        Mesh joined;
        varmo::test::gles::addDfLine(&joined, style.get(), points, false, false, 0.0, kPixel, c.extrusion);
        Mesh fitted;
        varmo::test::gles::addDfLine(&fitted, style.get(), points, false, false, 0.0, kPixel, c.extrusion, dot);
        EXPECT_EQ(fitted.indices.size() + (c.joined ? 0u : 6u), joined.indices.size());
        draw(joined, *group);
        auto const before = readFrame("joined");
        draw(fitted, *group);
        auto const after = readFrame("fitted");
        int changed = 0;
        int joinedError = 0;
        int fittedError = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                int const a = pixel(*before, x, y)[0];
                int const b = pixel(*after, x, y)[0];
                changed = std::max(changed, std::abs(a - b));
                // The butt ends are not the joint's business.
                Point2 const p(x + 0.5f, y + 0.5f);
                if ((p - points.front()).length() < c.width + 3.0f || (p - points.back()).length() < c.width + 3.0f) {
                    continue;
                }
                float distance = 1e9f;
                for (std::size_t i = 0; i + 1 < points.size(); ++i) {
                    Point2 const d = points[i + 1] - points[i];
                    float const t = std::clamp((p - points[i]).dot(d) / d.dot(d), 0.0f, 1.0f);
                    distance = std::min(distance, (p - (points[i] + d * t)).length());
                }
                int const expected = expectedRed(c.width, c.extrusion, distance);
                joinedError = std::max(joinedError, std::abs(a - expected));
                fittedError = std::max(fittedError, std::abs(b - expected));
            }
        }
        if (c.joined) {
            EXPECT_EQ(changed, 0);
        } else {
            // Coverage falls by 1 / extrusion a pixel across the edge.
            int const gap = static_cast<int>(std::ceil(255.0f * Buffering::kJointGap / c.extrusion));
            EXPECT_LE(fittedError, std::max(joinedError, gap) + 2) << "joined " << joinedError;
        }
    }
}

TEST_F(DfShaderIntegration, DegenerateLinesDrawNothingOutsideTheirBox) {
    auto style = everyLevel(styleData(kRedColor, 5, 0, kGreenColor, 0));
    auto group = perLevel({style});
    std::vector<std::vector<Point2>> const lines = {
        {Point2(32, 32), Point2(32, 32)},
        {Point2(32, 32), Point2(32, 32), Point2(32, 32)},
        {Point2(20, 32), Point2(32, 32), Point2(44, 32), Point2(44, 32)},
    };
    for (auto const& points : lines) {
        Mesh mesh;
        addLine(&mesh, style.get(), points, true, true);
        draw(mesh, *group);
        auto frame = readFrame("degenerate");
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                bool const inBox = x >= 12 && x < 52 && y >= 24 && y < 40;
                if (!inBox) {
                    ASSERT_TRUE(at(*frame, x, y, kBackground));
                }
            }
        }
    }
}

TEST_F(DfShaderIntegration, DashesAlternateAndKeepTheirPhaseAcrossASplit) {
    DashStyleData dash;
    dash.dashArray = {4, 2};
    dash.flag = 1;
    auto style = everyLevel(styleData(kRedColor, 3, 0, kGreenColor, 2, 1));
    auto group = perLevel({style}, {dash});
    ASSERT_TRUE(style->hasDash());
    auto expectPattern = [&](varmo::image::ImageData const& frame) {
        for (int x = 1; x < 63; ++x) {
            // Distance at the pixel centre is x + 0.5 style pixels.
            bool const on = (x % 6) < 4;
            EXPECT_TRUE(at(frame, x, 32, on ? kRed : kBackground)) << "x " << x;
            EXPECT_TRUE(at(frame, x, 34, on ? kRed : kBackground)) << "x " << x;
        }
    };
    {
        Mesh mesh;
        addLine(&mesh, style.get(), {Point2(0, 32), Point2(64, 32)}, false, false);
        draw(mesh, *group);
        expectPattern(*readFrame("dashed"));
    }
    {
        // Split at 31 (not a whole pattern): the second part starts from
        // where the first ended.
        Mesh mesh;
        addLine(&mesh, style.get(), {Point2(0, 32), Point2(31, 32)}, false, false);
        addLine(&mesh, style.get(), {Point2(31, 32), Point2(64, 32)}, false, false, 31 * kPixel);
        draw(mesh, *group);
        expectPattern(*readFrame("split"));
    }
}

// How many pixels of two frames of the same size differ in any byte.
std::size_t differingPixels(varmo::image::ImageData const& a, varmo::image::ImageData const& b) {
    std::size_t count = 0;
    for (std::size_t at = 0; at + 4 <= a.getLength() && at + 4 <= b.getLength(); at += 4) {
        count += std::memcmp(a.getConstBuffer() + at, b.getConstBuffer() + at, 4) != 0;
    }
    return count;
}

// Renderables marked solid only are drawn with the fragment shader compiled
// without its dash block (the macro the vector effect names), the others
// with the whole shader, each in its place in the layers' order. The
// picture must be the whole shader's to the byte: translucent fills, solid
// and dashed lines across two layers, so that the draws switch programs
// back and forth and blend over each other, frame after frame as the view's
// values change (each program holds its own copy of them).
TEST_F(DfShaderIntegration, SolidOnlyDrawsAreTheWholeShadersPictureInLayerOrderAsTheViewChanges) {
    device_->addFragmentShader("df#SOLID_ONLY",
                               "\n#define SOLID_ONLY\n" + readText(effectsDir() / "vector/df_fs.glsl"));
    DashStyleData dash;
    dash.dashArray = {4, 2};
    dash.flag = 1;
    auto area = everyLevel(styleData(kRedColor, 0));
    auto solid = everyLevel(styleData(kBlueColor, 2, 1, kGreenColor));
    auto dashed = everyLevel(styleData(kGreenColor, 3, 0, kGreenColor, 2, 1));
    auto group = perLevel({area, solid, dashed}, {dash});
    ASSERT_TRUE(dashed->hasDash());

    struct Draw {
        std::string layer;
        Mesh mesh;
        bool solidOnly;
        Vector4f tint;
    };
    Vector4f const opaque{1.0f, 1.0f, 1.0f, 1.0f};
    Vector4f const translucent{1.0f, 1.0f, 1.0f, 0.6f};
    std::vector<Draw> draws(5);
    draws[0] = {"under", {}, true, translucent};
    addPolygon(&draws[0].mesh, area.get(), {{Point2(4, 4), Point2(44, 4), Point2(44, 44), Point2(4, 44)}});
    draws[1] = {"under", {}, false, opaque};
    addLine(&draws[1].mesh, dashed.get(), {Point2(0, 18), Point2(64, 30)}, false, false);
    draws[2] = {"under", {}, true, opaque};
    addLine(&draws[2].mesh, solid.get(), {Point2(10, 60), Point2(30, 10), Point2(60, 40)}, true, true);
    draws[3] = {"over", {}, true, {0.5f, 1.0f, 1.0f, 0.5f}};
    addPolygon(&draws[3].mesh, area.get(), {{Point2(24, 24), Point2(60, 24), Point2(60, 60), Point2(24, 60)}});
    draws[4] = {"over", {}, false, translucent};
    addLine(&draws[4].mesh, dashed.get(), {Point2(2, 50), Point2(62, 46)}, true, true);
    std::vector<std::shared_ptr<varmo::graphics::renderable::RenderableCustomMesh>> renderables;
    for (auto const& draw : draws) {
        auto made = varmo::test::gles::makeDfRenderable(*device_, draw.mesh, *group, pixelModel(), draw.tint);
        made->setSolidOnly(draw.solidOnly);
        view_->addRenderable(draw.layer, made);
        renderables.push_back(made);
    }
    std::vector<IEffectPass::LayerInfo> const layers{{"over", 1}, {"under", 0}};
    auto whole = onePassTechnique("df", layers);
    auto split = onePassTechnique("df", layers, "df#SOLID_ONLY");

    struct ViewCase {
        double distancePerPixel;
        float displayScale;
        float level;
    };
    ViewCase const views[] = {{kPixel, 1.0f, 0.0f}, {kPixel, 2.0f, 3.0f}, {kPixel / 2.0, 1.0f, 0.0f}, {kPixel, 1.0f, 0.0f}};
    std::shared_ptr<varmo::image::ImageData> last;
    for (std::size_t i = 0; i < std::size(views); ++i) {
        setViewInfo(views[i].distancePerPixel, views[i].displayScale);
        setLevel(views[i].level);
        whole->render(false);
        last = readFrame("whole " + std::to_string(i));
        split->render(false);
        auto const picture = readFrame("split " + std::to_string(i));
        EXPECT_EQ(differingPixels(*picture, *last), 0u) << "frame " << i;
    }

    // The split pass does draw with the other program: a dashed line taken
    // for solid loses its gaps.
    renderables[1]->setSolidOnly(true);
    split->render(false);
    EXPECT_GT(differingPixels(*readFrame("dashed taken for solid"), *last), 0u);
    whole->release();
    split->release();
}

TEST_F(DfShaderIntegration, PolygonFillsAroundItsHoleWithOutlinesAndTint) {
    auto style = everyLevel(styleData(kRedColor, 2, 1, kGreenColor));
    auto group = perLevel({style});
    std::vector<std::vector<Point2>> const rings = {
        {Point2(8, 8), Point2(56, 8), Point2(56, 56), Point2(8, 56)},
        {Point2(24, 24), Point2(24, 40), Point2(40, 40), Point2(40, 24)},
    };
    Mesh mesh;
    addPolygon(&mesh, style.get(), rings);
    draw(mesh, *group);
    auto frame = readFrame("polygon");
    EXPECT_TRUE(at(*frame, 16, 16, kRed));
    EXPECT_TRUE(at(*frame, 48, 48, kRed));
    EXPECT_TRUE(at(*frame, 32, 32, kBackground));
    EXPECT_TRUE(at(*frame, 4, 4, kBackground));
    // Outlines of the outer ring and the hole, in the stroke colour.
    EXPECT_TRUE(at(*frame, 32, 8, kGreen));
    EXPECT_TRUE(at(*frame, 56, 32, kGreen));
    EXPECT_TRUE(at(*frame, 32, 24, kGreen));
    EXPECT_TRUE(at(*frame, 40, 32, kGreen));
    // Half the outer half width of 4: two pixels out from the ring.
    EXPECT_TRUE(at(*frame, 32, 4, kBackground));
    EXPECT_TRUE(at(*frame, 32, 20, kRed));

    // A tint of alpha 0.5 halves the coverage over the black background.
    draw(mesh, *group, pixelModel(), {1.0f, 1.0f, 1.0f, 0.5f});
    auto tinted = readFrame("tinted");
    EXPECT_TRUE(at(*tinted, 16, 16, {128, 0, 0, 255}));
    EXPECT_TRUE(at(*tinted, 32, 32, kBackground));
}

// An area's edge as the tile builder makes it (mitred up to a limit,
// bevelled past it, unjoined where the area's fill covers the turn) against
// the same area with a rounded joint at every turn: away from the corners
// the pictures are the same; at a corner the fill covers, only the outside
// pixels the rounded joint blended over the two sides' quads once more
// lighten a little; at a sharp corner sticking out of the area the bevel
// leaves the round fringe's tip, never adding to it.
TEST_F(DfShaderIntegration, AreaEdgeJointsKeepTheCoverOfRoundedOnes) {
    auto style = everyLevel(styleData(kRedColor, 0));
    auto group = perLevel({style});
    // Three corners turning by more than 140 degrees out of the area, one
    // into it.
    // Off the pixel grid, so that pixel centres fall within the corners'
    // half-pixel fringes.
    std::vector<Point2> const arrow{Point2(8.3f, 12.2f), Point2(56.2f, 32.3f), Point2(8.4f, 52.3f),
                                    Point2(40.3f, 32.2f)};
    // Turns of 60 degrees, mitred.
    std::vector<Point2> hexagon;
    for (int k = 0; k < 6; ++k) {
        float const a = static_cast<float>(k) * 3.14159265f / 3.0f;
        hexagon.emplace_back(32.3f + 20.0f * std::cos(a), 31.7f + 20.0f * std::sin(a));
    }
    std::vector<Point2> const frame{Point2(2, 4), Point2(62, 4), Point2(62, 60), Point2(2, 60)};
    struct Case {
        const char* name;
        std::vector<std::vector<Point2>> rings;
        std::vector<Point2> outCorners;
        std::vector<Point2> inCorners;
        // What a mitre may add at an outer corner: the rounded joint's
        // coverage falls over half a pixel from the point, the mitre's from
        // the sides' lines, cos(a / 2) as fast at a turn of a.
        int outAdds;
    } const cases[] = {
        {"arrowhead", {arrow}, {arrow[0], arrow[1], arrow[2]}, {arrow[3]}, 2},
        {"arrowhead hole", {frame, arrow}, {arrow[3]}, {arrow[0], arrow[1], arrow[2]}, 2},
        {"hexagon", {hexagon}, {hexagon}, {}, 36},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh rounded;
        addPolygon(&rounded, style.get(), c.rings);
        Mesh built;
        ASSERT_NO_FATAL_FAILURE(addBuiltArea(&built, style, c.rings));
        EXPECT_LT(built.indices.size(), rounded.indices.size());
        draw(rounded, *group);
        auto const before = readFrame("rounded");
        draw(built, *group);
        auto const after = readFrame("built");
        auto near = [](std::vector<Point2> const& corners, Point2 const& p) {
            return std::any_of(corners.begin(), corners.end(),
                               [&p](Point2 const& q) { return (p - q).length() < 1.5f; });
        };
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                int const a = pixel(*before, x, y)[0];
                int const b = pixel(*after, x, y)[0];
                Point2 const p(x + 0.5f, y + 0.5f);
                if (near(c.outCorners, p)) {
                    EXPECT_LE(b, a + c.outAdds) << x << ", " << y;
                } else if (near(c.inCorners, p)) {
                    EXPECT_LE(b, a + 2) << x << ", " << y;
                    EXPECT_GE(b, a - 24) << x << ", " << y;
                } else {
                    EXPECT_NEAR(b, a, 2) << x << ", " << y;
                }
            }
        }
    }
}

// An area without a stroke, built as the tile builder builds it and drawn at
// half opacity: its edge band adds a half-pixel fringe outside the fill and
// nothing inside it, so the pixels along the inside of the edge are as
// opaque as the middle, whichever way the ring runs and for a hole too.
TEST_F(DfShaderIntegration, TranslucentAreaHasNoRimInsideItsEdge) {
    auto style = everyLevel(styleData(kRedColor, 0));
    auto group = perLevel({style});
    // Left and right sides a quarter pixel outside a pixel centre's column,
    // bottom and top a quarter pixel inside a centre's row: columns 8 and 55
    // lie just inside the area, rows 8 and 56 just outside it.
    float const left = 8.25f;
    float const right = 55.75f;
    float const bottom = 8.75f;
    float const top = 56.25f;
    std::vector<Point2> const square{Point2(left, bottom), Point2(right, bottom), Point2(right, top),
                                     Point2(left, top)};
    std::vector<Point2> const clockwise(square.rbegin(), square.rend());
    // A hole whose sides sit like the square's, its inside ringed by area.
    std::vector<Point2> const hole{Point2(24.25f, 24.75f), Point2(24.25f, 40.25f), Point2(39.75f, 40.25f),
                                   Point2(39.75f, 24.75f)};
    struct Case {
        const char* name;
        std::vector<std::vector<Point2>> rings;
    } const cases[] = {
        {"anticlockwise", {square}},
        {"clockwise", {clockwise}},
        {"with a hole", {square, hole}},
    };
    auto inside = [](std::vector<Point2> const& ring, Point2 const& p) {
        return p.x > ring[0].x && p.x < ring[2].x && p.y > std::min(ring[0].y, ring[2].y) &&
               p.y < std::max(ring[0].y, ring[2].y);
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh built;
        ASSERT_NO_FATAL_FAILURE(addBuiltArea(&built, style, c.rings));
        draw(built, *group, pixelModel(), {1.0f, 1.0f, 1.0f, 0.5f});
        auto const frame = readFrame("translucent");
        int const middle = pixel(*frame, 16, 16)[0];
        EXPECT_NEAR(middle, 128, 2);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                Point2 const p(x + 0.5f, y + 0.5f);
                bool const inArea = inside(square, p) && !(c.rings.size() > 1 && inside(hole, p));
                if (inArea) {
                    EXPECT_NEAR(pixel(*frame, x, y)[0], middle, 2) << x << ", " << y;
                }
            }
        }
        // Centres a quarter pixel outside an edge (in the hole for its
        // sides): half the band's coverage.
        std::vector<std::pair<int, int>> fringes{{32, 8}, {32, 56}};
        if (c.rings.size() > 1) {
            fringes.insert(fringes.end(), {{24, 32}, {39, 32}});
        }
        for (auto const& [x, y] : fringes) {
            int const fringe = pixel(*frame, x, y)[0];
            EXPECT_GT(fringe, 40) << x << ", " << y;
            EXPECT_LT(fringe, 90) << x << ", " << y;
        }
        // Three quarters of a pixel outside: beyond the band.
        EXPECT_EQ(pixel(*frame, 7, 32)[0], 0);
        EXPECT_EQ(pixel(*frame, 56, 32)[0], 0);
    }
}

// An area a tile edge cuts in two, each half with the outline runs a tile
// gets (every side but the cut), draws as the whole area does: the bands of
// the two halves meet end to end at the cut, neither covering the other's.
TEST_F(DfShaderIntegration, AnAreaCutByATileEdgeDrawsAsTheWholeArea) {
    // Round ends, as a style document without a cap gives a tile's areas.
    auto style = everyLevel(styleData(kRedColor, 0, 0.0f, kGreenColor, 0));
    auto group = perLevel({style});
    // The cut off the pixel grid, the bottom and top a quarter pixel inside
    // a centre's row, so that centres by the cut sit in the bands' fringes.
    float const left = 8.25f;
    float const cut = 32.3f;
    float const right = 55.75f;
    float const bottom = 8.75f;
    float const top = 56.25f;
    auto addRuns = [&style](Mesh* mesh, std::vector<Point2> const& points, std::uint16_t runPoints, bool rings) {
        varmo::geometry::builder::PolygonDataT<float> record;
        record.style = style;
        record.points = points;
        record.rings = {static_cast<std::uint16_t>(points.size())};
        record.outlineRuns = {{0, runPoints}};
        record.outlineRunsAreRings = rings;
        std::vector<varmo::geometry::buffer::DFBufferT<float>> buffers;
        ASSERT_TRUE(varmo::geometry::builder::VectorDataBuilder<float>::FillPolygon(&buffers, record));
        for (auto const& buffer : buffers) {
            mesh->append(buffer.vertices, buffer.indices);
        }
    };
    Mesh whole;
    ASSERT_NO_FATAL_FAILURE(addRuns(&whole,
                                    {Point2(left, bottom), Point2(right, bottom), Point2(right, top),
                                     Point2(left, top)},
                                    4, true));
    // Each half starts right after its cut and comes back to its first
    // point; its run stops where the cut begins.
    Mesh halves;
    ASSERT_NO_FATAL_FAILURE(addRuns(&halves,
                                    {Point2(cut, top), Point2(left, top), Point2(left, bottom),
                                     Point2(cut, bottom), Point2(cut, top)},
                                    4, false));
    ASSERT_NO_FATAL_FAILURE(addRuns(&halves,
                                    {Point2(cut, bottom), Point2(right, bottom), Point2(right, top),
                                     Point2(cut, top), Point2(cut, bottom)},
                                    4, false));
    draw(whole, *group);
    auto const expected = readFrame("whole");
    draw(halves, *group);
    auto const actual = readFrame("halves");
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            EXPECT_NEAR(pixel(*actual, x, y)[0], pixel(*expected, x, y)[0], 2) << x << ", " << y;
        }
    }
    int const fringe = pixel(*actual, 32, 8)[0];
    EXPECT_GT(fringe, 40) << "the cut's fringe is drawn";
}

TEST_F(DfShaderIntegration, EdgePixelHasPartialCoverage) {
    auto style = everyLevel(styleData(kBlueColor, 8));
    auto group = perLevel({style});
    Mesh mesh;
    // The centre line at 32.25: the row above the body has its centre 8.25
    // pixels off, a quarter inside the edge band.
    addLine(&mesh, style.get(), {Point2(4, 32.25f), Point2(60, 32.25f)}, false, false);
    draw(mesh, *group);
    auto frame = readFrame("edge");
    EXPECT_TRUE(at(*frame, 32, 39, kBlue));
    Rgba const edge = pixel(*frame, 32, 40);
    EXPECT_NEAR(edge[2], 64, 3);
    EXPECT_TRUE(at(*frame, 32, 41, kBackground));
}

// The layout each shader pair is drawn with, by asset path without the
// "_vs.glsl" / "_fs.glsl" ending.
// Names of the table that nothing feeds, and the samplers of other back ends.
std::set<std::string> const kUnfed = {"u_view_diffuse",    "u_extrude_weight", "u_view_direction",
                                      "u_light_direction", "u_index_vec",      "u_index1",
                                      "u_index2",          "u_ambient_color",  "u_specular_color",
                                      "u_screen_sampler",  "u_decal_sampler",  "u_depth_sampler",
                                      "u_diffuse_sampler", "u_diffuse_sampler2", "u_diffuse_sampler3",
                                      "u_diffuse_sampler4"};

std::map<std::string, std::shared_ptr<buffer::VertexComponent const>> passLayouts() {
    return {{"vector/df", buffer::VertexComponentPreset::GetDFVertex()},
            {"building/building", buffer::VertexComponentPreset::GetVMVertex()},
            {"building/building_outline", buffer::VertexComponentPreset::GetVMOVertex()},
            {"raster_mesh/raster_mesh", buffer::VertexComponentPreset::GetPs4Ts2Vertex()},
            {"textured/textured", buffer::VertexComponentPreset::GetPT()},
            {"model/model", buffer::VertexComponentPreset::GetPs4Ts()},
            {"label/label", buffer::VertexComponentPreset::GetP4Cb4()},
            {"sprite/sprite", buffer::VertexComponentPreset::GetP4N4()},
            {"dim/dim_rect", buffer::VertexComponentPreset::GetP4T()},
            {"sphere/sphere", buffer::VertexComponentPreset::GetPTD()}};
}

TEST_F(DfShaderIntegration, EveryShaderAssetLinksAndDeclaresOnlyWhatItsPassFeeds) {
    auto& context = dynamic_cast<device::RenderingContextGLES2&>(*device_->getRenderingContext());
    auto const layouts = passLayouts();
    std::set<std::string> pairs;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(effectsDir())) {
        std::string const file = std::filesystem::relative(entry.path(), effectsDir()).generic_string();
        for (std::string const ending : {"_vs.glsl", "_fs.glsl"}) {
            if (file.size() > ending.size() && file.ends_with(ending)) {
                pairs.insert(file.substr(0, file.size() - ending.size()));
            }
        }
    }
    ASSERT_FALSE(pairs.empty());
    for (auto const& pair : pairs) {
        SCOPED_TRACE(pair);
        std::string const vertex = readText(effectsDir() / (pair + "_vs.glsl"));
        std::string const fragment = readText(effectsDir() / (pair + "_fs.glsl"));
        for (auto const* source : {&vertex, &fragment}) {
            // The device puts its precision line in front with no separator.
            EXPECT_TRUE(source->starts_with("//"));
            EXPECT_EQ(source->find("#version"), std::string::npos);
        }
        auto const layout = layouts.find(pair);
        ASSERT_NE(layout, layouts.end()) << "no layout known for this pair";
        unsigned const program = varmo::test::gles::linkProgram(context, info_.shaderPrefix + vertex,
                                                                 info_.shaderPrefix + fragment);
        ASSERT_NE(program, 0u);

        std::set<buffer::VertexSemantic> semantics;
        for (auto const& attribute : layout->second->getVertexAttributes()) {
            semantics.insert(attribute.semantic);
        }
        GLint count = 0;
        glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &count);
        for (GLint i = 0; i < count; ++i) {
            char name[128];
            GLint size = 0;
            GLenum type = 0;
            glGetActiveAttrib(program, static_cast<GLuint>(i), sizeof(name), nullptr, &size, &type, name);
            ASSERT_TRUE(buffer::StringToVertexSemantic.contains(name)) << name;
            auto const semantic = buffer::StringToVertexSemantic.at(name);
            EXPECT_TRUE(semantics.count(semantic) != 0) << name << " is not in the pass's layout";
            EXPECT_EQ(glGetAttribLocation(program, name), static_cast<GLint>(semantic)) << name;
            EXPECT_TRUE(type == GL_FLOAT || type == GL_FLOAT_VEC2 || type == GL_FLOAT_VEC3 ||
                        type == GL_FLOAT_VEC4)
                << name;
        }
        glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
        for (GLint i = 0; i < count; ++i) {
            char name[128];
            GLint size = 0;
            GLenum type = 0;
            glGetActiveUniform(program, static_cast<GLuint>(i), sizeof(name), nullptr, &size, &type, name);
            EXPECT_EQ(size, 1) << name;
            EXPECT_TRUE(type == GL_FLOAT || type == GL_FLOAT_VEC4 || type == GL_FLOAT_MAT4 || type == GL_SAMPLER_2D)
                << name;
            ASSERT_TRUE(StringToEffectParameterType.contains(name)) << name << " is not a parameter name";
            // Values no part of the engine gives.
            EXPECT_FALSE(kUnfed.count(name) != 0) << name << " is never fed";
            auto const kind = StringToEffectParameterType.at(name);
            if (type == GL_SAMPLER_2D) {
                EXPECT_TRUE(IsTextureParameter(kind)) << name;
            }
        }
        glDeleteProgram(program);
    }
}

TEST_F(DfShaderIntegration, MesaOffersWhatTheLineShadersNeed) {
    GLint attributes = 0;
    GLint vertexUnits = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
    glGetIntegerv(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, &vertexUnits);
    // a_flag's location and the palette read in the vertex stage.
    EXPECT_GE(attributes, 16);
    EXPECT_GE(vertexUnits, 1);
    auto program = device_->getShaderProgram("df", "df");
    EXPECT_EQ(glGetAttribLocation(program->getHandle(), "a_flag"), 15);
}

}  // namespace
