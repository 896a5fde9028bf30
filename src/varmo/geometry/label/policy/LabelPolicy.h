#pragma once

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/physics/label/policy/ILabelPolicy.h"
#include "varmo/physics/label/policy/PolicyData.h"

namespace varmo::physics::label {
struct HeightParam;
}
namespace varmo::view {
class IRenderView;
}
namespace varmo::geometry::label {
struct CompetitionInformation;
}  // namespace varmo::geometry::label

namespace varmo::geometry::label::policy {

namespace deployment {
class ILabelDeployer;
class LabelDeployerCompetition;
}  // namespace deployment

// One label category in per-frame placement. Labels are held raw: a label
// source removes a label before destroying it. Leaving labels play their
// exit animations on transition copies, which outlive the source's label.
class LabelPolicy : public base::object::ObjectBase<physics::label::policy::ILabelPolicy> {
public:
    LabelPolicy(view::IRenderView* view, physics::label::policy::PolicyData const& data);

    void enable() override {}
    void disable() override;
    void release() override;
    bool extractVisibleLabels(ILabelShapeDataComponent* component, float dt) override;
    bool extractVisibleLabels(ShapeDataComponents* components, float dt) override;
    void addLabel(std::shared_ptr<physics::label::ILabel> const& label) override;
    void addLabels(SharedLabelIterator first, SharedLabelIterator last) override;
    void addLabels(LabelIterator first, LabelIterator last) override;
    void removeLabel(std::shared_ptr<physics::label::ILabel> const& label) override;
    void clearAllLabels() override;
    void reset() override;
    void deploy() override;
    void registerLeaving() override;
    void dropCoveredLeaving(std::vector<std::string> const& placed) override;
    void collect(collection::CollectorParam const& param) override;
    void addExitLabel(physics::label::ILabel* label) override;
    void addExitIcon(physics::label::ILabel* label) override;
    void addExitText(physics::label::ILabel* label, style::LayoutType layout) override;
    void clearTransitionLabels() override;
    void setReferenceData(ReferenceData const& data) override;
    void setPolicyData(physics::label::policy::PolicyData const& data) override;
    physics::label::policy::PolicyData const& getPolicyData() const override { return _policyData; }
    void setVisible(bool visible) override;
    bool getVisible() const override { return _visible; }
    void setZOrder(int zOrder) override {
        _changed = _changed || zOrder != _policyData.zOrder;
        _policyData.zOrder = zOrder;
    }
    void setVisibleText(bool visible) override {
        _changed = _changed || visible != _visibleText;
        _visibleText = visible;
    }
    bool getVisibleText() const override { return _visibleText; }
    bool isValid() const override;
    std::shared_ptr<collection::ILabelCollector> const& getCollector() const override { return _collector; }
    int getLength() const override { return _length; }
    void startHandOver() override;
    void resetPlacement() override;
    bool isUnchangedSincePlacement() const override;

    std::shared_ptr<deployment::ILabelDeployer> const& getDeployer() const { return _deployer; }
    std::vector<physics::label::ILabel*> const& getLabels() const { return _labels; }
    std::vector<std::shared_ptr<physics::label::ILabel>> const& getExitIconLabels() const {
        return _exitIconLabels;
    }
    std::vector<std::shared_ptr<physics::label::ILabel>> const& getExitTextLabels() const {
        return _exitTextLabels;
    }

private:
    // The deployer counts the items it places straight into _length.
    friend class deployment::LabelDeployerCompetition;

    physics::label::HeightParam _heightParam() const;
    void _clearLists();

    std::shared_ptr<collection::ILabelCollector> _collector;
    std::shared_ptr<deployment::ILabelDeployer> _deployer;
    CompetitionInformation* _competitionInfo = nullptr;
    std::vector<std::shared_ptr<physics::label::ILabel>> _exitTextLabels;
    std::vector<std::shared_ptr<physics::label::ILabel>> _exitIconLabels;
    // Copies whose exit ended this frame after they were written: a page
    // that finds no room for a later part draws the frame's parts again,
    // those of other policies written into it too.
    std::vector<std::shared_ptr<physics::label::ILabel>> _endedExits;
    physics::label::policy::PolicyData _policyData;
    view::IRenderView* _view;
    std::vector<physics::label::ILabel*> _labels;
    // The labels handed over last frame, to tell whether this frame's are
    // the same.
    std::vector<physics::label::ILabel*> _handedLastFrame;
    int _length = 0;
    // Set by anything that changes what placement would give, cleared when
    // the policy is placed.
    bool _changed = true;
    bool _visible = true;
    bool _visibleText = true;
    // Takes the copies in _scratchDropped out of the exits at once.
    void _dropScratchExits();
    // The leaving copies registerLeaving and dropCoveredLeaving drop; they
    // live on until the next frame's registerLeaving, as ended exits do.
    std::unordered_set<physics::label::ILabel const*> _scratchDropped;
    std::vector<std::shared_ptr<physics::label::ILabel>> _droppedExits;
};

}  // namespace varmo::geometry::label::policy
