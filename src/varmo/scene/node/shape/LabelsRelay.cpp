/*
 * Walks the groups of a label list and hands each group's range to the policy registered under the
 * group's name. The extraction methods test each range again on every call, because CheckGroups
 * only reports misfits and removes nothing. Null labels or a null policy table make a call do
 * nothing.
 */
#include "varmo/scene/node/shape/LabelsRelay.h"

#include <cstdint>

#include "varmo/common/Log.h"
#include "varmo/physics/label/ILabel.h"
#include "varmo/physics/label/policy/ILabelPolicy.h"
#include "varmo/scene/label/Labels.h"

namespace varmo::scene::node::shape {

namespace {

using scene::label::Labels;

// The sum is taken in 64 bits so that two large ints cannot overflow. With 5 labels, first 3 and
// count 2 fit (3 + 2 = 5), while first 4 and count 2 do not.
bool groupFits(Labels const& labels, Labels::Group const& group) {
    std::int64_t const first = std::get<1>(group);
    std::int64_t const count = std::get<2>(group);
    return first >= 0 && count >= 0 && first + count <= static_cast<std::int64_t>(labels.labels.size());
}

}  // namespace

void LabelsRelay::ExtractVisible(Labels const* labels, PolicyTable* policies) {
    if (labels == nullptr || policies == nullptr) {
        return;
    }
    for (auto const& group : labels->groups) {
        // Uses find rather than the index operator, which would insert an empty policy for an
        // unknown name.
        auto const found = policies->find(std::get<0>(group));
        if (found == policies->end() || !found->second || !groupFits(*labels, group)) {
            continue;
        }
        // Iterators are formed only after groupFits has passed, since stepping outside the vector
        // is undefined. The range goes on whole, including empty pointers and zero counts, which
        // ExtractExit filters out.
        auto const first = labels->labels.cbegin() + std::get<1>(group);
        found->second->addLabels(first, first + std::get<2>(group));
    }
}

void LabelsRelay::ExtractExit(Labels const* labels, PolicyTable* policies) {
    if (labels == nullptr || policies == nullptr) {
        return;
    }
    for (auto const& group : labels->groups) {
        auto const found = policies->find(std::get<0>(group));
        if (found == policies->end() || !found->second || !found->second->isValid() ||
            std::get<2>(group) == 0 || !groupFits(*labels, group)) {
            continue;
        }
        auto const first = labels->labels.cbegin() + std::get<1>(group);
        for (auto it = first; it != first + std::get<2>(group); ++it) {
            if (*it) {
                found->second->addExitLabel(it->get());
            }
        }
    }
}

void LabelsRelay::UpdateTerrainHeight(Labels const* labels, terrain::TileKey const& key) {
    if (labels == nullptr) {
        return;
    }
    for (auto const& label : labels->labels) {
        if (label) {
            label->updateTerrainHeight(key);
        }
    }
}

bool LabelsRelay::CheckGroups(Labels const* labels) {
    if (labels == nullptr) {
        return true;
    }
    // Keeps going after a misfit so that each bad group gets its own warning.
    bool allFit = true;
    for (auto const& group : labels->groups) {
        if (!groupFits(*labels, group)) {
            common::log2Warn(
                common::kTagCore, "label group \"%s\" (%d, %d) lies outside its %zu labels; skipped",
                std::get<0>(group).c_str(), std::get<1>(group), std::get<2>(group), labels->labels.size());
            allFit = false;
        }
    }
    return allFit;
}

}  // namespace varmo::scene::node::shape
