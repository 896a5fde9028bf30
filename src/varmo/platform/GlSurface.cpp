/*
 * Keeps the process-wide choice of surface kind behind one mutex and turns the last read-back
 * frame into a host image. The first claim fixes the kind and nothing here resets it, so a later
 * claim either agrees or throws.
 */
#include "varmo/platform/GlSurface.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "varmo/image/ImageData.h"
#include "varmo/image/PixelFormat.h"

namespace varmo::platform {

namespace {

std::mutex kindMutex;
std::optional<GlSurfaceKind> processKind;

}  // namespace

const char* glSurfaceKindName(GlSurfaceKind kind) {
    return kind == GlSurfaceKind::Headless ? "headless" : "window";
}

void claimGlSurfaceKind(GlSurfaceKind kind) {
    std::lock_guard<std::mutex> lock(kindMutex);
    if (!processKind) {
        processKind = kind;
        return;
    }
    // The stored kind is left as it was when this throws, so the surfaces already made stay valid.
    if (*processKind != kind) {
        throw GlSurfaceKindError(std::string("a ") + glSurfaceKindName(kind) +
                                 " GL surface cannot be made: this process already uses " +
                                 glSurfaceKindName(*processKind) + " GL surfaces");
    }
}

std::optional<GlSurfaceKind> claimedGlSurfaceKind() {
    std::lock_guard<std::mutex> lock(kindMutex);
    return processKind;
}

std::string GlSurface::describeSize() const {
    PixelSize const size = pixelSize();
    return std::to_string(size.width) + " x " + std::to_string(size.height) + " pixels";
}

ImagePtr GlSurface::lastPresentedImage(double scale) const {
    // The copy below assumes four bytes a pixel, so a frame in another format gives null just as a
    // missing one does.
    if (!lastFrame_ || lastFrame_->getPixelFormat() != image::PixelFormat::RGBA8888) {
        return nullptr;
    }
    // Rows may be padded in the read-back; a host image packs them.
    std::size_t const row = std::size_t{lastFrame_->getWidth()} * 4;
    // A frame 3 pixels wide takes 12 bytes a row here even when its source rows are 16 bytes
    // apart.
    std::vector<std::uint8_t> pixels(row * lastFrame_->getHeight());
    for (unsigned y = 0; y < lastFrame_->getHeight(); ++y) {
        auto const* from = lastFrame_->getConstBuffer() + std::size_t{y} * lastFrame_->getLineByteLength();
        std::copy(from, from + row, pixels.begin() + static_cast<std::ptrdiff_t>(y * row));
    }
    return Image::fromPixels(static_cast<int>(lastFrame_->getWidth()), static_cast<int>(lastFrame_->getHeight()),
                             std::move(pixels), scale);
}

}  // namespace varmo::platform
