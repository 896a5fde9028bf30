/*
 * Drives DefaultSceneManager without a render view, through recording layers that append "id:call"
 * strings to one shared journal, so a test can check which layers were reached and in what order.
 * The manager keeps two collections that can disagree: an id table, seen through getLayers and
 * getLayer, and an insertion list, seen through extractScene. Camera transforms take another path:
 * the event raises the terrain's needs-update flag, and the manager's next update consumes it.
 * Tests that compare the journal after some setup clear it first, so that only the calls in
 * question are left.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "scene/SceneTestSupport.h"
#include "support/SceneDoubles.h"
#include "varmo/scene/DefaultSceneManager.h"
#include "varmo/scene/factory/SceneManagerFactory.h"
#include "varmo/scene/node/camera/Camera.h"
#include "varmo/scene/node/camera/lense/PerspectiveLense.h"
#include "varmo/scene/terrain/DefaultTerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/scene/terrain/TerrainBase.h"
#include "varmo/scene/traverser/ITileTraverser.h"
#include "varmo/scene/traverser/TileTraverser.h"

namespace varmo::scene {
namespace {

using test::RecordingLayer;
using test::StubContentManager;
using testing::Vector3;

using Journal = std::vector<std::string>;

// A terrain that counts the tile-system updates it would run: one per update
// with the needs-update flag raised.
class CountingTerrain : public terrain::TerrainBase {
public:
    // Created here because initialize is empty and SetTerrainOnlyStoresTheTerrain dereferences
    // getTraverser() right after setTerrain.
    CountingTerrain() { _traverser = std::make_shared<traverser::TileTraverser>(); }
    void initialize() override {}
    void update() override {
        // Lowering the flag here is what merges several raises into one count: two camera moves
        // followed by two updates take the counter from 0 to 1 and leave it there.
        if (_needUpdate) {
            ++updates;
            _needUpdate = false;
        }
    }
    // Only counts, so the flag and the traverser can still be inspected after the manager has let
    // go of the terrain.
    void release() override { ++releases; }
    std::shared_ptr<terrain::ITileSystem> getTileSystem() const override { return nullptr; }
    bool hasHeight() const override { return false; }

    int updates = 0;
    int releases = 0;
};

class SceneManagerTest : public ::testing::Test {
protected:
    // Every layer gets the fixture's journal, so calls on different layers are recorded in one
    // common sequence.
    std::shared_ptr<RecordingLayer> layer(std::string const& id) {
        return std::make_shared<RecordingLayer>(id, journal);
    }
    // The ids of the layers the frame's extraction asked, in order.
    Journal extracted() {
        // Wipes whatever was recorded before, so compare earlier entries before calling this.
        journal->clear();
        traverser::ShapeCollectorTable table;
        manager.extractScene(table);
        Journal ids;
        for (auto const& entry : *journal) {
            // Keeps the part before the colon: "roads:extract" becomes "roads". An entry without a
            // colon would be kept whole.
            ids.push_back(entry.substr(0, entry.find(':')));
        }
        return ids;
    }
    // The returned pointer keeps the terrain alive for checks after the manager drops it.
    std::shared_ptr<CountingTerrain> useCountingTerrain() {
        auto terrain = std::make_shared<CountingTerrain>();
        manager.setTerrain(terrain);
        return terrain;
    }

    // Clear the contents instead of assigning a new journal: layers are given this pointer when
    // they are made.
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    DefaultSceneManager manager{nullptr};
};

TEST_F(SceneManagerTest, StartsWithAnInitialisedDefaultTerrainAndAListenedCamera) {
    auto const& terrain = manager.getTerrain();
    // The ASSERT checks stop the test before a null pointer is dereferenced further down.
    ASSERT_NE(std::dynamic_pointer_cast<terrain::DefaultTerrain>(terrain), nullptr);
    ASSERT_NE(terrain->getTraverser(), nullptr);
    ASSERT_NE(terrain->getTileSystem(), nullptr);
    EXPECT_EQ(terrain->getTileSystem()->getTerrain(), terrain.get());
    EXPECT_EQ(terrain->getTileSystem()->getTileInfoPerLevel(7).scale, 1.0);

    auto const& camera = manager.getCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<node::camera::lense::PerspectiveLense>(camera->getLense()), nullptr);
    EXPECT_EQ(terrain->getTraverser()->getCamera(), camera);
    EXPECT_EQ(camera->getEventListeners(node::NodeTransformUpdated)->size(), 1u);

    // Checked low first, so the raised flag below can only come from the camera's transform event.
    EXPECT_FALSE(terrain->isUpdate());
    camera->updateTransform();
    EXPECT_TRUE(terrain->isUpdate());
    EXPECT_TRUE(manager.getLayers().empty());
    EXPECT_EQ(manager.getContentManager(), nullptr);
}

TEST_F(SceneManagerTest, FactoryStoresTheViewAndTheContentManager) {
    auto content = std::make_shared<StubContentManager>();
    auto made = factory::CreateDefaultSceneManager(nullptr, content);
    EXPECT_EQ(made->getContentManager(), content);
    EXPECT_EQ(made->getRenderView(), nullptr);
    EXPECT_NE(dynamic_cast<DefaultSceneManager*>(made.get()), nullptr);
    // A null content manager is accepted and stored as it is.
    EXPECT_EQ(factory::CreateDefaultSceneManager(nullptr, nullptr)->getContentManager(), nullptr);
}

TEST_F(SceneManagerTest, LayersWithOneIdAreAllExtractedWhileTheNewerIsLookedUp) {
    auto older = layer("roads");
    auto newer = layer("roads");
    manager.addLayer(older, false);
    manager.addLayer(newer, false);
    traverser::ShapeCollectorTable table;
    manager.extractScene(table);
    // Both were asked, the older first; the table keeps the first filing.
    EXPECT_EQ(*journal, (Journal{"roads:registTerrain", "roads:setContentManager", "roads:setCamera",
                                 "roads:registTerrain", "roads:setContentManager", "roads:setCamera",
                                 "roads:extract", "roads:extract"}));
    // Both layers file under the key "roads", so this tells apart which of the two filings
    // survived.
    EXPECT_EQ(table.at("roads").get(), older->getShapeCollector());
    EXPECT_EQ(manager.getLayer("roads"), newer);
    EXPECT_EQ(manager.getLayers().size(), 1u);

    // Removal by id takes the newer layer out of both collections. The older one does not move
    // back into the id table, so it can no longer be looked up.
    manager.removeLayer("roads");
    EXPECT_EQ(manager.getLayer("roads"), nullptr);
    EXPECT_TRUE(manager.getLayers().empty());
    // The older one is still in the insertion list and keeps being asked.
    journal->clear();
    // Without this the older layer's filing from the first extraction would satisfy the last check
    // by itself.
    table.clear();
    manager.extractScene(table);
    EXPECT_EQ(*journal, Journal{"roads:extract"});
    EXPECT_EQ(table.at("roads").get(), older->getShapeCollector());
}

TEST_F(SceneManagerTest, LookupAndRemovalOfAbsentLayersChangeNothing) {
    auto a = layer("a");
    manager.addLayer(a, false);
    EXPECT_EQ(manager.getLayer("zzz"), nullptr);
    manager.removeLayer("zzz");
    // This layer was never added, so removal by pointer must cope with a stranger as removal by id
    // does.
    manager.removeLayer(layer("b"));
    EXPECT_EQ(extracted(), Journal{"a"});
    EXPECT_EQ(manager.getLayer("a"), a);
}

TEST_F(SceneManagerTest, RemovingTheTerrainLayerEmptiesTheTerrainsLayerOnly) {
    auto const& terrain = manager.getTerrain();
    auto first = layer("first");
    auto ground = layer("ground");
    auto other = layer("other");
    manager.addLayer(first, true);
    // The later terrain layer wins: ground takes the place that first held until now.
    manager.addLayer(ground, true);
    manager.addLayer(other, false);
    EXPECT_EQ(terrain->getTerrainLayer(), ground);

    // Neither a former terrain layer nor a plain one is the terrain layer now.
    manager.removeLayer(first);
    manager.removeLayer(other);
    EXPECT_EQ(terrain->getTerrainLayer(), ground);
    manager.removeLayer(ground);
    EXPECT_EQ(terrain->getTerrainLayer(), nullptr);
    // Removal neither releases a layer nor unregisters its terrain.
    EXPECT_FALSE(ground->isReleased());
    EXPECT_EQ(ground->getTerrain(), terrain);
}

TEST_F(SceneManagerTest, IdTableIsAscendingWhileExtractionFollowsInsertion) {
    // The insertion order differs from the sorted order, so neither expectation below can pass by
    // accident.
    for (auto const* id : {"m", "b", "z", "a"}) {
        manager.addLayer(layer(id), false);
    }
    Journal ids;
    for (auto const& [id, entry] : manager.getLayers()) {
        ids.push_back(id);
        EXPECT_EQ(entry->getId(), id);
    }
    EXPECT_EQ(ids, (Journal{"a", "b", "m", "z"}));
    EXPECT_EQ(extracted(), (Journal{"m", "b", "z", "a"}));
}

TEST_F(SceneManagerTest, AddLayerHandsOverTerrainContentManagerAndThenCamera) {
    auto content = std::make_shared<StubContentManager>();
    auto own = std::make_shared<StubContentManager>();
    manager.setContentManager(content);
    auto plain = layer("plain");
    auto keeping = layer("keeping");
    // Set before the journal is cleared, because this call would otherwise be recorded like the
    // manager's own.
    keeping->setContentManager(own);
    journal->clear();

    manager.addLayer(plain, false);
    manager.addLayer(keeping, false);
    // Five entries, not six: a layer that already has a content manager is not given the
    // manager's.
    EXPECT_EQ(*journal, (Journal{"plain:registTerrain", "plain:setContentManager", "plain:setCamera",
                                 "keeping:registTerrain", "keeping:setCamera"}));
    EXPECT_EQ(plain->getContentManager(), content);
    EXPECT_EQ(keeping->getContentManager(), own);
    EXPECT_EQ(plain->getTerrain(), manager.getTerrain());
    EXPECT_EQ(plain->getCamera(), manager.getCamera());

    // A later content manager does not reach layers already added.
    manager.setContentManager(own);
    EXPECT_EQ(plain->getContentManager(), content);
}

TEST_F(SceneManagerTest, BulkLayerSwitchesReachTheIdTable) {
    auto shadowed = layer("x");
    auto x = layer("x");
    auto y = layer("y");
    auto z = layer("z");
    // The second "x" takes the table entry from shadowed, which stays in the insertion list only.
    for (auto const& l : {shadowed, x, y, z}) {
        manager.addLayer(l, false);
    }
    journal->clear();
    manager.enableAllLayer();
    // Four layers were added but three are switched, since the walk goes over the id table.
    EXPECT_EQ(*journal, (Journal{"x:enable", "y:enable", "z:enable"}));
    EXPECT_FALSE(shadowed->getEnable());

    y->setEnable(false);
    journal->clear();
    manager.resetAllLayer();
    // y is absent because reset passes over disabled layers.
    EXPECT_EQ(*journal, (Journal{"x:reset", "z:reset"}));

    journal->clear();
    manager.disableAllLayer();
    // Unlike reset, disable is also called on y, which is already off.
    EXPECT_EQ(*journal, (Journal{"x:disable", "y:disable", "z:disable"}));
    for (auto const& l : {x, y, z}) {
        EXPECT_FALSE(l->getEnable());
    }
}

TEST_F(SceneManagerTest, ACameraChangeReachesLayersTraverserAndListener) {
    auto const& terrain = manager.getTerrain();
    // A copy, so that it still names the first camera after setCamera.
    auto const oldCamera = manager.getCamera();
    auto camera = std::make_shared<node::camera::Camera>();

    // No layer yet: the traverser and the listener still move over.
    manager.setCamera(camera);
    EXPECT_EQ(manager.getCamera(), camera);
    EXPECT_EQ(terrain->getTraverser()->getCamera(), camera);
    EXPECT_EQ(oldCamera->getEventListeners(node::NodeTransformUpdated)->size(), 0u);
    // The old camera must fire first, while the flag is low; after the new one has raised it, this
    // check would prove nothing. It also shows that switching cameras does not raise the flag.
    oldCamera->updateTransform();
    EXPECT_FALSE(terrain->isUpdate());
    camera->updateTransform();
    EXPECT_TRUE(terrain->isUpdate());

    auto a = layer("a");
    manager.addLayer(a, false);
    auto next = std::make_shared<node::camera::Camera>();
    manager.setCamera(next);
    EXPECT_EQ(a->getCamera(), next);
}

TEST_F(SceneManagerTest, SeveralCameraMovesInAFrameCauseOneTerrainUpdate) {
    auto terrain = useCountingTerrain();
    auto const& camera = manager.getCamera();
    // Setting a terrain does not schedule an update by itself, so the count starts from 0.
    manager.update();
    EXPECT_EQ(terrain->updates, 0);

    camera->setPosition(Vector3(0, 0, 1000));
    camera->updateTransform();
    camera->setPosition(Vector3(10, 0, 1000));
    camera->updateTransform();
    manager.update();
    EXPECT_EQ(terrain->updates, 1);
    // A frame without camera moves.
    manager.update();
    EXPECT_EQ(terrain->updates, 1);
    // The position is unchanged here: updateTransform alone is enough to raise the flag.
    camera->updateTransform();
    manager.update();
    EXPECT_EQ(terrain->updates, 2);
}

TEST_F(SceneManagerTest, SetTerrainOnlyStoresTheTerrain) {
    // Held by value, so it still refers to the old terrain once another is set.
    auto const previous = manager.getTerrain();
    auto a = layer("a");
    manager.addLayer(a, false);
    auto terrain = useCountingTerrain();
    EXPECT_EQ(manager.getTerrain(), terrain);
    // The current camera is not passed on to the new terrain's traverser; setCamera is the call
    // that does that.
    EXPECT_EQ(terrain->getTraverser()->getCamera(), nullptr);
    // Still the terrain's own layer that draws nothing.
    ASSERT_NE(terrain->getTerrainLayer(), nullptr);
    EXPECT_EQ(terrain->getTerrainLayer()->getId(), "terrain");
    // A layer stays registered with the terrain it was added under.
    EXPECT_EQ(a->getTerrain(), previous);
    EXPECT_NE(previous->getTraverser(), nullptr);
}

TEST_F(SceneManagerTest, RemoveAllLayerDropsLayersAndTerrain) {
    auto terrain = useCountingTerrain();
    auto older = layer("a");
    manager.addLayer(older, false);
    // Shadows older in the id table, so an empty table alone would not show that older is gone;
    // the extraction check covers the insertion list.
    manager.addLayer(layer("a"), false);
    manager.addLayer(layer("b"), true);
    manager.removeAllLayer();

    EXPECT_TRUE(manager.getLayers().empty());
    EXPECT_TRUE(extracted().empty());
    EXPECT_EQ(terrain->releases, 1);
    EXPECT_EQ(terrain->getTerrainLayer(), nullptr);
    EXPECT_EQ(manager.getTerrain(), nullptr);
    // Layers are dropped without being released, in contrast to release(), which releases them.
    EXPECT_FALSE(older->isReleased());

    // Until the next setTerrain an update does nothing, and a camera move has
    // no terrain to flag.
    manager.getCamera()->updateTransform();
    manager.update();
    EXPECT_EQ(terrain->updates, 0);
    EXPECT_FALSE(terrain->isUpdate());

    // Layers can be added again before a terrain is set.
    auto later = layer("later");
    // Even with the terrain flag set, a null terrain is tolerated: the layer is handed null and
    // still joins the insertion list.
    manager.addLayer(later, true);
    EXPECT_EQ(later->getTerrain(), nullptr);
    EXPECT_EQ(extracted(), Journal{"later"});
}

TEST_F(SceneManagerTest, ReleaseKeepsTheInsertionListCameraAndContentManager) {
    auto content = std::make_shared<StubContentManager>();
    manager.setContentManager(content);
    auto terrain = useCountingTerrain();
    auto const camera = manager.getCamera();
    auto a = layer("a");
    auto b = layer("b");
    manager.addLayer(a, false);
    manager.addLayer(b, false);

    manager.release();
    EXPECT_TRUE(a->isReleased());
    EXPECT_TRUE(b->isReleased());
    EXPECT_TRUE(manager.getLayers().empty());
    EXPECT_EQ(terrain->releases, 1);
    EXPECT_EQ(manager.getTerrain(), nullptr);
    EXPECT_EQ(manager.getCamera(), camera);
    EXPECT_EQ(manager.getContentManager(), content);
    // The listener goes although the camera stays, so later moves no longer reach the terrain.
    EXPECT_EQ(camera->getEventListeners(node::NodeTransformUpdated)->size(), 0u);
    camera->updateTransform();
    EXPECT_FALSE(terrain->isUpdate());
    // Documented: the released layers are still walked, so views stop drawing
    // before they release their scene.
    EXPECT_EQ(extracted(), (Journal{"a", "b"}));
}

TEST(SceneManagerLifetime, ACameraOutlivingItsManagerCallsNoListener) {
    // Declared outside the block so that it survives the manager.
    std::shared_ptr<node::camera::ICamera> camera;
    {
        DefaultSceneManager manager(nullptr);
        camera = manager.getCamera();
    }
    // Destroying the manager has to unsubscribe its listener, or the camera would go on calling
    // it.
    EXPECT_EQ(camera->getEventListeners(node::NodeTransformUpdated)->size(), 0u);
    // Has no expectation of its own: returning normally is the check.
    camera->updateTransform();
}

}  // namespace
}  // namespace varmo::scene
