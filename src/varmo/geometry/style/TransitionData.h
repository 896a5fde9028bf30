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

// Style records fade their parts in and out unless told otherwise.
struct TransitionData {
    TransitionType entrance = TransitionFade;
    TransitionType exit = TransitionFade;
};

}  // namespace varmo::geometry::style
