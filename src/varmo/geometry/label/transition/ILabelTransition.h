#pragma once

#include "varmo/base/object/IObject.h"

namespace varmo::geometry::label {
class ILabel;
}

namespace varmo::geometry::label::transition {

// An entrance or exit animation of a label part. It keeps no per-label
// state: alphas, scales and completion flags live in the label.
class ILabelTransition : public base::object::IObject {
public:
    // Whether the animation has anything to do for the label.
    virtual bool needAnimation(ILabel const& label) const = 0;
    // Sets the start values on `label`, taken from `reference` (the label
    // itself for entrances, the departing label for exits).
    virtual void initializeLabel(ILabel* label, ILabel const& reference) = 0;
    // Advances by frameStep; true while the animation still runs.
    virtual bool update(ILabel* label, float frameStep) = 0;
    virtual void setDruation(unsigned int milliseconds) = 0;
};

}  // namespace varmo::geometry::label::transition
