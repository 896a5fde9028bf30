#include "varmo/geometry/label/transition/LabelTransitionFactory.h"

#include "varmo/geometry/label/transition/LabelTransitions.h"

namespace varmo::geometry::label::transition {

namespace {

template <class Fade, class Scale, class Empty>
std::shared_ptr<ILabelTransition> create(style::TransitionType type) {
    switch (type) {
        case style::TransitionFade:
            return std::make_shared<Fade>();
        case style::TransitionScale:
            return std::make_shared<Scale>();
        default:
            return std::make_shared<Empty>();
    }
}

}  // namespace

std::shared_ptr<ILabelTransition> LabelTransitionFactory::CreateEntranceIcon(style::TransitionType type) {
    return create<FadeInIconAnimator, ScaleUpIconAnimator, EmptyIconAnimator>(type);
}

std::shared_ptr<ILabelTransition> LabelTransitionFactory::CreateEntranceText(style::TransitionType type) {
    return create<FadeInTextAnimator, ScaleUpTextAnimator, EmptyTextAnimator>(type);
}

std::shared_ptr<ILabelTransition> LabelTransitionFactory::CreateExitIcon(style::TransitionType type) {
    return create<FadeOutIconAnimator, ScaleDownIconAnimator, EmptyIconAnimator>(type);
}

std::shared_ptr<ILabelTransition> LabelTransitionFactory::CreateExitText(style::TransitionType type) {
    return create<FadeOutTextAnimator, ScaleDownTextAnimator, EmptyTextAnimator>(type);
}

}  // namespace varmo::geometry::label::transition
