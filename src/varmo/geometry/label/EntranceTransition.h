#pragma once

namespace varmo::geometry::label {

// Which entrance animations a style bind starts.
struct EntranceTransition {
    bool icon = false;
    bool text = false;
};

}  // namespace varmo::geometry::label
