/*
 * Reduces a policy's candidates to the labels worth placing this frame. The public collect call
 * hands over to the _doCollect of the concrete kind, which refreshes each label's position and
 * then drops the label or appends it to the shared _labels list. Calling sort afterwards orders
 * that list in place through the sorter made at construction. Both kinds add nothing while their
 * policy is invalid or hidden.
 */
#include "varmo/geometry/label/policy/collection/LabelCollectors.h"

#include "varmo/geometry/label/policy/LabelPrefetch.h"
#include "varmo/geometry/label/policy/collection/CollectorParam.h"
#include "varmo/geometry/label/policy/sort/LabelSorters.h"
#include "varmo/physics/label/ILabel.h"
#include "varmo/physics/label/policy/ILabelPolicy.h"
#include "varmo/scene/label/StencilGeometry.h"

namespace varmo::geometry::label::policy::collection {

LabelCollectorBase::LabelCollectorBase(view::IRenderView* view, physics::label::policy::ILabelPolicy* policy)
    : _policy(policy),
      _renderView(view),
      _sorter(sort::LabelSorterFactory::CreateLabelSorter(view, policy)) {}

bool LabelCollectorBase::collect(std::vector<physics::label::ILabel*> const& candidates,
                                 CollectorParam const& param) {
    // Appends only, so without a clear between two calls a label that stays in view would be
    // listed twice.
    _doCollect(candidates, param);
    return false;
}

void LabelCollectorBase::sort() {
    _sorter->sort(&_labels);
}

void InternalLabelCollector::_doCollect(std::vector<physics::label::ILabel*> const& candidates,
                                        CollectorParam const& param) {
    if (!_policy->isValid() || !_policy->getVisible() || candidates.empty()) {
        return;
    }
    // Read once for the whole pass; a policy at or above TopZOrder skips the triangle search.
    bool const stencilled = _policy->getPolicyData().zOrder < physics::label::policy::PolicyData::TopZOrder;
    std::size_t const count = candidates.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (i + kLabelsAhead < count) {
            prefetchLabel(candidates[i + kLabelsAhead]);
        }
        physics::label::ILabel* const label = candidates[i];
        // Has to come before the bound test, whose rectangle is in screen pixels of this frame.
        label->updateScreenPosition(param.heightParam);
        if (!label->isInViewBound(param.viewMin, param.viewMax)) {
            continue;
        }
        if (stencilled && _intersectStencilGeometry(*label, param.stencilGeometryTable)) {
            continue;
        }
        label->updateViewScale();
        _labels.push_back(label);
    }
}

bool InternalLabelCollector::_intersectStencilGeometry(
    physics::label::ILabel const& label,
    std::map<std::string, std::shared_ptr<scene::label::StencilGeometry>> const* table) {
    if (table == nullptr) {
        return false;
    }
    auto const& p = label.getPosition();
    for (auto const& entry : *table) {
        if (!entry.second) {
            continue;
        }
        for (auto const& chunk : entry.second->chunks) {
            // The box rejects a whole chunk before its triangles are tested, and the first
            // triangle that holds the point ends the search over all entries.
            if (!chunk || !chunk->box.contains(p)) {
                continue;
            }
            for (auto const& triangle : chunk->triangles) {
                if (triangle.contain(p)) {
                    return true;
                }
            }
        }
    }
    return false;
}

void ExternalLabelCollector::_doCollect(std::vector<physics::label::ILabel*> const& candidates,
                                        CollectorParam const& param) {
    if (_policy->isValid() && _policy->getVisible() && !candidates.empty()) {
        // Arms the reset again for the next idle period.
        _entranceReset = false;
        std::size_t const count = candidates.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (i + kLabelsAhead < count) {
                prefetchLabel(candidates[i + kLabelsAhead]);
            }
            physics::label::ILabel* const label = candidates[i];
            // The terrain height is refreshed first so that the screen position can take it into
            // account.
            label->updateTerrainHeight();
            label->updateScreenPosition(param.heightParam);
            if (!label->isInViewBound(param.viewMin, param.viewMax)) {
                continue;
            }
            label->updateViewScale();
            _labels.push_back(label);
        }
        return;
    }
    // With frames active, idle, idle, the first idle one resets the candidates and the second
    // returns here.
    if (_entranceReset) {
        return;
    }
    _entranceReset = true;
    for (physics::label::ILabel* label : candidates) {
        label->setEntrance(true);
        // Replaces the 0.95 a shown label gets from the competition deployer, so it competes as a
        // newcomer again.
        label->setCompetitionWeight(1.0f);
    }
}

std::shared_ptr<ILabelCollector> LabelCollectorFactory::CreateLabelCollector(
    view::IRenderView* view, physics::label::policy::ILabelPolicy* policy) {
    switch (policy->getPolicyData().collectionType) {
        case 0:
            return std::make_shared<InternalLabelCollector>(view, policy);
        case 1:
            return std::make_shared<ExternalLabelCollector>(view, policy);
        default:
            // The caller has to expect null for an unknown type.
            return nullptr;
    }
}

}  // namespace varmo::geometry::label::policy::collection
