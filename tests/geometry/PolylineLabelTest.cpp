/*
 * Checks how a text label is laid along a polyline: its anchor, which way the text reads, where
 * each glyph lands, and the vertex bytes written for drawing. The fixture supplies a 1000 by 1000
 * view with an overhead camera, and small builders make lines and glyph styles of known size, so
 * expected positions can be worked out by hand. A layout test gives the label its line, binds a
 * style, calls makeBound, and then reads flips, glyph points, boxes or vertices. The order
 * matters, because those results describe the camera and style as they were at the last makeBound.
 * Later tests cover height, view bounds, the transition copy and reset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "support/TestRenderView.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/geometry/factory/LabelFactory.h"
#include "varmo/geometry/label/PolylineLabel.h"
#include "varmo/geometry/label/PolylineLabelStyleResult.h"
#include "varmo/geometry/label/transition/ILabelTransition.h"
#include "varmo/image/ImageData.h"
#include "varmo/math/MathConstants.h"
#include "varmo/physics/chunk/PolylineLabelChunk.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"

namespace varmo::geometry::label {
namespace {

using Vector2 = math::algebra::Vector2T<float, float>;
using Vector2d = math::algebra::Vector2T<double, double>;
using Vector3d = math::algebra::Vector3T<double, double>;
using Vector4d = math::algebra::Vector4T<double, double>;
using QuaternionD = math::algebra::QuaternionT<double, double>;
using Records = std::vector<PolylineLabelChunkData>;

// The axis must have unit length, since it is scaled by the sine without being normalised.
// Dividing by 360 instead of 180 gives the half angle that a quaternion needs: 180 degrees about z
// gives half = PI / 2, so the result is (0, 0, 1, 0) up to rounding, with the cosine last.
QuaternionD axisAngle(Vector3d const& axis, double degrees) {
    double const half = degrees * math::PI / 360.0;
    double const s = std::sin(half);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
}

// The uniform fill is enough because the tests use an image only for its size and its identity;
// comparing two shared pointers compares addresses, not pixels.
std::shared_ptr<image::ImageData> blank(unsigned w, unsigned h) {
    auto image = std::make_shared<image::ImageData>(w, h, image::PixelFormat::RGBA8888);
    image->fillColor(image::Color(0xFFFFFF00u));
    return image;
}

std::vector<Vector4d> line(std::vector<Vector2d> const& points) {
    std::vector<Vector4d> out;
    for (auto const& p : points) {
        out.emplace_back(p.x, p.y, 0.0, 0.0);
    }
    return out;
}

// Glyphs of `width` pixels side by side in a horizontal image of
// count x width, stacked in a vertical image of width x (count x height).
PolylineLabelStyleResult glyphRow(int count, float width, float height, float scale) {
    PolylineLabelStyleResult result;
    result.scale = scale;
    result.horizontalImage = blank(static_cast<unsigned>(count * width), static_cast<unsigned>(height));
    result.verticalImage = blank(static_cast<unsigned>(width), static_cast<unsigned>(count * height));
    for (int i = 0; i < count; ++i) {
        float const hw = width * 0.5f;
        float const hh = height * 0.5f;
        result.horizontalChunks.push_back({hw, hh, i * width + hw, hh, hw, 0.0f, 0.0f});
        result.verticalChunks.push_back({hw, hh, hw, i * height + hh, hw, 0.0f, 0.0f});
    }
    return result;
}

// Stands in for a real transition and counts how often a label is initialised through it. It
// claims that an animation is needed, so a count of zero cannot be explained by the transition
// having declined.
class CountingTransition : public base::object::ObjectBase<transition::ILabelTransition> {
public:
    bool needAnimation(physics::label::ILabel const&) const override { return true; }
    void initializeLabel(physics::label::ILabel*, physics::label::ILabel const&) override { ++initialized; }
    bool update(physics::label::ILabel*, float) override { return false; }
    void setDruation(unsigned int) override {}
    int initialized = 0;
};

// GoogleTest builds a new fixture for each test, so camera changes do not leak between tests. They
// do carry over between the cases looped over inside one test.
class PolylineLabelTest : public ::testing::Test {
protected:
    PolylineLabelTest() {
        view.setViewport({0, 0, 1000, 1000});
        turn(0.0);
    }
    scene::node::camera::ICamera& camera() { return *view.getSceneManager()->getCamera(); }
    // The camera 1000 m above the origin looking down, turned about the
    // view axis.
    void turn(double degrees) {
        camera().setPosition(Vector3d(0, 0, 1000));
        camera().setOrientation(axisAngle(Vector3d(0, 0, 1), degrees));
        camera().updateTransform();
    }
    // The label scale at which one image pixel is one map unit.
    float unitScale() const { return static_cast<float>(1.0 / view.getDistancePerPixel()); }
    // Gives the label its line and style but does not lay it out: fits, flips, glyph points and
    // boxes are meaningful only once the caller has run makeBound.
    std::shared_ptr<PolylineLabel> laid(std::vector<Vector2d> const& points, PolylineLabelStyleResult const& style) {
        auto label = factory::LabelFactory::CreatePolylineLabel(view);
        label->makeLine(line(points));
        label->bindStyleResult(style);
        return label;
    }
    // Returns a reference reached through the label, so the label has to stay alive while the
    // boxes are read.
    physics::bound::PolylineBound const& glyphBoxes(PolylineLabel& label) {
        return label.getPolylineIcon().getPolylineChunk().getPolylineLabelBound().getPolylineBound();
    }

    test::TestRenderView view;
};

TEST_F(PolylineLabelTest, LineLengthAnchorAndStraightness) {
    struct Case {
        std::vector<Vector2d> points;
        double length;
        Vector3d anchor;
        bool straight;
    };
    // The anchor lies halfway along the length, not at a middle vertex. For the second case half
    // of 14 is 7: 4 along the first leg, then 3 up the second, giving (4, 3). The third bends by
    // only about 3 degrees and still counts as straight. Two equal points give zero length, and
    // the anchor is then the origin, not (3, 3).
    Case const cases[] = {
        {{{0, 0}, {10, 0}}, 10.0, {5, 0, 0}, true},
        {{{0, 0}, {4, 0}, {4, 10}}, 14.0, {4, 3, 0}, false},
        {{{0, 0}, {10, 0}, {20, 0.5}}, 20.0125, {10.00625, 0.0003, 0}, true},
        {{{3, 3}, {3, 3}}, 0.0, {0, 0, 0}, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.length);
        PolylineLabel label(view);
        label.makeLine(line(c.points));
        PolylineIcon const& icon = label.getPolylineIcon();
        EXPECT_NEAR(icon.getTotalLength(), c.length, 1e-3);
        EXPECT_NEAR(label.getPosition3d().x, c.anchor.x, 1e-3);
        EXPECT_NEAR(label.getPosition3d().y, c.anchor.y, 1e-3);
        EXPECT_EQ(label.getPosition3d().z, 0.0);
        EXPECT_EQ(label.getPosition().x, label.getPosition3d().x);
        EXPECT_EQ(label.getHeight(), 0.0f);
        EXPECT_EQ(icon.isStraight(), c.straight);
    }
    PolylineLabel label(view);
    // Two points are the minimum. A single one throws instead of producing an empty line.
    EXPECT_THROW(label.makeLine(line({{1, 1}})), std::out_of_range);
}

TEST_F(PolylineLabelTest, UpTheScreenReadsVerticallyOnlyWhenItFits) {
    // Horizontal run 40 px, vertical run 80 px, one pixel one map unit.
    struct Case {
        double length;
        bool fits;
        bool vertical;
    };
    // At length 100 both runs fit and the vertical one wins. At 50 only the 40 px horizontal run
    // fits, so the text lies along the line. At 30 neither fits, and the label must report that
    // and write nothing.
    for (auto const& c : {Case{100, true, true}, Case{50, true, false}, Case{30, false, false}}) {
        SCOPED_TRACE(c.length);
        auto const label = laid({{0, 0}, {0, c.length}}, glyphRow(4, 10, 20, unitScale()));
        auto& icon = label->getPolylineIcon();
        icon.makeBound();
        icon.makeCompetitionBound(1.0f);
        EXPECT_EQ(icon.fits(), c.fits);
        EXPECT_EQ(icon.isVertical(), c.vertical);
        base::container::ByteArray bytes(1024);
        EXPECT_EQ(icon.fillVertices(&bytes, {0, 0}, {1.0f, 1.0f}), c.fits ? 4 : 0);
        // The length counts bytes written, not the 1024 reserved: four glyphs at 80 bytes each
        // make 320.
        EXPECT_EQ(bytes.getLength(), c.fits ? 4u * 80u : 0u);
        if (c.vertical) {
            EXPECT_EQ(icon.getImage(), icon.getVerticalImage());
            // Pointing up the screen: the first glyph goes highest.
            EXPECT_LT(icon.getGlyphPoints()[0].screenPosition.y, icon.getGlyphPoints()[3].screenPosition.y);
        }
    }
}

TEST_F(PolylineLabelTest, BentLineIsNeverLaidVertically) {
    // The line is over 1000 units long and the vertical run is only 40, so lack of room cannot be
    // what rules out stacking. Both segments are also steep, which leaves the bend of about 31
    // degrees as the deciding factor.
    auto const label = laid({{0, 0}, {0, 500}, {300, 1000}}, glyphRow(2, 10, 20, unitScale()));
    auto& icon = label->getPolylineIcon();
    ASSERT_FALSE(icon.isStraight());
    icon.makeBound();
    EXPECT_TRUE(icon.fits());
    EXPECT_FALSE(icon.isVertical());
}

TEST_F(PolylineLabelTest, RightToLeftOnScreenIsLaidBackwards) {
    struct Case {
        double turnDegrees;
        float flip;
    };
    // Turning the camera by 180 degrees puts the line's first point on the right of the screen.
    // Both texture axes flip together, which amounts to a half turn of each glyph and not a mirror
    // image.
    for (auto const& c : {Case{0.0, 1.0f}, Case{180.0, -1.0f}}) {
        SCOPED_TRACE(c.turnDegrees);
        turn(c.turnDegrees);
        auto const label = laid({{-100, 0}, {100, 0}}, glyphRow(3, 10, 20, unitScale()));
        auto& icon = label->getPolylineIcon();
        icon.makeBound();
        ASSERT_TRUE(icon.fits());
        EXPECT_EQ(icon.getTextureFlip().x, c.flip);
        EXPECT_EQ(icon.getTextureFlip().y, c.flip);
        // The glyph of the first record is leftmost on the screen either way.
        auto const& boxes = glyphBoxes(*label).boxes;
        // Boxes follow the order of the line, not of the text. When the text is laid backwards,
        // the leftmost box is therefore the last of the three, index 2. The small tolerance in the
        // comparisons allows for neighbours that touch.
        std::size_t const first = c.flip > 0 ? 0 : 2;
        std::size_t const last = 2 - first;
        EXPECT_LT(boxes[first].max.x, boxes[1].min.x + 0.01f);
        EXPECT_LT(boxes[1].max.x, boxes[last].min.x + 0.01f);

        base::container::ByteArray bytes(1024);
        // A page origin of zero and a texel scale of one leave the texture coordinates in plain
        // image texels, so they can be compared with the record's extent. The assertion also
        // guarantees that all three quads exist before one is copied out.
        ASSERT_EQ(icon.fillVertices(&bytes, {0, 0}, {1.0f, 1.0f}), 3);
        LabelQuad quad{};
        std::memcpy(&quad, bytes.getBegin() + first * sizeof(quad), sizeof(quad));
        // Record 0 spans texels 0..10: its quad's first corner samples
        // x = 0 reading forwards, the other end of the turned glyph backwards.
        EXPECT_FLOAT_EQ(quad[0].texCoord.x, c.flip > 0 ? 0.0f : 10.0f);
        // Texel left is screen left, texel top screen top: the text is upright.
        EXPECT_EQ(quad[0].texCoord.x < quad[2].texCoord.x, quad[0].position.x < quad[2].position.x);
        EXPECT_EQ(quad[0].texCoord.y < quad[1].texCoord.y, quad[0].position.y < quad[1].position.y);
    }
}

// A text along a near-vertical line keeps its reading while the camera
// turns it a little either way, so it never flips to and fro; it turns over
// once its run points clearly left, and a label first seen vertical reads up
// the screen. Each step turns the camera and lays the same label again.
TEST_F(PolylineLabelTest, NearVerticalTextKeepsItsReadingUntilItClearlyPointsLeft) {
    // Steps within a case depend on each other, because the label remembers its last reading.
    // Reordering them or making a new label for each step would change the expected flips.
    struct Step {
        double turnDegrees;
        float flip;  // 1 reads along the line (up the screen at 0 degrees)
    };
    struct Case {
        char const* what;
        std::vector<Vector2d> line;
        std::vector<Step> steps;
    };
    // Too tall to stack (240 px on a line of 200): always side by side.
    Case const cases[] = {
        {"drawn upwards",
         {{0, -100}, {0, 100}},
         {{0, 1}, {5, 1}, {-5, 1}, {8, 1}, {-8, 1}, {-20, -1}, {-8, -1}, {0, -1}, {8, -1}, {20, 1}, {0, 1}}},
        {"drawn downwards", {{0, 100}, {0, -100}}, {{0, -1}, {8, -1}, {-8, -1}, {-20, 1}, {-8, 1}, {20, -1}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // The camera is put back before the label is made, so that the first reading is chosen
        // with the line upright whatever the previous case left behind.
        turn(0.0);
        auto const label = laid(c.line, glyphRow(3, 10, 80, unitScale()));
        auto& icon = label->getPolylineIcon();
        for (auto const& step : c.steps) {
            SCOPED_TRACE(step.turnDegrees);
            turn(step.turnDegrees);
            icon.makeBound();
            ASSERT_TRUE(icon.fits());
            ASSERT_FALSE(icon.isVertical());
            EXPECT_EQ(icon.getTextureFlip().x, step.flip);
        }
    }
}

// Glyphs stacked down a steep line read down the screen: on a line whose
// lower end leans left that run would point left, so the text lies along
// the line there and reads from its lower end up.
TEST_F(PolylineLabelTest, ASteepLineLeaningLeftBelowCarriesItsTextAlongIt) {
    struct Case {
        char const* what;
        std::vector<Vector2d> line;
        bool stacked;
    };
    // Leaning by 60 over 200 is about 17 degrees from vertical. Each line has room for the 80 px
    // stack, so only the lean decides. The last two cases are the same line with its points
    // swapped, which shows that the choice follows the look on screen and not the drawing order.
    Case const cases[] = {
        {"upright", {{0, 0}, {0, 200}}, true},
        {"lower end to the right", {{0, 0}, {-60, 200}}, true},
        {"lower end to the left", {{0, 0}, {60, 200}}, false},
        {"lower end to the left, drawn downwards", {{60, 200}, {0, 0}}, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const label = laid(c.line, glyphRow(4, 10, 20, unitScale()));
        auto& icon = label->getPolylineIcon();
        icon.makeBound();
        ASSERT_TRUE(icon.fits());
        EXPECT_EQ(icon.isVertical(), c.stacked);
        auto const& points = icon.getGlyphPoints();
        if (c.stacked) {
            // Read downwards: the first glyph highest.
            EXPECT_LT(points[0].screenPosition.y, points[3].screenPosition.y);
        } else {
            // The glyph of the first record leftmost.
            std::size_t const first = icon.getTextureFlip().x > 0 ? 0 : 3;
            EXPECT_LT(points[first].screenPosition.x, points[3 - first].screenPosition.x);
        }
    }
}

TEST_F(PolylineLabelTest, GlyphSitsAtItsImagePositionOffsetToCentreTheText) {
    PolylineLabelStyleResult style;
    style.scale = unitScale();
    style.horizontalImage = blank(40, 10);
    style.verticalImage = blank(10, 40);
    // The run is the full image width of 40, not the glyph's own width of 10. Centring it on a
    // line of 100 leaves 30 in front, and the glyph's image position of 20 then puts it at 50. Its
    // y of 5 is the middle of the 10 px image, so it lands exactly on the line.
    style.horizontalChunks = {{5, 5, 20, 5, 5, 0, 0}};
    style.verticalChunks = {{5, 5, 5, 20, 5, 0, 0}};
    auto const label = laid({{0, 0}, {100, 0}}, style);
    auto& icon = label->getPolylineIcon();
    icon.makeBound();
    EXPECT_NEAR(icon.getPixelScale(), 1.0, 1e-6);
    ASSERT_TRUE(icon.fits());
    EXPECT_NEAR(icon.getGlyphPoints()[0].position.x, 50.0, 1e-3);
    EXPECT_NEAR(icon.getGlyphPoints()[0].position.y, 0.0, 1e-9);
}

TEST_F(PolylineLabelTest, OffsetsStepTheGlyphsBack) {
    // The second glyph's step moves it (and all after it) back by 4 px.
    auto style = glyphRow(3, 10, 20, unitScale());
    style.horizontalChunks[1].horizontalOffset = 4.0f;
    // The sum has to agree with the steps in the records, since it shortens the run used for
    // centring: 30 - 4 = 26, which leaves (100 - 26) / 2 = 37 in front. The third glyph's own step
    // is zero, yet it moves back too: 37 + 25 - 4 = 58.
    style.horizontalOffsetSum = 4.0f;
    auto const label = laid({{0, 0}, {100, 0}}, style);
    auto& icon = label->getPolylineIcon();
    icon.makeBound();
    // Run 26 px, offset 37: glyph centres at 42, 48, 58.
    EXPECT_NEAR(icon.getGlyphPoints()[0].position.x, 42.0, 1e-3);
    EXPECT_NEAR(icon.getGlyphPoints()[1].position.x, 48.0, 1e-3);
    EXPECT_NEAR(icon.getGlyphPoints()[2].position.x, 58.0, 1e-3);
}

TEST_F(PolylineLabelTest, PaddingGrowsEveryCompetitionBoxByPaddingTimesScale) {
    auto const label = laid({{-100, 0}, {100, 0}}, glyphRow(3, 10, 20, 1.5f));
    auto& icon = label->getPolylineIcon();
    icon.setPadding(2.0f);
    icon.makeBound();
    // The competition boxes are the placed boxes grown on each side by padding times label scale,
    // 2 x 1.5 = 3 px. The argument 7 is deliberately unlike the scale, so that any influence on
    // the growth would show. The enclosing box grows by the same 3 px.
    icon.makeCompetitionBound(7.0f);
    auto& chunk = icon.getPolylineChunk();
    auto const& placed = chunk.getPolylineLabelBound().getPolylineBound();
    auto const& competing = chunk.getPolylineCompetitionBound().getPolylineBound();
    ASSERT_EQ(competing.boxes.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(competing.boxes[i].min.x, placed.boxes[i].min.x - 3.0f, 1e-4f);
        EXPECT_NEAR(competing.boxes[i].max.y, placed.boxes[i].max.y + 3.0f, 1e-4f);
        // Half sizes follow the label's scale: 5 x 1.5 by 10 x 1.5.
        EXPECT_NEAR(placed.boxes[i].max.x - placed.boxes[i].min.x, 15.0f, 1e-3f);
        EXPECT_NEAR(placed.boxes[i].max.y - placed.boxes[i].min.y, 30.0f, 1e-3f);
    }
    EXPECT_NEAR(competing.box.min.x, placed.box.min.x - 3.0f, 1e-4f);
    EXPECT_NEAR(competing.box.max.x, placed.box.max.x + 3.0f, 1e-4f);
}

TEST_F(PolylineLabelTest, EveryGlyphWritesEightyBytesWithTheAlphaByte) {
    struct Case {
        float alpha;
        bool dimmed;
        std::uint8_t last;
    };
    // Alpha is scaled to a byte by truncation: 0.5 x 255 = 127.5 becomes 127. Dimming reaches the
    // icon through setData but leaves all four colour bytes as they were.
    for (auto const& c : {Case{1.0f, false, 255}, Case{0.5f, false, 127}, Case{1.0f, true, 255},
                          Case{0.5f, true, 127}}) {
        auto const label = laid({{-100, 0}, {100, 0}}, glyphRow(3, 10, 20, unitScale()));
        physics::label::LabelData data;
        data.dimmed = c.dimmed;
        label->setData(data);
        EXPECT_EQ(label->getIcon().getDimmed(), c.dimmed);
        label->getIcon().setAlpha(c.alpha);
        label->getIcon().makeBound();
        base::container::ByteArray bytes(1024);
        ASSERT_EQ(label->getIcon().fillVertices(&bytes, {100, 200}, {0.5f, 0.25f}), 3);
        ASSERT_EQ(bytes.getLength(), 240u);
        // Three glyphs of four vertices make 12, at 20 bytes each, which accounts for the 240
        // bytes.
        std::vector<LabelVertexData> vertices(12);
        std::memcpy(vertices.data(), bytes.getBegin(), 240);
        for (auto const& v : vertices) {
            EXPECT_EQ(v.color, (std::array<std::uint8_t, 4>{1, 255, 255, c.last}));
        }
        // Texture coordinates are page texels times the texel scale.
        EXPECT_FLOAT_EQ(vertices[0].texCoord.x, (100.0f + 0.0f) * 0.5f);
        EXPECT_FLOAT_EQ(vertices[0].texCoord.y, (200.0f + 0.0f) * 0.25f);
    }
}

TEST_F(PolylineLabelTest, EmptyRecordListDrawsNothing) {
    // The builder's empty result: one horizontal record, no vertical one.
    PolylineLabelStyleResult empty;
    empty.horizontalImage = blank(2, 2);
    empty.verticalImage = blank(2, 2);
    empty.horizontalChunks = {{2, 2, 2, 2, 2, 0, 0}};
    empty.emptyValue = 0.5f;
    // The line points up the screen, the direction in which stacking is considered, while there is
    // no vertical record to stack. At 1000 units it is also far longer than the 2 px image, so the
    // label does not fail to fit for want of room.
    auto const label = laid({{0, 0}, {0, 1000}}, empty);
    auto& icon = label->getPolylineIcon();
    EXPECT_NO_THROW(icon.makeBound());
    EXPECT_FALSE(icon.fits());
    base::container::ByteArray bytes(1024);
    EXPECT_EQ(icon.fillVertices(&bytes, {0, 0}, {1.0f, 1.0f}), 0);
    EXPECT_EQ(bytes.getLength(), 0u);

    // Here the style has neither images nor records, and layout and filling still have to cope,
    // with a count of zero as the result.
    PolylineLabelStyleResult none;
    auto const bare = laid({{0, 0}, {1000, 0}}, none);
    EXPECT_NO_THROW(bare->getIcon().makeBound());
    EXPECT_EQ(bare->getIcon().fillVertices(&bytes, {0, 0}, {1.0f, 1.0f}), 0);
}

TEST_F(PolylineLabelTest, HeightIsScaledAndCapped) {
    PolylineLabel label(view);
    label.setHeight(10.0f);
    label.setTerrainHeight(5.0f);
    // The height is scaled, the terrain height is added unscaled, and the ceiling then caps the
    // sum: 10 x 2 + 5 = 25, which a ceiling of 20 cuts to 20 and one of 100 leaves alone.
    for (auto const& [ceiling, z] : {std::pair{20.0, 20.0}, std::pair{100.0, 25.0}}) {
        label.updateScreenPosition({2.0, 0.0, ceiling});
        EXPECT_EQ(label.getPosition3d().z, z);
    }
}

TEST_F(PolylineLabelTest, ViewBoundIsStrictAndPixelOffsetNeverShifts) {
    PolylineLabel label(view);
    PolylineLabelStyleResult style;
    style.horizontalImage = blank(40, 20);
    label.bindStyleResult(style);
    label.setScreenPosition({100.0f, 100.0f});
    // The 40 x 20 image centred on (100, 100) covers 80 to 120 across and 90 to 110 down. A view
    // ending at (81, 91) overlaps it by one pixel, while one ending at (80, 90) or starting at x =
    // 120 merely touches its edge and does not count.
    EXPECT_TRUE(label.isInViewBound({0, 0}, {81, 91}));
    EXPECT_FALSE(label.isInViewBound({0, 0}, {80, 90}));
    EXPECT_FALSE(label.isInViewBound({120, 0}, {200, 200}));
    EXPECT_TRUE(label.isInViewBound({119, 0}, {200, 200}));

    label.setPixelOffset({5.0f, 5.0f});
    EXPECT_EQ(label.getScaledPixelOffset(), Vector2(0.0f, 0.0f));
    label.setPosition({30.0, 40.0});
    label.updateScreenPosition({1.0, 0.0, 100.0});
    // The expected point is the bare projection of the position, so the pixel offset of 5 set
    // above must leave no trace in the result.
    auto const expected = view.project(Vector3d(30.0, 40.0, 0.0));
    EXPECT_FLOAT_EQ(label.getScreenPosition().x, static_cast<float>(expected.x));
    EXPECT_FLOAT_EQ(label.getScreenPosition().y, static_cast<float>(expected.y));
}

TEST_F(PolylineLabelTest, TransitionLabelIsReusedAndRefreshed) {
    PolylineLabel label(view);
    // Asked for before any style: made then.
    auto const early = label.getTransitionLabel();
    ASSERT_NE(early, nullptr);

    label.makeLine(line({{0, 0}, {200, 0}}));
    CountingTransition entrance;
    CountingTransition textEntrance;
    auto first = glyphRow(2, 10, 20, 2.0f);
    first.iconTransitions.entrance = &entrance;
    first.textTransitions.entrance = &textEntrance;
    label.bindStyleResult(first);
    EXPECT_EQ(label.getIcon().getTransition().entrance, &entrance);
    EXPECT_EQ(label.getText().getTransition().entrance, &textEntrance);
    auto const copy = label.peekTransitionLabel();
    // Binding a style refreshes the existing copy's image and scale in place and does not replace
    // it.
    EXPECT_EQ(copy, early);
    EXPECT_EQ(copy->getIcon().getImage(), first.horizontalImage);
    EXPECT_EQ(copy->getScale(), 2.0f);

    auto const second = glyphRow(3, 10, 20, 3.0f);
    label.bindStyleResult(second);
    EXPECT_EQ(label.peekTransitionLabel(), copy);
    EXPECT_EQ(copy->getIcon().getImage(), second.horizontalImage);
    EXPECT_EQ(copy->getIcon().getCount(), 3);
    EXPECT_EQ(copy->getScale(), 3.0f);

    label.setScreenPosition({7.0f, 8.0f});
    label.setEntrance(false);
    // This call also carries over the label's present state: the screen position, the entrance
    // flag and the anchor, whose x of 100 is the middle of the 200 unit line.
    auto const shown = label.getTransitionLabel();
    EXPECT_EQ(shown, copy);
    EXPECT_EQ(shown->getScreenPosition(), Vector2(7.0f, 8.0f));
    EXPECT_FALSE(shown->isEntrance());
    EXPECT_EQ(shown->getPosition().x, 100.0);
}

TEST_F(PolylineLabelTest, ResetEntranceAndChunks) {
    auto const label = factory::LabelFactory::CreatePolylineLabel(view);
    EXPECT_EQ(label->getText().getLayout(), style::LayoutType::Bottom);
    EXPECT_EQ(label->getIcon().getChunk()->getLabel(), label.get());
    EXPECT_EQ(label->getText().getChunk()->getLabel(), label.get());

    CountingTransition entrance;
    PolylineLabelStyleResult style = glyphRow(1, 10, 10, 1.0f);
    style.iconTransitions.entrance = &entrance;
    label->bindStyleResult(style);
    // Going from false to true sets the flag but does not run the entrance transition, so the
    // counter has to stay at zero.
    label->setEntrance(false);
    label->setEntrance(true);
    EXPECT_TRUE(label->isEntrance());
    EXPECT_EQ(entrance.initialized, 0);

    label->setHeight(3.0f);
    // Cleared first so that finding the flag true afterwards proves that reset set it.
    label->setEntrance(false);
    label->reset();
    EXPECT_TRUE(label->isEntrance());
    EXPECT_EQ(label->getHeight(), 0.0f);
    // Reset does not return the label to the state the factory gave it: the text layout becomes
    // Center where the factory had Bottom, and both chunks lose their link to the label.
    EXPECT_EQ(label->getText().getLayout(), style::LayoutType::Center);
    EXPECT_EQ(label->getIcon().getChunk()->getLabel(), nullptr);
    EXPECT_EQ(label->getText().getChunk()->getLabel(), nullptr);
    EXPECT_EQ(label->getPolylineIcon().getHorizontalImage(), nullptr);
    // The icon's current image is held apart from the horizontal and vertical pair. Reset clears
    // the horizontal one, but getImage still returns the image last bound.
    EXPECT_EQ(label->getIcon().getImage(), style.horizontalImage);
}

}  // namespace
}  // namespace varmo::geometry::label
