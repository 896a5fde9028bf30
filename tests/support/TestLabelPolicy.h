/*
 * Lets a test see which labels a producer hands to a policy, and in what grouping, without any
 * placement running. The adding overloads share one list and leaving labels go to another, both as
 * raw pointers, so an entry may be dereferenced only while its label is alive elsewhere. Removing,
 * clearing and resetting are empty overrides, so the records grow for the policy's whole life
 * unless the test empties the lists itself. Visibility and policy data are stored and read back,
 * but they don't filter what is recorded.
 */
#pragma once

#include <memory>
#include <vector>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/physics/label/policy/ILabelPolicy.h"

// A label policy stand-in, header only, for tests of whatever hands labels to
// the label engine.
namespace varmo::test {

// Records the labels it is handed, one entry per addLabels call and one per
// leaving label; places and draws nothing. Its validity can be set.
class RecordingLabelPolicy : public base::object::ObjectBase<physics::label::policy::ILabelPolicy> {
public:
    using ILabel = physics::label::ILabel;

    void enable() override {}
    void disable() override {}
    void release() override {}
    bool extractVisibleLabels(geometry::label::ILabelShapeDataComponent*, float) override { return false; }
    bool extractVisibleLabels(geometry::label::ShapeDataComponents*, float) override { return false; }
    // A single label is stored as a group of one, so it reads the same as an addLabels call with a
    // one-element range.
    void addLabel(std::shared_ptr<ILabel> const& label) override { added.push_back({label.get()}); }
    // The iterators point at shared pointers, so the raw pointers are copied out one by one. An
    // empty range still adds an empty entry, which keeps the number of entries equal to the number
    // of calls.
    void addLabels(SharedLabelIterator first, SharedLabelIterator last) override {
        std::vector<ILabel*> range;
        for (; first != last; ++first) {
            range.push_back(first->get());
        }
        added.push_back(std::move(range));
    }
    void addLabels(LabelIterator first, LabelIterator last) override { added.emplace_back(first, last); }
    void removeLabel(std::shared_ptr<ILabel> const&) override {}
    void clearAllLabels() override {}
    void reset() override {}
    void deploy() override {}
    void collect(geometry::label::policy::collection::CollectorParam const&) override {}
    void addExitLabel(ILabel* label) override { exits.push_back(label); }
    void addExitIcon(ILabel*) override {}
    void addExitText(ILabel*, geometry::style::LayoutType) override {}
    void clearTransitionLabels() override {}
    void setReferenceData(geometry::label::policy::ReferenceData const&) override {}
    void setPolicyData(physics::label::policy::PolicyData const& data) override { _data = data; }
    physics::label::policy::PolicyData const& getPolicyData() const override { return _data; }
    void setVisible(bool visible) override { _visible = visible; }
    bool getVisible() const override { return _visible; }
    // The value is dropped: getPolicyData keeps reporting the zOrder that came with the last
    // setPolicyData.
    void setZOrder(int) override {}
    void setVisibleText(bool visible) override { _visibleText = visible; }
    bool getVisibleText() const override { return _visibleText; }
    bool isValid() const override { return valid; }
    std::shared_ptr<geometry::label::policy::collection::ILabelCollector> const& getCollector()
        const override {
        // Nothing assigns this member, so callers get a reference to a null pointer.
        return _collector;
    }
    int getLength() const override { return 0; }

    // One entry per addLabels or addLabel call, in call order.
    std::vector<std::vector<ILabel*>> added;
    // Filled by addExitLabel alone; the icon and text variants leave no trace here.
    std::vector<ILabel*> exits;
    bool valid = true;

private:
    physics::label::policy::PolicyData _data;
    std::shared_ptr<geometry::label::policy::collection::ILabelCollector> _collector;
    bool _visible = true;
    bool _visibleText = true;
};

}  // namespace varmo::test
