#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DemoOptions.h"
#include "FrameLog.h"
#include "varmo/platform/GlSurface.h"

namespace varmo::demo {

// The run the options ask for: `frames` frames at the first size, a resize,
// `frames` more at the next size, and so on; the last frame at each size is
// drawn whatever the engine's need, read back and written as PNG. Counts only
// ticks in which the container could draw. Main thread only.
class DemoSession {
public:
    struct Hooks {
        // Ask the layer for a new size (the container lays out when it has
        // changed).
        std::function<void(PixelExtent)> resizeLayer;
        // After the last frame of the last size.
        std::function<void()> finished;
        // The next tick must draw.
        std::function<void()> needDrawing;
        // The size of the buffers the container draws into now.
        std::function<PixelExtent()> bufferSize;
    };

    DemoSession(DemoOptions options, platform::GlSurface& surface, Hooks hooks);

    // After every frame tick.
    void onFrame(FrameRecord const& record);

    FrameLog const& frameLog() const { return log_; }
    bool done() const { return done_; }
    // PNG files written so far, in order.
    std::vector<std::string> const& written() const { return written_; }
    // Read-backs that could not be taken or written.
    std::vector<std::string> const& failures() const { return failures_; }

private:
    void armCapture();
    void endStage();

    DemoOptions options_;
    platform::GlSurface& surface_;
    Hooks hooks_;
    FrameLog log_;
    int framesInStage_ = 0;
    std::size_t stage_ = 0;
    bool done_ = false;
    std::vector<std::string> written_;
    std::vector<std::string> failures_;
};

// Writes the surface's last read-back as PNG when it has the size the
// container draws at; otherwise (or when writing fails) answers why.
std::optional<std::string> writeFrameOfSize(platform::GlSurface const& surface, PixelExtent size,
                                            std::string const& path);

}  // namespace varmo::demo
