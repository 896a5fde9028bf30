/*
 * Takes one category of labels through a frame, from hand-over to vertices. startHandOver and the
 * addLabels calls fill the raw list, resetPlacement empties the last result, collect passes the
 * list to the collector, deploy places what the collector holds, and extractVisibleLabels animates
 * and writes the deployer's lists. Labels that go are replaced by shared copies in the exit lists,
 * which registerLeaving and dropCoveredLeaving thin out and the extraction plays to their end.
 * _changed, the exit lists and the last hand-over together tell whether a placement still holds.
 */
#include "varmo/geometry/label/policy/LabelPolicy.h"

#include <algorithm>
#include <unordered_set>

#include "varmo/geometry/label/CompetitionInformation.h"
#include "varmo/geometry/label/IIcon.h"
#include "varmo/geometry/label/ILabelShapeDataComponent.h"
#include "varmo/geometry/label/IText.h"
#include "varmo/geometry/label/ShapeDataComponents.h"
#include "varmo/geometry/label/policy/LabelPrefetch.h"
#include "varmo/geometry/label/policy/ReferenceData.h"
#include "varmo/geometry/label/policy/collection/CollectorParam.h"
#include "varmo/geometry/label/policy/collection/LabelCollectors.h"
#include "varmo/geometry/label/policy/deployment/LabelDeployerCompetition.h"
#include "varmo/geometry/label/transition/ILabelTransition.h"
#include "varmo/physics/label/HeightParam.h"
#include "varmo/physics/bvh/LabelBVHNode.h"
#include "varmo/physics/label/ILabel.h"
#include "varmo/view/IRenderView.h"

namespace varmo::geometry::label::policy {

namespace {

// Leaving labels are clamped under this altitude.
constexpr double kExitHeightCeiling = 100000.0;

// Without an animator nothing is running, so the result is false.
bool entranceUpdate(transition::ILabelTransition* animator, physics::label::ILabel* label, float dt) {
    return animator != nullptr && animator->update(label, dt);
}

// Advances the exit animations of the leaving copies and writes them. An
// icon is written on the frame its animation ends too; a text is not. The
// copies whose exit ends move to `ended`, whose owner keeps them until the
// next frame: a label page may draw every part written this frame again.
template <class WriteIcon, class WriteText>
void runExits(std::vector<std::shared_ptr<physics::label::ILabel>>& icons,
              std::vector<std::shared_ptr<physics::label::ILabel>>& texts,
              std::vector<std::shared_ptr<physics::label::ILabel>>& ended,
              physics::label::HeightParam const& param, float dt, WriteIcon const& writeIcon,
              WriteText const& writeText) {
    std::size_t kept = 0;
    // Survivors are packed to the front in place. kept never passes the entry being read, so no
    // unread copy is overwritten: with three copies of which the second ends, the third moves to
    // index 1 and the resize cuts the list to 2.
    for (auto& copy : icons) {
        copy->updateScreenPosition(param);
        copy->updateViewScale();
        IIcon& icon = copy->getIcon();
        icon.makeBound();
        auto* exit = icon.getTransition().exit;
        bool const running = exit != nullptr && exit->update(copy.get(), dt);
        writeIcon(icon);
        if (running) {
            icons[kept++] = std::move(copy);
        } else {
            ended.push_back(std::move(copy));
        }
    }
    icons.resize(kept);

    kept = 0;
    for (auto& copy : texts) {
        copy->updateScreenPosition(param);
        copy->updateViewScale();
        IText& text = copy->getText();
        text.makeBound(copy->getConstIcon());
        auto* exit = text.getTransition().exit;
        bool const running = exit != nullptr && exit->update(copy.get(), dt);
        // A text that is not written this frame need not be kept for a redraw, so it does not go
        // to `ended`; this list simply lets go of it.
        if (running && !text.getImages().empty()) {
            writeText(text);
            texts[kept++] = std::move(copy);
        }
    }
    texts.resize(kept);
}

}  // namespace

LabelPolicy::LabelPolicy(view::IRenderView* view, physics::label::policy::PolicyData const& data)
    : _view(view) {
    setPolicyData(data);
}

// Collector and deployer are made anew, so the policy loses the last placement's lists. The
// constructor comes through here too, which is why _deployer is used without a null test
// elsewhere; _collector comes from a factory and is tested.
void LabelPolicy::setPolicyData(physics::label::policy::PolicyData const& data) {
    _changed = true;
    _policyData = data;
    _collector = collection::LabelCollectorFactory::CreateLabelCollector(_view, this);
    _deployer = std::make_shared<deployment::LabelDeployerCompetition>(this);
}

// Leaves the exit copies alone, so that setVisible can clear the labels while their exits go on
// playing.
void LabelPolicy::_clearLists() {
    _changed = true;
    _labels.clear();
    if (_collector) {
        _collector->clear();
    }
    _deployer->clear();
}

// Cuts the exits short but keeps the labels and the last placement; release drops those too.
void LabelPolicy::disable() {
    clearTransitionLabels();
}

void LabelPolicy::release() {
    clearTransitionLabels();
    _clearLists();
}

void LabelPolicy::clearTransitionLabels() {
    _changed = true;
    _exitIconLabels.clear();
    _exitTextLabels.clear();
    _endedExits.clear();
    _droppedExits.clear();
}

// Leaves _changed alone: an added label shows when isUnchangedSincePlacement compares the lists.
void LabelPolicy::addLabel(std::shared_ptr<physics::label::ILabel> const& label) {
    _labels.push_back(label.get());
    label->setPolicy(this);
}

void LabelPolicy::addLabels(SharedLabelIterator first, SharedLabelIterator last) {
    for (; first != last; ++first) {
        addLabel(*first);
    }
}

// The range must not lie in _labels itself: the insert may move that storage, and the loop walks
// the range a second time.
void LabelPolicy::addLabels(LabelIterator first, LabelIterator last) {
    _labels.insert(_labels.end(), first, last);
    for (; first != last; ++first) {
        (*first)->setPolicy(this);
    }
}

// Has to run while the label is alive, because the exit copy is taken from it. Setting _changed
// matters since hand-overs are compared by address: a new label at a freed address would pass for
// the old one.
void LabelPolicy::removeLabel(std::shared_ptr<physics::label::ILabel> const& label) {
    _changed = true;
    if (!label->isEntrance()) {
        addExitLabel(label.get());
    }
    _labels.erase(std::remove(_labels.begin(), _labels.end(), label.get()), _labels.end());
}

void LabelPolicy::clearAllLabels() {
    _clearLists();
}

// The swap lets the two vectors trade storage instead of copying the pointers.
void LabelPolicy::startHandOver() {
    _handedLastFrame.swap(_labels);
    _labels.clear();
}

// Compares pointers in order: after {a, b}, handing over a and b again matches, b and a does not.
// Leaving copies count as a change because their animation advances with each extraction.
bool LabelPolicy::isUnchangedSincePlacement() const {
    return !_changed && _exitIconLabels.empty() && _exitTextLabels.empty() && _labels == _handedLastFrame;
}

// Unlike resetPlacement, this drops the labels too and leaves _changed set.
void LabelPolicy::reset() {
    _clearLists();
    _length = 0;
}

// Keeps _labels, which collect reads next. The length returns to 0 because deploy adds to it.
// _changed is cleared before placement, so that a change made during it, such as a dropped exit,
// still counts next frame.
void LabelPolicy::resetPlacement() {
    if (_collector) {
        _collector->clear();
    }
    _deployer->clear();
    _length = 0;
    _changed = false;
}

void LabelPolicy::collect(collection::CollectorParam const& param) {
    if (_collector) {
        _collector->collect(_labels, param);
    }
}

void LabelPolicy::deploy() {
    static std::vector<physics::label::ILabel*> const kNone;
    // Without a collector the deployer still runs, on an empty list.
    _deployer->deploy(_collector ? *_collector->getLabels() : kNone, _view, _competitionInfo);
    // A copy in both lists adds its icon count here and its text count below: 5 placed items and
    // one copy with 1 icon item and 2 text items give 8.
    for (auto const& copy : _exitIconLabels) {
        _length += copy->getIcon().getCount();
    }
    for (auto const& copy : _exitTextLabels) {
        _length += copy->getText().getCount();
    }
}

// Earlier copies win over later ones, and icons register before texts. Last frame's drops are
// released even when the function then returns early.
void LabelPolicy::registerLeaving() {
    // The copies dropped last frame were drawn for the last time then.
    _droppedExits.clear();
    if (_competitionInfo == nullptr || !_competitionInfo->screenBvh ||
        (_exitIconLabels.empty() && _exitTextLabels.empty())) {
        return;
    }
    // Where the copies stand in this frame: the exit writes them from the
    // same camera after placement. Each competes with the leaving parts
    // before it, of this policy and of those registered earlier: the camera
    // that zooms out draws the copies together as they fade, and one that
    // comes to cover another goes at once.
    static std::vector<std::string> const kLeaving{CompetitionInformation::kLeavingLayer};
    auto& tree = *_competitionInfo->screenBvh;
    physics::label::HeightParam const param = _heightParam();
    auto const place = [&param](physics::label::ILabel& copy) {
        copy.updateScreenPosition(param);
        copy.updateViewScale();
        copy.getIcon().makeBound();
    };
    _scratchDropped.clear();
    for (auto const& copy : _exitIconLabels) {
        place(*copy);
        IIcon& icon = copy->getIcon();
        icon.makeCompetitionBound(1.0f);
        if (!tree.registChunk(icon.getChunk(), kLeaving, CompetitionInformation::kLeavingLayer)) {
            _scratchDropped.insert(copy.get());
        }
    }
    for (auto const& copy : _exitTextLabels) {
        // A copy whose icon went goes whole.
        if (_scratchDropped.count(copy.get()) != 0) {
            continue;
        }
        // A copy from addExitText may be in the text list alone, so the icon loop has not placed
        // it. The icon's bound comes first because the text's takes the icon as input.
        place(*copy);
        IText& text = copy->getText();
        text.makeBound(copy->getConstIcon());
        text.makeCompetitionBound(1.0f);
        if (!tree.registChunk(text.getChunk(), kLeaving, CompetitionInformation::kLeavingLayer)) {
            // Losing the text takes the icon out as well, since dropping goes by copy and not by
            // part.
            _scratchDropped.insert(copy.get());
        }
    }
    _dropScratchExits();
}

// Tests the chunks as they stand without making their bounds, so registerLeaving has to have set
// them for this frame. One covered part is enough to drop the whole copy.
void LabelPolicy::dropCoveredLeaving(std::vector<std::string> const& placed) {
    if (_competitionInfo == nullptr || !_competitionInfo->screenBvh ||
        (_exitIconLabels.empty() && _exitTextLabels.empty())) {
        return;
    }
    auto& tree = *_competitionInfo->screenBvh;
    // A copy's part is tried against the placed labels under a layer no one
    // reads, and taken out again at once.
    static std::string const kProbe = "\x1fprobe";
    auto const covered = [&](std::shared_ptr<physics::chunk::ILabelChunk> const& chunk) {
        if (!tree.registChunk(chunk, placed, kProbe)) {
            return true;
        }
        // Has to follow its own registration directly, since it takes out the last one registered.
        tree.removeLastRegisteredChunk(chunk, kProbe);
        return false;
    };
    _scratchDropped.clear();
    for (auto const& copy : _exitIconLabels) {
        if (covered(copy->getIcon().getChunk())) {
            _scratchDropped.insert(copy.get());
        }
    }
    for (auto const& copy : _exitTextLabels) {
        if (covered(copy->getText().getChunk())) {
            _scratchDropped.insert(copy.get());
        }
    }
    _dropScratchExits();
}

void LabelPolicy::_dropScratchExits() {
    if (_scratchDropped.empty()) {
        return;
    }
    // The push keeps the copy alive after the erase. A copy in both lists is pushed twice, which
    // merely holds a second reference.
    auto const dropped = [this](std::shared_ptr<physics::label::ILabel> const& copy) {
        if (_scratchDropped.count(copy.get()) == 0) {
            return false;
        }
        _droppedExits.push_back(copy);
        return true;
    };
    _exitIconLabels.erase(std::remove_if(_exitIconLabels.begin(), _exitIconLabels.end(), dropped),
                          _exitIconLabels.end());
    _exitTextLabels.erase(std::remove_if(_exitTextLabels.begin(), _exitTextLabels.end(), dropped),
                          _exitTextLabels.end());
    _scratchDropped.clear();
    // Needed when the last copies go: the exit lists are then empty and no longer show by
    // themselves that the placement is out of date.
    _changed = true;
}

// Turns a shown label into a leaving copy and readies the label for a fresh entrance. The text's
// exit starts only along with the icon's, and both play on one copy. Without a copy or an icon
// exit the label goes without animation. The entrance flag is set either way, so a second call
// does nothing while it stays set.
void LabelPolicy::addExitLabel(physics::label::ILabel* label) {
    if (label->isEntrance()) {
        return;
    }
    _changed = true;
    auto copy = label->getTransitionLabel();
    if (copy) {
        auto* iconExit = copy->getIcon().getTransition().exit;
        if (iconExit != nullptr && iconExit->needAnimation(*label)) {
            iconExit->initializeLabel(copy.get(), *label);
            _exitIconLabels.push_back(copy);
            auto* textExit = copy->getText().getTransition().exit;
            if (!label->getText().getImages().empty() && textExit != nullptr && textExit->needAnimation(*label)) {
                textExit->initializeLabel(copy.get(), *label);
                _exitTextLabels.push_back(copy);
            }
        }
    }
    label->setCompetitionWeight(1.0f);
    label->setEntrance(true);
}

// Sends off the icon alone: the text exits, the competition weight and the entrance flag stay as
// they are. needAnimation is asked first, so no copy is requested for nothing.
void LabelPolicy::addExitIcon(physics::label::ILabel* label) {
    auto* exit = label->getIcon().getTransition().exit;
    if (exit == nullptr || !exit->needAnimation(*label)) {
        return;
    }
    auto copy = label->getTransitionLabel();
    if (!copy) {
        return;
    }
    exit->initializeLabel(copy.get(), *label);
    _exitIconLabels.push_back(std::move(copy));
    _changed = true;
}

void LabelPolicy::addExitText(physics::label::ILabel* label, style::LayoutType layout) {
    auto* exit = label->getText().getTransition().exit;
    if (label->getText().getImages().empty() || exit == nullptr || !exit->needAnimation(*label)) {
        return;
    }
    auto copy = label->getTransitionLabel();
    if (!copy) {
        return;
    }
    // The text leaves in the caller's layout, which may differ from the label's, and has it before
    // the exit is set up on the copy.
    copy->getText().setLayout(layout);
    exit->initializeLabel(copy.get(), *label);
    _exitTextLabels.push_back(std::move(copy));
    _changed = true;
}

// The pointer is kept without ownership, so the object has to outlive its use here. With null,
// leaving copies are neither registered nor tested for cover.
void LabelPolicy::setReferenceData(ReferenceData const& data) {
    _changed = true;
    _competitionInfo = data.competitionInformation;
}

// Hiding starts exits from the last placement and then empties the lists. Showing again brings no
// labels back by itself; they have to be handed over anew.
void LabelPolicy::setVisible(bool visible) {
    if (visible == _visible) {
        return;
    }
    _changed = true;
    _visible = visible;
    if (visible) {
        return;
    }
    // The last placement's list may name labels destroyed since (a POI the
    // host removed in the same batch of calls); only those whose chunks in
    // the screen tree still lead back to them are there to play an exit.
    auto const& placed = _deployer->getIconRenderableLabels();
    if (!placed.empty() && _competitionInfo != nullptr && _competitionInfo->screenBvh) {
        std::unordered_set<physics::label::ILabel const*> alive;
        _competitionInfo->screenBvh->collectLabels(_policyData.name, &alive);
        for (physics::label::ILabel* label : placed) {
            // Looks up the address without following the pointer, which may be stale.
            if (alive.count(label) != 0) {
                addExitLabel(label);
            }
        }
    }
    // Has to come after the loop: placed refers to the deployer's own list, which this clears.
    _clearLists();
    _length = 0;
}

// A hidden policy stays valid while copies are leaving, so that their exits can finish.
bool LabelPolicy::isValid() const {
    if (_visible && !_labels.empty()) {
        return true;
    }
    if (!_exitTextLabels.empty() || !_exitIconLabels.empty()) {
        return true;
    }
    return _collector && !_collector->getLabels()->empty();
}

// Shared by registerLeaving and both extractions, so under one view a copy is tested and written
// with the same height limits.
physics::label::HeightParam LabelPolicy::_heightParam() const {
    physics::label::HeightParam param;
    param.heightScale = _view->getEffectParameter(graphics::view::ViewEffectParameterType::ViewScale).z;
    param.lowerHeight = 0.0;
    param.maxHeight = kExitHeightCeiling;
    return param;
}

bool LabelPolicy::extractVisibleLabels(ShapeDataComponents* components, float dt) {
    // Every page was reset before this frame's first label was written.
    _endedExits.clear();
    bool changed = false;
    auto const& icons = _deployer->getIconRenderableLabels();
    for (std::size_t i = 0; i < icons.size(); ++i) {
        prefetchVerticesAhead(icons, i);
        physics::label::ILabel* const label = icons[i];
        IIcon& icon = label->getIcon();
        // The |= evaluates its right side even when changed is already true; a short-circuiting ||
        // would stop advancing the remaining entrances.
        changed |= entranceUpdate(icon.getTransition().entrance, label, dt);
        (*components->getComponent(icon.getCount()))->makeIcon(icon);
    }
    auto const& texts = _deployer->getTextRenderableLabels();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        prefetchVerticesAhead(texts, i);
        physics::label::ILabel* const label = texts[i];
        IText& text = label->getText();
        changed |= entranceUpdate(text.getTransition().entrance, label, dt);
        (*components->getComponent(text.getCount()))->makeText(text);
    }
    // Read before runExits, which may empty the lists: the frame on which the last exit ends still
    // reports a change.
    bool const exiting = !_exitIconLabels.empty() || !_exitTextLabels.empty();
    physics::label::HeightParam const param = _heightParam();

    runExits(
        _exitIconLabels, _exitTextLabels, _endedExits, param, dt,
        [components](IIcon const& icon) { (*components->getComponent(icon.getCount()))->makeIcon(icon); },
        [components](IText const& text) { (*components->getComponent(text.getCount()))->makeText(text); });
    return changed || exiting;
}

// Writes into one component and goes through the placed labels backwards, where the other overload
// picks a component by item count and goes forwards.
bool LabelPolicy::extractVisibleLabels(ILabelShapeDataComponent* component, float dt) {
    _endedExits.clear();
    auto const& icons = _deployer->getIconRenderableLabels();
    auto const& texts = _deployer->getTextRenderableLabels();
    if (icons.empty() && _exitIconLabels.empty() && _exitTextLabels.empty()) {
        return false;
    }
    bool changed = false;
    // The first-placed label is written last, so it is drawn on top.
    for (std::size_t i = icons.size(); i-- > 0;) {
        prefetchVerticesBehind(icons, i);
        IIcon& icon = icons[i]->getIcon();
        changed |= entranceUpdate(icon.getTransition().entrance, icons[i], dt);
        component->makeIcon(icon);
    }
    // Texts go in after the placed icons. The index is compared before it is decremented, so three
    // texts give 2, 1, 0 and an empty list gives no pass.
    for (std::size_t i = texts.size(); i-- > 0;) {
        prefetchVerticesBehind(texts, i);
        IText& text = texts[i]->getText();
        changed |= entranceUpdate(text.getTransition().entrance, texts[i], dt);
        component->makeText(text);
    }
    bool const exiting = !_exitIconLabels.empty() || !_exitTextLabels.empty();
    physics::label::HeightParam const param = _heightParam();

    // Leaving copies are written after the placed parts, and in list order rather than reversed.
    runExits(
        _exitIconLabels, _exitTextLabels, _endedExits, param, dt,
        [component](IIcon const& icon) { component->makeIcon(icon); },
        [component](IText const& text) { component->makeText(text); });
    return changed || exiting;
}

}  // namespace varmo::geometry::label::policy
