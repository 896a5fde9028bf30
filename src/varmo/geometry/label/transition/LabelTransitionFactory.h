#pragma once

#include <memory>

#include "varmo/geometry/label/transition/ILabelTransition.h"
#include "varmo/geometry/style/TransitionData.h"

namespace varmo::geometry::label::transition {

// Fade for type 1, scale for type 2, the empty animators for any other
// value, entrance and exit alike.
class LabelTransitionFactory {
public:
    static std::shared_ptr<ILabelTransition> CreateEntranceIcon(style::TransitionType type);
    static std::shared_ptr<ILabelTransition> CreateEntranceText(style::TransitionType type);
    static std::shared_ptr<ILabelTransition> CreateExitIcon(style::TransitionType type);
    static std::shared_ptr<ILabelTransition> CreateExitText(style::TransitionType type);
};

}  // namespace varmo::geometry::label::transition
