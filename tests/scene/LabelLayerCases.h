#pragma once

// The label side of the label layer and the label sub-layer, written once and
// run against any label manager: a test file instantiates the suite with a
// maker type whose static Make(IRenderView*) returns the manager.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "scene/LabelLayerSupport.h"
#include "scene/TileFixture.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/layer/LabelLayer.h"
#include "varmo/scene/layer/W8qLayer.h"
#include "varmo/scene/mesh/LabelContainerMesh.h"

namespace varmo::scene::testing {

template <class Maker>
class LabelLayerCases : public ::testing::Test {
protected:
    static constexpr double kX = 1.2e6;
    static constexpr double kY = 4.1e6;
    static constexpr int kLevel = 15;

    LabelLayerCases() {
        tiles.view.setGeometryManager(std::make_shared<LabelOnlyGeometryManager>(manager));
        manager->addPolicy(policy);
        tiles.place(kX, kY, kLevel);
        tiles.update();
    }
    ~LabelLayerCases() override {
        // The manager and its layers hold each other.
        manager->release();
        tiles.view.setGeometryManager(nullptr);
    }

    std::shared_ptr<layer::LabelLayer> makeLabelLayer(std::string const& id = "labels") {
        auto made = std::dynamic_pointer_cast<layer::LabelLayer>(factory::LayerFactory::CreateLabelLayer(&tiles.view, id));
        made->registTerrain(tiles.ground);
        return made;
    }
    // The tile at `level` under the camera; it need not be in the tile tree.
    terrain::TileKey keyAt(int level) const {
        return {level, tiles.tiles->getRow(level, kY), tiles.tiles->getColumn(level, kX)};
    }
    // What a label policy was handed this frame, with the manager's table.
    void handLabels(scene::label::ILabelLayer& source) {
        auto table = manager->getPolicyTable();
        source.extractVisibleLables(&table);
    }

    TileFixture tiles;
    std::shared_ptr<scene::label::ILabelManager> manager = Maker::Make(&tiles.view);
    std::shared_ptr<test::RecordingLabelPolicy> policy = MakeLabelPolicy("poi");
};

TYPED_TEST_SUITE_P(LabelLayerCases);

TYPED_TEST_P(LabelLayerCases, TheFactoryFilesTheLayerWithTheLabelManagerUnderItsId) {
    auto const labels = this->makeLabelLayer("city_labels");
    EXPECT_EQ(labels->getId(), "city_labels");
    EXPECT_FALSE(labels->getEnable());
    EXPECT_FALSE(labels->getVisible());
    EXPECT_EQ(labels->getLabelManager(), this->manager);

    LabelSet set(2);
    auto const key = this->keyAt(15);
    labels->addShape(key, MakeLabelTile(set));
    // Added labels take the terrain's heights at once.
    EXPECT_EQ(set.heightUpdates(), 2);
    // Height changes reach the tile's labels through the manager.
    this->manager->updateTerrainHeight(key);
    EXPECT_EQ(set.keyedUpdates(), 2);
}

TYPED_TEST_P(LabelLayerCases, ASecondShapeForATileFirstLetsTheFirstLeave) {
    auto const labels = this->makeLabelLayer();
    LabelSet first(2);
    LabelSet second(3);
    auto const key = this->keyAt(15);
    labels->addShape(key, MakeLabelTile(first));
    labels->addShape(key, MakeLabelTile(second));

    EXPECT_EQ(this->policy->exits, first.pointers());
    this->manager->updateTerrainHeight(key);
    EXPECT_EQ(first.keyedUpdates(), 0);
    EXPECT_EQ(second.keyedUpdates(), 3);
    EXPECT_EQ(labels->getContentTiles().size(), 1u);
}

TYPED_TEST_P(LabelLayerCases, RemovedTilesLeaveUpToOneLevelFinerThanTheCurrentLevel) {
    ASSERT_EQ(this->tiles.tiles->getCurrentLevel(), 15);
    struct Case {
        int level;
        bool leaves;
    };
    for (Case const c : {Case{16, true}, Case{10, true}, Case{15, true}, Case{17, false}, Case{19, false}}) {
        auto const labels = this->makeLabelLayer();
        LabelSet set(2);
        auto const key = this->keyAt(c.level);
        labels->addShape(key, MakeLabelTile(set));
        this->policy->exits.clear();
        labels->removeShape(key);
        EXPECT_EQ(this->policy->exits, c.leaves ? set.pointers() : std::vector<physics::label::ILabel*>{})
            << "level " << c.level;
        EXPECT_TRUE(labels->getContentTiles().empty());
        // The tile is forgotten either way.
        this->manager->updateTerrainHeight(key);
        EXPECT_EQ(set.keyedUpdates(), 0) << "level " << c.level;
        this->manager->removeLabelLayer("labels");
    }
}

TYPED_TEST_P(LabelLayerCases, AnInvisibleLayerStillHandsItsLabelsToTheLabelEngine) {
    auto const labels = this->makeLabelLayer();
    auto const select = std::make_shared<SelectAllPolicy>();
    labels->setLayerPolicy(select);
    LabelSet set(2);
    labels->addShape(this->keyAt(15), MakeLabelTile(set));
    // A shape that carries no labels is kept, without a container.
    labels->addShape(this->keyAt(14), factory::ShapeFactory::CreateShape());
    ASSERT_FALSE(labels->getVisible());

    traverser::ShapeCollectorTable frame;
    labels->extractVisibleShape(&frame);
    EXPECT_TRUE(frame.empty());

    this->handLabels(*labels);
    EXPECT_EQ(this->policy->added, std::vector<std::vector<physics::label::ILabel*>>{set.pointers()});
    EXPECT_EQ(labels->getContentTiles().size(), 2u);

    // Without a container the removal hands nothing to the manager.
    this->policy->exits.clear();
    labels->removeShape(this->keyAt(14));
    EXPECT_TRUE(this->policy->exits.empty());
}

TYPED_TEST_P(LabelLayerCases, HeightChangesReachExactlyTheTilesContainer) {
    auto const labels = this->makeLabelLayer();
    LabelSet near(1);
    LabelSet far(2);
    labels->addShape(this->keyAt(15), MakeLabelTile(near));
    labels->addShape(this->keyAt(13), MakeLabelTile(far));
    labels->updateTerrainHeight(this->keyAt(13));
    EXPECT_EQ(near.keyedUpdates(), 0);
    EXPECT_EQ(far.keyedUpdates(), 2);
    labels->updateTerrainHeight(this->keyAt(12));
    EXPECT_EQ(far.keyedUpdates(), 2);
}

TYPED_TEST_P(LabelLayerCases, AReleasedLayerHandsOverNoLabels) {
    auto const labels = this->makeLabelLayer();
    auto const select = std::make_shared<SelectAllPolicy>();
    labels->setLayerPolicy(select);
    labels->setVisible(true);
    labels->setEnable(true);
    ASSERT_EQ(select->enables, 1);
    LabelSet set(2);
    auto const key = this->keyAt(15);
    labels->addShape(key, MakeLabelTile(set));

    labels->release();
    EXPECT_EQ(select->disables, 1);
    EXPECT_FALSE(labels->getEnable());
    EXPECT_EQ(labels->getPolicy(), nullptr);
    EXPECT_EQ(labels->getTerrain(), nullptr);
    EXPECT_EQ(labels->getContentTiles().size(), 1u);

    this->handLabels(*labels);
    EXPECT_TRUE(this->policy->added.empty());
    // The containers by tile stay until the tile goes; the removal no longer
    // lets the labels leave.
    labels->updateTerrainHeight(key);
    EXPECT_EQ(set.keyedUpdates(), 2);
    labels->removeShape(key);
    EXPECT_TRUE(this->policy->exits.empty());
    labels->updateTerrainHeight(key);
    EXPECT_EQ(set.keyedUpdates(), 2);
}

TYPED_TEST_P(LabelLayerCases, ALabelSubLayerFeedsTheLabelEngineFromItsParentsVisibleTiles) {
    auto const parent = std::dynamic_pointer_cast<layer::W8qLayer>(factory::LayerFactory::CreateW8qLayer("tiles"));
    parent->registTerrain(this->tiles.ground);
    parent->setEnable(true);
    auto const sub = std::dynamic_pointer_cast<layer::LabelSubLayer>(
        factory::LayerFactory::CreateSubLabelLayer(&this->tiles.view, parent.get(), "poi_labels"));
    ASSERT_NE(sub, nullptr);
    sub->registTerrain(this->tiles.ground);
    EXPECT_EQ(sub->getW8qType(), 1);
    EXPECT_EQ(parent->getLastVectorSubLayerId(), "");

    LabelSet set(3);
    auto const tile = factory::ShapeFactory::CreateShape();
    auto const labelMesh = std::make_shared<mesh::LabelContainerMesh>(set.labels);
    labelMesh->setName("poi_labels");
    tile->addMesh(labelMesh);
    // Only label containers count, whatever their name.
    auto const plain = factory::ShapeFactory::CreateMesh();
    plain->setName("poi_labels");
    tile->addMesh(plain);
    auto const key = this->keyAt(15);
    parent->addShape(key, tile);
    EXPECT_EQ(set.heightUpdates(), 3);

    // Before the parent's frame nothing of it is visible.
    this->handLabels(*sub);
    EXPECT_TRUE(this->policy->added.empty());

    traverser::ShapeCollectorTable frame;
    parent->extractVisibleShape(&frame);
    sub->extractVisibleShape(&frame);
    EXPECT_EQ(frame.count("poi_labels"), 0u);
    this->handLabels(*sub);
    EXPECT_EQ(this->policy->added, std::vector<std::vector<physics::label::ILabel*>>{set.pointers()});

    // A tile standing in for another's ground hands over no labels: they
    // would be placed beyond that ground too.
    parent->getShapeCollector()->setClip(1, 0, {{0.0, 0.0, 1.0, 1.0}});
    this->handLabels(*sub);
    EXPECT_EQ(this->policy->added.size(), 1u);
    parent->getShapeCollector()->setClip(0, 0, {});
    this->handLabels(*sub);
    EXPECT_EQ(this->policy->added.size(), 2u) << "handed over again once it stands for itself";

    this->manager->updateTerrainHeight(key);
    EXPECT_EQ(set.keyedUpdates(), 3);

    // The parent's removal reaches the label sub-layer; the labels do not
    // leave through the manager.
    parent->removeShape(key);
    this->manager->updateTerrainHeight(key);
    EXPECT_EQ(set.keyedUpdates(), 3);
    EXPECT_TRUE(this->policy->exits.empty());
}

REGISTER_TYPED_TEST_SUITE_P(LabelLayerCases, TheFactoryFilesTheLayerWithTheLabelManagerUnderItsId,
                            ASecondShapeForATileFirstLetsTheFirstLeave,
                            RemovedTilesLeaveUpToOneLevelFinerThanTheCurrentLevel,
                            AnInvisibleLayerStillHandsItsLabelsToTheLabelEngine,
                            HeightChangesReachExactlyTheTilesContainer, AReleasedLayerHandsOverNoLabels,
                            ALabelSubLayerFeedsTheLabelEngineFromItsParentsVisibleTiles);

}  // namespace varmo::scene::testing
