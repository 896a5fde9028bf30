#pragma once

#include <cstdint>

namespace varmo::app::api::animation {

// The timing of one animator run and how many runs it plays.
struct InterpolationData {
    // Length of one run in milliseconds.
    std::uint32_t duration = 500;
    // 0 or less plays one run.
    std::int32_t playCount = 1;
    // An InterpolationMethod value; one outside the table eases linearly.
    std::int32_t method = 0;
};

}  // namespace varmo::app::api::animation
