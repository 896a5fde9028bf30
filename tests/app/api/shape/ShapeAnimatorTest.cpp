// The animator timing machine and the shape animators on a configured map
// view: runs are timed on the test clock (16 ms a frame), updates come from
// the engine's update event, completions from its API queue, and the waves
// scale real polygons of a shape layer made by the view's vector manager.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "app/api/shape/ShapeTestSupport.h"
#include "support/ConfiguredMapViewTest.h"
#include "support/LogCapture.h"
#include "varmo/app/api/MapDimScreenManager.h"
#include "varmo/app/api/MapVectorManager.h"
#include "varmo/app/api/animation/AnimatorBase.h"
#include "varmo/app/api/shape/Polygon.h"
#include "varmo/app/api/shape/animation/ShapeAnimators.h"
#include "varmo/base/time/Clock.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"

namespace varmo::test::shape_animation {
namespace {

using app::api::MapDimScreenManager;
using app::api::MapVectorManager;
using app::api::animation::AnimatorBase;
using app::api::animation::IAnimator;
using app::api::animation::InterpolationData;
using app::api::shape::IShape;
using app::api::shape::IVectorLayer;
using app::api::shape::MapPolygonData;
using app::api::shape::MapPolygonPointsData;
using app::api::shape::Polygon;
using app::api::shape::animation::API_ShapeAnimatorBase;
using app::api::shape::animation::IShapeAnimator;
using app::api::shape::animation::NullShapeAnimator;
using app::api::shape::animation::PerLevelCircleWaveDatas;
using Vector2d = math::algebra::Vector2T<double, double>;

// Counts the calls of the completion it hands out.
struct CompletionCount {
    IAnimator::Completion completion() {
        return std::make_shared<std::function<void()>>([this] { ++count; });
    }
    int count = 0;
};

// An animator that only records what the timing machine asks of it.
class ProbeAnimator : public AnimatorBase<IAnimator> {
public:
    ProbeAnimator(app::IAppEngine* engine, view::IRenderView* view, InterpolationData const& data)
        : AnimatorBase(engine, view, "probe", data) {}

    std::vector<float> progress;
    std::vector<std::int32_t> repeats;
    int starts = 0;
    int stops = 0;
    bool valid = true;
    // A non-zero value becomes the duration of every run after the first.
    std::uint32_t laterDuration = 0;

protected:
    void _doStart() override { ++starts; }
    void _doStop() override { ++stops; }
    void _doUpdate(float p) override { progress.push_back(p); }
    bool _isValid() override { return valid; }
    void _changeInterpolationDataAtRepeat(Interpolator* interpolator, std::int32_t repeatIndex) override {
        repeats.push_back(repeatIndex);
        if (laterDuration != 0) {
            interpolator->setDuration(laterDuration);
        }
    }
};

class ShapeAnimatorTest : public ConfiguredMapViewTest {
protected:
    static void SetUpTestSuite() { startMapView("shape-animator-view"); }
    static void TearDownTestSuite() { stopMapView(); }

    void SetUp() override {
        ConfiguredMapViewTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        vectors = harness->manager<MapVectorManager>(view.get());
        ASSERT_TRUE(vectors);
        style = vectors->addPolygonStyle(app::api::shape::style::PolygonStyleDatas{"wave", {shape::polygonEntry(0, shape::kRed)}});
        layer = vectors->addLayer({"wave-layer", 10, 0});
    }
    void TearDown() override {
        for (auto const& probe : probes) {
            probe->release();
        }
        if (vectors) {
            vectors->clearAllAnimators();
            vectors->removeLayer("wave-layer");
        }
        if (harness) {
            harness->frame();
        }
    }

    static app::AppEngine& engine() { return harness->engine(); }
    double groundMetresPerPixel() const;
    static void frames(int count) {
        for (int i = 0; i < count; ++i) {
            harness->frame();
        }
    }

    std::shared_ptr<ProbeAnimator> makeProbe(InterpolationData const& data) {
        auto probe = std::make_shared<ProbeAnimator>(&engine(), view.get(), data);
        probe->initialize();
        probe->enable();
        probes.push_back(probe);
        return probe;
    }

    // A built polygon of the wave layer, hidden, a 2 m square round the
    // view's centre.
    std::shared_ptr<Polygon> polygon(std::string const& id) {
        auto const centre = view->getViewCenterPosition();
        std::vector<Vector2d> ring{{centre.x - 1, centre.y - 1}, {centre.x + 1, centre.y - 1},
                                   {centre.x + 1, centre.y + 1}, {centre.x - 1, centre.y + 1}};
        auto const made = std::dynamic_pointer_cast<Polygon>(
            layer->addPolygon(MapPolygonData{id, 0, {MapPolygonPointsData{ring, {}, 0}}, style}, nullptr));
        EXPECT_TRUE(made && harness->framesUntil([&] { return made->isEnable(); }, std::numeric_limits<int>::max(),
                                                 std::chrono::seconds(30)));
        return made;
    }

    std::shared_ptr<MapVectorManager> vectors;
    std::shared_ptr<app::api::shape::style::IPolygonStyle> style;
    std::shared_ptr<IVectorLayer> layer;
    std::vector<std::shared_ptr<ProbeAnimator>> probes;
};

TEST_F(ShapeAnimatorTest, RunsFollowTheClockRepeatAndCompleteOnce) {
    struct Case {
        const char* name;
        InterpolationData timing;
        std::uint32_t laterDuration;
        // Updates per run; the last of each run is exactly 1.
        std::vector<int> runs;
        // Progress at the fifth frame of the first run.
        float fifth;
    } const cases[] = {
        {"three linear runs", {160, 3, 0}, 0, {10, 10, 10}, 0.5f},
        {"a play count of 0 plays one run", {160, 0, 0}, 0, {10}, 0.5f},
        {"quadratic in: half the time, a quarter of the way", {160, 1, 1}, 0, {10}, 0.25f},
        {"an unknown easing is linear", {160, 1, 99}, 0, {10}, 0.5f},
        {"the repeat hook lengthens the later runs", {160, 2, 0}, 320, {10, 20}, 0.5f},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const probe = makeProbe(c.timing);
        probe->laterDuration = c.laterDuration;
        CompletionCount done;
        probe->start(done.completion());
        ASSERT_TRUE(probe->isStart());
        EXPECT_FALSE(probe->getComplete());
        int frameCount = 0;
        while (probe->isStart() && frameCount < 200) {
            harness->frame();
            ++frameCount;
        }
        ASSERT_FALSE(probe->isStart());
        EXPECT_TRUE(probe->getComplete());
        EXPECT_EQ(probe->stops, 1);
        std::size_t total = 0;
        std::vector<std::int32_t> repeats;
        for (std::size_t run = 0; run < c.runs.size(); ++run) {
            total += std::size_t(c.runs[run]);
            ASSERT_GE(probe->progress.size(), total);
            EXPECT_EQ(probe->progress[total - 1], 1.0f) << "run " << run;
            if (run > 0) {
                repeats.push_back(std::int32_t(run));
            }
        }
        EXPECT_EQ(probe->progress.size(), total);
        EXPECT_EQ(probe->repeats, repeats);
        EXPECT_FLOAT_EQ(probe->progress[4], c.fifth);
        // Posted on the API queue: it runs in the next frame, once.
        EXPECT_EQ(done.count, 0);
        frames(3);
        EXPECT_EQ(done.count, 1);
    }
}

TEST_F(ShapeAnimatorTest, RefusedCallsKeepNoCompletion) {
    InterpolationData const timing{160, 1, 0};
    CompletionCount refused;

    ProbeAnimator disabled(&engine(), view.get(), timing);
    disabled.initialize();
    disabled.start(refused.completion());
    EXPECT_FALSE(disabled.isStart());

    auto const empty = makeProbe(timing);
    empty->valid = false;
    empty->start(refused.completion());
    EXPECT_FALSE(empty->isStart());
    empty->stop();
    EXPECT_EQ(empty->stops, 0);

    auto const probe = makeProbe(timing);
    CompletionCount first;
    probe->start(first.completion());
    frames(2);
    probe->start(refused.completion());
    EXPECT_EQ(probe->starts, 1);
    // Stopped early: not complete, the first completion posted once.
    probe->stop();
    probe->stop();
    EXPECT_FALSE(probe->getComplete());
    EXPECT_EQ(probe->stops, 1);
    std::size_t const updates = probe->progress.size();
    frames(3);
    EXPECT_EQ(probe->progress.size(), updates);
    EXPECT_EQ(first.count, 1);
    EXPECT_EQ(refused.count, 0);
    disabled.release();
}

TEST_F(ShapeAnimatorTest, ADisabledRunKeepsItsClockAndEndsOnceBackOn) {
    auto const probe = makeProbe({160, 1, 0});
    CompletionCount done;
    probe->start(done.completion());
    frames(3);
    probe->disable();
    frames(20);
    EXPECT_EQ(probe->progress.size(), 3u);
    EXPECT_TRUE(probe->isStart());
    probe->enable();
    harness->frame();
    ASSERT_EQ(probe->progress.size(), 4u);
    EXPECT_EQ(probe->progress.back(), 1.0f);
    EXPECT_TRUE(probe->getComplete());
    frames(2);
    EXPECT_EQ(done.count, 1);
}

TEST_F(ShapeAnimatorTest, ReleaseStopsARunAndPostsItsCompletion) {
    auto const probe = makeProbe({160, 1, 0});
    CompletionCount done;
    probe->start(done.completion());
    frames(2);
    probe->release();
    EXPECT_FALSE(probe->isStart());
    EXPECT_EQ(probe->stops, 1);
    frames(3);
    EXPECT_EQ(probe->progress.size(), 2u);
    EXPECT_EQ(done.count, 1);
}

// A metre of a shape's geometry is a metre of ground: at the camera's
// latitude a pixel covers fewer of them than projected metres.
double ShapeAnimatorTest::groundMetresPerPixel() const {
    double const y = view->getSceneManager()->getCamera()->getAbsolutePosition().y;
    double const latitude = 2 * std::atan(std::exp(y / 6378137.0)) - std::numbers::pi / 2;
    return view->getDistancePerPixel() * std::cos(latitude);
}

// Entries at 10 (alpha 1 to 0, radius 10 to 40 pixels) and 15 (0.5 to 0,
// 20 to 80), linear over 320 ms: ten frames are half a run.
TEST_F(ShapeAnimatorTest, WaveRadiusAndAlphaFollowTheLevelTable) {
    PerLevelCircleWaveDatas const datas{"wave", {320, 1, 0}, {{10, 1.0f, 0.0f, 10.0f, 40.0f}, {15, 0.5f, 0.0f, 20.0f, 80.0f}}, false};
    struct Case {
        const char* name;
        int level;
        float ratio;
        std::int32_t maxLevel;
        float alpha;
        // At the base screen scale.
        double pixels;
        // Of the camera, degrees; the sample's own (near the equator) when 0.
        double latitude = 0.0;
    } const cases[] = {
        {"below the first entry: invisible", 9, 1.0f, 24, 0.0f, 0.0},
        {"first entry", 12, 1.0f, 24, 0.5f, 25.0},
        {"last entry", 17, 1.0f, 24, 0.25f, 50.0},
        // Half as large again on the ground.
        {"a denser screen", 17, 1.5f, 24, 0.25f, 50.0},
        // The view's level lies past a table cut at level 12: its last entry.
        {"past the table", 14, 1.0f, 12, 0.5f, 25.0},
        // A pixel there covers cos(51.2°) of the projected metres it spans.
        {"at 51.2°N", 17, 1.0f, 24, 0.25f, 50.0, 51.2},
    };
    // Outlives the loop and the frame that restores the view: each stop
    // posts it to a later frame.
    CompletionCount done;
    // The engine's description is read at every frame: put back whatever
    // happens.
    struct Restore {
        app::AppInfo& info;
        app::AppInfo const saved;
        ~Restore() {
            info = saved;
            auto const site = fixtures::mapSampleSite();
            harness->lookAt(*view, site.centre.x, site.centre.y, 14);
            harness->frame();
        }
    };
    auto& info = const_cast<app::AppInfo&>(engine().getAppInfo());
    Restore const restore{info, info};
    auto const shape = polygon("wave-shape");
    auto const site = fixtures::mapSampleSite();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        info.graphicsDeviceInfo.densityRatio = c.ratio;
        info.maxLevel = c.maxLevel;
        auto const animator = vectors->addCircleWaveAnimator(datas);
        double const north =
            c.latitude == 0.0
                ? site.centre.y
                : std::log(std::tan(std::numbers::pi / 4 + c.latitude * std::numbers::pi / 360)) * 6378137.0;
        harness->lookAt(*view, site.centre.x, north, c.level);
        harness->frame();
        ASSERT_NEAR(view->getSceneManager()->getCamera()->getAbsolutePosition().y, north, 1.0);
        ASSERT_EQ(view->getSceneManager()->getTerrain()->getTileSystem()->getCurrentLevel(), c.level);
        animator->addShape(shape);
        animator->start(done.completion());
        EXPECT_TRUE(shape->isShow());
        frames(10);
        double const expected = c.pixels * groundMetresPerPixel() * c.ratio;
        EXPECT_NEAR(shape->getScale().x, expected, expected * 1e-6);
        EXPECT_NEAR(shape->getScale().y, expected, expected * 1e-6);
        EXPECT_EQ(shape->getScale().z, 1.0);
        EXPECT_FLOAT_EQ(shape->getDiffuseColor().w, c.alpha);
        EXPECT_EQ(shape->getDiffuseColor().x, 1.0f);
        animator->stop();
        vectors->removeAnimator("wave");
        shape->hide();
    }
}

TEST_F(ShapeAnimatorTest, WaveEndsOnItsEndValuesAndHidesOnlyWhenAsked) {
    for (bool hide : {false, true}) {
        SCOPED_TRACE(hide ? "hide at stop" : "keep at stop");
        // The flag is read at stop, so it may change while running.
        auto const animator = vectors->addCircleWaveAnimator(
            PerLevelCircleWaveDatas{"end", {160, 2, 0}, {{0, 0.8f, 0.2f, 4.0f, 8.0f}}, !hide});
        auto const shape = polygon(hide ? "end-hidden" : "end-kept");
        animator->addShape(shape);
        CompletionCount done;
        animator->start(done.completion());
        animator->setHideAtStop(hide);
        frames(25);
        ASSERT_FALSE(animator->isStart());
        EXPECT_TRUE(animator->getComplete());
        EXPECT_EQ(shape->isShow(), !hide);
        double const metres = 8.0 * groundMetresPerPixel() * engine().getAppInfo().graphicsDeviceInfo.densityRatio;
        EXPECT_NEAR(shape->getScale().x, metres, metres * 1e-6);
        EXPECT_FLOAT_EQ(shape->getDiffuseColor().w, 0.2f);
        EXPECT_EQ(done.count, 1);
        // The stop let go of the shapes: a new start has nothing to play on.
        auto const& wave = dynamic_cast<API_ShapeAnimatorBase const&>(*animator);
        EXPECT_TRUE(wave.getShapes().empty());
        animator->start(done.completion());
        EXPECT_FALSE(animator->isStart());
        frames(2);
        EXPECT_EQ(done.count, 1);
        vectors->removeAnimator("end");
    }
}

TEST_F(ShapeAnimatorTest, ShapesAreHeldOnlyWhileIdle) {
    auto const animator = vectors->addCircleWaveAnimator(PerLevelCircleWaveDatas{"held", {160, 1, 0}, {{0, 1.0f, 0.0f, 1.0f, 2.0f}}, false});
    auto const& wave = dynamic_cast<API_ShapeAnimatorBase const&>(*animator);
    auto const a = polygon("held-a");
    auto const b = polygon("held-b");
    animator->addShape(a);
    animator->addShape(nullptr);
    EXPECT_EQ(wave.getShapes().size(), 1u);
    animator->start(nullptr);
    animator->addShape(b);
    animator->clearPolygons();
    EXPECT_EQ(wave.getShapes().size(), 1u);
    animator->stop();
    EXPECT_FALSE(b->isShow());
    animator->addShape(b);
    animator->clearPolygons();
    EXPECT_TRUE(wave.getShapes().empty());
    EXPECT_TRUE(b->isInitialize()) << "clearing lets go of the shapes, nothing more";
}

// The animator keeps its shapes alive; the layer that made them may be gone
// by the time it starts.
TEST_F(ShapeAnimatorTest, ShapesOfARemovedLayerAreLeftAlone) {
    auto const animator = vectors->addCircleWaveAnimator(PerLevelCircleWaveDatas{"orphans", {160, 1, 0}, {{0, 1.0f, 0.0f, 1.0f, 2.0f}}, true});
    std::weak_ptr<IVectorLayer> gone;
    std::shared_ptr<Polygon> kept;
    {
        auto const saved = layer;
        layer = vectors->addLayer({"doomed", 10, 0});
        gone = layer;
        kept = polygon("orphan");
        layer = saved;
    }
    animator->addShape(kept);
    vectors->removeLayer("doomed");
    ASSERT_TRUE(gone.expired());
    animator->start(nullptr);
    EXPECT_FALSE(kept->isShow()) << "no scene layer to enter";
    frames(12);
    EXPECT_FALSE(animator->isStart());
    EXPECT_FALSE(kept->isShow());
}

TEST_F(ShapeAnimatorTest, TheNullAnimatorShowsItsShapesAndCompletesAfterHalfASecond) {
    auto const animator = vectors->getAnimator("never-added");
    ASSERT_TRUE(std::dynamic_pointer_cast<NullShapeAnimator>(animator));
    EXPECT_EQ(vectors->getAnimator("another"), animator);
    auto const shape = polygon("null-shape");
    shape->setScale({3.0, 3.0, 1.0});
    animator->addShape(shape);
    CompletionCount done;
    animator->start(done.completion());
    EXPECT_TRUE(shape->isShow());
    frames(31);
    EXPECT_TRUE(animator->isStart()) << "496 ms";
    harness->frame();
    EXPECT_FALSE(animator->isStart()) << "512 ms";
    EXPECT_TRUE(animator->getComplete());
    frames(2);
    EXPECT_EQ(done.count, 1);
    EXPECT_EQ(shape->getScale(), IShape::Vector3(3.0, 3.0, 1.0));
    EXPECT_TRUE(shape->isShow());
}

TEST_F(ShapeAnimatorTest, ManagersRefuseAWaveWithoutLevels) {
    auto const dims = harness->manager<MapDimScreenManager>(view.get());
    ASSERT_TRUE(dims);
    struct Manager {
        const char* name;
        std::function<std::shared_ptr<IShapeAnimator>(PerLevelCircleWaveDatas const&)> add;
        std::function<std::shared_ptr<IShapeAnimator>(std::string const&)> get;
        std::function<void(std::string const&)> remove;
    } const managers[] = {
        {"vector", [&](auto const& d) { return vectors->addCircleWaveAnimator(d); },
         [&](auto const& id) { return vectors->getAnimator(id); }, [&](auto const& id) { vectors->removeAnimator(id); }},
        {"dim screen", [&](auto const& d) { return dims->addCircleWaveAnimator(d); },
         [&](auto const& id) { return dims->getAnimator(id); }, [&](auto const& id) { dims->removeAnimator(id); }},
    };
    for (auto const& m : managers) {
        SCOPED_TRACE(m.name);
        LogCapture log;
        auto const refused = m.add(PerLevelCircleWaveDatas{"levelless", {}, {}, false});
        EXPECT_EQ(refused, m.get("unknown"));
        EXPECT_EQ(m.get("levelless"), m.get("unknown"));
        EXPECT_TRUE(log.contains("A circle wave animator without levels( levelless ) is refused."));

        // A filed id answers the first animator; the second record is ignored.
        auto const first = m.add(PerLevelCircleWaveDatas{"twice", {100, 1, 0}, {{0, 1, 0, 1, 2}}, false});
        auto const again = m.add(PerLevelCircleWaveDatas{"twice", {900, 4, 0}, {}, true});
        EXPECT_EQ(first, again);
        auto const& wave = dynamic_cast<API_ShapeAnimatorBase const&>(*first);
        EXPECT_EQ(wave.getInterpolator().getOption().duration, 100u);
        EXPECT_TRUE(wave.isEnable());
        m.remove("twice");
        EXPECT_FALSE(wave.isInitialize());
        EXPECT_NE(m.get("twice"), first);
        m.remove("twice");
    }
}

}  // namespace
}  // namespace varmo::test::shape_animation
