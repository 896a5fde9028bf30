#pragma once

namespace varmo::physics::label::policy {
class ILabelPolicy;
}
namespace varmo::app::api::label {

// What a POI and its render components know of the label layer that holds
// them: the placement policy they hand their drawn labels to, and the exit
// lists where leaving images play out.
class IInternalGroup {
public:
    virtual ~IInternalGroup() = default;
    // Never null while the layer holds labels.
    virtual physics::label::policy::ILabelPolicy* getInternalPolicy() const = 0;
};

}  // namespace varmo::app::api::label
