#pragma once

#include <cstdint>
#include <string>

namespace varmo::physics::label {

// The record every label carries, point or polyline. Picking and the label
// events report name, id and type from it.
struct LabelData {
    // Target opacity: the fade-in transitions raise a part's alpha to it.
    float alpha = 1.0f;
    std::string name;
    std::string id;
    std::string type;
    // Rank of the rank sorter.
    std::int64_t score = 0;
    bool dimmed = false;
    bool clickable = true;
};

}  // namespace varmo::physics::label
