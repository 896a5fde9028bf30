// Street-name labels of a panorama view on the real engine: made from the
// spots of a served panorama document when the sphere switches to it, shown
// once the scene manager has put the panorama in place, and hung in the
// scene in each spot's direction.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "panorama/PanoramaEngineSupport.h"
#include "varmo/app/api/WayscopeRoadNameGuiManager.h"
#include "varmo/app/api/gui/WayscopeRoadNameGui.h"
#include "varmo/app/api/gui/builder/GuiComponentData.h"
#include "varmo/graphics/effect/EffectParameterType.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/panorama/PanoramaInfo.h"

namespace varmo::test::panorama {
namespace {

using app::api::WayscopeRoadNameGuiManager;
using Vector3 = scene::panorama::PanoramaInfo::Vector3;

class WayscopeRoadNameTest : public PanoramaEngineTest {
protected:
    void SetUp() override {
        PanoramaEngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        names = add<WayscopeRoadNameGuiManager>();
        serve("p3", {{"s0", 90.0, "East Road"}, {"s1", 200.0, "South Lane"}, {"s2", 300.0, "West Way"}});
    }

    std::vector<std::string> labels() const {
        std::vector<std::string> found;
        for (auto const& gui : names->getGuis()) {
            found.push_back(gui->getName() + " " + std::to_string(gui->getZOrder()) + " " + gui->getText());
        }
        return found;
    }
    int shown() const {
        int count = 0;
        for (auto const& gui : names->getGuis()) {
            count += gui->isShow() ? 1 : 0;
        }
        return count;
    }
    static std::array<float, 16> spriteMatrix(app::api::gui::WayscopeRoadNameGui const& gui) {
        std::array<float, 16> m{};
        unsigned char bytes[64] = {};
        std::uint32_t size = 0;
        auto const& renderable = gui.getPanelShape()->getMeshes().front()->getRenderables().front();
        if (renderable->tryGetParameter(::varmo::graphics::effect::EffectParameterType::SpriteMatrix, bytes, &size) &&
            size == sizeof(m)) {
            std::memcpy(m.data(), bytes, sizeof(m));
        }
        return m;
    }

    std::shared_ptr<WayscopeRoadNameGuiManager> names;
};

TEST_F(WayscopeRoadNameTest, OneHiddenLabelPerSpotUntilThePanoramaIsInPlace) {
    auto const& layer = names->getLayer();
    EXPECT_EQ(layer->getId(), "wayscope_roadname_gui_manager_layer");
    EXPECT_EQ(layer->getZOrder(), 8000);
    EXPECT_EQ(WayscopeRoadNameGuiManager::Get(&engine(), view.get()), names);

    ASSERT_TRUE(switchTo("p3"));
    EXPECT_EQ(labels(), (std::vector<std::string>{"wayscope_roadname_0 20000 East Road",
                                                  "wayscope_roadname_1 19999 South Lane",
                                                  "wayscope_roadname_2 19998 West Way"}));
    for (auto const& gui : names->getGuis()) {
        EXPECT_EQ(gui->getLayer(), layer.get());
        EXPECT_FALSE(gui->isClickable());
    }
    // The spot at 90°: 40 east of the panorama and 12 below it.
    auto const& panorama = terrain->getCurrentPanoramaInfo();
    ASSERT_TRUE(panorama);
    auto const offset = names->getGuis().front()->getPanelShape()->getAbsolutePosition() - panorama->getPanoCoord();
    EXPECT_NEAR(offset.x, 40.0, 1e-6);
    EXPECT_NEAR(offset.y, 0.0, 1e-6);
    EXPECT_NEAR(offset.z, -12.0, 1e-6);

    ASSERT_TRUE(harness.frame());
    EXPECT_EQ(shown(), 0) << "hidden until the panorama is in place";
    EXPECT_TRUE(layer->getContentTiles().empty());
    ASSERT_TRUE(positioned());
    EXPECT_EQ(shown(), 3);
    EXPECT_EQ(layer->getContentTiles().size(), 3u);

    // Looking east from the panorama: the outlined text of the east spot's
    // label is drawn around where its point lands, over the empty sphere.
    look(-90.0, 0.0);
    ASSERT_TRUE(draw());
    auto const at = view->project2d(names->getGuis().front()->getPanelShape()->getAbsolutePosition());
    auto const frame = harness.readBack();
    ASSERT_TRUE(frame);
    int outline = 0;
    for (int y = int(at.y) - 40; y <= int(at.y) + 40; ++y) {
        for (int x = int(at.x) - 80; x <= int(at.x) + 80; ++x) {
            if (x < 0 || y < 0 || x >= int(frame->getWidth()) || y >= int(frame->getHeight())) {
                continue;
            }
            unsigned char const* p = frame->getBuffer() + std::size_t(y) * frame->getLineByteLength() + x * 4;
            outline += (p[0] > 200 && p[1] > 200 && p[2] > 200) ? 1 : 0;
        }
    }
    EXPECT_GT(outline, 20) << "around (" << at.x << ", " << at.y << ")";
}

TEST_F(WayscopeRoadNameTest, LabelsAreDarkTextOutlinedLightOnNoGround) {
    ASSERT_TRUE(switchTo("p3"));
    auto const& gui = *names->getGuis().front();
    auto const label = std::dynamic_pointer_cast<app::api::gui::builder::TextLabelData>(gui.getComponentData());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text, "East Road");
    EXPECT_EQ(label->format.size, 30u);
    EXPECT_EQ(label->format.color.getRGBAColor(), 0x222222FFu);
    EXPECT_EQ(label->format.stroke, 2u);
    EXPECT_EQ(label->format.strokeColor.getRGBAColor(), 0xDEDEDEFFu);
    EXPECT_EQ(label->format.backgroundColor.getRGBAColor(), 0xFFFFFF00u);
    EXPECT_EQ(label->padding.marginLeft, 10);
    EXPECT_EQ(label->padding.marginRight, 0);
    EXPECT_EQ(label->padding.marginTop, 10);
    EXPECT_EQ(label->padding.marginBottom, 10);
    EXPECT_EQ(label->alignment.vertical, app::api::gui::LayoutInfo::Vertical::Center);
    EXPECT_EQ(label->alignment.horizontal, app::api::gui::LayoutInfo::Horizontal::Center);
    ASSERT_TRUE(gui.getRootComponent());
    // The text drawn into the packed bitmap: wider than tall.
    ASSERT_TRUE(gui.getPackedBitmap());
    EXPECT_GT(gui.getPackedBitmap()->getWidth(), gui.getPackedBitmap()->getHeight());
}

TEST_F(WayscopeRoadNameTest, ASwitchAwayFromTheResultRemovesTheLabels) {
    ASSERT_TRUE(switchTo("p3"));
    ASSERT_TRUE(positioned());
    auto const first = names->getGuis();
    ASSERT_EQ(first.size(), 3u);

    // Still on the result's panorama: the labels are made anew, hidden.
    sendState(1);
    ASSERT_EQ(names->getGuis().size(), 3u);
    EXPECT_NE(names->getGuis().front(), first.front());
    EXPECT_EQ(shown(), 0);
    EXPECT_FALSE(first.front()->isInitialized()) << "the old labels are released";

    // The sphere switches to a panorama that is not the result's: the scene
    // manager reports it and no label is left.
    fired.clear();
    auto other = std::make_shared<scene::panorama::PanoramaInfo>();
    other->setPanoId("elsewhere");
    other->setImagePath("a/b/ELSE");
    terrain->requestPanoramaUpdate(other);
    ASSERT_TRUE(harness.framesUntil([&] { return sawEvent(2, 1); }));
    EXPECT_TRUE(names->getGuis().empty());
    ASSERT_TRUE(harness.frame());
    EXPECT_TRUE(names->getLayer()->getContentTiles().empty());
}

TEST_F(WayscopeRoadNameTest, ShownLabelsFollowTheCameraBeforeEveryDrawnFrame) {
    ASSERT_TRUE(switchTo("p3"));
    ASSERT_TRUE(positioned());
    ASSERT_TRUE(draw());
    auto const& gui = *names->getGuis().front();
    auto const before = spriteMatrix(gui);
    camera().setOrientation(app::api::controller::CommonSphereNodeControlFunc::GetQuaternion(
        {0.0, 90.0 * math::DegToRad, -80.0 * math::DegToRad}));
    camera().updateTransform();
    EXPECT_EQ(spriteMatrix(gui), before) << "not before the frame";
    ASSERT_TRUE(harness.frame());
    EXPECT_NE(spriteMatrix(gui), before);

    names->disable();
    auto const disabled = spriteMatrix(gui);
    camera().setOrientation(app::api::controller::CommonSphereNodeControlFunc::GetQuaternion(
        {0.0, 90.0 * math::DegToRad, 0.0}));
    camera().updateTransform();
    ASSERT_TRUE(draw());
    EXPECT_EQ(spriteMatrix(gui), disabled) << "a disabled manager listens to no frame";
    EXPECT_EQ(names->getGuis().size(), 3u) << "the labels stay";
}

}  // namespace
}  // namespace varmo::test::panorama
