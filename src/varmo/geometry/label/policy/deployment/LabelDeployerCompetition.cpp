/*
 * Decides which icons and texts of one policy get room on the screen this frame. The deploy call
 * builds the list of policy names to avoid, walks the labels in the given order with one of three
 * strategies and registers their bounds in the screen tree, so an earlier label takes room before
 * a later one. Two tables indexed by the competition type supply the steps before and after that
 * walk, which reach other policies through a shared list of names. Labels that fail are handed to
 * the policy as exits. The result lists are not emptied by deploy, so clear has to run between
 * frames.
 */
#include "varmo/geometry/label/policy/deployment/LabelDeployerCompetition.h"

#include "varmo/geometry/label/CompetitionInformation.h"
#include "varmo/geometry/label/IIcon.h"
#include "varmo/geometry/label/IText.h"
#include "varmo/geometry/label/policy/LabelPolicy.h"
#include "varmo/geometry/label/transition/ILabelTransition.h"
#include "varmo/physics/bvh/LabelBVHNode.h"
#include "varmo/physics/chunk/ILabelChunk.h"
#include "varmo/physics/label/ILabel.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/view/IRenderView.h"

namespace varmo::geometry::label::policy::deployment {

namespace {

// A weight a little below 1 lets a label already shown hold its place
// against newcomers.
constexpr float kShownWeight = 0.95f;

}  // namespace

// Indexed by the competition type, so the order must match _PostCompetitionFunc entry by entry.
// Say A (type 1), B (type 2) and C (type 4) deploy in this order, starting with an empty list: A
// avoids {A} and then lists itself, B avoids {A} and stays unlisted, and C avoids {A, C} without
// regard to B.
std::array<LabelDeployerCompetition::CompetitionFunc, 8> const LabelDeployerCompetition::_PreCompetitionFunc{
    &LabelDeployerCompetition::_PreUpdateNone,      &LabelDeployerCompetition::_PreUpdateAll,
    &LabelDeployerCompetition::_PreUpdateUpper,     &LabelDeployerCompetition::_PreUpdateUpperLower,
    &LabelDeployerCompetition::_PreUpdateUpperSame, &LabelDeployerCompetition::_PreUpdateSame,
    &LabelDeployerCompetition::_PreUpdateSameLower, &LabelDeployerCompetition::_PreUpdateLower,
};

std::array<LabelDeployerCompetition::CompetitionFunc, 8> const LabelDeployerCompetition::_PostCompetitionFunc{
    &LabelDeployerCompetition::_PostUpdateNone,      &LabelDeployerCompetition::_PostUpdateAll,
    &LabelDeployerCompetition::_PostUpdateUpper,     &LabelDeployerCompetition::_PostUpdateUpperLower,
    &LabelDeployerCompetition::_PostUpdateUpperSame, &LabelDeployerCompetition::_PostUpdateSame,
    &LabelDeployerCompetition::_PostUpdateSameLower, &LabelDeployerCompetition::_PostUpdateLower,
};

void LabelDeployerCompetition::_PreUpdateNone(LabelDeployerCompetition*, std::vector<std::string>*) {}

void LabelDeployerCompetition::_PreUpdateAll(LabelDeployerCompetition* self, std::vector<std::string>* listed) {
    _PreUpdateUpper(self, listed);
    self->_competitors.push_back(self->_name());
}

// Copies the names listed so far, so only policies that deployed earlier and listed themselves are
// avoided.
void LabelDeployerCompetition::_PreUpdateUpper(LabelDeployerCompetition* self, std::vector<std::string>* listed) {
    self->_competitors.insert(self->_competitors.begin(), listed->begin(), listed->end());
}

// The lower half needs nothing beforehand: it takes effect when the post step lists this policy
// for those that follow.
void LabelDeployerCompetition::_PreUpdateUpperLower(LabelDeployerCompetition* self,
                                                    std::vector<std::string>* listed) {
    _PreUpdateUpper(self, listed);
}

void LabelDeployerCompetition::_PreUpdateUpperSame(LabelDeployerCompetition* self,
                                                   std::vector<std::string>* listed) {
    _PreUpdateAll(self, listed);
}

// With its own name among the competitors, the policy's labels also compete with each other.
void LabelDeployerCompetition::_PreUpdateSame(LabelDeployerCompetition* self, std::vector<std::string>*) {
    self->_competitors.push_back(self->_name());
}

void LabelDeployerCompetition::_PreUpdateSameLower(LabelDeployerCompetition* self,
                                                   std::vector<std::string>* listed) {
    _PreUpdateSame(self, listed);
}

void LabelDeployerCompetition::_PreUpdateLower(LabelDeployerCompetition*, std::vector<std::string>*) {}

void LabelDeployerCompetition::_PostUpdateNone(LabelDeployerCompetition*, std::vector<std::string>*) {}

// Empties the competitors because the pre step adds to them on each deploy, and lists the name so
// that later policies can avoid these placements.
void LabelDeployerCompetition::_PostUpdateAll(LabelDeployerCompetition* self, std::vector<std::string>* listed) {
    self->_competitors.clear();
    listed->push_back(self->_name());
}

void LabelDeployerCompetition::_PostUpdateUpper(LabelDeployerCompetition* self, std::vector<std::string>*) {
    self->_competitors.clear();
}

void LabelDeployerCompetition::_PostUpdateUpperLower(LabelDeployerCompetition* self,
                                                     std::vector<std::string>* listed) {
    _PostUpdateAll(self, listed);
}

void LabelDeployerCompetition::_PostUpdateUpperSame(LabelDeployerCompetition* self,
                                                    std::vector<std::string>* listed) {
    _PostUpdateUpper(self, listed);
}

void LabelDeployerCompetition::_PostUpdateSame(LabelDeployerCompetition* self, std::vector<std::string>* listed) {
    _PostUpdateUpper(self, listed);
}

void LabelDeployerCompetition::_PostUpdateSameLower(LabelDeployerCompetition* self,
                                                    std::vector<std::string>* listed) {
    _PostUpdateAll(self, listed);
}

// Has nothing to clear, since the pre step of this type adds no competitors.
void LabelDeployerCompetition::_PostUpdateLower(LabelDeployerCompetition* self, std::vector<std::string>* listed) {
    listed->push_back(self->_name());
}

// The two function pointers refer to entries of the static tables and stay valid for the whole
// run. The closures below capture this object, so a copy of the deployer would still call into the
// original.
LabelDeployerCompetition::LabelDeployerCompetition(LabelPolicy* policy)
    : _postCompetitionFunc(&_GetCometitionPostFunc(policy->getPolicyData().competitionType)),
      _preCompetitionFunc(&_GetCometitionPreFunc(policy->getPolicyData().competitionType)),
      _policy(policy) {
    if (policy->getPolicyData().competitionUnit != 0) {
        _deployWithText = [this](std::vector<physics::label::ILabel*> const& labels) {
            _doDeployingIconFirstWithText(labels);
        };
    } else {
        _deployWithText = [this](std::vector<physics::label::ILabel*> const& labels) {
            _doDeployingIconWithText(labels);
        };
    }
    _deployWithoutText = [this](std::vector<physics::label::ILabel*> const& labels) {
        _doDeployingIconWithoutText(labels);
    };
}

std::string const& LabelDeployerCompetition::_name() const {
    return _policy->getPolicyData().name;
}

// The pending texts and the competitors are left out: the icon-first pass and the post steps empty
// those themselves.
void LabelDeployerCompetition::clear() {
    _iconRenderableLabels.clear();
    _textRenderableLabels.clear();
}

// The order matters: the pre step must fill the competitors before they are copied for entering
// labels, and the post step must wait until the labels are placed, because it may clear the
// competitors and make this policy's name visible to the next one.
void LabelDeployerCompetition::deploy(std::vector<physics::label::ILabel*> const& labels,
                                      view::IRenderView* view, CompetitionInformation* info) {
    _competitionInfo = info;
    // Text visibility is read on every call and may change between frames, while the competition
    // unit was fixed at construction.
    _currentDeployFunc = &_getDeployFunc(_policy->getVisibleText());
    // Grows with the camera's tilt weight: a weight of 0 gives 1.0 and a weight of 0.5 gives 1.5.
    _competitionScale =
        static_cast<float>(1.0 + view->getSceneManager()->getCamera()->getTiltWeight());
    (*_preCompetitionFunc)(this, &info->competingPolicyNames);
    // A policy that competes with nothing lets nothing wait for it either.
    _entrantCompetitors = _competitors;
    if (!_competitors.empty()) {
        _entrantCompetitors.emplace_back(CompetitionInformation::kLeavingLayer);
    }
    // Recorded in deployment order, whether or not any label finds room.
    if (_policy->getPolicyData().clickable) {
        info->clickablePolicyNames.push_back(_name());
    }
    (*_currentDeployFunc)(labels);
    (*_postCompetitionFunc)(this, &info->competingPolicyNames);
}

// Once a label's icon and text have their places this frame. Done while its
// fields are still at hand: a pass over the shown labels afterwards waited
// on memory at every one.
void LabelDeployerCompetition::_markShown(physics::label::ILabel* label) {
    if (label->isEntrance()) {
        label->setEntrance(false);
        label->setCompetitionWeight(kShownWeight);
    }
}

// The chunk goes in under this policy's own name whatever the competition type, and removal later
// uses the same name. The bounds must be made before this call.
bool LabelDeployerCompetition::_regist(std::shared_ptr<physics::chunk::ILabelChunk> const& chunk,
                                       bool entering) {
    return _competitionInfo->screenBvh->registChunk(chunk, entering ? _entrantCompetitors : _competitors,
                                                    _name());
}

bool LabelDeployerCompetition::_doDeployingIcon(
    physics::label::ILabel* label, std::shared_ptr<physics::chunk::ILabelChunk> const& iconChunk) {
    IIcon& icon = label->getIcon();
    icon.makeBound();
    icon.makeCompetitionBound(_competitionScale);
    return _regist(iconChunk, label->isEntrance());
}

// Tries the current layout first and then the alternatives, keeping the first that fits. The
// bounds are made again after each change of layout, since the text is laid out against its icon.
// On failure the text is left with the last layout tried, which is why callers save the layout
// beforehand.
bool LabelDeployerCompetition::_doDeployingText(physics::label::ILabel* label) {
    IText& text = label->getText();
    IIcon const& icon = label->getConstIcon();
    text.makeBound(icon);
    text.makeCompetitionBound(_competitionScale);
    auto const& chunk = text.getChunk();
    style::LayoutType const original = text.getLayout();
    if (_regist(chunk, label->isEntrance())) {
        return true;
    }
    // A centred text gets one attempt and no alternatives.
    if (original == style::LayoutType::Center) {
        return false;
    }
    for (style::LayoutType const layout : text.getLayouts()) {
        // This one has already failed above. With layouts P, Q, R and P current, Q is tried and
        // then R; if Q fits, R is not tried and P is reported as the exiting layout.
        if (layout == original) {
            continue;
        }
        text.setLayout(layout);
        text.makeBound(icon);
        text.makeCompetitionBound(_competitionScale);
        if (_regist(chunk, label->isEntrance())) {
            _policy->addExitText(label, original);
            return true;
        }
    }
    return false;
}

void LabelDeployerCompetition::_doDeployingIconWithoutText(
    std::vector<physics::label::ILabel*> const& labels) {
    std::size_t const count = labels.size();
    for (std::size_t i = 0; i < count; ++i) {
        physics::label::ILabel* const label = labels[i];
        IIcon& icon = label->getIcon();
        if (_doDeployingIcon(label, icon.getChunk())) {
            _iconRenderableLabels.push_back(label);
            // Keeps a running total of the icon and text counts placed; whatever is taken back
            // later must be subtracted again.
            _policy->_length += icon.getCount();
            _markShown(label);
        } else {
            _policy->addExitLabel(label);
        }
    }
}

void LabelDeployerCompetition::_doDeployingIconWithText(std::vector<physics::label::ILabel*> const& labels) {
    std::size_t const count = labels.size();
    for (std::size_t i = 0; i < count; ++i) {
        physics::label::ILabel* const label = labels[i];
        IIcon& icon = label->getIcon();
        auto const& iconChunk = icon.getChunk();
        if (_doDeployingIcon(label, iconChunk)) {
            _iconRenderableLabels.push_back(label);
            _policy->_length += icon.getCount();
            // The label is marked only once its text is settled. If the text took the icon down
            // with it, the label remains an entering one and tries again as such.
            if (_doDeployingTextUnitPoi(label, iconChunk)) {
                _markShown(label);
            }
        } else {
            _policy->addExitLabel(label);
        }
    }
}

// Places all icons before any text. For labels A and B the order is icon A, icon B, text A, text
// B, so in a policy that competes with itself A's text cannot take the room of B's icon. The
// per-label pass would go icon A, text A, icon B, text B.
void LabelDeployerCompetition::_doDeployingIconFirstWithText(
    std::vector<physics::label::ILabel*> const& labels) {
    std::size_t const count = labels.size();
    for (std::size_t i = 0; i < count; ++i) {
        physics::label::ILabel* const label = labels[i];
        IIcon& icon = label->getIcon();
        if (_doDeployingIcon(label, icon.getChunk())) {
            _iconRenderableLabels.push_back(label);
            _pendingTextLabels.push_back(label);
            _policy->_length += icon.getCount();
        } else {
            _policy->addExitLabel(label);
        }
    }
    for (physics::label::ILabel* label : _pendingTextLabels) {
        _doDeployingTextUnitIcon(label);
        // Must follow the text, because registering it reads the entrance flag; marking earlier
        // would let an entering text ignore the leaving labels. It runs even if the text failed,
        // as the icon alone counts as shown.
        _markShown(label);
    }
    _pendingTextLabels.clear();
}

bool LabelDeployerCompetition::_doDeployingTextUnitPoi(
    physics::label::ILabel* label, std::shared_ptr<physics::chunk::ILabelChunk> const& iconChunk) {
    IText& text = label->getText();
    // No text to place counts as success, so the icon stays and the label can be marked as shown.
    if (text.getImages().empty()) {
        return true;
    }
    style::LayoutType const layout = text.getLayout();
    if (_doDeployingText(label)) {
        _textRenderableLabels.push_back(label);
        _policy->_length += text.getCount();
        return true;
    }
    // The label goes as a whole, and its icon's space is free for the next.
    text.setLayout(layout);
    // Comes after the layout is restored, so the policy receives the label with the layout it had
    // before the failed tries.
    _policy->addExitLabel(label);
    // The last entry is this label, as its icon was pushed just before the text was tried.
    _iconRenderableLabels.pop_back();
    _competitionInfo->screenBvh->removeLastRegisteredChunk(iconChunk, _name());
    // Undoes the caller's addition: a length of 10 with an icon count of 2 went to 12 and returns
    // to 10.
    _policy->_length -= label->getIcon().getCount();
    return false;
}

void LabelDeployerCompetition::_doDeployingTextUnitIcon(physics::label::ILabel* label) {
    IText& text = label->getText();
    if (text.getImages().empty()) {
        return;
    }
    style::LayoutType const layout = text.getLayout();
    // The show flag still holds the outcome of the previous attempt here, so a text exits only
    // when it goes from shown to hidden. Shown in frame 1 and without room in frames 2 and 3, it
    // exits in frame 2 alone.
    bool const placed = _doDeployingText(label);
    if (placed) {
        _textRenderableLabels.push_back(label);
        _policy->_length += text.getCount();
    } else if (text.getShow()) {
        _policy->addExitText(label, layout);
        // Fades in again when it finds room later.
        if (auto* entrance = text.getTransition().entrance) {
            entrance->initializeLabel(label, *label);
        }
    }
    // Written last because the branch above needs the old value.
    text.setShow(placed);
}

}  // namespace varmo::geometry::label::policy::deployment
