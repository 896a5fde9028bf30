#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/base/object/IObject.h"
#include "varmo/physics/label/policy/PolicyData.h"

// What a policy writes into, collects with and is placed against is
// geometry's; the contract only names it.
namespace varmo::geometry::label {
class ILabelShapeDataComponent;
class ShapeDataComponents;
}  // namespace varmo::geometry::label
namespace varmo::geometry::label::policy {
struct ReferenceData;
}  // namespace varmo::geometry::label::policy
namespace varmo::geometry::label::policy::collection {
class ILabelCollector;
struct CollectorParam;
}  // namespace varmo::geometry::label::policy::collection
namespace varmo::geometry::style {
enum class LayoutType : std::int32_t;
}  // namespace varmo::geometry::style

namespace varmo::physics::label {
class ILabel;
}  // namespace varmo::physics::label

namespace varmo::physics::label::policy {

// One label category in per-frame placement: the labels handed to it, the
// collector that keeps those worth considering, the competition deployer,
// and the copies of leaving labels that still play their exit animations.
class ILabelPolicy : public base::object::IObject {
public:
    using SharedLabelIterator = std::vector<std::shared_ptr<ILabel>>::const_iterator;
    using LabelIterator = std::vector<ILabel*>::const_iterator;

    virtual void enable() = 0;
    virtual void disable() = 0;
    virtual void release() = 0;
    // Writes the shown and leaving labels into one component; true when
    // another frame must be drawn.
    virtual bool extractVisibleLabels(geometry::label::ILabelShapeDataComponent* component, float dt) = 0;
    // The same across components, asking for room before each label part.
    virtual bool extractVisibleLabels(geometry::label::ShapeDataComponents* components, float dt) = 0;
    virtual void addLabel(std::shared_ptr<ILabel> const& label) = 0;
    virtual void addLabels(SharedLabelIterator first, SharedLabelIterator last) = 0;
    virtual void addLabels(LabelIterator first, LabelIterator last) = 0;
    virtual void removeLabel(std::shared_ptr<ILabel> const& label) = 0;
    virtual void clearAllLabels() = 0;
    virtual void reset() = 0;
    virtual void deploy() = 0;
    virtual void collect(geometry::label::policy::collection::CollectorParam const& param) = 0;
    virtual void addExitLabel(ILabel* label) = 0;
    virtual void addExitIcon(ILabel* label) = 0;
    virtual void addExitText(ILabel* label, geometry::style::LayoutType layout) = 0;
    virtual void clearTransitionLabels() = 0;
    virtual void setReferenceData(geometry::label::policy::ReferenceData const& data) = 0;
    virtual void setPolicyData(PolicyData const& data) = 0;
    virtual PolicyData const& getPolicyData() const = 0;
    virtual void setVisible(bool visible) = 0;
    virtual bool getVisible() const = 0;
    virtual void setZOrder(int zOrder) = 0;
    virtual void setVisibleText(bool visible) = 0;
    virtual bool getVisibleText() const = 0;
    virtual bool isValid() const = 0;
    virtual std::shared_ptr<geometry::label::policy::collection::ILabelCollector> const& getCollector()
        const = 0;
    // Quads the policy writes in this frame.
    virtual int getLength() const = 0;

    // A frame's hand-over: the labels handed last frame are kept aside and
    // the list starts empty for this frame's. A policy that keeps nothing
    // aside starts its frame with reset().
    virtual void startHandOver() { reset(); }
    // Placement starts again from this frame's hand-over: what was
    // collected, deployed and counted goes, the handed labels stay.
    virtual void resetPlacement() {}
    // Whether last frame's placement still holds for this frame as far as
    // the policy can tell: the same labels handed over in the same order and
    // nothing of the policy or its labels changed since it was placed. A
    // policy that cannot tell answers false and is placed every frame.
    virtual bool isUnchangedSincePlacement() const { return false; }
    // Before any policy deploys: the parts of this policy's leaving labels
    // still playing their exit take their places on the screen, so that a
    // label entering waits until those it would cover have gone.
    virtual void registerLeaving() {}
    // After every policy deployed: a leaving label that a label shown this
    // frame now covers (the camera brought them together) goes at once, so
    // that the two are never drawn over each other. `placed` names the
    // screen tree's layers of the labels placed.
    virtual void dropCoveredLeaving(std::vector<std::string> const& placed) { (void)placed; }
};

}  // namespace varmo::physics::label::policy
