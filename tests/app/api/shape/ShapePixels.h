#pragma once

#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>

#include "support/MapViewHarness.h"
#include "varmo/app/AppEngine.h"
#include "varmo/image/ImageData.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::test::shape {

struct Rgb {
    int r, g, b;
};

// The pixel under a screen point of a read-back frame (top row first).
inline Rgb rgbAt(image::ImageData const& frame, math::algebra::Vector2T<double, double> const& p) {
    auto const x = std::size_t(std::lround(p.x));
    auto const y = std::size_t(std::lround(p.y));
    unsigned char const* px = frame.getConstBuffer() + y * frame.getLineByteLength() + x * 4;
    return {px[0], px[1], px[2]};
}

// Frames, each asked for, until the read-back passes `test`, within 30 s of
// real time: the frame read may trail the last change by a swap. `frame`
// keeps the last one read.
inline bool framesUntilDrawn(MapViewHarness& harness, std::shared_ptr<image::ImageData>& frame,
                             std::function<bool(image::ImageData const&)> const& test) {
    return harness.framesUntil(
        [&] {
            frame = harness.readBack();
            if (frame && test(*frame)) {
                return true;
            }
            harness.engine().needDrawing();
            return false;
        },
        std::numeric_limits<int>::max(), std::chrono::seconds(30));
}

}  // namespace varmo::test::shape
