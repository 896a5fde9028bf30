#include "DemoOptions.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace varmo::demo {

namespace {

constexpr int kMaxSide = 16384;

int parseInt(std::string_view text, char const* what) {
    int value = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        throw UsageError(std::string(what) + ": \"" + std::string(text) + "\" is not an integer");
    }
    return value;
}

double parseNumber(std::string_view text, char const* what) {
    std::string const copy(text);
    char* end = nullptr;
    double const value = copy.empty() ? 0.0 : std::strtod(copy.c_str(), &end);
    if (copy.empty() || end != copy.c_str() + copy.size() || !std::isfinite(value)) {
        throw UsageError(std::string(what) + ": \"" + copy + "\" is not a finite number");
    }
    return value;
}

}  // namespace

PixelExtent parseExtent(std::string const& text) {
    auto const x = text.find('x');
    if (x == std::string::npos) {
        throw UsageError("size: \"" + text + "\" is not WxH");
    }
    PixelExtent const extent{parseInt(std::string_view(text).substr(0, x), "size"),
                             parseInt(std::string_view(text).substr(x + 1), "size")};
    if (extent.width < 1 || extent.height < 1 || extent.width > kMaxSide || extent.height > kMaxSide) {
        throw UsageError("size: \"" + text + "\": each side must lie in 1.." + std::to_string(kMaxSide));
    }
    return extent;
}

GeoPlace sampleSiteCentre() {
    // Tile centres of level 14 in Web Mercator: 2^14 columns and rows.
    constexpr double kTiles = 16384.0;
    constexpr double kColumn = 8197.5;
    constexpr double kRow = 8185.5;
    double const pi = std::acos(-1.0);
    return {kColumn / kTiles * 360.0 - 180.0,
            std::atan(std::sinh(pi * (1.0 - 2.0 * kRow / kTiles))) * 180.0 / pi};
}

GeoPlace parseGeoPlace(std::string const& text) {
    auto const comma = text.find(',');
    if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos) {
        throw UsageError("center: \"" + text + "\" is not LON,LAT");
    }
    std::string_view const view(text);
    GeoPlace const place{parseNumber(view.substr(0, comma), "center"), parseNumber(view.substr(comma + 1), "center")};
    // Web Mercator ends short of the poles.
    if (std::fabs(place.longitude) > 180.0 || std::fabs(place.latitude) > 85.0) {
        throw UsageError("center: \"" + text + "\": longitude in -180..180, latitude in -85..85");
    }
    return place;
}

std::string numberedPngPath(std::string const& png, int index) {
    auto const slash = png.rfind('/');
    auto const dot = png.rfind('.');
    std::string const suffix = "-" + std::to_string(index);
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == 0 ||
        (slash != std::string::npos && dot == slash + 1)) {
        return png + suffix;
    }
    return png.substr(0, dot) + suffix + png.substr(dot);
}

DemoOptions parseDemoOptions(int argc, char const* const* argv) {
    DemoOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string const arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                throw UsageError(arg + " needs a value");
            }
            return argv[++i];
        };
        if (arg == "--offscreen") {
            options.offscreen = true;
        } else if (arg == "--frames") {
            options.frames = parseInt(value(), "frames");
            if (options.frames < 0) {
                throw UsageError("frames: the count must not be negative");
            }
        } else if (arg == "--size") {
            options.size = parseExtent(value());
        } else if (arg == "--resize") {
            options.resizes.push_back(parseExtent(value()));
        } else if (arg == "--png") {
            options.png = value();
        } else if (arg == "--scale") {
            options.scale = parseNumber(value(), "scale");
            if (*options.scale < 0.25 || *options.scale > 8.0) {
                throw UsageError("scale: must lie in 0.25..8");
            }
        } else if (arg == "--timeout") {
            options.timeoutSeconds = parseNumber(value(), "timeout");
            if (options.timeoutSeconds <= 0.0 || options.timeoutSeconds > 86400.0) {
                throw UsageError("timeout: seconds above 0, at most a day");
            }
        } else if (arg == "--center") {
            options.center = parseGeoPlace(value());
        } else if (arg == "--level") {
            options.level = parseInt(value(), "level");
            if (options.level < 0 || options.level > 22) {
                throw UsageError("level: must lie in 0..22");
            }
        } else if (arg == "--heading") {
            options.heading = parseNumber(value(), "heading");
            if (std::fabs(options.heading) > 360.0) {
                throw UsageError("heading: degrees in -360..360");
            }
        } else if (arg == "--tilt") {
            options.tilt = parseNumber(value(), "tilt");
            if (options.tilt < 0.0 || options.tilt > 85.0) {
                throw UsageError("tilt: degrees in 0..85");
            }
        } else if (arg == "--fresh") {
            options.fresh = true;
        } else if (arg == "--frame-log") {
            options.frameLog = value();
        } else if (arg == "--ready-file") {
            options.readyFile = value();
        } else if (arg == "--service") {
            options.service = value();
        } else if (arg == "--ca-file") {
            options.caFile = value();
        } else if (arg == "--resources") {
            options.resourceDir = value();
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else {
            throw UsageError("unknown option \"" + arg + "\"");
        }
    }
    if (!options.resizes.empty() && options.frames == 0) {
        throw UsageError("--resize needs --frames: the frames drawn at each size");
    }
    return options;
}

char const* demoUsage() {
    return "usage: varmo-demo [options]\n"
           "  --offscreen          draw headless (no window, no X server); also without a display\n"
           "  --frames N           frames to draw at each size, then end (0: headless, until the\n"
           "                       map is drawn and idle; in a window, until quit)\n"
           "  --size WxH           window size in pixels (1280x720)\n"
           "  --resize WxH         resize after the frames at the size before (repeatable)\n"
           "  --png FILE           write the last frame (and one before each resize); the\n"
           "                       window's S key writes here too (varmo-demo.png)\n"
           "  --scale S            screen scale, pixels per point (the display's; 1 headless)\n"
           "  --timeout SECONDS    longest a run that ends by itself may take (20)\n"
           "  --center LON,LAT     where the map view starts (the sample site's centre)\n"
           "  --level N            the map level it starts at (14; scripts/demo.sh passes the\n"
           "                       sample coast's start camera, level 15)\n"
           "  --heading DEGREES    the camera's rotation at the start, 0 with north up (0)\n"
           "  --tilt DEGREES       camera tilt at the start, 0 looking straight down, to 85 (0);\n"
           "                       the camera stops at 54, its limit, with a warning past it\n"
           "  --fresh              empty the caches first\n"
           "  --frame-log FILE     one line per frame: interval, render and present ms\n"
           "  --ready-file FILE    written after the last frame (without --frames: once drawn\n"
           "                       and idle); then wait to be told to quit\n"
           "  --service URL        map service root (view information, styles, tiles)\n"
           "  --ca-file FILE       CA certificates the service's certificate is checked against\n"
           "  --resources DIR      SDK resource directory holding assets/\n"
           "In the window: drag or wheel to pan, Ctrl+wheel to zoom, Shift+wheel to rotate,\n"
           "Page Up / Page Down to tilt, S for a snapshot. Quit with Esc, the window's close button, SIGINT or SIGTERM.\n"
           "Exit status: 0 done, 1 usage or start-up error, 2 the map view failed, 3 time-out.\n";
}

}  // namespace varmo::demo
