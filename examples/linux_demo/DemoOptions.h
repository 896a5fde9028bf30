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

// A place on the map in WGS84 degrees.
struct GeoPlace {
    double longitude = 0.0;
    double latitude = 0.0;
    bool operator==(GeoPlace const&) const = default;
};

// The centre of the sample site (the level-14 tile at column 8197, row 8185
// from the north edge) and the level that shows all of it.
GeoPlace sampleSiteCentre();
inline constexpr int kSampleSiteLevel = 14;

// The steepest tilt the engine's camera takes unless a host changes its
// limit (degrees from looking straight down); the demo does not change it, so
// a start tilt or a tilt key past it stops here.
inline constexpr double kEngineTiltLimit = 54.0;

struct DemoOptions {
    // The headless surface instead of a window (also when there is no
    // display to open a window on).
    bool offscreen = false;
    // Frames to render at each size before the next resize or the end; 0 runs
    // until the host is told to quit.
    int frames = 0;
    // The window's (or the headless layer's) size in pixels.
    PixelExtent size{1280, 720};
    // Pixels per point of the screen; none: the window's display's (1
    // headless). The container's frame is the size divided by it.
    std::optional<double> scale;
    // Seconds a run that ends by itself may take: until the map is drawn
    // and idle, or until the last of its frames.
    double timeoutSeconds = 20.0;
    // Where the map view's camera starts, and at which level.
    GeoPlace center = sampleSiteCentre();
    int level = kSampleSiteLevel;
    // The camera's rotation (the SDK camera's rotation angle in degrees, 0
    // with north up) and tilt (degrees from looking straight down) at the
    // start.
    double heading = 0.0;
    double tilt = 0.0;
    // The caches are emptied before the engine starts.
    bool fresh = false;
    // Sizes the host resizes to, one after each `frames` frames.
    std::vector<PixelExtent> resizes;
    // The read-back of the last frame; with resizes, also "<stem>-<n><ext>" of
    // the last frame before each one. Without frames: the snapshot of a
    // headless run, and where the window's S key writes.
    std::string png;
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
// 16384, resizes without a frame count, a scale outside [0.25, 8], a
// time-out that is not positive or above a day, a longitude outside
// [-180, 180] or a latitude outside [-85, 85], a level outside [0, 22], a
// heading outside [-360, 360], a tilt outside [0, 85], or a number that is
// not finite.
DemoOptions parseDemoOptions(int argc, char const* const* argv);

// "WxH", both sides integers in [1, 16384].
PixelExtent parseExtent(std::string const& text);
// "LON,LAT", two finite numbers within the Web Mercator square.
GeoPlace parseGeoPlace(std::string const& text);

// The file the read-back before resize `index` (from 1) goes to:
// "demo.png" → "demo-1.png"; a name without an extension gets "-1".
std::string numberedPngPath(std::string const& png, int index);

char const* demoUsage();

}  // namespace varmo::demo
