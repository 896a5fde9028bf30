#include "DemoSession.h"

#include <fstream>

#include "varmo/common/Log.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/ImageEncoder.h"

namespace varmo::demo {

using common::kTagBridge;
using common::log2Error;

bool writePng(image::ImageData const& frame, std::string const& path) {
    try {
        auto const bytes = image::ImageEncoder().encode(frame, image::ImageFormat::PNG, false);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<char const*>(bytes->getConstBuffer()), bytes->getLength());
        if (out) {
            return true;
        }
        log2Error(kTagBridge, "demo: cannot write %s", path.c_str());
    } catch (std::exception const& error) {
        log2Error(kTagBridge, "demo: cannot encode %s: %s", path.c_str(), error.what());
    }
    return false;
}

std::optional<std::string> writeFrameOfSize(platform::GlSurface const& surface, PixelExtent size,
                                            std::string const& path) {
    auto const frame = surface.lastPresentedFrame();
    if (!frame) {
        return path + ": no frame was shown";
    }
    if (static_cast<int>(frame->getWidth()) != size.width || static_cast<int>(frame->getHeight()) != size.height) {
        // An older frame: the last one did not draw.
        return path + ": no frame was shown at " + std::to_string(size.width) + "x" + std::to_string(size.height);
    }
    if (!writePng(*frame, path)) {
        return path + ": not written";
    }
    return std::nullopt;
}

DemoSession::DemoSession(DemoOptions options, platform::GlSurface& surface, Hooks hooks)
    : options_(std::move(options)), surface_(surface), hooks_(std::move(hooks)) {
    armCapture();
}

void DemoSession::armCapture() {
    // The stage's last frame must draw, so that what is read back is the
    // picture at this size and not an older one.
    if (options_.frames > 0 && framesInStage_ == options_.frames - 1) {
        surface_.setReadBack(!options_.png.empty());
        if (hooks_.needDrawing) {
            hooks_.needDrawing();
        }
    }
}

void DemoSession::onFrame(FrameRecord const& record) {
    log_.add(record);
    if (done_ || !record.ran || options_.frames == 0) {
        return;
    }
    ++framesInStage_;
    if (framesInStage_ >= options_.frames) {
        endStage();
    } else {
        armCapture();
    }
}

void DemoSession::endStage() {
    bool const last = stage_ >= options_.resizes.size();
    if (!options_.png.empty()) {
        std::string const path = last ? options_.png : numberedPngPath(options_.png, static_cast<int>(stage_) + 1);
        PixelExtent const size = hooks_.bufferSize ? hooks_.bufferSize() : PixelExtent{};
        if (auto failure = writeFrameOfSize(surface_, size, path)) {
            failures_.push_back(std::move(*failure));
        } else {
            written_.push_back(path);
        }
        surface_.setReadBack(false);
    }
    framesInStage_ = 0;
    if (last) {
        done_ = true;
        if (hooks_.finished) {
            hooks_.finished();
        }
        return;
    }
    PixelExtent const next = options_.resizes[stage_++];
    if (hooks_.resizeLayer) {
        hooks_.resizeLayer(next);
    }
    armCapture();
}

}  // namespace varmo::demo
