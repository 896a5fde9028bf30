// The host's choices for the map's own labels on a configured map view:
// the label scale handed to the view manager, clickability and language kept
// across real label style reloads over the nginx fixture, and the system
// label layer (a recording layer under its name in the real scene).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "support/ConfiguredMapViewTest.h"
#include "support/SceneDoubles.h"
#include "varmo/app/api/MapSystemLabelManager.h"
#include "varmo/app/config/MapConfigBase.h"
#include "varmo/app/config/ViewManagerBase.h"
#include "varmo/app/config/uri/TileUri.h"
#include "varmo/app/factory/ApiManagerFactory.h"
#include "varmo/physics/label/policy/ILabelPolicy.h"
#include "varmo/scene/ISceneManager.h"

namespace varmo::test {
namespace {

using app::api::MapSystemLabelManager;

class SystemLabelManagerTest : public ConfiguredMapViewTest {
protected:
    static void SetUpTestSuite() { startMapView("system-label-view"); }
    static void TearDownTestSuite() { stopMapView(); }

    void SetUp() override {
        ConfiguredMapViewTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        system = MapSystemLabelManager::Get(&harness->engine(), view.get());
        ASSERT_TRUE(system);
        viewManager = std::dynamic_pointer_cast<app::config::ViewManagerBase>(
            harness->engine().getViewManager(view.get()));
        ASSERT_TRUE(viewManager);
        config = std::dynamic_pointer_cast<app::config::MapConfigBase>(viewManager->getConfig());
        ASSERT_TRUE(config);
        // The vector style's label category makes a policy too, in either
        // order: the label style's own policy is the one that is clickable.
        // Both documents are waited for, or a reload would be judged against
        // a table the late one has not reached yet and never match it.
        ASSERT_TRUE(harness->framesUntil(
            [&] {
                bool clickable = false;
                bool unclickable = false;
                for (auto const& [id, policy] : config->getLabelPolicyTable()) {
                    (policy->getPolicyData().clickable ? clickable : unclickable) = true;
                }
                return clickable && unclickable;
            },
            std::numeric_limits<int>::max(), std::chrono::seconds(60)))
            << "the sample's label and vector styles are loaded";
    }
    void TearDown() override {
        if (system) {
            system->setClickableLabelLayers(true);
            system->setLabelLanguage("ko");
        }
        if (recording) {
            view->getSceneManager()->removeLayer(recording);
        }
        if (harness && view) {
            harness->frame();
        }
    }

    // The label style documents again, with `scale`; answers once the
    // configuration has made new policies from them.
    // Both the vector layer's style and the label layer's make label
    // policies: done when every policy is a new one.
    bool reloadWith(MapSystemLabelManager::LabelScale scale) {
        auto const before = config->getLabelPolicyTable();
        system->setLabelScale(scale);
        return harness->framesUntil(
            [&] {
                auto const& table = config->getLabelPolicyTable();
                if (table.size() != before.size()) {
                    return false;
                }
                for (auto const& [id, policy] : before) {
                    auto const found = table.find(id);
                    if (found == table.end() || found->second == policy) {
                        return false;
                    }
                }
                return true;
            },
            std::numeric_limits<int>::max(), std::chrono::seconds(60));
    }
    // The system label layer, enabled or not.
    std::shared_ptr<RecordingLayer> systemLayer(bool enabled) {
        recording = std::make_shared<RecordingLayer>(MapSystemLabelManager::System_Label_Layer, journal);
        view->getSceneManager()->addLayer(recording, false);
        recording->setEnable(enabled);
        journal->clear();
        return recording;
    }
    std::size_t noted(std::string const& operation) const {
        return static_cast<std::size_t>(std::count(journal->begin(), journal->end(),
                                                   std::string("landcover_label:") + operation));
    }

    std::shared_ptr<MapSystemLabelManager> system;
    std::shared_ptr<app::config::ViewManagerBase> viewManager;
    std::shared_ptr<app::config::MapConfigBase> config;
    std::shared_ptr<RecordingLayer> recording;
    std::shared_ptr<std::vector<std::string>> journal = std::make_shared<std::vector<std::string>>();
};

TEST_F(SystemLabelManagerTest, IsTheMapViewsEntryFoundByItsKey) {
    auto const& table = app::factory::MapApiManagerFactories();
    EXPECT_STREQ(table[4].name, "map_system_label_manager");
    EXPECT_EQ(table[4].create, &app::factory::CreateMapSystemLabelManager);
    EXPECT_EQ(harness->apiManager(view.get(), "map_system_label_manager"), system);
    EXPECT_EQ(MapSystemLabelManager::_GetScale(MapSystemLabelManager::Scale1_5x), "-1.5x");
    EXPECT_EQ(MapSystemLabelManager::_GetScale(MapSystemLabelManager::Scale3x), "-3x");
}

TEST_F(SystemLabelManagerTest, TheScaleReachesTheViewManagerOnceAndRepeatsChangeNothing) {
    ASSERT_TRUE(reloadWith(MapSystemLabelManager::Scale2_5x));
    EXPECT_EQ(system->getLabelScale(), MapSystemLabelManager::Scale2_5x);
    EXPECT_EQ(viewManager->getLabelScale(), "-2.5x");
    EXPECT_EQ(config->getLabelScale(), "-2.5x");
    // Marked, then asked for the same scale: the configuration is left alone.
    config->setLabelScale("-marked");
    system->setLabelScale(MapSystemLabelManager::Scale2_5x);
    EXPECT_EQ(config->getLabelScale(), "-marked");
    config->setLabelScale("-2.5x");
}

TEST_F(SystemLabelManagerTest, UnclickablePoliciesAreListedOnceAndSurviveAReload) {
    // The sample's label layer style makes its policy clickable; the vector
    // style's label category is not.
    std::vector<std::string> clickableByStyle;
    for (auto const& [id, policy] : config->getLabelPolicyTable()) {
        if (policy->getPolicyData().clickable) {
            clickableByStyle.push_back(policy->getPolicyData().name);
        }
    }
    std::sort(clickableByStyle.begin(), clickableByStyle.end());
    ASSERT_FALSE(clickableByStyle.empty());
    ASSERT_LT(clickableByStyle.size(), config->getLabelPolicyTable().size());
    auto expectAll = [&](bool clickable) {
        for (auto const& [id, policy] : config->getLabelPolicyTable()) {
            bool const byStyle = std::binary_search(clickableByStyle.begin(), clickableByStyle.end(),
                                                    policy->getPolicyData().name);
            EXPECT_EQ(policy->getPolicyData().clickable, clickable && byStyle) << id;
        }
        auto listed = system->getUnclickablePolicies();
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, clickable ? std::vector<std::string>{} : clickableByStyle);
    };
    system->setClickableLabelLayers(false);
    system->setClickableLabelLayers(false);
    expectAll(false);

    // The reload makes new, clickable policies; the manager's hook ends with
    // them unclickable and each listed once.
    ASSERT_TRUE(reloadWith(system->getLabelScale() == MapSystemLabelManager::Scale3x
                               ? MapSystemLabelManager::Scale2x
                               : MapSystemLabelManager::Scale3x));
    expectAll(false);

    system->setClickableLabelLayers(true);
    expectAll(true);
}

TEST_F(SystemLabelManagerTest, TheDefaultLanguageLeavesTheAddressesAloneAndAnotherIsWrittenAfterEachReload) {
    auto const& addresses = config->getLabelTileUriTable();
    ASSERT_FALSE(addresses.empty());
    auto const expectLanguage = [&](std::string const& language) {
        for (auto const& [id, address] : addresses) {
            auto const data = address->getTileUriFuncData();
            EXPECT_EQ(data->templates.size(), 1u) << id << ": one template, however often rebuilt";
            EXPECT_NE(data->suffix.find("&language=" + language), std::string::npos) << data->suffix;
        }
    };
    systemLayer(true);
    ASSERT_TRUE(reloadWith(MapSystemLabelManager::Scale1_5x));
    expectLanguage("ko");
    EXPECT_EQ(noted("reset"), 0u) << "the default language touches nothing";

    system->setLabelLanguage("en");
    expectLanguage("en");
    EXPECT_EQ(noted("reset"), 1u);
    ASSERT_TRUE(reloadWith(MapSystemLabelManager::Scale2x));
    expectLanguage("en");
    EXPECT_GE(noted("reset"), 2u) << "written again after the reload";

    system->setLabelLanguage("ko");
    expectLanguage("ko");
}

TEST_F(SystemLabelManagerTest, TheSystemLabelLayerKeepsItsEnablingAcrossAMaxLevelAndFollowsVisibility) {
    EXPECT_EQ(system->getLabelMaxLevel(), 0) << "no system label layer";
    system->setLabelMaxLevel(9);
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        auto const layer = systemLayer(enabled);
        system->setLabelMaxLevel(17);
        EXPECT_EQ(system->getLabelMaxLevel(), 17);
        EXPECT_EQ(layer->getEnable(), enabled);
        view->getSceneManager()->removeLayer(layer);
        recording.reset();
    }

    auto const layer = systemLayer(true);
    system->setVisibleLabelLayers(false);
    EXPECT_FALSE(layer->getEnable());
    EXPECT_FALSE(layer->getVisible());
    layer->setEnable(true);
    system->updateSystemLabelLayerStates();
    EXPECT_FALSE(layer->getEnable()) << "re-applied after a style load";
    system->setVisibleLabelLayers(true);
    EXPECT_TRUE(layer->getEnable());
    EXPECT_TRUE(layer->getVisible());
}

}  // namespace
}  // namespace varmo::test
