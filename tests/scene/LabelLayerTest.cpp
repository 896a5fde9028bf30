/*
 * Runs the shared LabelLayerCases with a manager that records what it is asked to do, then checks
 * the order of calls through those records. RecordingManagerMaker supplies the manager both to the
 * typed suite and to LabelLayerOrderTest, whose recorder() reads back registrations, exits and
 * handed tables. The tests create layers, let them act on the manager, and compare what was true
 * at the moment of a call with what holds afterwards.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "scene/LabelLayerCases.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/layer/LabelLayer.h"
#include "varmo/scene/layer/W8qLayer.h"

namespace varmo::scene::testing {
namespace {

struct RecordingManagerMaker {
    static std::shared_ptr<scene::label::ILabelManager> Make(view::IRenderView*) {
        return std::make_shared<RecordingLabelManager>();
    }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Recording, LabelLayerCases, RecordingManagerMaker);

// What only a recording manager shows: the order of the creators' steps and
// the containers handed to exitShape.
class LabelLayerOrderTest : public LabelLayerCases<RecordingManagerMaker> {
protected:
    // The unchecked cast holds because RecordingManagerMaker::Make creates a RecordingLabelManager
    // and nothing else.
    RecordingLabelManager& recorder() { return static_cast<RecordingLabelManager&>(*manager); }
};

TEST_F(LabelLayerOrderTest, TheLabelLayerIsFiledBeforeItsIdIsWritten) {
    auto const labels = makeLabelLayer("names");
    ASSERT_EQ(recorder().registrations.size(), 1u);
    EXPECT_EQ(recorder().registrations[0].id, "names");
    EXPECT_EQ(recorder().registrations[0].layerIdThen, "");
    EXPECT_EQ(recorder().registrations[0].layer, static_cast<scene::label::ILabelLayer*>(labels.get()));
}

TEST_F(LabelLayerOrderTest, ALabelSubLayerHasItsIdWhenFiledAndJoinsItsParentAfterwards) {
    auto const parent = factory::LayerFactory::CreateW8qLayer("tiles");
    auto* const tiles = dynamic_cast<layer::W8qLayer*>(parent.get());
    parent->setMinLevel(4);
    parent->setMaxLevel(16);
    // Both variables start at values that the checks below reject, so the test also fails if onAdd
    // does not run.
    bool inTableWhenFiled = true;
    int minLevelWhenFiled = -1;
    recorder().onAdd = [&](std::string const& id) {
        inTableWhenFiled = tiles->getSubLayerTable().count(id) != 0;
        minLevelWhenFiled = dynamic_cast<layer::ILayer&>(*recorder().registrations.back().layer).getMinLevel();
    };
    // The local tiles hides the fixture's member of the same name, hence this->.
    auto const sub = factory::LayerFactory::CreateSubLabelLayer(&this->tiles.view, parent.get(), "poi");
    ASSERT_EQ(recorder().registrations.size(), 1u);
    EXPECT_EQ(recorder().registrations[0].id, "poi");
    EXPECT_EQ(recorder().registrations[0].layerIdThen, "poi");
    EXPECT_FALSE(inTableWhenFiled);
    // The parent's levels come with addSubLayer, after the filing.
    EXPECT_EQ(minLevelWhenFiled, 0);
    EXPECT_EQ(tiles->getSubLayerTable().at("poi"), dynamic_cast<layer::IW8qSubLayer*>(sub.get()));
    EXPECT_EQ(sub->getMinLevel(), 4);
    EXPECT_EQ(sub->getMaxLevel(), 16);
}

TEST_F(LabelLayerOrderTest, ALeavingTileHandsItsOwnContainerToTheManager) {
    auto const labels = makeLabelLayer();
    LabelSet set(1);
    auto const tile = MakeLabelTile(set);
    labels->addShape(keyAt(15), tile);
    labels->removeShape(keyAt(15));
    // Pointers are compared as ILabelsContainer, since a base subobject can have a different
    // address from the tile object itself.
    EXPECT_EQ(recorder().exits, std::vector<scene::label::ILabelsContainer const*>{
                                    static_cast<scene::label::ILabelsContainer const*>(tile.get())});
}

TEST_F(LabelLayerOrderTest, TheManagersFrameReachesTheLayersWithItsOwnPolicyTable) {
    auto const labels = makeLabelLayer();
    labels->setLayerPolicy(std::make_shared<SelectAllPolicy>());
    LabelSet set(2);
    labels->addShape(keyAt(15), MakeLabelTile(set));
    scene::label::ILabelManager::CollectorTable collectors;
    manager->extractShape(collectors);
    ASSERT_EQ(recorder().handedTables.size(), 1u);
    // Comparing addresses shows that the layers receive the manager's own table and not an equal
    // copy.
    EXPECT_EQ(recorder().handedTables[0], &manager->getPolicyTable());
    EXPECT_EQ(policy->added, std::vector<std::vector<physics::label::ILabel*>>{set.pointers()});
}

}  // namespace
}  // namespace varmo::scene::testing
