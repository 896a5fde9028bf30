#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "geometry/PlacementTestSupport.h"
#include "support/TestLabelPolicy.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/physics/chunk/PolylineLabelChunk.h"
#include "varmo/physics/pick/Collision.h"

namespace varmo::test::placement {
namespace {

using physics::bvh::LabelBVHNode;
using Ray = math::intersection::RayT<double, double>;

// The pick rectangle around a screen point, as a view makes it.
Ray pickAt(double x, double y) {
    Ray ray;
    ray.origin = math::algebra::Vector3T<double, double>(0, 0, 100);
    ray.pickLower = math::algebra::Vector2T<double, double>(x - 3, y - 10.8);
    ray.pickUpper = math::algebra::Vector2T<double, double>(x + 3, y + 1.2);
    return ray;
}

void expectBound(LabelBVHNode const& node, double x0, double y0, double x1, double y1) {
    auto const bound = node.getBound();
    EXPECT_DOUBLE_EQ(bound->getMin().x, x0);
    EXPECT_DOUBLE_EQ(bound->getMin().y, y0);
    EXPECT_DOUBLE_EQ(bound->getMax().x, x1);
    EXPECT_DOUBLE_EQ(bound->getMax().y, y1);
}

TEST(LabelBVHNode, ViewportSplitsFirstAcrossYIntoFourLeaves) {
    PlacementView pv(1024, 768);
    auto const& root = *pv.info.screenBvh;
    EXPECT_FALSE(root.isLeaf());
    EXPECT_FLOAT_EQ(root.getCellSize().x, 512.0f);
    EXPECT_FLOAT_EQ(root.getCellSize().y, 256.0f);
    expectBound(root, -50, -50, 1074, 818);
    // Across y first: 562 is not above twice 434.
    expectBound(*root.getLeft(), -50, -50, 1074, 384);
    expectBound(*root.getRight(), -50, 384, 1074, 818);
    for (auto const* half : {root.getLeft().get(), root.getRight().get()}) {
        ASSERT_FALSE(half->isLeaf());
        for (auto const* leaf : {half->getLeft().get(), half->getRight().get()}) {
            ASSERT_TRUE(leaf->isLeaf());
            auto const b = leaf->getBound();
            EXPECT_DOUBLE_EQ(b->getMax().x - b->getMin().x, 562.0);
            EXPECT_DOUBLE_EQ(b->getMax().y - b->getMin().y, 434.0);
        }
    }
    expectBound(*root.getLeft()->getRight(), 512, -50, 1074, 384);
}

TEST(LabelBVHNode, ChunkRejectedByItsSecondLeafIsTakenOutOfTheFirst) {
    PlacementView pv;
    auto& tree = *pv.info.screenBvh;
    std::vector<std::string> const competing{"p"};
    // Top-left leaf spans x -50..512, top-right 512..1074 (y -50..384).
    BoxLabel placed(box(700, 100, 20, 20));
    ASSERT_TRUE(tree.registChunk(placed.iconChunk, competing, "p"));

    BoxLabel spanning(box(500, 100, 220, 20));
    EXPECT_FALSE(tree.registChunk(spanning.iconChunk, competing, "p"));
    auto const& topLeft = tree.getLeft()->getLeft()->getTable();
    auto const& topRight = tree.getLeft()->getRight()->getTable();
    EXPECT_TRUE(topLeft.at("p").empty());
    ASSERT_EQ(topRight.at("p").size(), 1u);

    // A free chunk across the same border lands in both leaves.
    BoxLabel free(box(500, 200, 20, 20));
    EXPECT_TRUE(tree.registChunk(free.iconChunk, competing, "p"));
    EXPECT_EQ(topLeft.at("p").size(), 1u);
    EXPECT_EQ(topRight.at("p").size(), 2u);

    // A chunk outside the tree's area is not registered anywhere.
    BoxLabel outside(box(2000, 2000, 10, 10));
    EXPECT_FALSE(tree.registChunk(outside.iconChunk, competing, "p"));
}

TEST(LabelBVHNode, PartsOfOneLabelNeverBlockEachOther) {
    PlacementView pv;
    auto& tree = *pv.info.screenBvh;
    std::vector<std::string> const competing{"p"};
    BoxLabel label(box(100, 100, 40, 40));
    label.setText({box(110, 110, 40, 10)}, {LayoutType::Center}, LayoutType::Center);
    label.label->getText().makeBound(label.label->getConstIcon());
    EXPECT_TRUE(tree.registChunk(label.iconChunk, competing, "p"));
    EXPECT_TRUE(tree.registChunk(label.textChunk, competing, "p"));

    BoxLabel other(box(120, 120, 5, 5));
    EXPECT_FALSE(tree.registChunk(other.iconChunk, competing, "p"));
    // Placements under a name that is not competing do not block.
    EXPECT_TRUE(tree.registChunk(other.iconChunk, {"q"}, "q"));
}

TEST(LabelBVHNode, PickReportsTheLabelAndResetEmptiesTheTree) {
    PlacementView pv;
    auto& tree = *pv.info.screenBvh;
    RecordingLabelPolicy policy;
    physics::label::policy::PolicyData data;
    data.name = "pois";
    policy.setPolicyData(data);

    BoxLabel label(box(100, 100, 40, 40), "poi-7");
    auto labelData = label.label->getData();
    labelData.type = "cafe";
    label.label->setData(labelData);
    label.label->setPixelOffset(Vector2f(3, -4));
    label.label->setPosition(math::algebra::Vector2T<double, double>(10, 20));
    label.label->setPolicy(&policy);
    ASSERT_TRUE(tree.registChunk(label.iconChunk, {}, "layer-a"));
    pv.info.clickablePolicyNames = {"layer-a"};

    physics::pick::Collision collision;
    EXPECT_FALSE(tree.intersectRay(&collision, pickAt(500, 500)));
    ASSERT_TRUE(tree.intersectRay(&collision, pickAt(120, 120)));
    EXPECT_EQ(collision.id, "poi-7");
    EXPECT_EQ(collision.type, "cafe");
    EXPECT_EQ(collision.groupId, "pois");
    EXPECT_EQ(collision.chunk, label.iconChunk);
    EXPECT_FLOAT_EQ(collision.pixelOffset.x, 3.0f);
    EXPECT_FLOAT_EQ(collision.pixelOffset.y, -4.0f);
    EXPECT_DOUBLE_EQ(collision.position.x, 10.0);
    EXPECT_DOUBLE_EQ(collision.position.y, 20.0);
    EXPECT_NEAR(collision.distance, std::sqrt(100.0 + 400.0 + 10000.0), 1e-9);

    // Without a policy the layer name stands in.
    label.label->setPolicy(nullptr);
    ASSERT_TRUE(tree.intersectRay(&collision, pickAt(120, 120)));
    EXPECT_EQ(collision.groupId, "layer-a");

    // A layer missing from the picking order is not looked at.
    pv.info.clickablePolicyNames = {"other"};
    EXPECT_FALSE(tree.intersectRay(&collision, pickAt(120, 120)));
    pv.info.clickablePolicyNames = {"layer-a"};

    auto const left = tree.getLeft();
    tree.reset();
    EXPECT_EQ(tree.getLeft(), left);
    EXPECT_FALSE(tree.intersectRay(&collision, pickAt(120, 120)));
}

// What a hidden policy hands to the exits: the labels registered under its
// name, each once however many leaves it spans, without those destroyed
// since (their chunks no longer lead back to them), and still after a new
// viewport split the leaves they were listed in.
TEST(LabelBVHNode, CollectedLabelsAreTheLayersLiveOnesOnceEachAcrossARebuild) {
    PlacementView pv(1024, 768);
    auto& tree = *pv.info.screenBvh;
    BoxLabel straddling(box(490, 360, 40, 40));
    BoxLabel kept(box(100, 100, 40, 40));
    BoxLabel destroyed(box(700, 500, 40, 40));
    BoxLabel elsewhere(box(300, 600, 40, 40));
    for (auto* label : {&straddling, &kept, &destroyed}) {
        ASSERT_TRUE(tree.registChunk(label->iconChunk, {}, "pois"));
    }
    ASSERT_TRUE(tree.registChunk(elsewhere.iconChunk, {}, "other"));
    destroyed.iconChunk->setLabel(nullptr);

    using Labels = std::unordered_set<physics::label::ILabel const*>;
    Labels const expected{straddling.label.get(), kept.label.get()};
    Labels collected;
    tree.collectLabels("pois", &collected);
    EXPECT_EQ(collected, expected);
    Labels none;
    tree.collectLabels("absent", &none);
    EXPECT_TRUE(none.empty());

    pv.view.setViewport({0, 0, 4096, 3072});
    tree.build();
    Labels rebuilt;
    tree.collectLabels("pois", &rebuilt);
    EXPECT_EQ(rebuilt, expected);
}

TEST(LabelBVHNode, LayerOrderDecidesAndNonClickableLabelsAreSkipped) {
    PlacementView pv;
    auto& tree = *pv.info.screenBvh;
    BoxLabel first(box(100, 100, 40, 40), "first");
    BoxLabel second(box(100, 100, 40, 40), "second");
    ASSERT_TRUE(tree.registChunk(first.iconChunk, {}, "a"));
    ASSERT_TRUE(tree.registChunk(second.iconChunk, {}, "b"));

    physics::pick::Collision collision;
    pv.info.clickablePolicyNames = {"b", "a"};
    ASSERT_TRUE(tree.intersectRay(&collision, pickAt(120, 120)));
    EXPECT_EQ(collision.id, "second");

    second.label->setClickable(false);
    ASSERT_TRUE(tree.intersectRay(&collision, pickAt(120, 120)));
    EXPECT_EQ(collision.id, "first");

    first.label->setClickable(false);
    EXPECT_FALSE(tree.intersectRay(&collision, pickAt(120, 120)));
}


// What a leaf decides, asked of every chunk it lists: a chunk collides when,
// in a leaf its label box meets, a chunk of another label under a competing
// layer competes with it.
bool collidesByFullScan(LabelBVHNode const& node, physics::chunk::ILabelChunk const& chunk,
                        std::vector<std::string> const& competing) {
    auto const& bound = *node.getBound();
    if (!chunk.compete(bound.getMin(), bound.getMax())) {
        return false;
    }
    if (!node.isLeaf()) {
        return collidesByFullScan(*node.getLeft(), chunk, competing) ||
               collidesByFullScan(*node.getRight(), chunk, competing);
    }
    for (auto const& name : competing) {
        auto const found = node.getTable().find(name);
        if (found == node.getTable().end()) {
            continue;
        }
        for (auto const& placed : found->second) {
            if (chunk.compete(*placed) && placed->getLabel() != chunk.getLabel()) {
                return true;
            }
        }
    }
    return false;
}

bool meetsALeaf(LabelBVHNode const& node, physics::chunk::ILabelChunk const& chunk) {
    auto const& bound = *node.getBound();
    if (!chunk.compete(bound.getMin(), bound.getMax())) {
        return false;
    }
    return node.isLeaf() || meetsALeaf(*node.getLeft(), chunk) || meetsALeaf(*node.getRight(), chunk);
}

std::size_t registeredCount(LabelBVHNode const& node) {
    if (!node.isLeaf()) {
        return registeredCount(*node.getLeft()) + registeredCount(*node.getRight());
    }
    std::size_t count = 0;
    for (auto const& [name, list] : node.getTable()) {
        count += list.size();
    }
    return count;
}

// A layer's index of cells catches up only when a newcomer competes with the
// layer, so a removal may come before or after its chunk was indexed; a
// rebuilt tree indexes its layers again. Either way the chunk is gone from
// the answers, and the chunk placed after it in its place is found there.
TEST(LabelBVHNode, RemovalUndoesARegistrationWhetherOrNotItWasIndexed) {
    struct Case {
        char const* name;
        bool indexedBeforeRemoval;
        bool rebuiltAfterRemoval;
    };
    Case const cases[] = {
        {"never indexed", false, false},
        {"indexed", true, false},
        {"indexed, tree rebuilt", true, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        PlacementView pv;
        auto& tree = *pv.info.screenBvh;
        std::vector<std::string> const competing{"p"};
        BoxLabel earlier(box(60, 60, 20, 20));
        BoxLabel removed(box(100, 100, 40, 40));
        ASSERT_TRUE(tree.registChunk(earlier.iconChunk, {}, "p"));
        ASSERT_TRUE(tree.registChunk(removed.iconChunk, {}, "p"));
        if (c.indexedBeforeRemoval) {
            // In the same leaf, away from both.
            BoxLabel probe(box(300, 300, 10, 10));
            ASSERT_TRUE(tree.registChunk(probe.iconChunk, competing, "q"));
        }
        tree.removeLastRegisteredChunk(removed.iconChunk, "p");
        if (c.rebuiltAfterRemoval) {
            tree.build();
        }

        // Listed without a question asked, so the next one indexes it.
        BoxLabel inItsPlace(box(110, 110, 20, 20));
        ASSERT_TRUE(tree.registChunk(inItsPlace.iconChunk, {}, "p"));
        BoxLabel onTheNewOne(box(115, 115, 5, 5));
        EXPECT_FALSE(tree.registChunk(onTheNewOne.iconChunk, competing, "p"));
        BoxLabel onTheEarlierOne(box(65, 65, 5, 5));
        EXPECT_FALSE(tree.registChunk(onTheEarlierOne.iconChunk, competing, "p"));
        BoxLabel whereOnlyTheRemovedOneWas(box(132, 132, 6, 6));
        EXPECT_TRUE(tree.registChunk(whereOnlyTheRemovedOneWas.iconChunk, competing, "p"));
        EXPECT_EQ(registeredCount(tree), 3u + (c.indexedBeforeRemoval ? 1u : 0u));
    }
}

// The leaves find a newcomer's rivals through an index of cells; whatever
// the boxes (competition boxes wider than the label box, boxes across and
// past the leaf edges, empty boxes, polyline parts), after removals and a
// rebuild of the tree, each answer matches asking every listed chunk.
TEST(LabelBVHNode, CellIndexAnswersAsAFullScanOfTheLeaves) {
    PlacementView pv;
    auto& tree = *pv.info.screenBvh;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> position(-150.0f, 1200.0f);
    std::uniform_real_distribution<float> size(1.0f, 90.0f);
    std::uniform_real_distribution<float> grow(1.0f, 3.0f);
    std::uniform_int_distribution<int> pick(0, 99);
    std::vector<std::string> const layers{"a", "b", "c"};

    std::vector<std::unique_ptr<BoxLabel>> labels;
    std::vector<std::shared_ptr<physics::chunk::PolylineLabelChunk>> lines;
    std::vector<std::shared_ptr<physics::chunk::PointLabelTextChunk>> texts;
    auto const randomBox = [&] { return box(position(random), position(random) * 0.8f, size(random), size(random)); };
    auto const scaled = [](Box const& b, float by) {
        auto const center = b.getCenter();
        auto const half = (center - b.min) * by;
        return Box(center - half, center + half);
    };
    // A chunk of a new label, or the text of an earlier one.
    auto const makeChunk = [&]() -> std::shared_ptr<physics::chunk::ILabelChunk> {
        int const kind = pick(random);
        if (kind < 10) {
            auto line = std::make_shared<physics::chunk::PolylineLabelChunk>();
            auto& labelBound = line->getPolylineLabelBound().getPolylineBound();
            auto& competitionBound = line->getPolylineCompetitionBound().getPolylineBound();
            labelBound.box = Box();
            for (int i = 0; i < 3; ++i) {
                Box const part = box(position(random), position(random) * 0.8f, size(random) * 0.3f, 8.0f);
                labelBound.boxes.push_back(part);
                labelBound.box.min = Vector2f(std::min(labelBound.box.min.x, part.min.x),
                                              std::min(labelBound.box.min.y, part.min.y));
                labelBound.box.max = Vector2f(std::max(labelBound.box.max.x, part.max.x),
                                              std::max(labelBound.box.max.y, part.max.y));
            }
            competitionBound = labelBound;
            lines.push_back(line);
            return line;
        }
        if (kind < 35 && !labels.empty()) {
            // A new chunk each time: a chunk's boxes stay put while it is
            // registered.
            auto const text = std::make_shared<physics::chunk::PointLabelTextChunk>();
            text->setLabel(labels[static_cast<std::size_t>(pick(random)) % labels.size()]->get());
            Box const textBox = randomBox();
            text->setLabelBound(textBox);
            text->setCompetitionBound(scaled(textBox, grow(random)));
            texts.push_back(text);
            return text;
        }
        labels.push_back(std::make_unique<BoxLabel>(randomBox()));
        auto& icon = *labels.back()->iconChunk;
        Box const iconBox = icon.getLabelBound().getBound();
        if (kind < 40) {
            // Empty: nothing keeps min below max.
            icon.setLabelBound(Box(iconBox.max, iconBox.min));
        }
        float const by = grow(random);
        icon.setCompetitionBound(scaled(iconBox, by));
        icon.setWeightedBound(scaled(iconBox, by * (kind % 2 == 0 ? 0.95f : 1.0f)));
        return labels.back()->iconChunk;
    };

    int registered = 0;
    int collided = 0;
    for (int round = 0; round < 6; ++round) {
        if (round == 3) {
            // The leaves change size; chunks still listed are indexed anew.
            pv.view.setViewport({0, 0, 1500, 600});
            tree.build();
        } else {
            pv.newFrame();
        }
        for (int i = 0; i < 400; ++i) {
            auto const chunk = makeChunk();
            std::vector<std::string> competing;
            for (auto const& name : layers) {
                if (pick(random) < 70) {
                    competing.push_back(name);
                }
            }
            std::string const& layer = layers[static_cast<std::size_t>(pick(random)) % layers.size()];
            bool const expected = !collidesByFullScan(tree, *chunk, competing);
            std::size_t const before = registeredCount(tree);
            bool const placed = tree.registChunk(chunk, competing, layer);
            if (!expected) {
                ASSERT_FALSE(placed) << "round " << round << ", chunk " << i;
                ASSERT_EQ(registeredCount(tree), before);
                ++collided;
                continue;
            }
            // Free, it is placed unless it meets no leaf.
            ASSERT_EQ(placed, meetsALeaf(tree, *chunk)) << "round " << round << ", chunk " << i;
            if (placed) {
                ++registered;
                if (pick(random) < 15) {
                    tree.removeLastRegisteredChunk(chunk, layer);
                    ASSERT_EQ(registeredCount(tree), before);
                }
            }
        }
    }
    // Both answers came up often.
    EXPECT_GT(registered, 300);
    EXPECT_GT(collided, 300);
}

}  // namespace
}  // namespace varmo::test::placement
