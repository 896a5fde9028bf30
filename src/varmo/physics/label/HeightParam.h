#pragma once

namespace varmo::physics::label {

// The per-frame altitude record of the label cycle: a label's altitude is
// min(height * heightScale + terrain height, maxHeight).
struct HeightParam {
    double heightScale = 0.0;
    // Kept for the labels; no label operation reads it.
    double lowerHeight = 0.0;
    double maxHeight = 0.0;
};

}  // namespace varmo::physics::label
