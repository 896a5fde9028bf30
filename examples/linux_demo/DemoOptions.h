#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace varmo::demo {

// The command line was not understood; what() says why.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PixelExtent {
    int width = 0;
    int height = 0;
    bool operator==(PixelExtent const&) const = default;
};

// Where the camera looks from: planar map metres and height above the map.
struct CameraPlace {
    double x = 0.0;
    double y = 0.0;
    double height = 0.0;
    bool operator==(CameraPlace const&) const = default;
};

struct DemoOptions {
    // The headless surface instead of a window.
    bool offscreen = false;
    // Frames to render at each size before the next resize or the end; 0 runs
    // until the host is told to quit.
    int frames = 0;
    // The window's (or the headless layer's) size in pixels.
    PixelExtent size{1280, 720};
    // Sizes the host resizes to, one after each `frames` frames.
    std::vector<PixelExtent> resizes;
    // The read-back of the last frame; with resizes, also "<stem>-<n><ext>" of
    // the last frame before each one.
    std::string png;
    std::optional<CameraPlace> camera;
    // One line per frame: tick interval, render and present times.
    std::string frameLog;
    // Written (empty) after the last frame; the host then keeps its window
    // until it is told to quit, so that a screenshot can be taken.
    std::string readyFile;
    // The map service root (view information, styles, tiles) and the CA file
    // its certificate is checked against; empty keeps the engine's settings.
    std::string service;
    std::string caFile;
    // The SDK resource directory that holds "assets/"; empty: the build's.
    std::string resourceDir;
    bool help = false;
};

// Reads argv[1..argc-1]. Throws UsageError for an unknown option, a missing
// or malformed value, a frame count below 0, a size side below 1 or above
// 16384, resizes or a PNG without a frame count, or a number that is not
// finite.
DemoOptions parseDemoOptions(int argc, char const* const* argv);

// "WxH", both sides integers in [1, 16384].
PixelExtent parseExtent(std::string const& text);
// "x,y,h", three finite numbers.
CameraPlace parseCameraPlace(std::string const& text);

// The file the read-back before resize `index` (from 1) goes to:
// "demo.png" → "demo-1.png"; a name without an extension gets "-1".
std::string numberedPngPath(std::string const& png, int index);

char const* demoUsage();

}  // namespace varmo::demo
