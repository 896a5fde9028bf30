#pragma once

// What the tests of hosts built against an installed SDK share: a child
// process's result for a failure message, and the pixels of a picture the
// host wrote near a colour.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "varmo/platform/Image.h"

namespace varmo::test {

inline std::string describe(ProcessResult const& result) {
    return "exit " + std::to_string(result.exitCode) + "\n--- out\n" + result.out + "\n--- err\n" + result.err;
}

// Whether the pixel at byte offset `at` is within 8 of the 0xRRGGBBAA colour
// on each of red, green and blue (alpha not compared).
inline bool pixelNear(std::vector<std::uint8_t> const& pixels, std::size_t at, std::uint32_t colour) {
    for (int channel = 0; channel < 3; ++channel) {
        int const want = static_cast<int>((colour >> (24 - 8 * channel)) & 0xFF);
        if (std::abs(int{pixels[at + channel]} - want) > 8) {
            return false;
        }
    }
    return true;
}

inline int countNear(platform::Image const& image, std::uint32_t colour) {
    int count = 0;
    for (std::size_t at = 0; at + 3 < image.pixels().size(); at += 4) {
        count += pixelNear(image.pixels(), at, colour) ? 1 : 0;
    }
    return count;
}

}  // namespace varmo::test
