#pragma once

#include <cstdint>

namespace varmo::geometry::style {

// How a label part comes into or goes out of view. Values come from style
// documents and from the host: any value other than Fade and Scale means no
// transition.
enum TransitionType : std::uint32_t {
    TransitionNone = 0,
    TransitionFade = 1,
    TransitionScale = 2,
};

struct TransitionData {
    TransitionType entrance = TransitionNone;
    TransitionType exit = TransitionNone;
};

}  // namespace varmo::geometry::style
