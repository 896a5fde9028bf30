// Direction arrows on a real render view over OpenGL ES on Mesa, reading the
// packaged arrow images through the view's asset manager: the compass
// sector of a bearing, the quad and its pick chunk at two display scales,
// where the arrow stands each drawn frame, and its pressed image.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>

#include "DataPaths.h"
#include "support/LogCapture.h"
#include "support/OutsideService.h"
#include "varmo/app/api/controller/CommonSphereNodeControlFunc.h"
#include "varmo/app/api/gui/WayscopeArrowShape.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/graphics/texture/TextureLayer.h"
#include "varmo/math/MathConstants.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/physics/chunk/IChunk.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/traverser/ShapeCollector.h"
#include "view/RenderViewRig.h"

namespace varmo::test::panorama {
namespace {

using app::api::gui::WayscopeArrowShape;
using Control = app::api::controller::CommonSphereNodeControlFunc;
using Vector3 = WayscopeArrowShape::Vector3;

// The table puts the edges at 22 + 45k degrees, and an edge still belongs to the sector below it.
// So 22 gives 0 and 22.1 gives 1; 22 + 7 * 45 = 337 gives 7, while 338 opens an eighth step that
// wraps to 0.
TEST(WayscopeArrowSectorTest, BearingsRoundUpIntoEightSectors) {
    struct Case {
        float degrees;
        int direction;
    };
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const inf = std::numeric_limits<float>::infinity();
    // Negative bearings are accepted down to just above 22 - 90 = -68: -30 and -67.5 still give 0,
    // -68 gives -1. The non-finite values share that -1, so callers have one value to test for.
    for (Case const c : {Case{0.0f, 0}, Case{22.0f, 0}, Case{22.1f, 1}, Case{45.0f, 1}, Case{90.0f, 2},
                         Case{180.0f, 4}, Case{337.0f, 7}, Case{338.0f, 0}, Case{359.2f, 0}, Case{720.0f, 0},
                         Case{-30.0f, 0}, Case{-67.5f, 0},
                         // Bearings the service should never send: no sector.
                         Case{-68.0f, -1}, Case{-100.0f, -1}, Case{nan, -1}, Case{inf, -1}, Case{-inf, -1}}) {
        EXPECT_EQ(WayscopeArrowShape::DirectionOf(c.degrees), c.direction) << c.degrees;
    }
    // Far beyond an int, still a sector.
    int const far = WayscopeArrowShape::DirectionOf(1.0e30f);
    // Floats near 1e30 lie far more than 360 apart, so no particular sector can be expected, just
    // one in range. Converting such a float straight to int is undefined in C++, so it has to be
    // reduced first.
    EXPECT_GE(far, 0);
    EXPECT_LT(far, 8);
}

// No view is made in SetUp: each test asks rigAt for one at the scale it needs and reports the
// service missing when it gets null.
class WayscopeArrowTest : public ::testing::Test {
protected:
    // A view at the display scale, reading the packaged assets.
    std::unique_ptr<view::RenderViewRig> rigAt(float scale) {
        auto rig = std::make_unique<view::RenderViewRig>();
        rig->densityRatio = scale;
        rig->assetRoot = VARMO_ASSET_ROOT;
        if (!rig->start(why)) {
            return nullptr;
        }
        rig->view->setViewport({0, 0, view::RenderViewRig::kWidth, view::RenderViewRig::kHeight});
        return rig;
    }
    // Needs an arrow that has images: the renderable list of an arrow without a sector is empty,
    // and front() on it would be undefined.
    static std::shared_ptr<graphics::texture::ITexture> const& shownTexture(WayscopeArrowShape const& arrow) {
        return arrow.getMeshes().front()->getRenderables().front()->getMaterial()->getTexture(
            graphics::texture::TextureLayer::Diffuse);
    }
    // Why rigAt answered no view.
    std::string why;
};

TEST_F(WayscopeArrowTest, QuadAndPickChunkScaleWithTheDisplay) {
    struct Case {
        float scale;
        float degrees;
        Vector3 min;
        Vector3 max;
    };
    // At scale 1 and bearing 0 the quad spans 16 across and lies 9 to 19 ahead. Scale 2 doubles
    // those to 32 across and 18 to 38 ahead, but the height stays at -32.
    for (Case const& c : {Case{1.0f, 0.0f, {-8.0, 9.0, -32.0}, {8.0, 19.0, -32.0}},
                          Case{2.0f, 0.0f, {-16.0, 18.0, -32.0}, {16.0, 38.0, -32.0}},
                          // 90° points along +x.
                          Case{1.0f, 90.0f, {9.0, -8.0, -32.0}, {19.0, 8.0, -32.0}}}) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", " << c.degrees << "°");
        auto rig = rigAt(c.scale);
        if (!rig) {
            VARMO_SERVICE_MISSING("OpenGL ES", why);
        }
        // Made after the rig and so destroyed before it; the arrow is given a plain pointer to the
        // rig's view.
        WayscopeArrowShape arrow(rig->view.get(), c.degrees, 5);
        EXPECT_EQ(arrow.getZOrder(), 2000);
        ASSERT_TRUE(arrow.hasImages());
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(arrow.getBoundMin()[k], c.min[k], 1e-4) << k;
            EXPECT_NEAR(arrow.getBoundMax()[k], c.max[k], 1e-4) << k;
        }
        // Corner 0 is the near left one as seen along the bearing.
        auto const& corners = arrow.getCorners();
        double const a = c.degrees * math::DegToRad;
        // A flat point (x, y) turned clockwise by a lands at (x cos a + y sin a, -x sin a + y cos
        // a). Corner 0 is (-8, 9): at 90 degrees its x becomes 9. Corner 2 is the far right one,
        // (8, 19), and its y becomes -8.
        EXPECT_NEAR(corners[0].x, -8.0 * c.scale * std::cos(a) + 9.0 * c.scale * std::sin(a), 1e-4);
        EXPECT_NEAR(corners[2].y, -8.0 * c.scale * std::sin(a) + 19.0 * c.scale * std::cos(a), 1e-4);

        auto const& mesh = *arrow.getMeshes().front();
        ASSERT_EQ(mesh.getChunks().size(), 1u);
        auto const& chunk = *mesh.getChunks().front();
        // The 5 handed to the constructor comes back as the text of tag 0, so a picked chunk tells
        // which arrow was hit.
        EXPECT_EQ(chunk.getTagInfo(0), "5");
        EXPECT_EQ(chunk.getIndices(), (physics::chunk::IChunk::IndexList{0, 1, 2, 0, 2, 3}));
        ASSERT_EQ(chunk.getVertices().size(), 4u);
        EXPECT_FLOAT_EQ(chunk.getVertices()[3].x, static_cast<float>(corners[3].x));
        EXPECT_FLOAT_EQ(chunk.getVertices()[3].z, -32.0f);
        EXPECT_NEAR(chunk.getBound()->getMax().y, c.max.y, 1e-4);
        ASSERT_EQ(mesh.getRenderables().size(), 1u);
        EXPECT_EQ(mesh.getRenderables().front()->getIndexLength(), 6u);
        ASSERT_TRUE(mesh.getPhysicsModel());
        // The images are 64 x 64: sides the device takes without a warning.
        EXPECT_EQ(arrow.getNormalTexture()->getWidth(), 64u);
        EXPECT_EQ(arrow.getPressedTexture()->getHeight(), 64u);
    }
}

TEST_F(WayscopeArrowTest, StandsAheadOfTheCameraEachDrawnFrameUnlessHidden) {
    auto rig = rigAt(1.0f);
    if (!rig) {
        VARMO_SERVICE_MISSING("OpenGL ES", why);
    }
    auto& camera = *rig->view->getSceneManager()->getCamera();
    Vector3 const eye(100.0, -40.0, 2.0);
    WayscopeArrowShape arrow(rig->view.get(), 0.0f, 0);
    scene::traverser::ShapeCollector collector;
    for (double pan : {0.0, std::numbers::pi / 2.0, 2.5}) {
        SCOPED_TRACE(pan);
        camera.setPosition(eye);
        // The middle angle of pi/2 holds the camera level, so pan is the one thing that changes
        // between passes.
        camera.setOrientation(Control::GetQuaternion(Control::EulerAngle(0.0, std::numbers::pi / 2.0, pan)));
        camera.updateTransform();
        collector.reset();
        // extractScene is what moves the arrow, so the position is read after it. The reset before
        // it makes a count of 1 mean this pass alone.
        ASSERT_TRUE(arrow.extractScene(&collector));
        EXPECT_EQ(collector.getRenderableCount(), 1);
        // Lowered by how far the camera looks away from the bearing (0).
        double const d = std::abs(std::abs(pan) - std::numbers::pi) / (std::numbers::pi / 4.0);
        // d is 4 at pan 0, 2 at pi/2 and about 0.82 at 2.5. The level offsets follow an ellipse,
        // 68 along y and 52 along x: at pan pi/2 the arrow stands at (-52, 0, -2) from the eye.
        auto const p = arrow.getAbsolutePosition() - eye;
        EXPECT_NEAR(p.x, -52.0 * std::sin(pan), 1e-3);
        EXPECT_NEAR(p.y, 68.0 * std::cos(pan), 1e-3);
        EXPECT_NEAR(p.z, -d, 1e-3);
    }

    auto const before = arrow.getAbsolutePosition();
    arrow.setVisible(false);
    camera.setPosition(eye + Vector3(10.0, 10.0, 0.0));
    camera.updateTransform();
    collector.reset();
    EXPECT_FALSE(arrow.extractScene(&collector));
    EXPECT_EQ(collector.getRenderableCount(), 0);
    EXPECT_EQ(arrow.getAbsolutePosition(), before);
}

TEST_F(WayscopeArrowTest, PressedImageUntilReleased) {
    auto rig = rigAt(1.0f);
    if (!rig) {
        VARMO_SERVICE_MISSING("OpenGL ES", why);
    }
    WayscopeArrowShape arrow(rig->view.get(), 200.0f, 1);
    EXPECT_EQ(arrow.getDirection(), 4);
    // If both were one texture, the comparisons below would prove nothing.
    ASSERT_NE(arrow.getNormalTexture(), arrow.getPressedTexture());
    EXPECT_EQ(shownTexture(arrow), arrow.getNormalTexture());
    arrow.setPressed(true);
    // A second press in a row must not toggle the image back, and one release has to end both.
    arrow.setPressed(true);
    EXPECT_TRUE(arrow.isPressed());
    EXPECT_EQ(shownTexture(arrow), arrow.getPressedTexture());
    arrow.setPressed(false);
    EXPECT_EQ(shownTexture(arrow), arrow.getNormalTexture());
}

TEST_F(WayscopeArrowTest, ABearingWithoutSectorMakesAnEmptyArrow) {
    auto rig = rigAt(1.0f);
    if (!rig) {
        VARMO_SERVICE_MISSING("OpenGL ES", why);
    }
    LogCapture log;
    WayscopeArrowShape arrow(rig->view.get(), -100.0f, 3);
    EXPECT_TRUE(log.contains("wayscope arrow 3: no direction image"));
    EXPECT_EQ(arrow.getDirection(), -1);
    EXPECT_FALSE(arrow.hasImages());
    // The mesh itself still exists, so front() on the mesh list stays valid; it just holds no
    // renderable.
    EXPECT_TRUE(arrow.getMeshes().front()->getRenderables().empty());
    scene::traverser::ShapeCollector collector;
    EXPECT_FALSE(arrow.extractScene(&collector));
    arrow.setPressed(true);  // nothing to show, nothing to break
}

}  // namespace
}  // namespace varmo::test::panorama
