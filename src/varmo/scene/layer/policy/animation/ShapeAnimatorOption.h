#pragma once

namespace varmo::scene::layer::policy::animation {

// How newly shown shapes appear. type: 1 fade-in, 2 grow-up, 3 scale-up;
// any other value animates nothing.
struct ShapeAnimatorOption {
    int type = 0;
    // Milliseconds.
    int duration = 0;
    // Fade-in only.
    float startAlpha = 0.0f;
    float endAlpha = 0.0f;
};

}  // namespace varmo::scene::layer::policy::animation
