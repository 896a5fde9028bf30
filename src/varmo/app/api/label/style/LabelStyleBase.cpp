/*
 * Turns host values into ones the style conversions can use unchecked: a positive, finite ratio
 * and a non-negative level.
 */
#include "varmo/app/api/label/style/LabelStyleBase.h"

#include <algorithm>
#include <cmath>

namespace varmo::app::api::label::style {

float DisplayScaleRatio(IAppEngine const* engine) {
    float const ratio = engine != nullptr ? engine->getAppInfo().graphicsDeviceInfo.densityRatio : 1.0f;
    return std::isfinite(ratio) && ratio > 0.0f ? ratio : 1.0f;
}

std::uint32_t GeometryLevel(std::int32_t level) {
    // Clamped before the cast, as -1 would become 4294967295.
    return static_cast<std::uint32_t>(std::max(level, 0));
}

}  // namespace varmo::app::api::label::style
