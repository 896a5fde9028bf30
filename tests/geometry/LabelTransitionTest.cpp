/*
 * Steps label entrance and exit animations frame by frame and checks opacity, scale and the
 * completion flags along the way. An animator tells through needAnimation whether there is work,
 * sets the starting look in initializeLabel from a reference label, and then moves one step per
 * update until that returns false. Progress lives in the label and its transforms, not in the
 * animator, which is why one animator can serve many labels. Entrances set a completion flag for
 * their part at the end; exits leave the flags alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <typeinfo>
#include <vector>

#include "support/TestLabel.h"
#include "varmo/geometry/label/TransformBase.h"
#include "varmo/geometry/label/transition/LabelTransitionFactory.h"
#include "varmo/geometry/label/transition/LabelTransitions.h"
#include "varmo/scene/node/camera/Camera.h"

namespace varmo::geometry::label::transition {
namespace {

using Vector2 = math::algebra::Vector2T<float, float>;
// Comes to one sixtieth. An update moves by speed times step, so a speed of 1.5 gives 0.025 per
// frame.
constexpr float kStep = (16.6f / 16.6f) / 60.0f;  // one frame at 60 fps

// A test label whose icon and text use real point transforms over a real
// camera, each with its own transform info.
struct LabelWithParts {
    // Declared ahead of the transforms because members are built in this order and both transforms
    // are constructed from the camera.
    scene::node::camera::Camera camera;
    test::TestLabel label;
    std::shared_ptr<PointTransform> iconTransform = std::make_shared<PointTransform>(camera);
    std::shared_ptr<PointTransform> textTransform = std::make_shared<PointTransform>(camera);

    explicit LabelWithParts(float targetOpacity = 1.0f,
                            TransformInfo info = {TransformType::SRT, OrientationMethod::FollowMapUpright}) {
        camera.updateTransform();
        physics::label::LabelData data;
        // The alpha in the data is the target that entrances rise to; the alpha of the icon and
        // text parts is what the animators change.
        data.alpha = targetOpacity;
        label.setData(data);
        TransformData transform;
        transform.info = info;
        iconTransform->setData(transform);
        textTransform->setData(transform);
        label.icon.realTransform = iconTransform;
        label.text.realTransform = textTransform;
    }
};

// Runs update until it answers false; the number of updates that answered true.
int runToEnd(ILabelTransition& transition, physics::label::ILabel* label, float step, int limit = 10000) {
    int running = 0;
    while (transition.update(label, step)) {
        // The limit turns an animation that fails to finish into a test failure instead of a hang.
        if (++running > limit) {
            ADD_FAILURE() << "the animation never ends";
            break;
        }
    }
    return running;
}

TEST(LabelTransition, FadeInRisesFromPointFourToTheTargetOpacity) {
    LabelWithParts parts;
    FadeInTextAnimator fade;
    ASSERT_TRUE(fade.needAnimation(parts.label) == false);  // alpha 1.0 already
    // An entrance uses the label as its own reference. The call drops the text from 1.0 to 0.4, so
    // needAnimation now answers true.
    fade.initializeLabel(&parts.label, parts.label);
    EXPECT_FLOAT_EQ(parts.label.text.alpha, 0.4f);
    EXPECT_TRUE(fade.needAnimation(parts.label));
    EXPECT_FALSE(parts.label.getCompleteTextEntrance());

    std::vector<float> seen;
    int updates = 0;
    while (fade.update(&parts.label, kStep)) {
        if (seen.size() < 2) {
            seen.push_back(parts.label.text.alpha);
        }
        ++updates;
    }
    ++updates;  // the last one answered false
    EXPECT_NEAR(seen[0], 0.425f, 1e-6f);
    EXPECT_NEAR(seen[1], 0.45f, 1e-6f);
    // From 0.4 to 1.0 at 0.025 a frame is 24 frames. One more or less is allowed because steps
    // added up in floats may fall just short of the target.
    EXPECT_NEAR(updates, 24, 1);
    EXPECT_FLOAT_EQ(parts.label.text.alpha, 1.0f);
    EXPECT_TRUE(parts.label.getCompleteTextEntrance());
    EXPECT_FALSE(parts.label.getCompleteIconEntrance()) << "the text animator leaves the icon alone";
    // Completed: false at once, nothing changes.
    parts.label.text.alpha = 0.7f;
    EXPECT_FALSE(fade.update(&parts.label, kStep));
    EXPECT_FLOAT_EQ(parts.label.text.alpha, 0.7f);
}

TEST(LabelTransition, FadeInStopsAtTheTargetOpacity) {
    struct Case {
        float target;
        float expectedEnd;
        bool endsOnFirstUpdate;
    };
    // The rise starts at 0.4 at most, so a target of 0.4 or 0.2 leaves nothing to climb and ends
    // on the first update; 0.5 takes further frames.
    for (Case const c : {Case{0.5f, 0.5f, false}, Case{0.4f, 0.4f, true}, Case{0.2f, 0.2f, true}}) {
        LabelWithParts parts(c.target);
        FadeInIconAnimator fade;
        fade.initializeLabel(&parts.label, parts.label);
        bool const first = fade.update(&parts.label, kStep);
        EXPECT_EQ(!first, c.endsOnFirstUpdate) << c.target;
        runToEnd(fade, &parts.label, kStep);
        EXPECT_FLOAT_EQ(parts.label.icon.alpha, c.expectedEnd) << c.target;
        EXPECT_TRUE(parts.label.getCompleteIconEntrance());
    }
}

TEST(LabelTransition, SkipEntranceStepTakesAFadeStraightToTheTarget) {
    LabelWithParts parts(0.9f);
    FadeInTextAnimator fade;
    fade.initializeLabel(&parts.label, parts.label);
    // A step of 1.0 at speed 1.5 would carry 0.4 to 1.9; the target caps it at 0.9 and the same
    // call reports the end.
    EXPECT_FALSE(fade.update(&parts.label, 1.0f));
    EXPECT_FLOAT_EQ(parts.label.text.alpha, 0.9f);
}

TEST(LabelTransition, ScaleUpDrawsScaleOnlyAndRestoresThePartsOwnTransformOnItsLastStep) {
    LabelWithParts parts(0.5f, {TransformType::SRT, OrientationMethod::FollowMap});
    ScaleUpIconAnimator scale;
    scale.initializeLabel(&parts.label, parts.label);
    EXPECT_FLOAT_EQ(parts.label.icon.alpha, 0.3f);
    EXPECT_EQ(parts.iconTransform->getData().scale, Vector2(0.3f, 0.3f));
    EXPECT_EQ(parts.iconTransform->getData().info.type, TransformType::SRT) << "the stored info stays";
    // The translation is there to tell the two transforms apart: scale-only ignores it, SRT adds
    // 100.
    parts.iconTransform->setTranslation(Vector2(100, 100));

    auto movedBy = [&] {
        LabelQuad quad{};
        quad[0].position = Vector2(1, 0);
        parts.iconTransform->apply(&quad, Vector2(0, 0));
        return quad[0].position;
    };
    // Scale only while running: the translation is not applied.
    EXPECT_TRUE(scale.update(&parts.label, kStep));
    // One frame at speed 3.5 adds about 0.058 to the starting scale 0.3, so x = 1 lands near
    // 0.358.
    EXPECT_NEAR(movedBy().x, 0.3f + kStep * 3.5f, 1e-5f);
    EXPECT_NEAR(movedBy().y, 0.0f, 1e-5f);
    runToEnd(scale, &parts.label, kStep);
    EXPECT_EQ(parts.iconTransform->getData().scale, Vector2(1, 1));
    // Alpha to the target opacity, as a fade-in's.
    EXPECT_FLOAT_EQ(parts.label.icon.alpha, 0.5f);
    EXPECT_TRUE(parts.label.getCompleteIconEntrance());
    // Full scale leaves x at 1 and the translation adds 100. Without the reselection on the last
    // step the part would go on ignoring its translation.
    EXPECT_NEAR(movedBy().x, 101.0f, 1e-4f) << "the SRT entry is in force again";
    EXPECT_FALSE(scale.needAnimation(parts.label));
}

// A target below the start of the growth holds from the first frame: no
// step lifts the part past it; a full target is reached with the scale.
TEST(LabelTransition, ScaleUpNeverLiftsAPartPastTheTargetOpacity) {
    struct Case {
        float target;
        float start;
    };
    for (Case const c : {Case{0.2f, 0.2f}, Case{0.3f, 0.3f}, Case{1.0f, 0.3f}}) {
        SCOPED_TRACE(c.target);
        LabelWithParts parts(c.target);
        ScaleUpTextAnimator scale;
        scale.initializeLabel(&parts.label, parts.label);
        EXPECT_FLOAT_EQ(parts.label.text.alpha, c.start);
        // Checked after each running step and not just at the end, since an overshoot that is
        // pulled back later would be seen as a flash.
        while (scale.update(&parts.label, kStep)) {
            ASSERT_LE(parts.label.text.alpha, c.target);
        }
        EXPECT_FLOAT_EQ(parts.label.text.alpha, c.target);
        EXPECT_EQ(parts.textTransform->getData().scale, Vector2(1, 1));
    }
}

TEST(LabelTransition, ExitsRunOnACopyFromTheReferencesLook) {
    // Fade-out from 1.0: about 24 frames, ending at 0.01 or below.
    LabelWithParts departing;
    departing.label.text.alpha = 1.0f;
    LabelWithParts copy;
    FadeOutTextAnimator fade;
    ASSERT_TRUE(fade.needAnimation(departing.label));
    copy.label.text.alpha = 0.0f;
    // The exit is played on a copy while the departing label supplies the starting look, so the
    // copy's 0.0 is overwritten by 1.0.
    fade.initializeLabel(&copy.label, departing.label);
    EXPECT_FLOAT_EQ(copy.label.text.alpha, 1.0f);
    // runToEnd leaves out the final update that answered false, hence the added one.
    int const frames = runToEnd(fade, &copy.label, kStep) + 1;
    EXPECT_NEAR(frames, 24, 1);
    EXPECT_LE(copy.label.text.alpha, 0.01f);
    EXPECT_FALSE(copy.label.getCompleteTextEntrance()) << "exits do not touch the entrance flags";

    // No fade-out for a part that is already invisible.
    departing.label.icon.alpha = 0.01f;
    EXPECT_FALSE(FadeOutIconAnimator().needAnimation(departing.label));

    // Scale-down floors scale and alpha at 0.3 and ends at 0.301 or below.
    LabelWithParts big;
    big.iconTransform->setScale(Vector2(1.0f, 1.0f));
    big.label.icon.alpha = 0.8f;
    LabelWithParts shrinking;
    ScaleDownIconAnimator down;
    ASSERT_TRUE(down.needAnimation(big.label));
    down.initializeLabel(&shrinking.label, big.label);
    EXPECT_EQ(shrinking.iconTransform->getData().scale, Vector2(1, 1));
    EXPECT_FLOAT_EQ(shrinking.label.icon.alpha, 0.8f);
    // The last step may overshoot, so scale and alpha are held at 0.3. The end mark of 0.301 lets
    // a value that rounds to just above the floor count as done.
    runToEnd(down, &shrinking.label, kStep);
    EXPECT_FLOAT_EQ(shrinking.iconTransform->getData().scale.x, 0.3f);
    EXPECT_FLOAT_EQ(shrinking.label.icon.alpha, 0.3f);
    EXPECT_FALSE(down.update(&shrinking.label, kStep));
    EXPECT_FLOAT_EQ(shrinking.iconTransform->getData().scale.x, 0.3f);
    EXPECT_FALSE(down.needAnimation(shrinking.label));
}

TEST(LabelTransition, EmptyAnimatorsResetAndNeverAnimate) {
    LabelWithParts parts;
    parts.label.text.alpha = 0.2f;
    parts.textTransform->setScale(Vector2(0.5f, 0.7f));
    parts.label.setCompleteTextEntrance(true);
    EmptyTextAnimator empty;
    EXPECT_FALSE(empty.needAnimation(parts.label));
    // The empty animator wipes what an earlier animation left behind, here alpha 0.2 and scale
    // (0.5, 0.7), so the part shows in full without a step being played.
    empty.initializeLabel(&parts.label, parts.label);
    EXPECT_FLOAT_EQ(parts.label.text.alpha, 1.0f);
    EXPECT_EQ(parts.textTransform->getData().scale, Vector2(1, 1));
    EXPECT_TRUE(parts.label.getCompleteTextEntrance()) << "the flag stays as it was";
    EXPECT_FALSE(empty.update(&parts.label, kStep));

    parts.label.icon.alpha = 0.0f;
    EmptyIconAnimator emptyIcon;
    emptyIcon.initializeLabel(&parts.label, parts.label);
    EXPECT_FLOAT_EQ(parts.label.icon.alpha, 1.0f);
}

TEST(LabelTransition, DurationSetsTheSpeedAndZeroStaysFinite) {
    LabelWithParts parts;
    FadeInTextAnimator fade;
    fade.setDruation(500);
    // The speed is 1000 / 500 = 2, so the 0.6 of opacity to gain takes 0.3 units.
    EXPECT_FLOAT_EQ(fade.getSpeed(), 2.0f);
    fade.initializeLabel(&parts.label, parts.label);
    // 0.4 to 1.0 in 0.3 units of frame step.
    EXPECT_TRUE(fade.update(&parts.label, 0.29f));
    EXPECT_FALSE(fade.update(&parts.label, 0.011f));

    // A zero duration: a zero step changes nothing (no NaN), the first
    // real step ends the animation.
    FadeOutTextAnimator out;
    out.setDruation(0);
    // A plain division by zero would give infinity, and infinity times a zero step is NaN, which
    // would then spread into the alpha.
    EXPECT_TRUE(std::isfinite(out.getSpeed()));
    parts.label.text.alpha = 1.0f;
    EXPECT_TRUE(out.update(&parts.label, 0.0f));
    EXPECT_FLOAT_EQ(parts.label.text.alpha, 1.0f);
    // No initializeLabel came before; the fade-out simply continues from the label's current
    // alpha.
    EXPECT_FALSE(out.update(&parts.label, kStep));
    EXPECT_FLOAT_EQ(parts.label.text.alpha, 0.0f);

    ScaleUpTextAnimator up;
    up.setDruation(0);
    up.initializeLabel(&parts.label, parts.label);
    EXPECT_TRUE(up.update(&parts.label, 0.0f));
    EXPECT_FLOAT_EQ(parts.textTransform->getData().scale.x, 0.3f);
    EXPECT_FALSE(up.update(&parts.label, kStep));
    EXPECT_FLOAT_EQ(parts.textTransform->getData().scale.x, 1.0f);
}

TEST(LabelTransition, FactoryGivesFadeScaleOrEmptyForEntranceAndExitAlike) {
    struct Case {
        std::uint32_t type;
        std::type_info const& entranceIcon;
        std::type_info const& entranceText;
        std::type_info const& exitIcon;
        std::type_info const& exitText;
    };
    // A value with no animator of its own, 7 here, falls back to the empty pair just like 0.
    Case const cases[] = {
        {0, typeid(EmptyIconAnimator), typeid(EmptyTextAnimator), typeid(EmptyIconAnimator),
         typeid(EmptyTextAnimator)},
        {1, typeid(FadeInIconAnimator), typeid(FadeInTextAnimator), typeid(FadeOutIconAnimator),
         typeid(FadeOutTextAnimator)},
        {2, typeid(ScaleUpIconAnimator), typeid(ScaleUpTextAnimator), typeid(ScaleDownIconAnimator),
         typeid(ScaleDownTextAnimator)},
        {7, typeid(EmptyIconAnimator), typeid(EmptyTextAnimator), typeid(EmptyIconAnimator),
         typeid(EmptyTextAnimator)},
    };
    for (Case const& c : cases) {
        auto const type = static_cast<style::TransitionType>(c.type);
        auto const ei = LabelTransitionFactory::CreateEntranceIcon(type);
        auto const et = LabelTransitionFactory::CreateEntranceText(type);
        auto const xi = LabelTransitionFactory::CreateExitIcon(type);
        auto const xt = LabelTransitionFactory::CreateExitText(type);
        // typeid on a reference to a polymorphic object gives its actual class; applied to the
        // pointer it would give just the pointer type.
        auto const& entranceIcon = *ei;
        auto const& entranceText = *et;
        auto const& exitIcon = *xi;
        auto const& exitText = *xt;
        EXPECT_EQ(typeid(entranceIcon), c.entranceIcon) << c.type;
        EXPECT_EQ(typeid(entranceText), c.entranceText) << c.type;
        EXPECT_EQ(typeid(exitIcon), c.exitIcon) << c.type;
        EXPECT_EQ(typeid(exitText), c.exitText) << c.type;
        EXPECT_NE(ei, LabelTransitionFactory::CreateEntranceIcon(type)) << "a new object per call";
    }
}

TEST(LabelTransition, OneAnimatorServesManyLabelsAsIfAlone) {
    // Labels with different target opacities and orientations, animated
    // interleaved through one fade and one scale object, against each
    // animated alone through its own objects.
    constexpr int kLabels = 1000;
    FadeInTextAnimator sharedFade;
    ScaleUpIconAnimator sharedScale;
    // Held by pointer because the transforms refer to the camera inside their own LabelWithParts,
    // which must therefore stay in place while the vector grows.
    std::vector<std::unique_ptr<LabelWithParts>> shared;
    std::vector<std::unique_ptr<LabelWithParts>> alone;
    for (int i = 0; i < kLabels; ++i) {
        // Ten target opacities from 0.3 to 1.0, some below the fade's usual start at 0.4, make the
        // labels finish at different frames.
        float const opacity = 0.3f + 0.7f * static_cast<float>(i % 10) / 9.0f;
        TransformInfo const info{TransformType::SR, static_cast<OrientationMethod>(i % 3)};
        shared.push_back(std::make_unique<LabelWithParts>(opacity, info));
        alone.push_back(std::make_unique<LabelWithParts>(opacity, info));
        // The fade works on the text and the scale on the icon, so both can run on one label
        // without touching each other's values.
        sharedFade.initializeLabel(&shared.back()->label, shared.back()->label);
        sharedScale.initializeLabel(&shared.back()->label, shared.back()->label);
    }
    // Steps cycle through one, two and three frames. Forty rounds go well past the end of both
    // animations, so updates after completion are covered too.
    for (int frame = 0; frame < 40; ++frame) {
        for (auto& parts : shared) {
            sharedFade.update(&parts->label, kStep * static_cast<float>(1 + frame % 3));
            sharedScale.update(&parts->label, kStep * static_cast<float>(1 + frame % 3));
        }
    }
    for (auto& parts : alone) {
        FadeInTextAnimator fade;
        ScaleUpIconAnimator scale;
        fade.initializeLabel(&parts->label, parts->label);
        scale.initializeLabel(&parts->label, parts->label);
        for (int frame = 0; frame < 40; ++frame) {
            fade.update(&parts->label, kStep * static_cast<float>(1 + frame % 3));
            scale.update(&parts->label, kStep * static_cast<float>(1 + frame % 3));
        }
    }
    for (int i = 0; i < kLabels; ++i) {
        // Exact equality fits here: both runs do the same float operations in the same order, so a
        // difference means that state passed from one label to another through the shared
        // animator.
        ASSERT_EQ(shared[i]->label.text.alpha, alone[i]->label.text.alpha) << i;
        ASSERT_EQ(shared[i]->label.icon.alpha, alone[i]->label.icon.alpha) << i;
        ASSERT_EQ(shared[i]->iconTransform->getData().scale, alone[i]->iconTransform->getData().scale) << i;
        ASSERT_EQ(shared[i]->label.getCompleteTextEntrance(), alone[i]->label.getCompleteTextEntrance()) << i;
    }
}

}  // namespace
}  // namespace varmo::geometry::label::transition
