#pragma once

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace varmo::physics::label {
class ILabel;
}  // namespace varmo::physics::label

namespace varmo::scene::label {

// The labels of one document or tile, and the ranges of them that belong to
// each label policy.
struct Labels {
    // Policy name, index of the first label, number of labels.
    using Group = std::tuple<std::string, int, int>;

    std::vector<std::shared_ptr<physics::label::ILabel>> labels;
    std::vector<Group> groups;
};

}  // namespace varmo::scene::label
