// The layers and label policies that follow the camera's tilt, on a real
// render view (OpenGL ES on Mesa) with its scene camera and label manager.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "app/interaction/InteractionTestSupport.h"
#include "varmo/app/api/LayerOnOffAtTiltingManager.h"
#include "varmo/geometry/IGeometryManager.h"
#include "varmo/geometry/factory/LabelFactory.h"
#include "varmo/physics/label/policy/ILabelPolicy.h"
#include "varmo/scene/label/ILabelManager.h"
#include "varmo/scene/node/camera/ICamera.h"

namespace varmo::test::interaction {
namespace {

using app::api::LayerOnOffAtTiltingManager;
using app::api::OnOffSetAtTilting;

constexpr double kDegree = std::numbers::pi / 180.0;

// Plain recording layers are enough here, because only their enabled and visible flags are
// checked. The set-up registers nothing with the manager: each test decides when `sets` goes in.
class TiltSwitchTest : public InteractionFixture {
protected:
    void SetUp() override {
        InteractionFixture::SetUp();
        // A skip or fatal failure in the base set-up only returns from that function, so without
        // this check the lines below would run on a half-built fixture.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        for (char const* name : {"buildings", "flat", "both", "other"}) {
            auto const layer = std::make_shared<RecordingLayer>(name);
            layer->setVisible(true);
            layer->setEnable(true);
            view->getSceneManager()->addLayer(layer, false);
        }
        auto const& labels = view->getGeometryManager()->getLabelManager();
        for (char const* name : {"poi3d", "poi2d"}) {
            physics::label::policy::PolicyData data;
            data.name = name;
            labels->addPolicy(geometry::factory::LabelFactory::CreatePolicy(view.get(), data));
        }
        // The camera is put straight down before the manager exists, so each test starts untilted
        // and causes its own first flip.
        tilt(0);
        tilts = add(std::make_shared<LayerOnOffAtTiltingManager>(&engine, view.get()));
        // "both" is listed on each side to show which one wins, while "other" is on neither and
        // must stay on throughout.
        sets.tiltedLayers = {"buildings", "both"};
        sets.untiltedLayers = {"flat", "both"};
        sets.tiltedLabels = {"poi3d"};
        sets.untiltedLabels = {"poi2d"};
    }

    // Turns the camera away from straight down; the camera reports a flip
    // of its tilt state from its transform update.
    void tilt(double degrees) {
        auto const& camera = view->getSceneManager()->getCamera();
        double const half = degrees * kDegree / 2;
        // A rotation about the x axis as a quaternion in x, y, z, w order, hence the half angle:
        // 30 degrees gives about (0.259, 0, 0, 0.966), and 0 gives the identity.
        camera->setOrientation({std::sin(half), 0.0, 0.0, std::cos(half)});
        camera->updateTransform();
    }

    // "name:on" or "name:off" for the four layers (enabled and visible
    // together) and the two policies.
    std::map<std::string, bool> shown() const {
        std::map<std::string, bool> states;
        for (char const* name : {"buildings", "flat", "both", "other"}) {
            auto const& layer = view->getSceneManager()->getLayer(name);
            EXPECT_EQ(layer->getEnable(), layer->getVisible()) << name;
            states[name] = layer->getVisible();
        }
        auto const& labels = view->getGeometryManager()->getLabelManager();
        for (char const* name : {"poi3d", "poi2d"}) {
            states[name] = labels->getPolicy(name)->getVisible();
        }
        return states;
    }

    std::shared_ptr<LayerOnOffAtTiltingManager> tilts;
    OnOffSetAtTilting sets;
};

using States = std::map<std::string, bool>;
States const kTopView{{"buildings", false}, {"flat", true}, {"both", true},
                      {"other", true},      {"poi3d", false}, {"poi2d", true}};
// "both" follows the untilted list in either state: on in the top view, off here.
States const kTilted{{"buildings", true}, {"flat", false}, {"both", false},
                     {"other", true},     {"poi3d", true},  {"poi2d", false}};

TEST_F(TiltSwitchTest, TheSetsSwitchWhenTheCameraReportsATiltFlip) {
    tilts->addSet(sets);
    // The camera has not moved since the set was added, so no flip applies it; update() does so
    // for the present tilt.
    tilts->update();
    EXPECT_EQ(shown(), kTopView) << "a name in both sets ends untilted";
    struct Step {
        double degrees;
        States const& want;
    };
    // The camera's threshold is one degree.
    Step const steps[] = {{0.5, kTopView}, {30, kTilted}, {10, kTilted}, {0.2, kTopView}, {2, kTilted}, {0, kTopView}};
    // Starting from 0, the step to 0.5 is no flip and 10 after 30 stays tilted; 30, 0.2, 2 and 0
    // each cross the threshold.
    for (auto const& step : steps) {
        SCOPED_TRACE(step.degrees);
        tilt(step.degrees);
        // Comparing addresses works because Step holds a reference; a copied map would never sit
        // at kTilted's address.
        EXPECT_EQ(view->getSceneManager()->getCamera()->isTilt(), &step.want == &kTilted);
        EXPECT_EQ(shown(), step.want) << "in the transform update that reports it";
    }
}

TEST_F(TiltSwitchTest, SetsKeepNamesNotCountsAndUnknownNamesChangeNothing) {
    OnOffSetAtTilting flat;
    flat.untiltedLayers = {"flat"};
    tilts->addSet(flat);
    // Added twice and removed once: a counted name would survive, and the tilt to 30 would then
    // turn "flat" off.
    tilts->addSet(flat);
    tilts->removeSet(flat);
    EXPECT_TRUE(tilts->getSets().untiltedLayers.empty());
    tilt(30);
    EXPECT_TRUE(shown().at("flat")) << "no longer switched";

    OnOffSetAtTilting unknown;
    unknown.tiltedLayers = {"nowhere"};
    unknown.untiltedLabels = {"no-policy"};
    tilts->addSet(unknown);
    States const before = shown();
    tilts->update();
    tilt(0);
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(view->getSceneManager()->getLayer("nowhere"), nullptr);

    tilts->addSet(sets);
    tilts->clearAll();
    // A real flip from 0 to 30, which would switch the layers if clearAll() had left their names
    // behind.
    tilt(30);
    EXPECT_EQ(shown(), before);
}

TEST_F(TiltSwitchTest, ADisabledManagerLeavesLayersAsTheyAreAndEnablingAppliesAtOnce) {
    tilts->addSet(sets);
    tilts->update();
    tilts->disable();
    tilt(30);
    EXPECT_EQ(shown(), kTopView);
    // The flip passed while the manager was disabled, so enabling has to go by the camera's
    // current tilt and not wait for another flip.
    tilts->enable();
    EXPECT_EQ(shown(), kTilted);

    tilts->release();
    EXPECT_TRUE(tilts->getSets().tiltedLayers.empty());
    tilt(0);
    EXPECT_EQ(shown(), kTilted) << "released: the camera is no longer heard";
}

}  // namespace
}  // namespace varmo::test::interaction
