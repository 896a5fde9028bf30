#pragma once

#include <map>
#include <memory>
#include <string>

#include "varmo/scene/terrain/TileKey.h"

namespace varmo::physics::label::policy {
class ILabelPolicy;
}
namespace varmo::scene::label {
struct Labels;
}
namespace varmo::scene::node::shape {

// How a label-carrying shape or mesh hands its labels to the label engine.
// A group whose range does not lie inside the label list is never handed on:
// the labels come from outside documents.
class LabelsRelay {
public:
    using PolicyTable = std::map<std::string, std::shared_ptr<physics::label::policy::ILabelPolicy>>;

    // Per group with a known policy: that policy's addLabels over the range.
    static void ExtractVisible(scene::label::Labels const* labels, PolicyTable* policies);
    // Per group with a known, valid policy and a non-zero count: the policy's
    // addExitLabel with each label of the range.
    static void ExtractExit(scene::label::Labels const* labels, PolicyTable* policies);
    static void UpdateTerrainHeight(scene::label::Labels const* labels, terrain::TileKey const& key);
    // Logs each group whose range falls outside the label list; false when
    // there was one.
    static bool CheckGroups(scene::label::Labels const* labels);
};

}  // namespace varmo::scene::node::shape
