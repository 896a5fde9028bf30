#pragma once

// What a frame of the sample map shows, for the demo's tests.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fixtures/MapSample.h"
#include "varmo/platform/Image.h"

namespace varmo::demo::test_picture {

using fixtures::MapSampleSite;

struct Rgb {
    int r = 0, g = 0, b = 0;
};

inline Rgb rgbOf(std::uint32_t rgba) {
    return {int(rgba >> 24), int((rgba >> 16) & 0xff), int((rgba >> 8) & 0xff)};
}

inline bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// The map's clear colour, which shows in the polygon's hole.
constexpr Rgb kBackground{0xF2, 0xEF, 0xE9};

// What a frame of the sample map shows, found without knowing the camera's
// projection: the camera looks straight down on the site's centre with north
// up, so the texts lie right of the centre above the line, and the polygon's
// hole at the centre of its fill.
struct MapPicture {
    int fillPixels = 0;
    bool holeShowsBackground = false;
    int linePixels = 0;
    int lineWithOutline = 0;
    int textPixels = 0;
    // The fill's bounding box (right < 0 when there is no fill).
    int left = 0, right = -1, top = 0, bottom = -1;
    std::string report;

    double fillCentreX() const { return (left + right) / 2.0; }
    double fillCentreY() const { return (top + bottom) / 2.0; }

    bool showsTheMap(int width, int height) const {
        int const area = width * height;
        return fillPixels > area / 200 && holeShowsBackground && linePixels > area / 2000 && lineWithOutline > 0 &&
               textPixels >= 80;
    }
};

inline MapPicture look(platform::Image const& frame) {
    MapSampleSite const site = fixtures::mapSampleSite();
    Rgb const fill = rgbOf(site.fillColour);
    Rgb const line = rgbOf(site.lineColour);
    Rgb const outline = rgbOf(site.lineOutlineColour);
    int const w = frame.width();
    int const h = frame.height();
    auto at = [&](int x, int y) {
        auto const* p = frame.pixels().data() + (std::size_t(y) * w + x) * 4;
        return Rgb{p[0], p[1], p[2]};
    };
    MapPicture out;
    int left = w, right = -1, top = h, bottom = -1;
    int lineTop = h;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Rgb const c = at(x, y);
            if (near(c, fill, 24)) {
                ++out.fillPixels;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            } else if (near(c, line, 32)) {
                ++out.linePixels;
                lineTop = std::min(lineTop, y);
                for (int dy = 1; dy <= 12 && y + dy < h; ++dy) {
                    if (near(at(x, y + dy), outline, 32)) {
                        ++out.lineWithOutline;
                        break;
                    }
                }
            }
        }
    }
    // The texts (the tile's label and the POI) are right of the centre and
    // above the line: the dark pixels there, text colour and anti-aliased
    // edge, clear of the line's dark outline.
    for (int y = 0; y < std::min(h, lineTop - 12); ++y) {
        for (int x = w / 2; x < w; ++x) {
            Rgb const c = at(x, y);
            if (c.r <= 96 && c.g <= 96 && c.b <= 96) {
                ++out.textPixels;
            }
        }
    }
    out.left = left;
    out.right = right;
    out.top = top;
    out.bottom = bottom;
    if (right >= 0) {
        Rgb const c = at((left + right) / 2, (top + bottom) / 2);
        out.holeShowsBackground = near(c, kBackground, 12);
        out.report += "fill box " + std::to_string(left) + ".." + std::to_string(right) + " x " +
                      std::to_string(top) + ".." + std::to_string(bottom) + ", its centre " + std::to_string(c.r) +
                      "," + std::to_string(c.g) + "," + std::to_string(c.b) + "\n";
    }
    out.report += "fill " + std::to_string(out.fillPixels) + ", line " + std::to_string(out.linePixels) +
                  " (outlined " + std::to_string(out.lineWithOutline) + ", top row " + std::to_string(lineTop) +
                  "), text " + std::to_string(out.textPixels) + "\n";
    return out;
}

}  // namespace varmo::demo::test_picture
