/*
 * Checks the test render view twice: through the typed number table it shares with other views,
 * and through one direct test of the state it records. The typed suite gets the view wrapped in a
 * small harness that sets the display scale once, at construction. The direct test fills the
 * view's scene manager with a camera pose and a layer, calls extractScene, and then reads the
 * collectors and the reference frame that call left behind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "scene/SceneTestSupport.h"
#include "support/SceneDoubles.h"
#include "support/TestRenderView.h"
#include "support/ViewNumberTable.h"
#include "varmo/math/MathConstants.h"
#include "varmo/math/intersection/IntersectionT.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/CameraFactory.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/terrain/TerrainBase.h"
#include "varmo/scene/terrain/TileSystemBase.h"
#include "varmo/scene/traverser/TileTraverser.h"

namespace varmo::scene {
namespace {

using test::TestRenderView;
using testing::AxisAngle;
using testing::EventCounter;
using testing::Vector3;
using varmo::graphics::view::ViewEffectParameterType;
using Rectangle = base::toolkit::RectangleT<int>;
using Ray = math::intersection::RayT<double, double>;
using Vector2 = math::algebra::Vector2T<double, double>;
using Vector4f = math::algebra::Vector4T<float, float>;

// The test view in the shared number table, at display scale 1.5.
struct TestViewHarness {
    TestViewHarness() { testView.setDisplayScale(1.5f); }
    // Nothing here can fail to start, so the message argument stays untouched and the table's
    // tests always run.
    bool ready(std::string&) { return true; }
    TestRenderView& view() { return testView; }
    // The test view computes its parameters when they are read.
    void refresh() {}

    TestRenderView testView;
};

}  // namespace
}  // namespace varmo::scene

namespace varmo::test::viewtable {
// The macro must be used in the namespace where the typed suite is defined, which is why the
// harness is named with its full path from the outside.
INSTANTIATE_TYPED_TEST_SUITE_P(TestView, ViewNumberTable, ::varmo::scene::TestViewHarness);
}  // namespace varmo::test::viewtable

namespace varmo::scene {
namespace {

TEST(TestRenderViewBasics, RecordsFramesCollectorsAndParameters) {
    TestRenderView view("map");
    EXPECT_EQ(view.getName(), "map");
    EXPECT_EQ(view.getSceneManager()->getRenderView(), &view);
    EXPECT_EQ(view.getViewport().getRectangle(), Rectangle(0, 0, 1, 1));
    EXPECT_EQ(view.getGraphicsDevice(), nullptr);
    EXPECT_EQ(view.getGeometryManager(), nullptr);

    view.setTickMilliseconds(17);
    EXPECT_EQ(view.getTickMilliseconds(), 17u);
    EXPECT_FALSE(view.getNeedDrawingAtNextFrame());
    view.needDrawingAtNextFrame();
    // Two requests before one frame set a single flag but count as two, so a test can tell
    // repeated requests apart.
    view.needDrawingAtNextFrame();
    EXPECT_TRUE(view.getNeedDrawingAtNextFrame());
    EXPECT_EQ(view.getNeedDrawingCount(), 2);

    view.setEffectParameter(ViewEffectParameterType::ViewScale, Vector4f(1, 1, 2.5f, 1));
    EXPECT_EQ(view.getEffectParameter(ViewEffectParameterType::ViewScale), Vector4f(1, 1, 2.5f, 1));
    // A parameter that was never set throws instead of giving a default value.
    EXPECT_THROW(view.getEffectParameter(ViewEffectParameterType::DimmedColor), std::out_of_range);

    auto fallback = std::make_shared<test::BasicShapeCollector>();
    view.setDefaultShapeCollector(fallback);
    auto roads = std::make_shared<test::RecordingLayer>("roads");
    view.getSceneManager()->addLayer(roads, false);
    auto& camera = *view.getSceneManager()->getCamera();
    camera.setPosition(Vector3(5, 6, 700));
    camera.setOrientation(AxisAngle(Vector3::UnitZ(), 0.5));
    camera.updateTransform();
    view.extractScene();
    EXPECT_EQ(view.getShapeCollector("roads"), roads->getShapeCollector());
    // No layer has this name, so the lookup answers the default collector; the table still holds
    // one entry afterwards.
    EXPECT_EQ(view.getShapeCollector("label_manager"), fallback.get());
    EXPECT_EQ(view.getShapeCollectorTable().size(), 1u);
    // The camera's position goes into the reference centre and is taken out of the matrix, which
    // keeps only the rotation. Drawing data can then be relative to the camera.
    EXPECT_EQ(view.getReferenceCenter(), Vector3(5, 6, 700));
    EXPECT_EQ(view.getReferenceViewMatrix().getTranslation(), Vector3::Zero());
    EXPECT_NEAR(view.getReferenceViewMatrix().m[0], camera.getViewTransform().m[0], 1e-15);
}

}  // namespace
}  // namespace varmo::scene
