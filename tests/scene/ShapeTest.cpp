/*
 * Checks how shapes pass their content on: Shape gives the renderables of its visible meshes to a
 * collector, and the label carriers give their labels to policies found by name. Shape asks the
 * collector about its meshes and reports whether one entered, and the caller then decides to add
 * the shape. DummyShape ignores meshes, and LabelsContainerShape answers extraction from its
 * visible flag alone. LabelFixture and ExpectLabelHandOver hold the label rules once, so the
 * container shape and the container mesh are held to the same results.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "scene/SceneTestSupport.h"
#include "scene/ShapeTestSupport.h"
#include "support/LogCapture.h"
#include "support/TestLabel.h"
#include "support/TestLabelPolicy.h"
#include "varmo/graphics/renderable/RenderableMeshpart.h"
#include "varmo/scene/label/Labels.h"
#include "varmo/scene/mesh/LabelContainerMesh.h"
#include "varmo/scene/node/shape/DummyShape.h"
#include "varmo/scene/node/shape/LabelsContainerShape.h"
#include "varmo/scene/node/shape/Shape.h"

namespace varmo::scene {
namespace {

using graphics::renderable::IRenderable;
using graphics::renderable::RenderableMeshpart;
using node::shape::DummyShape;
using node::shape::LabelsContainerShape;
using node::shape::Shape;
using testing::CountingCollector;
using testing::EventCounter;
using testing::MakeBoxMesh;
using testing::Vector3;

// Hands the renderable back so that a test can compare the collected list with it by pointer.
std::shared_ptr<IRenderable> AddRenderable(mesh::IMesh& mesh) {
    auto renderable = std::make_shared<RenderableMeshpart>();
    mesh.addRenderable(renderable);
    return renderable;
}

struct ExtractionCase {
    char const* name;
    bool visible;
    bool firstInside;
    bool secondInside;
    bool expectedResult;
    // How many meshes the collector is asked about. An invisible shape asks about none; otherwise
    // both are asked about, because neither a refusal nor an entry ends the walk.
    int expectedAsked;
};

TEST(Shape, ExtractionCollectsOnlyTheMeshesThatEnter) {
    ExtractionCase const cases[] = {
        {"invisible", false, true, true, false, 0},
        {"only the second inside", true, false, true, true, 2},
        {"both outside", true, false, false, false, 2},
        {"both inside", true, true, true, true, 2},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto shape = std::make_shared<Shape>();
        auto first = MakeBoxMesh(c.firstInside ? 100 : 5000, 0);
        auto second = MakeBoxMesh(c.secondInside ? -100 : -5000, 0);
        auto firstRenderable = AddRenderable(*first);
        // The second mesh has two renderables and the first has one, so the collected count tells
        // which meshes entered: 2 for the second alone, 3 for both.
        auto secondRenderables = std::vector{AddRenderable(*second), AddRenderable(*second)};
        shape->addMesh(first);
        shape->addMesh(second);
        shape->setVisible(c.visible);

        CountingCollector collector;
        collector.setCamera(testing::MakeDownLookingCamera());
        EXPECT_EQ(shape->extractScene(&collector), c.expectedResult);
        EXPECT_EQ(collector.asked, c.expectedAsked);

        std::vector<std::shared_ptr<IRenderable const>> expected;
        if (c.visible && c.firstInside) {
            expected.push_back(firstRenderable);
        }
        if (c.visible && c.secondInside) {
            expected.insert(expected.end(), secondRenderables.begin(), secondRenderables.end());
        }
        EXPECT_EQ(collector.getRenderables(), expected);
        EXPECT_EQ(collector.getRenderableCount(), static_cast<int>(expected.size()));
        // The caller adds the shape, not the shape itself.
        EXPECT_EQ(collector.getShapeCount(), 0);
    }
}

TEST(Shape, WithoutMeshesItIsNeverExtracted) {
    Shape shape;
    CountingCollector collector;
    // With the check off no mesh would be refused, so the false result can only come from the
    // empty mesh list.
    collector.checkFrustum(false);
    EXPECT_FALSE(shape.extractScene(&collector));
}

TEST(Shape, UpdateTransformRefreshesEveryMeshBoundBeforeTheEvent) {
    Shape shape;
    auto first = MakeBoxMesh(0, 0);
    auto second = MakeBoxMesh(0, 0);
    shape.addMesh(first);
    shape.addMesh(second);
    auto& firstModel = static_cast<test::BoundPhysicsModel&>(*first->getPhysicsModel());
    auto& secondModel = static_cast<test::BoundPhysicsModel&>(*second->getPhysicsModel());

    std::vector<int> updatesSeenByListener;
    auto listener =
        base::functional::MakeDelegate<void(base::event::Event const&)>([&](base::event::Event const&) {
            // Notes the counters at the moment of the event. {1, 1} then proves that both bounds
            // were already refreshed, and also that the event came only once, since a second one
            // would add two more entries.
            updatesSeenByListener.push_back(firstModel.boundUpdates);
            updatesSeenByListener.push_back(secondModel.boundUpdates);
        });
    shape.addEventListener(node::NodeTransformUpdated, listener);

    shape.setPosition(Vector3(5, 6, 7));
    // Setting the position touches no bound; that work waits for updateTransform().
    EXPECT_EQ(firstModel.boundUpdates, 0);
    shape.updateTransform();
    EXPECT_EQ(updatesSeenByListener, (std::vector<int>{1, 1}));
    // Elements 12 and 14 of the matrix hold the x and z parts of the translation.
    EXPECT_EQ(shape.getAbsoluteModelTransform().m[12], 5.0);
    EXPECT_EQ(shape.getAbsoluteModelTransform().m[14], 7.0);
    // The listener refers to locals that are destroyed before the shape is, so it is taken off
    // while they still exist.
    shape.removeEventListener(node::NodeTransformUpdated, listener);
}

TEST(Shape, AddMeshMakesTheShapeItsOwner) {
    Shape shape;
    auto mesh = std::make_shared<mesh::Mesh>();
    shape.addMesh(mesh);
    // A null mesh is dropped without an entry, so code walking the list does not meet one from
    // here.
    shape.addMesh(nullptr);
    ASSERT_EQ(shape.getMeshes().size(), 1u);
    EXPECT_EQ(shape.getMeshes()[0], mesh);
    EXPECT_EQ(mesh->getShape(), &shape);
    shape.setPosition(Vector3(1, 2, 3));
    shape.updateTransform();
    // Compared by address: the mesh refers to its shape's matrix and keeps no copy, so it follows
    // later moves without being told.
    EXPECT_EQ(&mesh->getModelTransform(), &shape.getAbsoluteModelTransform());
}

TEST(Shape, PlainAccessAndDefaults) {
    Shape shape;
    EXPECT_EQ(shape.getZOrder(), 0);
    EXPECT_TRUE(shape.getCollisionable());
    EXPECT_TRUE(shape.getVisible());
    shape.setZOrder(-4);
    shape.setCollisionable(false);
    shape.setVisible(false);
    EXPECT_EQ(shape.getZOrder(), -4);
    EXPECT_FALSE(shape.getCollisionable());
    EXPECT_FALSE(shape.getVisible());
}

TEST(DummyShape, SharesOneEmptyMeshListAndIgnoresMeshes) {
    DummyShape first;
    DummyShape second;
    EventCounter updated(first, node::NodeTransformUpdated);
    first.addMesh(std::make_shared<mesh::Mesh>());
    first.setMeshes({std::make_shared<mesh::Mesh>()});
    first.updateTransform();
    EXPECT_TRUE(first.getMeshes().empty());
    // Both objects return the very same list. It has to stay empty, because a mesh stored through
    // one dummy would appear in all the others.
    EXPECT_EQ(&first.getMeshes(), &second.getMeshes());
    EXPECT_EQ(updated.count, 0);

    CountingCollector collector;
    collector.checkFrustum(false);
    EXPECT_FALSE(first.extractScene(&collector));

    first.setZOrder(3);
    first.setVisible(false);
    first.setCollisionable(false);
    EXPECT_EQ(first.getZOrder(), 3);
    EXPECT_FALSE(first.getVisible());
    EXPECT_FALSE(first.getCollisionable());
    // Unlike the mesh list, the flags belong to each object.
    EXPECT_TRUE(second.getVisible());
}

TEST(LabelsContainerShape, ExtractionIsItsVisibleFlagAndTouchesNothing) {
    LabelsContainerShape shape(std::make_shared<scene::label::Labels>());
    CountingCollector collector;
    // The collector has no camera and its check is still on, yet the shape is extracted, because
    // no mesh is ever put to the test.
    EXPECT_TRUE(shape.extractScene(&collector));
    shape.setVisible(false);
    EXPECT_FALSE(shape.extractScene(&collector));
    EXPECT_EQ(collector.asked, 0);
    EXPECT_EQ(collector.getRenderableCount(), 0);
    EXPECT_EQ(collector.getShapeCount(), 0);
    EXPECT_TRUE(shape.getMeshes().empty());
}

// A label that notes the tiles whose terrain height it was told to re-read.
class HeightLabel : public test::TestLabel {
public:
    void updateTerrainHeight(terrain::TileKey const& key) override { keys.push_back(key); }
    std::vector<terrain::TileKey> keys;
};

using PolicyTable = std::map<std::string, std::shared_ptr<physics::label::policy::ILabelPolicy>>;

// Five labels in groups that exercise every rule of the label hand-over, and
// one policy per known name.
struct LabelFixture {
    // The same objects as in the set, kept under their test type so that the noted keys can be
    // read.
    std::vector<std::shared_ptr<HeightLabel>> labels;
    std::shared_ptr<scene::label::Labels> set = std::make_shared<scene::label::Labels>();
    std::shared_ptr<test::RecordingLabelPolicy> poi = std::make_shared<test::RecordingLabelPolicy>();
    std::shared_ptr<test::RecordingLabelPolicy> road = std::make_shared<test::RecordingLabelPolicy>();
    std::shared_ptr<test::RecordingLabelPolicy> asleep = std::make_shared<test::RecordingLabelPolicy>();
    std::shared_ptr<test::RecordingLabelPolicy> broken = std::make_shared<test::RecordingLabelPolicy>();
    PolicyTable policies;

    LabelFixture() {
        for (int i = 0; i < 5; ++i) {
            labels.push_back(std::make_shared<HeightLabel>());
            set->labels.push_back(labels.back());
        }
        // Each group is a policy name, a first index and a count. {"road", 2, 3} covers labels 2
        // to 4, {"poi", 4, 0} is empty, and {"broken", 3, 5} would end at 8 in a list of five.
        // "unknown" has no policy in the table below.
        set->groups = {
            {"poi", 0, 2},    {"unknown", 2, 1}, {"road", 2, 3},
            {"asleep", 0, 1}, {"poi", 4, 0},     {"broken", 3, 5},
        };
        asleep->valid = false;
        policies = {{"poi", poi}, {"road", road}, {"asleep", asleep}, {"broken", broken}};
    }

    physics::label::ILabel* at(int i) const { return labels[static_cast<std::size_t>(i)].get(); }
};

using Ranges = std::vector<std::vector<physics::label::ILabel*>>;
using LabelPointers = std::vector<physics::label::ILabel*>;

// Both label carriers hand their labels on by the same rules.
void ExpectLabelHandOver(scene::label::ILabelsContainer& container, LabelFixture& f) {
    // Whole records are compared, so the fixture's policies must not have recorded anything yet.
    // The empty poi group still arrives, as an empty range, while the group without a policy is
    // passed over.
    container.extractVisibleLables(&f.policies);
    EXPECT_EQ(f.poi->added, (Ranges{{f.at(0), f.at(1)}, {}}));
    EXPECT_EQ(f.road->added, (Ranges{{f.at(2), f.at(3), f.at(4)}}));
    // Validity only matters for leaving labels.
    EXPECT_EQ(f.asleep->added, (Ranges{{f.at(0)}}));
    // A range past the end of the list is never handed on.
    EXPECT_TRUE(f.broken->added.empty());

    // Leaving labels are recorded one by one, so the empty poi group leaves no trace here. A
    // policy that is not valid gets none.
    container.extractExitLables(&f.policies);
    EXPECT_EQ(f.poi->exits, (LabelPointers{f.at(0), f.at(1)}));
    EXPECT_EQ(f.road->exits, (LabelPointers{f.at(2), f.at(3), f.at(4)}));
    EXPECT_TRUE(f.asleep->exits.empty());
    EXPECT_TRUE(f.broken->exits.empty());

    terrain::TileKey const key{12, 34, 56};
    container.updateTerrainHeight(key);
    for (auto const& label : f.labels) {
        // One key per label, although labels 0 and 2 each appear in two groups: the update goes
        // through the label list and not through the groups.
        EXPECT_EQ(label->keys, std::vector<terrain::TileKey>{key});
    }
    EXPECT_EQ(container.getLabels(), f.set);
}

TEST(LabelsContainerShape, HandsItsLabelsToTheirPolicies) {
    LabelFixture f;
    // The capture must exist before the shape, because the constructor reports the group that runs
    // past the list. Handing labels over later must not be needed to bring the message out.
    test::LogCapture log;
    LabelsContainerShape shape(f.set);
    EXPECT_EQ(log.count("\"broken\""), 1u);
    ExpectLabelHandOver(shape, f);
}

TEST(LabelsContainerShape, StartsWithoutLabelsAndTakesThemLater) {
    LabelFixture f;
    LabelsContainerShape shape;
    EXPECT_EQ(shape.getLabels(), nullptr);
    // Without labels these calls must simply return. The policies' records stay empty, which also
    // keeps the fixture fresh for the full check at the end.
    shape.extractVisibleLables(&f.policies);
    shape.extractExitLables(&f.policies);
    shape.updateTerrainHeight({1, 1, 1});
    EXPECT_TRUE(f.poi->added.empty());
    EXPECT_TRUE(f.poi->exits.empty());
    shape.setLabels(f.set);
    ExpectLabelHandOver(shape, f);
}

TEST(LabelContainerMesh, HandsItsLabelsToTheirPolicies) {
    LabelFixture f;
    test::LogCapture log;
    // The mesh reports the bad range on construction just as the shape does, once for the group
    // and not once per label.
    mesh::LabelContainerMesh mesh(f.set);
    EXPECT_EQ(log.count("\"broken\""), 1u);
    ExpectLabelHandOver(mesh, f);
}

}  // namespace
}  // namespace varmo::scene
