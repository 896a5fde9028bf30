#pragma once

#include "varmo/base/object/IObject.h"

namespace varmo::physics::label {
class ILabel;
}
namespace varmo::geometry::label::transition {

// An entrance or exit animation of a label part. It keeps no per-label
// state: alphas, scales and completion flags live in the label.
class ILabelTransition : public base::object::IObject {
public:
    // Whether the animation has anything to do for the label.
    virtual bool needAnimation(physics::label::ILabel const& label) const = 0;
    // Sets the start values on `label`, taken from `reference` (the label
    // itself for entrances, the departing label for exits).
    virtual void initializeLabel(physics::label::ILabel* label, physics::label::ILabel const& reference) = 0;
    // Advances by frameStep; true while the animation still runs.
    virtual bool update(physics::label::ILabel* label, float frameStep) = 0;
    virtual void setDruation(unsigned int milliseconds) = 0;
};

}  // namespace varmo::geometry::label::transition
