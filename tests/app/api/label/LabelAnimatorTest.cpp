// POI animators made by the view's label manager, played on POIs of a label
// layer of a configured map view: drops and key frames timed on the test
// clock, completions from the engine's API queue.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "app/api/label/LabelManagerSuite.h"
#include "varmo/app/api/label/animation/PointLabelAnimators.h"

namespace varmo::test::label_manager {
namespace {

using app::api::label::IPointLabel;
using app::api::label::animation::AlphaAnimationData;
using app::api::label::animation::AlphaAnimationDatas;
using app::api::label::animation::DropAnimationData;
using app::api::label::animation::ScaleAlphaAnimationData;
using app::api::label::animation::ScaleAlphaAnimationDatas;
using app::api::label::animation::ScaleAnimationData;
using app::api::label::animation::ScaleAnimationDatas;
using app::api::label::animation::TransformAnimationData;
using app::api::label::animation::TransformAnimationDatas;
using Vector2f = math::algebra::Vector2T<float, float>;

// Fixture whose tests share one map view, started once for the suite and stopped after its last
// test. The base class clears animators and layers between tests, so a later test may use an id
// again.
class LabelAnimatorTest : public LabelManagerSuite {
protected:
    static void SetUpTestSuite() { startMapView("label-animator-view"); }
    static void TearDownTestSuite() { stopMapView(); }

    // Describes a drop from 60 pixels whose single run takes 160 ms, ten frames of the test clock,
    // so a playCount of 3 lasts 30 frames.
    DropAnimationData drop(std::string const& id, std::int32_t playCount, bool hide = false, bool remove = false) {
        DropAnimationData data;
        data.id = id;
        data.pixelHeight = 60.0f;
        data.interpolation = {160, playCount, 0};
        data.hideAtStop = hide;
        data.removeAtStop = remove;
        return data;
    }
};

// The difference b - a of two angles, in (-pi, pi].
double turn(double a, double b) {
    // fmod keeps the sign of b - a and leaves less than one full turn, so a single correction is
    // enough: turn(0.1, 3.6) begins with 3.5, which is above pi, and becomes about -2.78.
    double d = std::fmod(b - a, 2.0 * std::numbers::pi);
    if (d > std::numbers::pi) d -= 2.0 * std::numbers::pi;
    if (d <= -std::numbers::pi) d += 2.0 * std::numbers::pi;
    return d;
}

TEST_F(LabelAnimatorTest, RefusedStartsKeepNoCompletion) {
    auto const animator = labels->addAlphaAnimator({"refused", {AlphaAnimationData{0.0f, 0, 160}}, false, true, false});
    CompletionCalls empty;
    // An animator without labels refuses to start, and the completion is not called, neither at
    // once nor in the frames that follow.
    animator->start(empty.completion());
    EXPECT_FALSE(animator->isStart()) << "no labels";
    frames(3);
    EXPECT_EQ(empty.count, 0);

    animator->addPointLabel(pois(1).front());
    CompletionCalls first, second;
    animator->start(first.completion());
    ASSERT_TRUE(animator->isStart());
    // A start during a run changes nothing: the first completion stays in place, and the second is
    // not called even after the run has ended.
    animator->start(second.completion());
    framesUntilStopped(animator);
    EXPECT_FALSE(animator->isStart());
    EXPECT_TRUE(animator->getComplete());
    frames(2);
    EXPECT_EQ(first.count, 1);
    EXPECT_EQ(second.count, 0) << "dropped while the first ran";
}

TEST_F(LabelAnimatorTest, DropFallsFromTheTopOncePerRunThenCompletesOnce) {
    auto const label = pois(1).front();
    auto const home = label->getPosition();
    auto const ground = view->project2d(home);
    auto const animator = labels->addDropAnimator(drop("drop-3", 3));
    animator->addPointLabel(label);
    CompletionCalls done;
    animator->start(done.completion());
    // The drop height is given in density-independent pixels, so on the screen it is 60 times the
    // display's density ratio.
    double const lift = 60.0 * ratio();
    // The first frame's state is taken at once: the label stands at the top.
    EXPECT_NEAR(screenOf(*label).y, ground.y - lift, 0.05);
    EXPECT_NEAR(screenOf(*label).x, ground.x, 0.05);

    // Heights count upwards from the ground: screen y grows downwards, so a lifted label has the
    // smaller y. The limit of 100 ends the loop even if the animator does not stop.
    std::vector<double> heights;
    while (animator->isStart() && heights.size() < 100) {
        harness->frame();
        heights.push_back(ground.y - screenOf(*label).y);
    }
    ASSERT_EQ(heights.size(), 30u) << "three runs of 160 ms";
    int falls = 0;
    // Index i is read after frame i + 1, so i = 0 stands at 16 of 160 ms, a tenth of the way down,
    // and i = 9 at 160 ms, on the ground. Index 10 is 16 ms into the second run and back at 0.9 of
    // the lift.
    for (std::size_t i = 0; i < heights.size(); ++i) {
        if (i % 10 == 9) {
            EXPECT_NEAR(heights[i], 0.0, 0.05) << "each run lands, frame " << i;
        } else if (i % 10 == 0) {
            EXPECT_NEAR(heights[i], 0.9 * lift, 0.05) << "each run falls from the top again, frame " << i;
            ++falls;
        } else {
            EXPECT_LT(heights[i], heights[i - 1]) << "frame " << i;
        }
    }
    EXPECT_EQ(falls, 3);
    EXPECT_TRUE(animator->getComplete());
    // Compared exactly, unlike the heights: a finished drop has to leave the home position itself,
    // not a value near it.
    EXPECT_EQ(label->getPosition().x, home.x);
    EXPECT_EQ(label->getPosition().y, home.y);
    EXPECT_EQ(done.count, 0) << "posted to the API queue";
    frames(2);
    EXPECT_EQ(done.count, 1);
}

// Stopping is not completing: getComplete() stays false, yet the completion is still called once,
// the labels stand at their home positions again, and the hide and remove options take effect.
TEST_F(LabelAnimatorTest, StopMidwayPutsTheLabelsBackThenHidesOrRemovesThem) {
    struct Case {
        char const* name;
        bool hide;
        bool remove;
    } const cases[] = {{"plain", false, false}, {"hide at stop", true, false}, {"remove at stop", false, true}};
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Layer and animator of a case share the number n, which goes up in the drop's id below,
        // so a case that removes labels has a layer to itself.
        std::string const layer = "stop-layer-" + std::to_string(n);
        auto const labelSet = pois(3, layer);
        auto const animator = labels->addDropAnimator(drop("stop-" + std::to_string(n++), 1, c.hide, c.remove));
        std::vector<Vector3> homes;
        for (auto const& label : labelSet) {
            homes.push_back(label->getPosition());
            animator->addPointLabel(label);
        }
        CompletionCalls done;
        animator->start(done.completion());
        // Four frames are 64 ms of the 160 ms fall, so the labels hang at about 0.6 of the lift
        // when the stop comes.
        frames(4);
        ASSERT_TRUE(animator->isStart());
        EXPECT_NE(labelSet[0]->getPosition().y, homes[0].y) << "in the air";
        animator->stop();
        EXPECT_FALSE(animator->isStart());
        EXPECT_FALSE(animator->getComplete());
        auto const group = labels->getGroup(layer);
        for (std::size_t i = 0; i < labelSet.size(); ++i) {
            EXPECT_EQ(labelSet[i]->getPosition().x, homes[i].x);
            EXPECT_EQ(labelSet[i]->getPosition().y, homes[i].y);
            // A removed label is no longer found in its layer, but labelSet still owns the object,
            // so its position can be read.
            EXPECT_EQ(group->getLabel(labelSet[i]->getId()) == labelSet[i], !c.remove);
            if (!c.remove) {
                EXPECT_EQ(labelSet[i]->isShow(), !c.hide);
            }
        }
        frames(2);
        EXPECT_EQ(done.count, 1);
        // The labels were let go: a start needs new ones.
        animator->start(nullptr);
        EXPECT_FALSE(animator->isStart());
    }
}

// Every key-frame kind, played to its end over one label: with a reset the
// label gets its values from the time it was added back, without one it
// keeps the last frame's.
TEST_F(LabelAnimatorTest, KeyFramesEndOnTheirTargetsOrResetToTheAddedValues) {
    // Start and target differ in both components, and x differs from y within each, so an
    // exchanged axis or a scale left as it was shows up.
    Vector2f const start{1.5f, 0.5f};
    Vector2f const target{2.0f, 3.0f};
    struct Case {
        char const* name;
        // Builds one kind of animator with the given reset option; scales and fades tell which
        // label values that kind drives, and the others must come out as they went in.
        std::function<app::api::MapLabelManager::AnimatorPtr(app::api::MapLabelManager&, std::string const&, bool)> make;
        bool scales;
        bool fades;
    };
    // The middle flag of these records is the reset option. The first key frame ends on other
    // values than the second, so a run that stopped after it would be noticed.
    auto alpha = [](app::api::MapLabelManager& m, std::string const& id, bool reset) {
        return m.addAlphaAnimator({id, {{0.25f, 0, 48}, {0.75f, 0, 48}}, false, reset, false});
    };
    auto scale = [&](app::api::MapLabelManager& m, std::string const& id, bool reset) {
        return m.addScaleAnimator({id, {{{3.0f, 3.0f}, 0, 48}, {target, 0, 48}}, false, reset, false});
    };
    auto scaleAlpha = [&](app::api::MapLabelManager& m, std::string const& id, bool reset) {
        return m.addScaleAlphaAnimator({id, {{{3.0f, 3.0f}, 0.25f, 0, 48}, {target, 0.75f, 0, 48}}, false, reset, false});
    };
    auto transform = [&](app::api::MapLabelManager& m, std::string const& id, bool reset) {
        return m.addTransformAnimator(
            {id, {{{5.0f, 0.0f}, {3.0f, 3.0f}, 1.0f, 0.25f, 0, 48}, {{5.0f, 5.0f}, target, 0.5f, 0.75f, 0, 48}}, false,
             reset, false});
    };
    std::vector<Case> const cases{{"alpha", alpha, false, true},
                                  {"scale", scale, true, false},
                                  {"scale and alpha", scaleAlpha, true, true},
                                  {"transform", transform, true, true}};
    int n = 0;
    for (auto const& c : cases) {
        for (bool reset : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (reset ? ", reset" : ", kept"));
            auto const label = pois(1).front();
            label->setAlpha(0.5f);
            label->setScale(start);
            label->setOrientation(0.2f);
            auto const home = label->getPosition();
            auto const animator = c.make(*labels, "kinds-" + std::to_string(n++), reset);
            animator->addPointLabel(label);
            animator->start(nullptr);
            // Both key frames together last 96 ms, which is six frames of 16 ms for each kind of
            // animator.
            EXPECT_EQ(framesUntilStopped(animator), 6) << "two frames of 48 ms";
            EXPECT_TRUE(animator->getComplete());
            EXPECT_FLOAT_EQ(label->getAlpha(), reset || !c.fades ? 0.5f : 0.75f);
            EXPECT_FLOAT_EQ(label->getScale().x, reset || !c.scales ? start.x : target.x);
            EXPECT_FLOAT_EQ(label->getScale().y, reset || !c.scales ? start.y : target.y);
            bool const moves = std::string(c.name) == "transform";
            EXPECT_NEAR(label->getOrientation(), reset || !moves ? 0.2f : 0.5f, 1e-5);
            EXPECT_EQ(label->getPosition().x == home.x && label->getPosition().y == home.y, reset || !moves);
        }
    }
}

TEST_F(LabelAnimatorTest, AlphaFramesFadeFromWhereThePreviousFrameEndedEachOnItsOwnClock) {
    auto const label = pois(1).front();
    label->setAlpha(0.5f);
    // There is no reset here, so the final alpha of 1.0 stays on the label and is where the second
    // run below begins.
    auto const animator =
        labels->addAlphaAnimator({"fade", {{0.0f, 0, 160}, {1.0f, 0, 320}}, false, false, false});
    animator->addPointLabel(label);
    animator->start(nullptr);
    EXPECT_FLOAT_EQ(label->getAlpha(), 0.5f);
    std::vector<float> seen;
    while (animator->isStart() && seen.size() < 50) {
        harness->frame();
        seen.push_back(label->getAlpha());
    }
    ASSERT_EQ(seen.size(), 30u) << "10 frames, then 20";
    // Index 4 is 80 of 160 ms into the first fade, and index 19 is 160 of 320 ms into the second.
    EXPECT_NEAR(seen[4], 0.25f, 1e-5) << "half way down from 0.5";
    EXPECT_FLOAT_EQ(seen[9], 0.0f);
    EXPECT_NEAR(seen[19], 0.5f, 1e-5) << "half way up from 0.0";
    EXPECT_FLOAT_EQ(seen[29], 1.0f);

    // The next sequence begins on the first frame's 160 ms again, not on the
    // 320 ms the last one ended with.
    animator->addPointLabel(label);
    animator->start(nullptr);
    // Ten frames let the first key frame go from 1.0 to 0.0; on a 320 ms clock the alpha would
    // still be 0.5 here.
    frames(10);
    EXPECT_FLOAT_EQ(label->getAlpha(), 0.0f);
    EXPECT_TRUE(animator->isStart());
    framesUntilStopped(animator);
}

TEST_F(LabelAnimatorTest, TransformTurnsTheShortWayAndTranslationsAddUp) {
    auto const label = pois(1).front();
    label->setOrientation(0.1f);
    auto const ground = screenOf(*label);
    // 3.5 rad ahead is 2.78 rad back: the label turns backwards.
    float const far = 0.1f + 3.5f;
    // Both key frames name the same angle, so the turn takes place in the first one. Translations
    // are relative, so the 20 pixels count twice.
    auto const animator = labels->addTransformAnimator(
        {"turn", {{{20.0f, 0.0f}, {1.0f, 1.0f}, far, 1.0f, 0, 160}, {{20.0f, 0.0f}, {1.0f, 1.0f}, far, 1.0f, 0, 160}},
         false, false, false});
    animator->addPointLabel(label);
    animator->start(nullptr);
    std::vector<double> angles, xs;
    while (animator->isStart() && angles.size() < 50) {
        harness->frame();
        angles.push_back(label->getOrientation());
        xs.push_back(screenOf(*label).x - ground.x);
    }
    ASSERT_EQ(angles.size(), 20u);
    double const shortWay = turn(0.1, far);
    ASSERT_LT(shortWay, 0.0);
    // Angles are compared through turn(), so it does not matter whether the label reports 3.6 or
    // the same direction as about -2.68.
    EXPECT_NEAR(turn(0.1, angles[4]), shortWay / 2.0, 1e-3) << "half way, backwards";
    EXPECT_NEAR(turn(far, angles[9]), 0.0, 1e-4);
    double const step = 20.0 * ratio();
    EXPECT_NEAR(xs[9], step, 0.05);
    EXPECT_NEAR(xs[14], 1.5 * step, 0.05) << "the second frame starts where the first ended";
    EXPECT_NEAR(xs[19], 2.0 * step, 0.05);
}

TEST_F(LabelAnimatorTest, LabelsAddedWhileRunningAreIgnoredAndLaterOnesStartFromTheirOwnValues) {
    auto const set = pois(2);
    set[0]->setAlpha(1.0f);
    set[1]->setAlpha(0.8f);
    auto const animator = labels->addAlphaAnimator({"late", {{0.0f, 0, 160}}, false, false, false});
    animator->addPointLabel(set[0]);
    animator->start(nullptr);
    // Neither call reaches the run in progress: the added label keeps its 0.8, and the cleared one
    // is still faded to 0.0.
    animator->addPointLabel(set[1]);
    animator->clearPointLabels();
    framesUntilStopped(animator);
    EXPECT_FLOAT_EQ(set[0]->getAlpha(), 0.0f);
    EXPECT_FLOAT_EQ(set[1]->getAlpha(), 0.8f) << "not animated";

    animator->clearPointLabels();
    animator->addPointLabel(set[1]);
    animator->start(nullptr);
    harness->frame();
    // One frame is a tenth of the 160 ms, so the alpha goes from 0.8 to 0.72.
    EXPECT_NEAR(set[1]->getAlpha(), 0.8f * 0.9f, 1e-5) << "from its own alpha";
    EXPECT_FLOAT_EQ(set[0]->getAlpha(), 0.0f) << "the earlier label is not remembered";
    framesUntilStopped(animator);
}

TEST_F(LabelAnimatorTest, DisabledPastItsEndTheRunFinishesAtTheNextFrame) {
    auto const label = pois(1).front();
    auto const animator = labels->addDropAnimator(drop("late-drop", 1));
    auto* const object = dynamic_cast<app::api::IApiObject*>(animator.get());
    ASSERT_NE(object, nullptr);
    animator->addPointLabel(label);
    CompletionCalls done;
    animator->start(done.completion());
    frames(2);
    object->disable();
    // The clock goes on while the animator is disabled: 2 + 20 frames are 352 ms, well past the
    // 160 ms fall, so the first frame after enabling ends the run instead of resuming it at 32 ms.
    frames(20);
    EXPECT_TRUE(animator->isStart()) << "no frames reach it while disabled";
    object->enable();
    harness->frame();
    EXPECT_FALSE(animator->isStart());
    EXPECT_TRUE(animator->getComplete());
    frames(2);
    EXPECT_EQ(done.count, 1);
}

}  // namespace
}  // namespace varmo::test::label_manager
