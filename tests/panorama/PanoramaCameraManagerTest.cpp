// The panorama camera manager on the sphere terrain of a test view, frames
// on the test clock; its moves are heard on the view's camera category.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "panorama/PanoramaLayerSupport.h"
#include "panorama/PanoramaNavigationSupport.h"
#include "support/ScopedTempDir.h"
#include "varmo/app/api/PanoramaCameraManager.h"
#include "varmo/app/api/controller/CommonSphereNodeControlFunc.h"
#include "varmo/app/api/controller/ITransformAnimator.h"
#include "varmo/app/event/CameraApplicationEvent.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/math/MathConstants.h"

namespace varmo::test::panorama {
namespace {

using app::api::PanoramaCameraManager;
using Func = app::api::controller::CommonSphereNodeControlFunc;
using Vector3 = PanoramaCameraManager::Vector3;
using EulerAngle = PanoramaCameraManager::EulerAngle;
using Quaternion = PanoramaCameraManager::Quaternion;

CameraMove const kBegin17{0, 17};
CameraMove const kEnd17{1, 17};

void expectNear(Vector3 const& a, Vector3 const& b, double tolerance = 1e-9) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// The same rotation (q and -q are one).
void expectSameTurn(Quaternion const& a, Quaternion const& b) {
    for (Vector3 const& v : {Vector3::UnitX(), Vector3::UnitY(), Vector3::UnitZ()}) {
        expectNear(a * v, b * v, 1e-6);
    }
}

class PanoramaCameraManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        sphere.camera().setPosition(here);
        sphere.camera().updateTransform();
        manager = rig.add(std::make_shared<PanoramaCameraManager>(&rig.engine, &view, true));
    }
    scene::node::camera::ICamera& camera() { return sphere.camera(); }
    // Frames until the manager has stopped, at most 200.
    void play() {
        for (int i = 0; i < 200 && manager->isStarted(); ++i) {
            rig.frame();
        }
        EXPECT_FALSE(manager->isStarted());
    }
    void beginCamera(std::uint32_t code) {
        app::event::CameraApplicationEvent begin;
        begin.type = 0;
        begin.actionType = code;
        rig.camera->dispatch(begin);
    }

    ScopedTempDir dir{"varmo-panorama-camera"};
    PanoramaTestView view{"pano"};
    SphereRig sphere{view};
    PanoramaCameraRig rig{view, dir.path()};
    std::shared_ptr<PanoramaCameraManager> manager;
    Vector3 const here{14135000.0, 4518000.0, 2.0};
};

TEST_F(PanoramaCameraManagerTest, RegisteredUnderItsNameAndFoundByClass) {
    EXPECT_EQ(PanoramaCameraManager::GetName(), "panorama_camera_manager");
    EXPECT_EQ(PanoramaCameraManager::Get(&rig.engine, &view), manager);
    TestRenderView other{"other"};
    EXPECT_EQ(PanoramaCameraManager::Get(&rig.engine, &other), nullptr);
}

TEST_F(PanoramaCameraManagerTest, AMoveIsAnnouncedAndPlaysToItsTarget) {
    // Queued or not, a move asked of an idle manager is the same move.
    for (bool queue : {false, true}) {
        SCOPED_TRACE(queue);
        rig.moves.clear();
        Vector3 const target = here + Vector3(queue ? 5.0 : -5.0, 3.0, 0.0);
        EulerAngle const angles(0.2, -0.4, 1.1);
        manager->moveAt(target, angles, 100, false, queue);
        EXPECT_EQ(rig.moves, std::vector<CameraMove>{kBegin17});
        EXPECT_TRUE(manager->isEnable());
        manager->start();
        play();
        EXPECT_EQ(rig.moves, (std::vector<CameraMove>{kBegin17, kEnd17}));
        expectNear(camera().getAbsolutePosition(), target);
        expectSameTurn(camera().getAbsoluteOrientation(), angles.toQuaternion());
    }
}

TEST_F(PanoramaCameraManagerTest, QueuedMovesPlayInOrderWithOneEnd) {
    std::vector<Vector3> const targets = {here + Vector3(10, 0, 0), here + Vector3(10, 10, 0),
                                          here + Vector3(0, 10, 0)};
    EulerAngle const level(0.0, math::PI / 2.0, 0.0);
    manager->moveAt(targets[0], level, 100, false, false);
    manager->start();
    rig.frame();
    manager->moveAt(targets[1], level, 100, false, true);
    manager->moveAt(targets[2], level, 100, false, true);
    std::vector<Vector3> path;
    for (int i = 0; i < 100 && manager->isStarted(); ++i) {
        rig.frame();
        path.push_back(camera().getAbsolutePosition());
    }
    EXPECT_EQ(rig.moves, (std::vector<CameraMove>{kBegin17, kEnd17}));
    // Each target is reached, one after the other.
    std::size_t from = 0;
    for (auto const& target : targets) {
        while (from < path.size() && path[from].distance(target) > 1e-9) {
            ++from;
        }
        EXPECT_LT(from, path.size()) << "never reached " << target.x - here.x << ", " << target.y - here.y;
    }
    expectNear(camera().getAbsolutePosition(), targets.back());
}

TEST_F(PanoramaCameraManagerTest, AnUnqueuedMoveReplacesTheRunningOne) {
    EulerAngle const level(0.0, math::PI / 2.0, 0.0);
    manager->moveAt(here + Vector3(10, 0, 0), level, 500, false, false);
    manager->start();
    rig.frame();
    manager->moveAt(here + Vector3(20, 0, 0), level, 500, false, true);
    // The running animation ends (with its end) and the queue goes with it.
    Vector3 const replacement = here + Vector3(0, -8, 0);
    manager->moveAt(replacement, level, 100, false, false);
    EXPECT_EQ(rig.moves, (std::vector<CameraMove>{kBegin17, kEnd17, kBegin17}));
    EXPECT_FALSE(manager->isStarted());
    manager->start();
    play();
    EXPECT_EQ(rig.moves, (std::vector<CameraMove>{kBegin17, kEnd17, kBegin17, kEnd17}));
    expectNear(camera().getAbsolutePosition(), replacement);
}

TEST_F(PanoramaCameraManagerTest, AJumpIsAnnouncedAroundTheChange) {
    std::vector<Vector3> heard;
    auto const listener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [&heard](base::event::Event const& event) {
            heard.push_back(dynamic_cast<app::event::CameraApplicationEvent const&>(event).getPosition());
        });
    rig.camera->addEventListener(0, listener);
    rig.camera->addEventListener(1, listener);
    Vector3 const target = here + Vector3(1, 2, 3);
    Quaternion const turn = Func::GetQuaternion(EulerAngle(0.0, 1.2, 0.5));
    manager->jumpAt(target, turn);
    rig.camera->removeEventListener(0, listener);
    rig.camera->removeEventListener(1, listener);
    EXPECT_EQ(rig.moves, (std::vector<CameraMove>{kBegin17, kEnd17}));
    ASSERT_EQ(heard.size(), 2u);
    expectNear(heard[0], here);
    expectNear(heard[1], target);
    expectNear(camera().getAbsolutePosition(), target);
    expectSameTurn(camera().getAbsoluteOrientation(), turn);
}

TEST_F(PanoramaCameraManagerTest, ARotationTurnsTheCameraWhereItStands) {
    EulerAngle const first(0.0, 1.3, 0.7);
    EulerAngle const second(0.0, 1.6, 2.0);
    // However far the caller says, the camera stays at the panorama.
    manager->rotateAt(first, 50.0, 100, false);
    manager->start();
    rig.frame();
    manager->rotateAt(second, 50.0, 100, true);
    play();
    expectNear(camera().getAbsolutePosition(), here);
    expectSameTurn(camera().getAbsoluteOrientation(), Func::GetQuaternion(second));
    EXPECT_EQ(rig.moves, (std::vector<CameraMove>{kBegin17, kEnd17}));
}

TEST_F(PanoramaCameraManagerTest, BackToNorthKeepsTheTilt) {
    struct Case {
        char const* name;
        EulerAngle from;
        EulerAngle to;
    };
    for (auto const& c : std::vector<Case>{
             {"looking straight down", {0.0, 0.0, 1.0}, {0.0, 0.0, 0.0}},
             {"looking level", {0.0, math::PI / 2.0, 1.0}, {0.0, math::PI / 2.0, 0.0}},
             {"looking up", {0.0, 2.0, -2.5}, {0.0, 2.0, 0.0}},
         }) {
        SCOPED_TRACE(c.name);
        camera().setOrientation(Func::GetQuaternion(c.from));
        camera().updateTransform();
        rig.moves.clear();
        manager->getBackNorth();
        manager->start();
        // Duration 0: done in the next frame.
        rig.frame();
        EXPECT_FALSE(manager->isStarted());
        EXPECT_EQ(rig.moves, (std::vector<CameraMove>{kBegin17, kEnd17}));
        expectNear(camera().getAbsolutePosition(), here);
        expectSameTurn(camera().getAbsoluteOrientation(), Func::GetQuaternion(c.to));
    }
}

TEST_F(PanoramaCameraManagerTest, OtherGesturesStopItOnlyWithStopOnGesture) {
    struct Case {
        bool stopOnGesture;
        std::uint32_t code;
        bool stops;
    };
    for (auto const& c : std::vector<Case>{{true, 17, false}, {true, 5, true}, {true, 7, true}, {false, 5, false}}) {
        SCOPED_TRACE(testing::Message() << c.stopOnGesture << " " << c.code);
        manager->setStopOnGesture(c.stopOnGesture);
        manager->moveAt(here + Vector3(3, 0, 0), EulerAngle(0.0, 1.0, 0.0), 300, false, false);
        manager->start();
        rig.frame();
        rig.moves.clear();
        beginCamera(c.code);
        EXPECT_EQ(manager->isStarted(), !c.stops);
        std::vector<CameraMove> const heard = {{0, c.code}};
        std::vector<CameraMove> const stopped = {{0, c.code}, kEnd17};
        EXPECT_EQ(rig.moves, c.stops ? stopped : heard);
        manager->stop();
    }
}

TEST_F(PanoramaCameraManagerTest, StartAndStopWithNothingToDoDoNothing) {
    // Nothing asked: no animation to start, and no end to announce.
    manager->start();
    EXPECT_FALSE(manager->isStarted());
    manager->stop();
    EXPECT_TRUE(rig.moves.empty());
    // A jump leaves the manager off: a later start plays nothing.
    manager->jumpAt(here, Quaternion::Identity());
    manager->start();
    EXPECT_FALSE(manager->isStarted());
    EXPECT_EQ(rig.moves, (std::vector<CameraMove>{kBegin17, kEnd17}));
}

}  // namespace
}  // namespace varmo::test::panorama
