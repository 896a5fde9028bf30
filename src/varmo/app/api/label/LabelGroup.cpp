/*
 * Holds a layer's POIs and wave texts in two tables that share one id space, and feeds the drawn
 * ones to a single placement policy. An add puts the label in its table at once and leaves its
 * build to the shared initializer. For each placement the layer walks flat lists of raw pointers
 * copied from the tables, so whatever adds or removes an entry must set _handOverStale, or the
 * walk would miss labels or follow dead pointers. The policy is made on initialize, registered
 * with the view's label manager on enable, taken out on disable and dropped on release after the
 * labels.
 */
#include "varmo/app/api/label/LabelGroup.h"

#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/label/LabelRedraw.h"
#include "varmo/app/api/label/component/PointLabelComponents.h"
#include "varmo/common/Log.h"
#include "varmo/geometry/IGeometryManager.h"
#include "varmo/geometry/factory/LabelFactory.h"
#include "varmo/physics/label/policy/ILabelPolicy.h"
#include "varmo/physics/label/policy/PolicyData.h"
#include "varmo/scene/label/ILabelManager.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api::label {

namespace {

constexpr char kPointLabelTaken[] = "A point label with the same ID( %s ) already exists.";
constexpr char kPolylineLabelTaken[] = "A polyline label with the same ID( %s ) already exists.";

// Both the shared pointer and the function inside it may be empty; either way nothing is called.
void CallCompletion(ILabelGroup::Completion const& completion) {
    if (completion && *completion) {
        (*completion)();
    }
}

template <class Table>
void ShowAll(Table const& table, bool show) {
    for (auto const& [id, label] : table) {
        if (show) {
            label->show();
        } else {
            label->hide();
        }
    }
}

// Leaves the entries in the table, so the caller has to clear it afterwards.
template <class Table>
void ReleaseAll(Table const& table) {
    for (auto const& [id, label] : table) {
        label->hide();
        label->release();
    }
}

}  // namespace

LabelGroup::LabelGroup(IAppEngine* engine, view::IRenderView* view, LabelGroupData const& data)
    : ApiObjectBase<IApiObject>(engine, view, data.id), _groupData(data), _initializer(engine) {}

LabelGroup::~LabelGroup() = default;

void LabelGroup::_needDrawing() const { RedrawLabels(_engine, _renderView); }

bool LabelGroup::_holds(std::string const& id) const {
    return _pointLabels.count(id) != 0 || _polylineLabels.count(id) != 0;
}

std::set<std::string> LabelGroup::getLabelIds() const {
    std::set<std::string> ids;
    for (auto const& [id, label] : _pointLabels) {
        // The end hint only saves search time when ids arrive in ascending order; the set comes
        // out sorted either way.
        ids.insert(ids.end(), id);
    }
    for (auto const& [id, label] : _polylineLabels) {
        ids.insert(id);
    }
    return ids;
}

std::shared_ptr<API_PointLabel> LabelGroup::_makePointLabel(PointLabelData const& data) {
    InternalPointLabelData internal;
    // Copies the host's part of the record only; the group id is not in it and is filled in next.
    static_cast<PointLabelData&>(internal) = data;
    internal.groupId = _groupData.id;
    auto label = std::make_shared<API_PointLabel>(_engine, _renderView, this, internal);
    // Entered before its components are built, so a second add of the same id is already refused
    // while the first is still building.
    _pointLabels[data.id] = label;
    _handOverStale = true;
    return label;
}

std::shared_ptr<IPointLabel> LabelGroup::addLabel(PointLabelData const& data, Completion const& completion) {
    if (_holds(data.id)) {
        common::log2Warn(common::kTagCore, kPointLabelTaken, data.id.c_str());
        // When a wave text holds the id, the point table has no entry and this answers the
        // placeholder.
        return getLabel(data.id);
    }
    auto const label = _makePointLabel(data);
    _initializer.initializeObject(&_pointLabels, label, "add label", completion);
    return label;
}

std::vector<std::shared_ptr<IPointLabel>> LabelGroup::addLabels(std::vector<PointLabelData> const& datas,
                                                                Completion const& completion) {
    std::vector<std::shared_ptr<IPointLabel>> result;
    result.reserve(datas.size());
    auto const batch = std::make_shared<std::vector<std::shared_ptr<API_PointLabel>>>();
    batch->reserve(datas.size());
    for (auto const& data : datas) {
        // Earlier records of the same call count as held. For ids a, b, a the result is three
        // pointers, the first and last to the same label, while the batch to build has two.
        if (!_holds(data.id)) {
            auto const label = _makePointLabel(data);
            result.push_back(label);
            batch->push_back(label);
            continue;
        }
        common::log2Warn(common::kTagCore, kPointLabelTaken, data.id.c_str());
        // An id held by a wave text adds nothing to the result, which can therefore be shorter
        // than the input; callers should not match the two by index.
        if (auto const found = _pointLabels.find(data.id); found != _pointLabels.end()) {
            result.push_back(found->second);
        }
    }
    _initializer.initializeObjects(&_pointLabels, batch, "add labels", completion);
    return result;
}

std::shared_ptr<IPointLabel> LabelGroup::getLabel(std::string const& id) const {
    auto const found = _pointLabels.find(id);
    return found != _pointLabels.end() ? found->second : _placeholderPointLabel;
}

// Unknown ids are skipped, and the completion runs once after the whole list, even when nothing
// was removed. By then the tables no longer hold the removed labels, so a completion that looks
// one up gets the placeholder.
template <class Table>
void LabelGroup::_remove(Table& table, std::vector<std::string> const& ids, bool hideFirst,
                         Completion const& completion) {
    for (auto const& id : ids) {
        auto const found = table.find(id);
        if (found == table.end()) {
            continue;
        }
        // A copy of the shared pointer, not a reference: it keeps the label alive through release
        // and past the erase of its entry.
        auto const label = found->second;
        if (hideFirst) {
            label->hide();
        }
        label->release();
        table.erase(found);
        _handOverStale = true;
    }
    CallCompletion(completion);
    _needDrawing();
}

void LabelGroup::removeLabel(std::string const& id, Completion const& completion) {
    // The braces copy the id, so a reference obtained from the label's own getId stays usable
    // after the label is gone.
    _remove(_pointLabels, {id}, true, completion);
}

void LabelGroup::removeLabels(std::vector<std::string> const& ids, Completion const& completion) {
    _remove(_pointLabels, ids, true, completion);
}

void LabelGroup::showAllLabels() {
    ShowAll(_pointLabels, true);
    _needDrawing();
}

void LabelGroup::hideAllLabels() {
    ShowAll(_pointLabels, false);
    _needDrawing();
}

std::shared_ptr<IPolylineLabel> LabelGroup::addPolylineLabel(PolylineLabelData const& data,
                                                             Completion const& completion) {
    if (_holds(data.id)) {
        common::log2Warn(common::kTagCore, kPolylineLabelTaken, data.id.c_str());
        return getPolylineLabel(data.id);
    }
    InternalPolylineLabelData internal;
    static_cast<PolylineLabelData&>(internal) = data;
    internal.groupId = _groupData.id;
    auto const label = std::make_shared<API_PolylineLabel>(_engine, _renderView, internal);
    _polylineLabels[data.id] = label;
    _handOverStale = true;
    _initializer.initializeObject(&_polylineLabels, label, "add polyline label", completion);
    return label;
}

std::shared_ptr<IPolylineLabel> LabelGroup::getPolylineLabel(std::string const& id) const {
    auto const found = _polylineLabels.find(id);
    return found != _polylineLabels.end() ? found->second : _placeholderPolylineLabel;
}

// Released without a hide: a wave text plays no exit.
void LabelGroup::removePolylineLabel(std::string const& id, Completion const& completion) {
    _remove(_polylineLabels, {id}, false, completion);
}

void LabelGroup::removePolylineLabels(std::vector<std::string> const& ids, Completion const& completion) {
    _remove(_polylineLabels, ids, false, completion);
}

void LabelGroup::showAllPolylineLabels() {
    ShowAll(_polylineLabels, true);
    _needDrawing();
}

void LabelGroup::hideAllPolylineLabels() {
    ShowAll(_polylineLabels, false);
    _needDrawing();
}

void LabelGroup::clearAllLabels() {
    // Cancelled first: a build that ends now must find nothing to enable,
    // and none of the callers' add completions runs.
    _initializer.cancelAll();
    ReleaseAll(_pointLabels);
    ReleaseAll(_polylineLabels);
    _pointLabels.clear();
    _polylineLabels.clear();
    _handOverStale = true;
    _needDrawing();
}

void LabelGroup::clearAllExitTransitionLabels() {
    if (_policy) {
        _policy->clearTransitionLabels();
    }
}

// Changes the policy's flag and not the labels, so showing the layer again brings back just those
// labels that were shown before.
void LabelGroup::setVisible(bool visible) {
    if (_policy) {
        _policy->setVisible(visible);
    }
    _needDrawing();
}

bool LabelGroup::isVisible() const { return _policy && _policy->getVisible(); }

void LabelGroup::setZOrder(std::int32_t zOrder) {
    // Recorded even without a policy, since _doInitialize creates the policy from this record.
    _groupData.zOrder = zOrder;
    if (_policy) {
        _policy->setZOrder(zOrder);
    }
    // The view re-sorts its policies before its next placement, which a frame
    // asked for by someone else brings.
    if (auto const manager = LabelManagerOf(_renderView)) {
        manager->needSortingPolicy();
    }
}

void LabelGroup::setClickable(bool clickable) {
    if (_policy) {
        // Works on a copy of the policy's data, so that the other settings go back unchanged.
        auto data = _policy->getPolicyData();
        data.clickable = clickable;
        _policy->setPolicyData(data);
    }
    _needDrawing();
}

// Rebuilds both lists from the tables. The pointers own nothing and hold good only until the next
// change of a table, which is why the flag is cleared here and nowhere else in this code.
void LabelGroup::_refreshHandOver() {
    _handOverPoints.clear();
    _handOverPoints.reserve(_pointLabels.size());
    for (auto const& [id, label] : _pointLabels) {
        _handOverPoints.push_back(label.get());
    }
    _handOverWaves.clear();
    _handOverWaves.reserve(_polylineLabels.size());
    for (auto const& [id, label] : _polylineLabels) {
        _handOverWaves.push_back(label.get());
    }
    _handOverStale = false;
}

// Gathers the labels to place, POIs before wave texts, and hands them to the policy in one call. A
// layer that is hidden or has no policy returns before touching any label, leaving a stale list to
// be refreshed when it is next visible.
void LabelGroup::extractVisibleLables(PolicyTable* /*policyTable*/) {
    auto* const policy = _policy.get();
    if (policy == nullptr || !policy->getVisible()) {
        return;
    }
    if (_handOverStale) {
        _refreshHandOver();
    }
    // Read once, so every label of this pass is tested against the same level.
    std::int32_t const level = component::CurrentTileLevel(_renderView);
    _handOverBatch.clear();
    for (auto* const label : _handOverPoints) {
        if (auto* const drawn = label->handOverLabel(level)) {
            _handOverBatch.push_back(drawn);
        }
    }
    for (auto* const label : _handOverWaves) {
        if (auto* const drawn = label->handOverLabel(level)) {
            _handOverBatch.push_back(drawn);
        }
    }
    if (!_handOverBatch.empty()) {
        policy->addLabels(_handOverBatch.cbegin(), _handOverBatch.cend());
    }
}

void LabelGroup::updateTerrainHeight(scene::terrain::TileKey const& /*tileKey*/) {}

void LabelGroup::_doInitialize() {
    _policy = geometry::factory::LabelFactory::CreatePolicy(_renderView, _groupData.toGeometry());
    _policy->setVisible(true);
    InternalPointLabelData point;
    point.groupId = _groupData.id;
    // The placeholders never enter the tables, so showing, hiding, clearing and placement pass
    // them by. Look-ups depend on them to answer an id that is not held.
    _placeholderPointLabel = std::make_shared<API_PointLabel>(_engine, _renderView, this, point);
    InternalPolylineLabelData polyline;
    polyline.groupId = _groupData.id;
    _placeholderPolylineLabel = std::make_shared<API_PolylineLabel>(_engine, _renderView, polyline);
}

void LabelGroup::_doEnable() {
    // Kept until disable, so that the policy is removed from the same manager it was added to.
    _labelManager = LabelManagerOf(_renderView);
    if (_labelManager && _policy) {
        _labelManager->addPolicy(_policy);
    }
}

void LabelGroup::_doDisable() {
    if (_labelManager) {
        _labelManager->removePolicy(_groupData.id);
    }
    _labelManager.reset();
}

void LabelGroup::_doRelease() {
    // The labels go first: they were given this layer as their group and may count on its policy
    // for as long as the layer holds them.
    clearAllLabels();
    _policy.reset();
}

}  // namespace varmo::app::api::label
