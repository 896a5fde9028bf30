#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/TestLabel.h"
#include "varmo/physics/bound/AxisAlignedBoundingBox.h"
#include "varmo/physics/bound/PointLabelBound.h"
#include "varmo/physics/bound/PolylineLabelBound.h"
#include "varmo/physics/chunk/PointLabelChunkBase.h"
#include "varmo/physics/chunk/PolylineLabelChunk.h"

namespace {

using varmo::physics::bound::PointBound;
using varmo::physics::bound::PointLabelBound;
using varmo::physics::bound::PolylineBound;
using varmo::physics::bound::PolylineLabelBound;
using varmo::physics::chunk::ILabelChunk;
using varmo::physics::chunk::PointLabelChunkBase;
using varmo::physics::chunk::PointLabelIconChunk;
using varmo::physics::chunk::PointLabelTextChunk;
using varmo::physics::chunk::PolylineLabelChunk;
using varmo::physics::label::LabelData;
using varmo::test::TestLabel;
using Box = varmo::math::primitive::AxisAlignedBox2T<float, float>;
using V2 = varmo::math::algebra::Vector2T<float, float>;
using V2d = varmo::math::algebra::Vector2T<double, double>;
using V3 = varmo::math::algebra::Vector3T<double, double>;
using Ray = varmo::math::intersection::RayT<double, double>;

void expectBox(Box const& actual, Box const& expected) {
    EXPECT_FLOAT_EQ(actual.min.x, expected.min.x);
    EXPECT_FLOAT_EQ(actual.min.y, expected.min.y);
    EXPECT_FLOAT_EQ(actual.max.x, expected.max.x);
    EXPECT_FLOAT_EQ(actual.max.y, expected.max.y);
}

// A point chunk whose three boxes are set independently.
template <class C>
std::shared_ptr<C> pointChunk(TestLabel const* label, Box const& labelBox, Box const& competitionBox,
                              Box const& weightedBox) {
    auto chunk = std::make_shared<C>();
    chunk->setLabel(label);
    chunk->setLabelBound(labelBox);
    chunk->setCompetitionBound(competitionBox);
    chunk->setWeightedBound(weightedBox);
    return chunk;
}

// A polyline chunk with the same boxes in its label and competition bounds.
std::shared_ptr<PolylineLabelChunk> polylineChunk(Box const& overall, std::vector<Box> const& parts) {
    auto chunk = std::make_shared<PolylineLabelChunk>();
    chunk->getPolylineLabelBound().getPolylineBound() = PolylineBound{overall, parts};
    chunk->getPolylineCompetitionBound().getPolylineBound() = PolylineBound{overall, parts};
    return chunk;
}

Ray rayPicking(Box const& rect) {
    Ray ray;
    ray.pickLower = V2d(rect.min.x, rect.min.y);
    ray.pickUpper = V2d(rect.max.x, rect.max.y);
    return ray;
}

// Glyph boxes along a diagonal: each overlaps the overall box, none the next
// glyph's row.
std::vector<Box> diagonalGlyphs(float x, float y, int count) {
    std::vector<Box> boxes;
    for (int i = 0; i < count; ++i) {
        boxes.emplace_back(x + 10.0f * i, y + 10.0f * i, x + 10.0f * i + 8.0f, y + 10.0f * i + 8.0f);
    }
    return boxes;
}

TEST(PointLabelChunkTest, RectangleTestCountsASharedEdge) {
    PointLabelIconChunk chunk;
    chunk.setLabelBound(Box(0, 0, 10, 10));
    struct Case {
        Box rect;
        bool meets;
    } const cases[] = {
        {Box(10, 0, 20, 10), true},      // shares the right edge
        {Box(-5, 10, 0, 20), true},      // shares one corner
        {Box(2, 2, 3, 3), true},         // inside
        {Box(10.5f, 0, 20, 10), false},  // just right of it
        {Box(0, -20, 10, -0.1f), false},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(chunk.compete(c.rect.min, c.rect.max), c.meets);
        EXPECT_EQ(chunk.compete(V3(c.rect.min.x, c.rect.min.y, -1), V3(c.rect.max.x, c.rect.max.y, 1)),
                  c.meets);
    }
    // The label box decides, not the competition boxes.
    chunk.setCompetitionBound(Box(100, 100, 200, 200));
    EXPECT_FALSE(chunk.compete(V2(150, 150), V2(160, 160)));
}

TEST(PointLabelChunkTest, LabelBoundIsWeightedAboutItsCentre) {
    TestLabel shown(LabelData{}, 0.95f);
    PointLabelIconChunk chunk;
    chunk.setLabel(&shown);
    chunk.setLabelBound(Box(0, 0, 100, 40));
    expectBox(chunk.getLabelBound().getBound(), Box(0, 0, 100, 40));
    expectBox(chunk.getWeightedBound().getBound(), Box(2.5f, 1, 97.5f, 39));

    shown.setCompetitionWeight(1.0f);
    chunk.setLabelBound(Box(0, 0, 100, 40));
    expectBox(chunk.getWeightedBound().getBound(), Box(0, 0, 100, 40));

    PointLabelTextChunk orphan;
    orphan.setLabelBound(Box(-10, -10, 10, 30));
    expectBox(orphan.getWeightedBound().getBound(), Box(-10, -10, 10, 30));
}

TEST(PointLabelChunkTest, EachKindCompetesWithItsOwnPairOfBoxes) {
    TestLabel a;
    TestLabel b;
    Box const far(1000, 1000, 1010, 1010);
    Box const here(0, 0, 10, 10);
    Box const touching(10, 0, 20, 10);

    // An icon: its weighted box against the other's competition box only.
    auto icon = pointChunk<PointLabelIconChunk>(&a, far, far, here);
    EXPECT_TRUE(icon->compete(*pointChunk<PointLabelIconChunk>(&b, far, touching, far)));
    EXPECT_FALSE(icon->compete(*pointChunk<PointLabelIconChunk>(&b, touching, far, touching)));

    // A text: label box against label box; weights never matter.
    auto text = pointChunk<PointLabelTextChunk>(&a, here, far, far);
    EXPECT_TRUE(text->compete(*pointChunk<PointLabelTextChunk>(&b, touching, far, far)));
    EXPECT_FALSE(text->compete(*pointChunk<PointLabelTextChunk>(&b, far, touching, touching)));
    // Halving the weight shrinks the weighted box off the shared edge: the
    // icon then clears, the text does not.
    TestLabel light(LabelData{}, 0.5f);
    auto lightText = std::make_shared<PointLabelTextChunk>();
    lightText->setLabel(&light);
    lightText->setLabelBound(here);
    auto lightIcon = std::make_shared<PointLabelIconChunk>();
    lightIcon->setLabel(&light);
    lightIcon->setLabelBound(here);
    auto const neighbour = pointChunk<PointLabelTextChunk>(&b, touching, touching, touching);
    EXPECT_TRUE(lightText->compete(*neighbour));
    EXPECT_FALSE(lightIcon->compete(*neighbour));

    // A polyline: competition bound against the other's competition bound.
    auto line = polylineChunk(Box(-5, -5, 25, 25), {here});
    EXPECT_TRUE(line->compete(*pointChunk<PointLabelTextChunk>(&b, far, touching, far)));
    EXPECT_FALSE(line->compete(*pointChunk<PointLabelTextChunk>(&b, touching, far, touching)));
    EXPECT_TRUE(icon->compete(*polylineChunk(Box(5, 5, 30, 30), {Box(5, 5, 12, 12)})));
}

TEST(PointLabelBoundTest, CompetesWithPolylinesThroughTheirGlyphBoxesOnly) {
    PointLabelBound point;
    point.setBound(Box(40, 0, 50, 8));
    PolylineBound const line{Box(0, 0, 200, 200), diagonalGlyphs(0, 0, 20)};
    // Inside the overall box, between the glyphs.
    EXPECT_FALSE(point.compete(line));
    PolylineLabelBound polyline;
    polyline.getPolylineBound() = line;
    EXPECT_FALSE(point.compete(polyline));
    EXPECT_FALSE(polyline.compete(point));

    point.setBound(Box(48, 48, 60, 50));  // touches the glyph at (40, 40)-(48, 48)
    EXPECT_TRUE(point.compete(line));
    EXPECT_TRUE(point.compete(polyline));
    EXPECT_TRUE(polyline.compete(point));

    // Without parts nothing collides, even inside the overall box.
    EXPECT_FALSE(point.compete(PolylineBound{Box(0, 0, 200, 200), {}}));
}

TEST(PolylineLabelBoundTest, CompetesOnlyWhenSomeGlyphPairOverlaps) {
    PolylineLabelBound first;
    first.getPolylineBound() = PolylineBound{Box(0, 0, 200, 200), diagonalGlyphs(0, 0, 20)};
    PolylineLabelBound second;
    // Overall boxes overlap; glyphs sit one row off the first's.
    second.getPolylineBound() = PolylineBound{Box(0, 0, 200, 200), diagonalGlyphs(0, 9, 19)};
    EXPECT_FALSE(first.compete(second));
    EXPECT_FALSE(second.compete(first));

    // One glyph sharing an edge with one of the other's.
    second.getPolylineBound().boxes.push_back(Box(108, 100, 120, 108));
    EXPECT_TRUE(first.compete(second));
    EXPECT_TRUE(second.compete(first));

    // Overall boxes apart: no glyph is looked at.
    second.getPolylineBound().box = Box(300, 300, 400, 400);
    EXPECT_FALSE(first.compete(second));

    PolylineLabelBound empty;
    empty.getPolylineBound().box = Box(0, 0, 200, 200);
    EXPECT_FALSE(empty.compete(first));
    EXPECT_FALSE(first.compete(empty));
}

TEST(LabelBoundPickTest, PickTestsTheRaysScreenRectangle) {
    PointLabelBound point;
    point.setBound(Box(10, 10, 20, 20));
    EXPECT_TRUE(point.pick(rayPicking(Box(20, 15, 26, 27))));
    EXPECT_FALSE(point.pick(rayPicking(Box(21, 15, 27, 27))));

    PolylineLabelBound line;
    line.getPolylineBound() = PolylineBound{Box(0, 0, 200, 200), diagonalGlyphs(0, 0, 20)};
    EXPECT_TRUE(line.pick(rayPicking(Box(45, 45, 51, 57))));
    EXPECT_FALSE(line.pick(rayPicking(Box(50, 30, 56, 38))));  // inside the overall box only
    line.getPolylineBound().boxes.clear();
    EXPECT_FALSE(line.pick(rayPicking(Box(0, 0, 200, 200))));

    PointLabelTextChunk chunk;
    chunk.setLabelBound(Box(10, 10, 20, 20));
    chunk.setCompetitionBound(Box(100, 100, 200, 200));
    EXPECT_TRUE(chunk.pick(rayPicking(Box(18, 18, 24, 30))));
    EXPECT_FALSE(chunk.pick(rayPicking(Box(150, 150, 156, 162))));

    auto polyline = polylineChunk(Box(0, 0, 200, 200), diagonalGlyphs(0, 0, 20));
    EXPECT_TRUE(polyline->pick(rayPicking(Box(45, 45, 51, 57))));
    EXPECT_FALSE(polyline->pick(rayPicking(Box(50, 30, 56, 38))));
}

TEST(PolylineLabelChunkTest, RectangleTestUsesTheOverallLabelBox) {
    auto chunk = polylineChunk(Box(0, 0, 100, 20), {Box(0, 0, 10, 10)});
    EXPECT_TRUE(chunk->compete(V2(100, 20), V2(120, 40)));
    EXPECT_TRUE(chunk->compete(V3(50, 15, 0), V3(60, 30, 0)));  // no glyph there, but the overall box is
    EXPECT_FALSE(chunk->compete(V2(100.5f, 0), V2(120, 40)));
}

TEST(LabelChunkTest, NamesFollowTheLabelsData) {
    TestLabel label(LabelData{1.0f, "Cafe", "poi-7", "food", 0, false, true});
    PointLabelIconChunk icon;
    PolylineLabelChunk line;
    std::vector<ILabelChunk*> const chunks{&icon, &line};
    for (ILabelChunk* chunk : chunks) {
        EXPECT_EQ(chunk->getName(), "");
        EXPECT_EQ(chunk->getId(), "");
        chunk->setLabel(&label);
        EXPECT_EQ(chunk->getLabel(), &label);
        EXPECT_EQ(chunk->getName(), "Cafe");
        EXPECT_EQ(chunk->getId(), "poi-7");
        chunk->setName("other");
        chunk->setId("other");
        EXPECT_EQ(chunk->getName(), "Cafe");
    }
    LabelData renamed = label.getData();
    renamed.name = "Bakery";
    renamed.id = "poi-8";
    label.setData(renamed);
    for (ILabelChunk* chunk : chunks) {
        EXPECT_EQ(chunk->getName(), "Bakery");
        EXPECT_EQ(chunk->getId(), "poi-8");
    }
}

TEST(LabelChunkTest, ResetDropsOnlyTheLabel) {
    TestLabel label;
    PointLabelTextChunk chunk;
    chunk.setLabel(&label);
    chunk.setPadding(4);
    chunk.setTagInfo(2, "tag");
    chunk.setIndexOffset(12);
    chunk.setVertices({{1, 2, 3, 4}});
    chunk.setLabelBound(Box(0, 0, 5, 5));
    chunk.reset();
    EXPECT_EQ(chunk.getLabel(), nullptr);
    EXPECT_EQ(chunk.getPadding(), 4);
    EXPECT_EQ(chunk.getTagInfo(2), "tag");
    EXPECT_EQ(chunk.getTagInfo(3), "");
    EXPECT_EQ(chunk.getIndexOffset(), 12u);
    EXPECT_EQ(chunk.getVertices().size(), 1u);
    expectBox(chunk.getLabelBound().getBound(), Box(0, 0, 5, 5));
}

TEST(LabelChunkTest, HasNoVolumeOfItsOwn) {
    PointLabelIconChunk icon;
    PointLabelTextChunk text;
    PolylineLabelChunk line;
    auto const& bound = icon.getBound();
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(text.getBound(), bound);
    EXPECT_EQ(line.getBound(), bound);
    EXPECT_FALSE(bound->containPoint(V3(0, 0, 0)));
}

}  // namespace
