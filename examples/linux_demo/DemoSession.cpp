#include "DemoSession.h"

namespace varmo::demo {

std::optional<std::string> writeFrameOfSize(platform::GlSurface const& surface, PixelExtent size,
                                            std::string const& path) {
    auto const frame = surface.lastPresentedImage(1.0);
    if (!frame) {
        return path + ": no frame was shown";
    }
    if (frame->width() != size.width || frame->height() != size.height) {
        // An older frame: the last one did not draw.
        return path + ": no frame was shown at " + std::to_string(size.width) + "x" + std::to_string(size.height);
    }
    if (!frame->writePng(path)) {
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
