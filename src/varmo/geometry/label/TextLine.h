#pragma once

#include <cstdint>
#include <string>

namespace varmo::geometry::label {

// One line of a label's text and the index of its text format in the style.
struct TextLine {
    std::string text;  // UTF-8
    std::uint32_t styleIndex = 0;
};

}  // namespace varmo::geometry::label
