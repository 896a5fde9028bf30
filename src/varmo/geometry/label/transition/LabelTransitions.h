#pragma once

#include "varmo/base/object/ObjectBase.h"
#include "varmo/geometry/label/TransformData.h"
#include "varmo/geometry/label/transition/ILabelTransition.h"

namespace varmo::geometry::label {
class IIcon;
class IText;
}  // namespace varmo::geometry::label

namespace varmo::geometry::label::transition {

// The speed is the change per unit of frame step.
class LabelTransitionBase : public base::object::ObjectBase<ILabelTransition> {
public:
    // A finite bound: a duration of 0 ends an animation on its first
    // non-zero step, and a zero step (a paused frame) still changes nothing
    // instead of giving 0 x infinity.
    static constexpr float kMaxSpeed = 1.0e6f;

    explicit LabelTransitionBase(float speed) : _speed(speed) {}

    void setDruation(unsigned int milliseconds) override;
    float getSpeed() const { return _speed; }

protected:
    float _speed;
};

// Exits start from the look of the departing label (the reference) on its
// transition copy.
class ExitIconAnimatorBase : public LabelTransitionBase {
public:
    using LabelTransitionBase::LabelTransitionBase;
    void initializeLabel(physics::label::ILabel* label, physics::label::ILabel const& reference) override {
        _doInitializeAnimationValue(label, reference);
    }

protected:
    virtual void _doInitializeAnimationValue(physics::label::ILabel* label,
                                             physics::label::ILabel const& reference) = 0;
};

class ExitTextAnimatorBase : public LabelTransitionBase {
public:
    using LabelTransitionBase::LabelTransitionBase;
    void initializeLabel(physics::label::ILabel* label, physics::label::ILabel const& reference) override {
        _doInitializeAnimationValue(label, reference);
    }

protected:
    virtual void _doInitializeAnimationValue(physics::label::ILabel* label,
                                             physics::label::ILabel const& reference) = 0;
};

// Which part of a label an animator drives, with that part's entrance flag.
struct IconPart {
    static IIcon& get(physics::label::ILabel& label);
    static IIcon const& get(physics::label::ILabel const& label);
    static bool complete(physics::label::ILabel const& label);
    static void setComplete(physics::label::ILabel& label, bool complete);
};

struct TextPart {
    static IText& get(physics::label::ILabel& label);
    static IText const& get(physics::label::ILabel const& label);
    static bool complete(physics::label::ILabel const& label);
    static void setComplete(physics::label::ILabel& label, bool complete);
};

// Entrance and exit of transition type 0 (and any unknown type): the
// label's target opacity and unit scale, no animation.
template <class Part>
class EmptyAnimator : public LabelTransitionBase {
public:
    EmptyAnimator() : LabelTransitionBase(2.5f) {}
    bool needAnimation(physics::label::ILabel const&) const override { return false; }
    void initializeLabel(physics::label::ILabel* label, physics::label::ILabel const& reference) override;
    bool update(physics::label::ILabel*, float) override { return false; }
};

// Raises the part's alpha from 0.4 (or the target, when lower) to the
// label's target opacity.
template <class Part>
class FadeInAnimator : public LabelTransitionBase {
public:
    FadeInAnimator() : LabelTransitionBase(1.5f) {}
    bool needAnimation(physics::label::ILabel const& label) const override;
    void initializeLabel(physics::label::ILabel* label, physics::label::ILabel const& reference) override;
    bool update(physics::label::ILabel* label, float frameStep) override;
};

// Grows the part from scale 0.3 to 1 with a scale-only transform, and its
// alpha from 0.3 (or the target, when lower) to the label's target opacity,
// then gives the part its own transform back.
template <class Part>
class ScaleUpAnimator : public LabelTransitionBase {
public:
    ScaleUpAnimator() : LabelTransitionBase(3.5f) {}
    bool needAnimation(physics::label::ILabel const& label) const override;
    void initializeLabel(physics::label::ILabel* label, physics::label::ILabel const& reference) override;
    bool update(physics::label::ILabel* label, float frameStep) override;

protected:
    // The orientation is the reference part's, copied in at each start and
    // read in the same call, so one animator serves every label.
    TransformInfo _transformInfo{TransformType::S, OrientationMethod::Screen};
};

template <class Base, class Part>
class FadeOutAnimator : public Base {
public:
    FadeOutAnimator() : Base(2.5f) {}
    bool needAnimation(physics::label::ILabel const& label) const override;
    bool update(physics::label::ILabel* label, float frameStep) override;

protected:
    void _doInitializeAnimationValue(physics::label::ILabel* label,
                                     physics::label::ILabel const& reference) override;
};

// Shrinks the copy from the reference's scale and alpha down to 0.3.
template <class Base, class Part>
class ScaleDownAnimator : public Base {
public:
    ScaleDownAnimator() : Base(3.0f) {}
    bool needAnimation(physics::label::ILabel const& label) const override;
    bool update(physics::label::ILabel* label, float frameStep) override;

protected:
    void _doInitializeAnimationValue(physics::label::ILabel* label,
                                     physics::label::ILabel const& reference) override;

    TransformInfo _transformInfo{TransformType::S, OrientationMethod::Screen};
};

class EmptyIconAnimator final : public EmptyAnimator<IconPart> {};
class EmptyTextAnimator final : public EmptyAnimator<TextPart> {};
class FadeInIconAnimator final : public FadeInAnimator<IconPart> {};
class FadeInTextAnimator final : public FadeInAnimator<TextPart> {};
class ScaleUpIconAnimator final : public ScaleUpAnimator<IconPart> {};
class ScaleUpTextAnimator final : public ScaleUpAnimator<TextPart> {};
class FadeOutIconAnimator final : public FadeOutAnimator<ExitIconAnimatorBase, IconPart> {};
class FadeOutTextAnimator final : public FadeOutAnimator<ExitTextAnimatorBase, TextPart> {};
class ScaleDownIconAnimator final : public ScaleDownAnimator<ExitIconAnimatorBase, IconPart> {};
class ScaleDownTextAnimator final : public ScaleDownAnimator<ExitTextAnimatorBase, TextPart> {};

}  // namespace varmo::geometry::label::transition
