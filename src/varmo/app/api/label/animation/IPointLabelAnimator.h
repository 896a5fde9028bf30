#pragma once

#include <memory>

#include "varmo/app/api/animation/IAnimator.h"
#include "varmo/app/api/label/IPointLabel.h"

namespace varmo::app::api::label::animation {

// A POI animator as the host drives it: labels are added and cleared only
// while it is idle.
class IPointLabelAnimator : public api::animation::IAnimator {
public:
    // The same label added twice is animated twice over.
    virtual void addPointLabel(std::shared_ptr<IPointLabel> const& label) = 0;
    virtual void clearPointLabels() = 0;
};

}  // namespace varmo::app::api::label::animation
