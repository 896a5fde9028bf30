#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/geometry/label/policy/deployment/ILabelDeployer.h"
#include "varmo/physics/label/policy/deployment/CompetitionType.h"

namespace varmo::physics::chunk {
class ILabelChunk;
}
namespace varmo::geometry::label::policy {
class LabelPolicy;
}

namespace varmo::geometry::label::policy::deployment {

// Places a policy's sorted labels greedily against what the policies it
// competes with have already placed in the view's screen tree this frame.
// The competition type decides whom it avoids and whether its placements
// bind later policies; the unit decides whether a text that does not fit
// takes its icon down with it (0) or only hides itself (icon first).
class LabelDeployerCompetition : public base::object::ObjectBase<ILabelDeployer> {
public:
    using CompetitionFunc = void (*)(LabelDeployerCompetition*, std::vector<std::string>*);
    using DeployFunc = std::function<void(std::vector<physics::label::ILabel*> const&)>;

    // Throws std::out_of_range for a competition type above 7.
    explicit LabelDeployerCompetition(LabelPolicy* policy);

    void deploy(std::vector<physics::label::ILabel*> const& labels, view::IRenderView* view,
                CompetitionInformation* info) override;
    std::vector<physics::label::ILabel*> const& getIconRenderableLabels() const override {
        return _iconRenderableLabels;
    }
    std::vector<physics::label::ILabel*> const& getTextRenderableLabels() const override {
        return _textRenderableLabels;
    }
    void clear() override;

    float getCompetitionScale() const { return _competitionScale; }
    std::vector<std::string> const& getCompetitors() const { return _competitors; }

    static CompetitionFunc const& _GetCometitionPreFunc(
        physics::label::policy::deployment::CompetitionType type) {
        return _PreCompetitionFunc.at(type);
    }
    static CompetitionFunc const& _GetCometitionPostFunc(
        physics::label::policy::deployment::CompetitionType type) {
        return _PostCompetitionFunc.at(type);
    }

private:
    static std::array<CompetitionFunc, 8> const _PreCompetitionFunc;
    static std::array<CompetitionFunc, 8> const _PostCompetitionFunc;

    static void _PreUpdateNone(LabelDeployerCompetition* self, std::vector<std::string>* listed);
    static void _PreUpdateAll(LabelDeployerCompetition* self, std::vector<std::string>* listed);
    static void _PreUpdateUpper(LabelDeployerCompetition* self, std::vector<std::string>* listed);
    static void _PreUpdateUpperLower(LabelDeployerCompetition* self, std::vector<std::string>* listed);
    static void _PreUpdateUpperSame(LabelDeployerCompetition* self, std::vector<std::string>* listed);
    static void _PreUpdateSame(LabelDeployerCompetition* self, std::vector<std::string>* listed);
    static void _PreUpdateSameLower(LabelDeployerCompetition* self, std::vector<std::string>* listed);
    static void _PreUpdateLower(LabelDeployerCompetition* self, std::vector<std::string>* listed);
    static void _PostUpdateNone(LabelDeployerCompetition* self, std::vector<std::string>* listed);
    static void _PostUpdateAll(LabelDeployerCompetition* self, std::vector<std::string>* listed);
    static void _PostUpdateUpper(LabelDeployerCompetition* self, std::vector<std::string>* listed);
    static void _PostUpdateUpperLower(LabelDeployerCompetition* self, std::vector<std::string>* listed);
    static void _PostUpdateUpperSame(LabelDeployerCompetition* self, std::vector<std::string>* listed);
    static void _PostUpdateSame(LabelDeployerCompetition* self, std::vector<std::string>* listed);
    static void _PostUpdateSameLower(LabelDeployerCompetition* self, std::vector<std::string>* listed);
    static void _PostUpdateLower(LabelDeployerCompetition* self, std::vector<std::string>* listed);

    DeployFunc const& _getDeployFunc(bool withText) const { return withText ? _deployWithText : _deployWithoutText; }

    void _doDeployingIconWithText(std::vector<physics::label::ILabel*> const& labels);
    void _doDeployingIconFirstWithText(std::vector<physics::label::ILabel*> const& labels);
    void _doDeployingIconWithoutText(std::vector<physics::label::ILabel*> const& labels);
    bool _doDeployingIcon(physics::label::ILabel* label,
                          std::shared_ptr<physics::chunk::ILabelChunk> const& iconChunk);
    bool _doDeployingText(physics::label::ILabel* label);
    // False when the text found no room and took its icon down with it.
    bool _doDeployingTextUnitPoi(physics::label::ILabel* label,
                                 std::shared_ptr<physics::chunk::ILabelChunk> const& iconChunk);
    void _doDeployingTextUnitIcon(physics::label::ILabel* label);
    // A label shown for the first time no longer enters and holds its place
    // a little more easily from the next frame on.
    static void _markShown(physics::label::ILabel* label);
    // A label entering also competes with the parts of leaving labels.
    bool _regist(std::shared_ptr<physics::chunk::ILabelChunk> const& chunk, bool entering);
    std::string const& _name() const;

    std::vector<physics::label::ILabel*> _iconRenderableLabels;
    std::vector<physics::label::ILabel*> _textRenderableLabels;
    std::vector<physics::label::ILabel*> _pendingTextLabels;
    CompetitionInformation* _competitionInfo = nullptr;
    DeployFunc const* _currentDeployFunc = nullptr;
    CompetitionFunc const* _postCompetitionFunc;
    CompetitionFunc const* _preCompetitionFunc;
    DeployFunc _deployWithText;
    DeployFunc _deployWithoutText;
    float _competitionScale = 1.0f;
    LabelPolicy* _policy;
    std::vector<std::string> _competitors;
    std::vector<std::string> _entrantCompetitors;
};

}  // namespace varmo::geometry::label::policy::deployment
