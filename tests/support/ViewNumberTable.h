/*
 * Checks a view's arithmetic against camera poses, viewports and level heights whose results can
 * be worked out by hand, or by going to the ground and back. The fixture takes a view from the
 * harness and puts flat ground with a fixed level table under its scene manager; the tests then
 * move the real camera and read the view. Frame-dependent values are read after harness.refresh(),
 * so a view that computes them on demand and one that does so once per frame can pass the same
 * tests. The tests run only where a source file instantiates the suite with a harness type.
 */
#pragma once

// The number work every render view does through the real camera and
// terrain (lens rule on viewport changes, projection, view positions,
// distance per pixel, parameter 4004), as one typed suite. A harness gives
// the suite its view:
//
//   struct Harness {
//       bool ready(std::string& why);       // false skips the test
//       View& view();                       // a view with a scene manager
//       void refresh();                     // what the frame does before the
//                                           // parameters are read
//   };
//
// The test view and the render view instantiate it.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "scene/SceneTestSupport.h"
#include "support/OutsideService.h"
#include "varmo/graphics/view/IViewport.h"
#include "varmo/math/MathConstants.h"
#include "varmo/math/intersection/IntersectionT.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/CameraFactory.h"
#include "varmo/scene/node/INode.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/terrain/TerrainBase.h"
#include "varmo/scene/terrain/TileSystemBase.h"
#include "varmo/scene/traverser/TileTraverser.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test::viewtable {

using Vector3 = math::algebra::Vector3T<double, double>;
using Vector2 = math::algebra::Vector2T<double, double>;
using Vector4f = math::algebra::Vector4T<float, float>;
using Rectangle = base::toolkit::RectangleT<int>;
using Ray = math::intersection::RayT<double, double>;

// A tile system with a fixed table of level heights and a settable current
// level. Levels outside the table throw, as the map systems do.
class TableTileSystem : public scene::terrain::TileSystemBase {
public:
    explicit TableTileSystem(std::vector<double> heights, double resolution = 0.0) : TileSystemBase(nullptr) {
        for (double h : heights) {
            scene::terrain::TileInfoPerLevel info;
            info.height = h;
            info.resolution = resolution;
            _levels.push_back(info);
        }
    }
    void initialize() override {}
    void update(TraverserPtr const&) override {}
    void traverse(TraverserPtr const&) override {}
    scene::terrain::TileInfoPerLevel const& getTileInfoPerLevel(int level) const override {
        if (level < 0 || level >= static_cast<int>(_levels.size())) {
            // The exception type matters: the test view's ViewLevel computation catches
            // std::out_of_range to notice that there is no next level, and another type would
            // escape from it.
            throw std::out_of_range("level outside the table");
        }
        return _levels[static_cast<std::size_t>(level)];
    }
    int getCurrentLevel() const override { return currentLevel; }
    // The deepest level that begins at or above the height.
    int getLevelAtHeight(double const& height) const override {
        // Relies on heights that never increase with the level. In the halving table a height of
        // 3000 gives 8, because level 8 begins at 4096 and level 9 at 2048. A height above the
        // whole table gives 0.
        int level = 0;
        while (level + 1 < static_cast<int>(_levels.size()) && _levels[level + 1].height >= height) {
            ++level;
        }
        return level;
    }
    void calculateHeightPerLevel() override { ++heightCalculations; }

    // Set by the test and independent of the camera, unlike getLevelAtHeight, so a test can pair a
    // level with a height that lies elsewhere in the table.
    int currentLevel = 0;
    // Counts the recalculations a view asks for; the table itself stays as constructed.
    int heightCalculations = 0;

private:
    std::vector<scene::terrain::TileInfoPerLevel> _levels;
};

// Flat ground at z = 0 over a table tile system.
class GroundTerrain : public scene::terrain::TerrainBase {
public:
    explicit GroundTerrain(std::shared_ptr<TableTileSystem> tiles) : _tiles(std::move(tiles)) {
        _traverser = std::make_shared<scene::traverser::TileTraverser>();
    }
    void initialize() override {}
    void update() override {}
    std::shared_ptr<scene::terrain::ITileSystem> getTileSystem() const override { return _tiles; }
    bool hasHeight() const override { return false; }
    Vector3 getTerrainCoordinate(Ray const& ray) const override {
        // Starting from zero means that a ray for which Intersect writes no distance yields its
        // own origin.
        double t = 0;
        math::intersection::IntersectionT<double, double>::Intersect(
            &t, ray, math::primitive::PlaneT<double, double>::ZUpPlane());
        return ray.origin + ray.direction * t;
    }

private:
    std::shared_ptr<TableTileSystem> _tiles;
};

// Heights 2^(20 - level), levels 0 to 20.
inline std::vector<double> HalvingHeights() {
    std::vector<double> heights;
    // Runs from 1048576 at level 0 through 256 at level 12 down to 1 at level 20, all exact in a
    // double.
    for (int level = 0; level <= 20; ++level) {
        heights.push_back(std::exp2(20.0 - level));
    }
    return heights;
}

// Puts the halving table under the harness's view, maximum level 18.
template <class Harness>
class ViewNumberTable : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        // Must succeed before view() is touched, which useTiles does at once.
        if (!harness.ready(why)) {
            VARMO_SERVICE_MISSING("OpenGL ES", why);
        }
        useTiles(std::make_shared<TableTileSystem>(HalvingHeights(), 0.25), 18);
    }
    void useTiles(std::shared_ptr<TableTileSystem> const& table, int maxLevel) {
        // The fixture keeps the same object the terrain uses, so tests can set its current level
        // and read its counter while the view works with it. A later call replaces both table and
        // terrain.
        tiles = table;
        auto terrain = std::make_shared<GroundTerrain>(tiles);
        scene::terrain::TerrainOption option;
        option.maxLevel = maxLevel;
        terrain->setOption(option);
        view().getSceneManager()->setTerrain(terrain);
    }
    auto& view() { return harness.view(); }
    scene::node::camera::ICamera& camera() { return *view().getSceneManager()->getCamera(); }
    void placeCamera(Vector3 const& position, double headingDegrees, double tiltDegrees) {
        using scene::testing::AxisAngle;
        camera().setPosition(position);
        // Tilt is about the camera's own x axis and heading about the vertical, so turning the
        // camera leaves its angle to the ground unchanged. With both at zero it looks straight
        // down.
        camera().setOrientation(AxisAngle(Vector3::UnitZ(), headingDegrees * math::DegToRad) *
                                AxisAngle(Vector3::UnitX(), tiltDegrees * math::DegToRad));
        // The view reads absolute position and orientation, so the transform is brought up to date
        // before anything is measured.
        camera().updateTransform();
    }
    Vector4f const& parameter(varmo::graphics::view::ViewEffectParameterType kind) {
        // Gives a view that computes its parameters once per frame the chance to pick up the
        // camera and level just set.
        harness.refresh();
        return view().getEffectParameter(kind);
    }

    Harness harness;
    std::shared_ptr<TableTileSystem> tiles;
};

TYPED_TEST_SUITE_P(ViewNumberTable);

TYPED_TEST_P(ViewNumberTable, ViewportPutsTheFieldOfViewOnTheLongerSide) {
    using scene::testing::EventCounter;
    struct Case {
        Rectangle rectangle;
        double aspect;
        bool useFovY;
    };
    // Aspect is shorter over longer side, as in 1080 / 1920 = 0.5625, and the offset of the third
    // rectangle plays no part in it. Each rectangle differs from the one before, so every first
    // call below counts as a change.
    Case const cases[] = {{{0, 0, 300, 600}, 0.5, true},
                          {{0, 0, 600, 300}, 0.5, false},
                          {{10, 20, 400, 400}, 1.0, true},
                          {{0, 0, 1920, 1080}, 0.5625, false}};
    auto& view = this->view();
    // Attached after SetUp, so events raised while the terrain was put in place are not counted.
    EventCounter changed(view, varmo::view::RenderViewViewportChanged);
    EventCounter updated(this->camera(), scene::node::NodeTransformUpdated);
    int expected = 0;
    for (auto const& c : cases) {
        view.setViewport(c.rectangle);
        ++expected;
        auto const lense = this->camera().getLense();
        EXPECT_DOUBLE_EQ(lense->getAspectRatio(), c.aspect);
        EXPECT_EQ(lense->getUseFovY(), c.useFovY);
        EXPECT_EQ(view.getViewport().getRectangle(), c.rectangle);
        EXPECT_EQ(view.getVirtualViewport().getRectangle(), c.rectangle);
        EXPECT_EQ(changed.count, expected);
        EXPECT_EQ(updated.count, expected);
        EXPECT_EQ(this->tiles->heightCalculations, expected);
        // An unchanged rectangle raises nothing.
        view.setViewport(c.rectangle);
        EXPECT_EQ(changed.count, expected);
        EXPECT_EQ(updated.count, expected);
    }
    // Refers to the last case, 1920 by 1080: a margin of 10 moves the local origin to -10 and adds
    // 20 to each side.
    EXPECT_EQ(view.getViewport().getLocalMarginedViewport(10), Rectangle(-10, -10, 1940, 1100));
}

TYPED_TEST_P(ViewNumberTable, ViewportEventCarriesTheLevelFromBeforeTheChange) {
    auto& view = this->view();
    scene::testing::EventCounter changed(view, varmo::view::RenderViewViewportChanged);
    this->placeCamera(Vector3(0, 0, 3000), 0, 0);
    view.setViewport(Rectangle(0, 0, 640, 480));
    EXPECT_EQ(changed.lastCode, static_cast<std::uint32_t>(this->tiles->getLevelAtHeight(3000.0)));
    // The literal pins the answer independently of getLevelAtHeight, which the line above uses on
    // both sides: 3000 lies between 4096 at level 8 and 2048 at level 9.
    EXPECT_EQ(changed.lastCode, 8u);
    EXPECT_EQ(changed.lastSender, static_cast<base::object::IObject*>(&view));
}

TYPED_TEST_P(ViewNumberTable, ProjectsFromTheTopLeftWithYDown) {
    auto& view = this->view();
    view.setViewport(Rectangle(0, 0, 600, 300));
    this->placeCamera(Vector3(1000, 2000, 500), 0, 0);
    // The ground point straight below the camera has to land in the middle of the 600 by 300
    // viewport, and its depth strictly between -1 and 1.
    Vector3 const centre = view.project(Vector3(1000, 2000, 0));
    EXPECT_NEAR(centre.x, 300.0, 1e-9);
    EXPECT_NEAR(centre.y, 150.0, 1e-9);
    EXPECT_GT(centre.z, -1.0);
    EXPECT_LT(centre.z, 1.0);
    // North (+y) is up on the screen, east (+x) to the right.
    Vector2 const north = view.project2d(Vector3(1000, 2100, 0));
    Vector2 const east = view.project2d(Vector3(1100, 2000, 0));
    EXPECT_NEAR(north.x, 300.0, 1e-9);
    EXPECT_LT(north.y, 150.0);
    EXPECT_GT(east.x, 300.0);
    EXPECT_NEAR(east.y, 150.0, 1e-9);
}

TYPED_TEST_P(ViewNumberTable, UnprojectingAProjectedGroundPointGivesARayThroughIt) {
    auto& view = this->view();
    auto& camera = this->camera();
    // A fixed seed repeats the same cases on each run, so the index in a failure message can be
    // looked up again.
    std::mt19937 random(20261214);
    std::uniform_real_distribution<double> coordinate(-1e6, 1e6);
    std::uniform_real_distribution<double> height(50.0, 1400.0);
    std::uniform_real_distribution<double> heading(-180.0, 180.0);
    std::uniform_real_distribution<double> tilt(0.0, 60.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Rectangle const viewports[] = {{0, 0, 1080, 1920}, {0, 0, 1920, 1080}, {0, 0, 500, 500}};
    int checked = 0;
    for (int i = 0; i < 300; ++i) {
        // Every third case is orthographic. The same remainder picks the viewport, so those cases
        // use the square one and the perspective cases alternate between portrait and landscape.
        bool const orthogonal = i % 3 == 2;
        if (orthogonal) {
            camera.setLense(scene::factory::CameraFactory::CreateOrthogonalLense(camera));
        } else {
            camera.setLense(scene::factory::CameraFactory::CreatePerspectiveLense());
        }
        // Follows the lens change because the view writes the aspect into the lens the camera
        // holds at that moment. The rectangle differs from the previous case's; an unchanged one
        // would be ignored and leave the new lens without its aspect.
        view.setViewport(viewports[i % 3]);
        double const h = height(random);
        Vector3 const position(coordinate(random), coordinate(random), h);
        this->placeCamera(position, heading(random), orthogonal ? 0.0 : tilt(random));
        // A ground point within the visible area.
        auto const& rect = view.getViewport().getRectangle();
        Ray toGround;
        // Picks x from 0.1 to 0.9 and y from 0.3 to 0.9 of the viewport. The upper part is left
        // out because with a strong tilt it comes close to the horizon, where rays hardly reach
        // the ground.
        view.unproject(&toGround,
                       Vector2(rect.width * (0.1 + 0.8 * unit(random)), rect.height * (0.3 + 0.6 * unit(random))));
        ASSERT_LT(toGround.direction.z, 0.0);
        // Solves origin.z + t * direction.z = 0 for t: from height 900 with direction.z -0.9 the
        // ground is 1000 away. The assertion above rules out a zero or upward direction.
        Vector3 const ground = toGround.origin + toGround.direction * (-toGround.origin.z / toGround.direction.z);

        Vector2 const pixel = view.project2d(ground);
        Ray ray;
        view.unproject(&ray, pixel);
        Vector3 const toPoint = ground - ray.origin;
        Vector3 direction = ray.direction;
        // The dot product below is a distance along the ray only if the direction has unit length.
        direction.normalize();
        double const along = toPoint.dot(direction);
        // What remains after taking away the part along the ray is the sideways miss.
        double const off = (toPoint - direction * along).length();
        EXPECT_GT(along, 0.0) << i;
        // The allowance grows with distance: a point 1000 away may be off by about 0.0001, and the
        // constant covers very short distances.
        EXPECT_LT(off, 1e-7 * toPoint.length() + 1e-6) << "case " << i << " ortho " << orthogonal;
        ++checked;
    }
    EXPECT_EQ(checked, 300);
}

TYPED_TEST_P(ViewNumberTable, UnprojectFillsOriginDirectionAndPickRectangle) {
    auto& view = this->view();
    auto& camera = this->camera();
    view.setViewport(Rectangle(0, 0, 400, 800));
    this->placeCamera(Vector3(10, 20, 900), 15, 30);
    Ray ray;
    // Display scale 1.5: 9 by 18 pixels, mostly above the point.
    view.unproject(&ray, Vector2(200, 400));
    // The pixel is the centre of the 400 by 800 viewport, so the ray has to start at the camera
    // and follow its viewing axis.
    EXPECT_EQ(ray.origin, camera.getAbsolutePosition());
    Vector3 const forward = -camera.getAxisZ();
    EXPECT_NEAR(ray.direction.x, forward.x, 1e-12);
    EXPECT_NEAR(ray.direction.y, forward.y, 1e-12);
    EXPECT_NEAR(ray.direction.z, forward.z, 1e-12);
    EXPECT_EQ(ray.screenPoint, Vector2(200, 400));
    EXPECT_EQ(ray.farDistance, 1500.0);
    // The harness has to supply the scale of 1.5. Then x is 200 plus or minus 4.5, and y runs from
    // 400 - 16.2 to 400 + 1.8.
    EXPECT_NEAR(ray.pickLower.x, 195.5, 1e-12);
    EXPECT_NEAR(ray.pickLower.y, 383.8, 1e-12);
    EXPECT_NEAR(ray.pickUpper.x, 204.5, 1e-12);
    EXPECT_NEAR(ray.pickUpper.y, 401.8, 1e-12);
    EXPECT_EQ(ray.sign[2], 1);

    // The orthographic ray starts off the camera axis and runs along -Z.
    camera.setLense(scene::factory::CameraFactory::CreateOrthogonalLense(camera));
    camera.updateTransform();
    // Uses the top right corner because the centre pixel would put the origin on the camera axis.
    // Only a lower bound on the offset is checked, not its exact length.
    view.unproject(&ray, Vector2(400, 0));
    EXPECT_NEAR(ray.direction.x, forward.x, 1e-12);
    EXPECT_NEAR(ray.direction.z, forward.z, 1e-12);
    EXPECT_GT((ray.origin - camera.getAbsolutePosition()).length(), 100.0);
}

TYPED_TEST_P(ViewNumberTable, ViewPositionsComeFromTheTerrain) {
    auto& view = this->view();
    view.setViewport(Rectangle(0, 0, 600, 300));
    this->placeCamera(Vector3(-300, 700, 1200), 70, 0);
    // The camera looks straight down, so the centre is the ground point below it whatever the
    // heading of 70 degrees.
    Vector3 const centre = view.getViewCenterPosition();
    EXPECT_NEAR(centre.x, -300.0, 1e-6);
    EXPECT_NEAR(centre.y, 700.0, 1e-6);
    EXPECT_NEAR(centre.z, 0.0, 1e-9);
    Vector3 const corner = view.getViewPosition(Vector2(0, 0));
    // Projecting the ground point back has to return the corner pixel, which ties getViewPosition
    // to project2d without a hand-worked coordinate.
    Vector2 const back = view.project2d(corner);
    EXPECT_NEAR(back.x, 0.0, 1e-6);
    EXPECT_NEAR(back.y, 0.0, 1e-6);
}

TYPED_TEST_P(ViewNumberTable, DistancePerPixelFollowsHeightLenseAndTilt) {
    auto& view = this->view();
    view.setViewport(Rectangle(0, 0, 600, 300));
    this->placeCamera(Vector3(0, 0, 1000), 0, 0);
    this->harness.refresh();
    // Half the longer side is 300 pixels and the lens tangent about 0.57735, so 1000 * 0.57735 /
    // 300 gives 1.9245.
    EXPECT_NEAR(view.getDistancePerPixel(), 1.9245, 5e-5);
    // Holds only if the value has been rounded to float on its way out.
    EXPECT_EQ(view.getDistancePerPixel(), static_cast<double>(static_cast<float>(view.getDistancePerPixel())));
    this->placeCamera(Vector3(0, 0, 1000), 0, 60);
    this->harness.refresh();
    // At 60 degrees a tilt weight of 0.5 is expected, which makes the factor 1.75 and the result
    // about 3.3679.
    EXPECT_NEAR(view.getDistancePerPixel(), 1.9245 * (0.5 * 1.5 + 1.0), 1e-4);
}

TYPED_TEST_P(ViewNumberTable, ViewLevelBlendsBetweenLevelHeights) {
    using varmo::graphics::view::ViewEffectParameterType;
    this->view().setViewport(Rectangle(0, 0, 600, 300));
    EXPECT_EQ(this->parameter(ViewEffectParameterType::ViewScale), Vector4f(1, 1, 1, 1));
    struct Case {
        int currentLevel;
        double height;
        Vector4f expected;
    };
    auto heightOf = [](int level) { return std::exp2(20.0 - level); };
    // For level 5 at its own height the blend is 4.5, the floor 4 and the scale 2^(10 - 4) = 64.
    // Level 18 at the height of level 19 would give 18.5, but the maximum of 18 holds it back, and
    // 2^(10 - 18) follows from the capped value.
    Case const cases[] = {
        // At the height where level l begins: (l - 1, l - 0.5, 2^(11 - l), 1).
        {12, heightOf(12), {11, 11.5f, std::exp2(-1.0f), 1}},
        {5, heightOf(5), {4, 4.5f, 64, 1}},
        // Halfway to the next level: (l, l, 2^(10 - l), 1).
        {12, (heightOf(12) + heightOf(13)) * 0.5, {12, 12, std::exp2(-2.0f), 1}},
        // The terrain's maximum level caps the blend.
        {18, heightOf(19), {18, 18, std::exp2(-8.0f), 1}},
        // The table's last level has no next height: the level itself.
        {20, heightOf(20), {18, 18, std::exp2(-8.0f), 1}},
    };
    for (auto const& c : cases) {
        this->tiles->currentLevel = c.currentLevel;
        this->placeCamera(Vector3(0, 0, c.height), 0, 0);
        Vector4f const level = this->parameter(ViewEffectParameterType::ViewLevel);
        // The floor is a whole number and is compared exactly; the blend and the scale are allowed
        // float rounding.
        EXPECT_EQ(level.x, c.expected.x) << c.currentLevel << " at " << c.height;
        EXPECT_FLOAT_EQ(level.y, c.expected.y) << c.currentLevel << " at " << c.height;
        EXPECT_FLOAT_EQ(level.z, c.expected.z) << c.currentLevel << " at " << c.height;
        EXPECT_EQ(level.w, 1.0f);
    }
}

TYPED_TEST_P(ViewNumberTable, EqualLevelHeightsGiveTheLevelWithoutDividingByZero) {
    // Replaces the table from SetUp. The maximum of 2 lies above the level tested, so the cap
    // can't hide a wrong blend.
    this->useTiles(std::make_shared<TableTileSystem>(std::vector<double>{1000.0, 1000.0, 1000.0}), 2);
    this->view().setViewport(Rectangle(0, 0, 600, 300));
    this->placeCamera(Vector3(0, 0, 1000), 0, 0);
    this->tiles->currentLevel = 1;
    Vector4f const level = this->parameter(varmo::graphics::view::ViewEffectParameterType::ViewLevel);
    // Level 1 stays as it is and the scale is 2^(10 - 1) = 512. Dividing 0 by 0 would give a NaN,
    // which std::fmin passes over in favour of the maximum, so the test view would report (2, 2,
    // 256, 1).
    EXPECT_EQ(level, Vector4f(1, 1, 512, 1));
}

// A new test has to be added to this list as well, because GoogleTest compares the names here with
// the tests defined above and stops with an error when one is missing.
REGISTER_TYPED_TEST_SUITE_P(ViewNumberTable, ViewportPutsTheFieldOfViewOnTheLongerSide,
                            ViewportEventCarriesTheLevelFromBeforeTheChange, ProjectsFromTheTopLeftWithYDown,
                            UnprojectingAProjectedGroundPointGivesARayThroughIt,
                            UnprojectFillsOriginDirectionAndPickRectangle, ViewPositionsComeFromTheTerrain,
                            DistancePerPixelFollowsHeightLenseAndTilt, ViewLevelBlendsBetweenLevelHeights,
                            EqualLevelHeightsGiveTheLevelWithoutDividingByZero);

}  // namespace varmo::test::viewtable
