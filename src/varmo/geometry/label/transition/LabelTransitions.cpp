#include "varmo/geometry/label/transition/LabelTransitions.h"

#include <algorithm>

#include "varmo/geometry/label/IIcon.h"
#include "varmo/geometry/label/IText.h"
#include "varmo/physics/label/ILabel.h"

namespace varmo::geometry::label::transition {

namespace {

using Vector2 = math::algebra::Vector2T<float, float>;

float targetOpacity(physics::label::ILabel const& label) {
    return label.getData().alpha;
}

}  // namespace

void LabelTransitionBase::setDruation(unsigned int milliseconds) {
    _speed = milliseconds == 0 ? kMaxSpeed : std::min(1000.0f / static_cast<float>(milliseconds), kMaxSpeed);
}

IIcon& IconPart::get(physics::label::ILabel& label) {
    return label.getIcon();
}
IIcon const& IconPart::get(physics::label::ILabel const& label) {
    return label.getConstIcon();
}
bool IconPart::complete(physics::label::ILabel const& label) {
    return label.getCompleteIconEntrance();
}
void IconPart::setComplete(physics::label::ILabel& label, bool complete) {
    label.setCompleteIconEntrance(complete);
}

IText& TextPart::get(physics::label::ILabel& label) {
    return label.getText();
}
IText const& TextPart::get(physics::label::ILabel const& label) {
    return label.getConstText();
}
bool TextPart::complete(physics::label::ILabel const& label) {
    return label.getCompleteTextEntrance();
}
void TextPart::setComplete(physics::label::ILabel& label, bool complete) {
    label.setCompleteTextEntrance(complete);
}

template <class Part>
void EmptyAnimator<Part>::initializeLabel(physics::label::ILabel* label, physics::label::ILabel const&) {
    auto& part = Part::get(*label);
    part.setAlpha(targetOpacity(*label));
    part.getTransform().setScale(Vector2(1.0f, 1.0f));
}

template <class Part>
bool FadeInAnimator<Part>::needAnimation(physics::label::ILabel const& label) const {
    return targetOpacity(label) > Part::get(label).getAlpha();
}

template <class Part>
void FadeInAnimator<Part>::initializeLabel(physics::label::ILabel* label, physics::label::ILabel const&) {
    Part::setComplete(*label, false);
    Part::get(*label).setAlpha(std::min(0.4f, targetOpacity(*label)));
}

template <class Part>
bool FadeInAnimator<Part>::update(physics::label::ILabel* label, float frameStep) {
    if (Part::complete(*label)) {
        return false;
    }
    auto& part = Part::get(*label);
    float const target = targetOpacity(*label);
    float const alpha = std::min(target, part.getAlpha() + frameStep * _speed);
    part.setAlpha(alpha);
    if (target > alpha) {
        return true;
    }
    Part::setComplete(*label, true);
    return false;
}

template <class Part>
bool ScaleUpAnimator<Part>::needAnimation(physics::label::ILabel const& label) const {
    return Part::get(label).getTransformData().scale.x < 1.0f;
}

template <class Part>
void ScaleUpAnimator<Part>::initializeLabel(physics::label::ILabel* label,
                                            physics::label::ILabel const& reference) {
    Part::setComplete(*label, false);
    _transformInfo.orientation = Part::get(reference).getTransformData().info.orientation;
    auto& part = Part::get(*label);
    ITransform& transform = part.getTransform();
    transform.selectTransform(_transformInfo);
    transform.setScale(Vector2(0.3f, 0.3f));
    part.setAlpha(std::min(0.3f, targetOpacity(*label)));
}

template <class Part>
bool ScaleUpAnimator<Part>::update(physics::label::ILabel* label, float frameStep) {
    if (Part::complete(*label)) {
        return false;
    }
    auto& part = Part::get(*label);
    ITransform& transform = part.getTransform();
    float const d = frameStep * _speed;
    float const s = std::min(1.0f, transform.getData().scale.x + d);
    transform.setScale(Vector2(s, s));
    part.setAlpha(std::min(targetOpacity(*label), part.getAlpha() + d));
    if (s < 1.0f) {
        return true;
    }
    transform.selectTransform(transform.getData().info);
    Part::setComplete(*label, true);
    return false;
}

template <class Base, class Part>
bool FadeOutAnimator<Base, Part>::needAnimation(physics::label::ILabel const& label) const {
    return Part::get(label).getAlpha() > 0.01f;
}

template <class Base, class Part>
void FadeOutAnimator<Base, Part>::_doInitializeAnimationValue(physics::label::ILabel* label,
                                                              physics::label::ILabel const& reference) {
    Part::get(*label).setAlpha(Part::get(reference).getAlpha());
}

template <class Base, class Part>
bool FadeOutAnimator<Base, Part>::update(physics::label::ILabel* label, float frameStep) {
    auto& part = Part::get(*label);
    float const alpha = std::max(0.0f, part.getAlpha() - frameStep * this->_speed);
    part.setAlpha(alpha);
    return alpha > 0.01f;
}

template <class Base, class Part>
bool ScaleDownAnimator<Base, Part>::needAnimation(physics::label::ILabel const& label) const {
    return Part::get(label).getTransformData().scale.x > 0.301f;
}

template <class Base, class Part>
void ScaleDownAnimator<Base, Part>::_doInitializeAnimationValue(physics::label::ILabel* label,
                                                                physics::label::ILabel const& reference) {
    auto const& source = Part::get(reference);
    _transformInfo.orientation = source.getTransformData().info.orientation;
    auto& part = Part::get(*label);
    ITransform& transform = part.getTransform();
    transform.selectTransform(_transformInfo);
    transform.setScale(source.getTransformData().scale);
    part.setAlpha(source.getAlpha());
}

template <class Base, class Part>
bool ScaleDownAnimator<Base, Part>::update(physics::label::ILabel* label, float frameStep) {
    auto& part = Part::get(*label);
    ITransform& transform = part.getTransform();
    float const d = frameStep * this->_speed;
    float const s = std::max(0.3f, transform.getData().scale.x - d);
    transform.setScale(Vector2(s, s));
    part.setAlpha(std::max(0.3f, part.getAlpha() - d));
    return s > 0.301f;
}

template class EmptyAnimator<IconPart>;
template class EmptyAnimator<TextPart>;
template class FadeInAnimator<IconPart>;
template class FadeInAnimator<TextPart>;
template class ScaleUpAnimator<IconPart>;
template class ScaleUpAnimator<TextPart>;
template class FadeOutAnimator<ExitIconAnimatorBase, IconPart>;
template class FadeOutAnimator<ExitTextAnimatorBase, TextPart>;
template class ScaleDownAnimator<ExitIconAnimatorBase, IconPart>;
template class ScaleDownAnimator<ExitTextAnimatorBase, TextPart>;

}  // namespace varmo::geometry::label::transition
