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

CameraPlace parseCameraPlace(std::string const& text) {
    auto const first = text.find(',');
    auto const second = first == std::string::npos ? first : text.find(',', first + 1);
    if (second == std::string::npos || text.find(',', second + 1) != std::string::npos) {
        throw UsageError("camera: \"" + text + "\" is not x,y,h");
    }
    std::string_view const view(text);
    return {parseNumber(view.substr(0, first), "camera"),
            parseNumber(view.substr(first + 1, second - first - 1), "camera"),
            parseNumber(view.substr(second + 1), "camera")};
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
        } else if (arg == "--camera") {
            options.camera = parseCameraPlace(value());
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
    if (!options.png.empty() && options.frames == 0) {
        throw UsageError("--png needs --frames: the frame written is the last one");
    }
    return options;
}

char const* demoUsage() {
    return "usage: varmo-demo [options]\n"
           "  --offscreen          draw headless (no window, no X server)\n"
           "  --frames N           frames to draw at each size, then end (0: until quit)\n"
           "  --size WxH           window size in pixels (1280x720)\n"
           "  --resize WxH         resize after the frames at the size before (repeatable)\n"
           "  --png FILE           write the last frame (and one before each resize)\n"
           "  --camera X,Y,H       camera position in map metres and height\n"
           "  --frame-log FILE     one line per frame: interval, render and present ms\n"
           "  --ready-file FILE    written after the last frame; then wait to be told to quit\n"
           "  --service URL        map service root (view information, styles, tiles)\n"
           "  --ca-file FILE       CA certificates the service's certificate is checked against\n"
           "  --resources DIR      SDK resource directory holding assets/\n"
           "Quit with the window's close button, SIGINT or SIGTERM.\n";
}

}  // namespace varmo::demo
