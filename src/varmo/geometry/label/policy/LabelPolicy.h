#pragma once

#include <memory>
#include <vector>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/geometry/label/policy/ILabelPolicy.h"
#include "varmo/geometry/label/policy/PolicyData.h"

namespace varmo::view {
class IRenderView;
}
namespace varmo::geometry::label {
struct CompetitionInformation;
struct HeightParam;
}  // namespace varmo::geometry::label

namespace varmo::geometry::label::policy {

namespace deployment {
class ILabelDeployer;
class LabelDeployerCompetition;
}  // namespace deployment

// One label category in per-frame placement. Labels are held raw: a label
// source removes a label before destroying it. Leaving labels play their
// exit animations on transition copies, which outlive the source's label.
class LabelPolicy : public base::object::ObjectBase<ILabelPolicy> {
public:
    LabelPolicy(view::IRenderView* view, PolicyData const& data);

    void enable() override {}
    void disable() override;
    void release() override;
    bool extractVisibleLabels(ILabelShapeDataComponent* component, float dt) override;
    bool extractVisibleLabels(ShapeDataComponents* components, float dt) override;
    void addLabel(std::shared_ptr<ILabel> const& label) override;
    void addLabels(SharedLabelIterator first, SharedLabelIterator last) override;
    void addLabels(LabelIterator first, LabelIterator last) override;
    void removeLabel(std::shared_ptr<ILabel> const& label) override;
    void clearAllLabels() override;
    void reset() override;
    void deploy() override;
    void collect(collection::CollectorParam const& param) override;
    void addExitLabel(ILabel* label) override;
    void addExitIcon(ILabel* label) override;
    void addExitText(ILabel* label, style::LayoutType layout) override;
    void clearTransitionLabels() override;
    void setReferenceData(ReferenceData const& data) override;
    void setPolicyData(PolicyData const& data) override;
    PolicyData const& getPolicyData() const override { return _policyData; }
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
    std::vector<ILabel*> const& getLabels() const { return _labels; }
    std::vector<std::shared_ptr<ILabel>> const& getExitIconLabels() const { return _exitIconLabels; }
    std::vector<std::shared_ptr<ILabel>> const& getExitTextLabels() const { return _exitTextLabels; }

private:
    // The deployer counts the items it places straight into _length.
    friend class deployment::LabelDeployerCompetition;

    HeightParam _heightParam() const;
    void _clearLists();

    std::shared_ptr<collection::ILabelCollector> _collector;
    std::shared_ptr<deployment::ILabelDeployer> _deployer;
    CompetitionInformation* _competitionInfo = nullptr;
    std::vector<std::shared_ptr<ILabel>> _exitTextLabels;
    std::vector<std::shared_ptr<ILabel>> _exitIconLabels;
    PolicyData _policyData;
    view::IRenderView* _view;
    std::vector<ILabel*> _labels;
    // The labels handed over last frame, to tell whether this frame's are
    // the same.
    std::vector<ILabel*> _handedLastFrame;
    int _length = 0;
    // Set by anything that changes what placement would give, cleared when
    // the policy is placed.
    bool _changed = true;
    bool _visible = true;
    bool _visibleText = true;
};

}  // namespace varmo::geometry::label::policy
