#include "varmo/panorama/PanoramaAngle.h"

#include <cmath>

#include "varmo/math/MathConstants.h"

namespace varmo::panorama {

namespace {

// Whole turns are taken off one at a time, which keeps the result of an
// angle a few turns out of range bit for bit what callers expect. Far out of
// range a float no longer changes by one turn (the loop would never end), so
// such angles are folded by the remainder first. Angles come from documents
// of the panorama service, too.
float foldAngle(float angle, float turn) {
    if (!std::isfinite(angle)) {
        return 0.0f;
    }
    if (std::fabs(angle) > turn * 256.0f) {
        angle = std::fmod(angle, turn);
    }
    while (angle > turn) {
        angle -= turn;
    }
    while (angle < 0.0f) {
        angle += turn;
    }
    return angle;
}

}  // namespace

float AbsRadian(float angle) {
    return foldAngle(angle, static_cast<float>(2.0 * math::PI));
}

float AbsDegree(float angle) {
    return foldAngle(angle, 360.0f);
}

float DiffRadian(float a, float b) {
    bool const sameSign = (a > 0.0f && b > 0.0f) || (a < 0.0f && b < 0.0f);
    return sameSign ? std::fabs(a - b) : std::fabs(a + b);
}

}  // namespace varmo::panorama
