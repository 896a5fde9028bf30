// The system GUI of a panorama view, on a view of the real engine on the
// EGL host: where the logo sits and when it follows the viewport.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DataPaths.h"
#include "graphics/gles/GlesTestSupport.h"
#include "panorama/PanoramaViewSupport.h"
#include "support/MapViewHarness.h"
#include "varmo/app/api/WayscopeSystemGuiManager.h"
#include "varmo/app/api/gui/Logo.h"
#include "varmo/graphics/effect/EffectParameterType.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test::panorama {
namespace {

using app::api::WayscopeSystemGuiManager;
using graphics::effect::EffectParameterType;

class WayscopeSystemGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        PanoramaHarnessStart starter{harness};
        VARMO_APP_START_RIG(starter);
        view = harness.createView("pano");
        ASSERT_TRUE(view);
        resize(200, 160);
        manager = std::make_shared<WayscopeSystemGuiManager>(&harness.anyEngine(), view.get());
        manager->initialize();
        manager->enable();
    }
    void TearDown() override {
        if (manager) {
            manager->release();
        }
    }
    // The virtual viewport first: a panorama view's own manager keeps it the
    // whole viewport, and the logo is placed in it.
    void resize(int width, int height) {
        view->setVirtualViewport({0, 0, width, height});
        view->setViewport({0, 0, width, height});
    }
    // Where the logo's centre is drawn, in pixels of the viewport.
    math::algebra::Vector4T<float, float> placed() const {
        return manager->getLogoGui()->getRenderable(0)->getParameter(EffectParameterType::PixelTranslationScale);
    }

    MapViewHarness harness;
    std::shared_ptr<view::IRenderView> view;
    std::shared_ptr<WayscopeSystemGuiManager> manager;
};

TEST_F(WayscopeSystemGuiTest, TheLogoWaitsHiddenInItsOwnTopLayer) {
    auto const& layer = view->getSceneManager()->getLayer("wayscope_system_gui_manager_layer");
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer, manager->getLayer());
    EXPECT_EQ(layer->getZOrder(), 10000);
    auto const logo = manager->getLogoGui();
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->getName(), "wayscope_logoGui");
    EXPECT_EQ(logo->getLayer(), layer.get());
    EXPECT_FALSE(logo->isShow());
    EXPECT_EQ(logo->getViewPosition(), app::api::gui::IGui::Vector2(25.0f, 25.0f));
}

// A shown GUI follows the viewport by itself; the manager also places a
// hidden logo, so that it shows in the right place, but only while enabled.
TEST_F(WayscopeSystemGuiTest, TheManagerPlacesTheLogoOnlyWhileEnabled) {
    auto const logo = manager->getLogoGui();
    logo->show();
    auto const first = placed();
    // The same inset from the bottom-right corner at every size.
    float const insetX = 200.0f - first.x;
    float const insetY = 160.0f - first.y;
    EXPECT_GT(insetX, 25.0f);
    EXPECT_GT(insetY, 0.0f);
    logo->hide();

    resize(180, 120);
    EXPECT_FLOAT_EQ(placed().x, 180.0f - insetX);
    EXPECT_FLOAT_EQ(placed().y, 120.0f - insetY);

    manager->disable();
    resize(150, 100);
    EXPECT_FLOAT_EQ(placed().x, 180.0f - insetX) << "no move while disabled";
    EXPECT_FLOAT_EQ(placed().y, 120.0f - insetY);

    manager->enable();
    resize(140, 90);
    EXPECT_FLOAT_EQ(placed().x, 140.0f - insetX);
    EXPECT_FLOAT_EQ(placed().y, 90.0f - insetY);
}

TEST_F(WayscopeSystemGuiTest, ReleaseDropsTheLogoAndItsLayer) {
    manager->release();
    EXPECT_FALSE(manager->getLogoGui());
    EXPECT_FALSE(manager->getLayer());
    EXPECT_FALSE(view->getSceneManager()->getLayer("wayscope_system_gui_manager_layer"));
    // Moving the viewport afterwards reaches nothing of it.
    resize(100, 100);
}

}  // namespace
}  // namespace varmo::test::panorama
