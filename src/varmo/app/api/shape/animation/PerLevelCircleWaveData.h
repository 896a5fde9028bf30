#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "varmo/app/api/animation/InterpolationData.h"

namespace varmo::app::api::shape::animation {

// The wave over one range of levels. Radii are in pixels at the base screen
// scale.
struct PerLevelCircleWaveData {
    // The first level the entry applies to; it lasts up to the next entry's.
    std::int32_t level = 0;
    float startAlpha = 0.0f;
    float endAlpha = 0.0f;
    float startRadius = 0.0f;
    float endRadius = 0.0f;
};

// A circle-wave animator: its id, its timing and its entries in ascending
// level order (at least one).
struct PerLevelCircleWaveDatas {
    std::string id;
    api::animation::InterpolationData interpolation;
    std::vector<PerLevelCircleWaveData> datas;
    bool hideAtStop = false;
};

// The wave at one level: an element of the animator's level table.
struct CircleWaveData {
    float startAlpha = 0.0f;
    float endAlpha = 0.0f;
    float startRadius = 0.0f;
    float endRadius = 0.0f;
};

}  // namespace varmo::app::api::shape::animation
