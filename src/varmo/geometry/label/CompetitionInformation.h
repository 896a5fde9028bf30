#pragma once

#include <memory>
#include <string>
#include <vector>

namespace varmo::physics::bvh {
class LabelBVHNode;
}

namespace varmo::geometry::label {

// What the policies of one view share while they deploy one after another
// in a frame. The label manager empties both lists and resets the tree at
// the start of every drawn frame.
struct CompetitionInformation {
    // The screen tree's name for the parts of leaving labels: labels
    // entering compete with them, labels already shown do not, and no
    // pick looks there.
    static constexpr char kLeavingLayer[] = "\x1fleaving";

    // Policies deployed this frame whose placements bind later policies, in
    // deployment order.
    std::vector<std::string> competingPolicyNames;
    // Policies deployed this frame whose labels can be picked; also the layer
    // order of the screen tree's picking.
    std::vector<std::string> clickablePolicyNames;
    // The screen tree in which placements are registered per policy name.
    std::shared_ptr<physics::bvh::LabelBVHNode> screenBvh;
};

}  // namespace varmo::geometry::label
