/*
 * Builds a device around one validation log and one timeline, and makes queues, buffers, textures,
 * samplers and events from it. The log is handed to the timeline at construction and also takes
 * the errors reported by the factory methods here, so callers read one list. A device is usable
 * only after createSystemDefaultDevice has started its timeline, and its destructor shuts that
 * timeline down. Buffer and texture requests that can't be met give null instead of throwing when
 * memory runs out, and the other timeline and log methods simply forward.
 */
#include "varmo/platform/metal/MTLDevice.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "varmo/platform/metal/MTLCommandBuffer.h"
#include "varmo/platform/metal/Timeline.h"

namespace varmo::platform::metal {

// The header declares log_ before timeline_, so the log already exists when the timeline receives
// it. Swapping those two members would pass on an empty pointer.
MTLDevice::MTLDevice()
    : name_("Linux software GPU (no rasteriser)"),
      log_(detail::ValidationLog::create()),
      timeline_(std::make_shared<detail::Timeline>(log_)) {}

MTLDevice::~MTLDevice() {
    // The timeline is held by shared_ptr, so dropping the device's reference need not destroy it;
    // the shutdown is therefore explicit.
    timeline_->shutdown();
}

std::shared_ptr<MTLDevice> createSystemDefaultDevice() {
    // The constructor is private, which rules out make_shared. Ownership is taken before start(),
    // so if that throws, the destructor still runs.
    std::shared_ptr<MTLDevice> device(new MTLDevice());
    device->timeline_->start();
    return device;
}

namespace {

// -1: follow the environment; 0 or 1: the process's own choice.
std::atomic<int> recordingDeviceChoice{-1};

}  // namespace

void setRecordingDeviceEnabled(std::optional<bool> enabled) {
    recordingDeviceChoice.store(enabled ? (*enabled ? 1 : 0) : -1);
}

bool recordingDeviceEnabled() {
    // Loaded once, so both tests below see the same choice even if another thread changes it in
    // between.
    int const choice = recordingDeviceChoice.load();
    if (choice >= 0) {
        return choice == 1;
    }
    // Read on every call, not cached. The match is exact and case-sensitive: an unset variable or
    // "Record" leaves the device disabled.
    char const* const value = std::getenv("VARMO_METAL_LAYER");
    return value != nullptr && std::strcmp(value, "record") == 0;
}

std::shared_ptr<MTLDevice> createPresentingDevice() {
    return recordingDeviceEnabled() ? createSystemDefaultDevice() : nullptr;
}

std::shared_ptr<MTLCommandQueue> MTLDevice::newCommandQueue() {
    // shared_from_this needs a device already owned by a shared_ptr, which the private constructor
    // and its factory guarantee. Each queue gets a lane of its own.
    return std::make_shared<MTLCommandQueue>(shared_from_this(), timeline_->addLane());
}

std::shared_ptr<MTLBuffer> MTLDevice::newBufferWithLength(std::uint64_t length, MTLResourceOptions options) {
    if (length == 0) {
        return nullptr;
    }
    // The limit is inclusive: a length of exactly kMaxBufferLength goes on to allocation.
    if (length > kMaxBufferLength) {
        reportValidation(ValidationCode::ResourceTooLarge, "newBufferWithLength: " + std::to_string(length) +
                                                               " bytes is above the limit of " +
                                                               std::to_string(kMaxBufferLength));
        return nullptr;
    }
    try {
        return std::make_shared<MTLBuffer>(length, options);
    } catch (std::bad_alloc const&) {
        reportValidation(ValidationCode::ResourceTooLarge,
                         "newBufferWithLength: out of memory for " + std::to_string(length) + " bytes");
        return nullptr;
    }
}

std::shared_ptr<MTLTexture> MTLDevice::newTextureWithDescriptor(MTLTextureDescriptor const& d) {
    // The format is checked before the size, so an unknown format is reported even for a 0 x 0
    // texture, while a zero size with a known format gives null silently.
    PixelFormatInfo info = pixelFormatInfo(d.pixelFormat());
    if (!info.known) {
        reportValidation(ValidationCode::InvalidPixelFormat, "newTextureWithDescriptor: pixel format " +
                                                                 std::to_string(d.pixelFormat()) +
                                                                 " is invalid or not modelled");
        return nullptr;
    }
    if (d.width() == 0 || d.height() == 0) {
        return nullptr;
    }
    if (d.width() > kMaxTextureDimension || d.height() > kMaxTextureDimension) {
        reportValidation(ValidationCode::ResourceTooLarge,
                         "newTextureWithDescriptor: " + std::to_string(d.width()) + " x " +
                             std::to_string(d.height()) + " is above the limit of " +
                             std::to_string(kMaxTextureDimension));
        return nullptr;
    }
    if (d.textureType() != MTLTextureType2D) {
        reportValidation(ValidationCode::InvalidPixelFormat, "newTextureWithDescriptor: texture type " +
                                                                 std::to_string(d.textureType()) +
                                                                 " is not modelled (2-D textures only)");
        return nullptr;
    }
    // A full mip chain halves the longer side, rounding down, until it reaches 1. For 300 x 200
    // the sides are 300, 150, 75, 37, 18, 9, 4, 2, 1: eight halvings, so maxLevels is 9.
    std::uint64_t maxLevels = 1;
    for (std::uint64_t side = std::max(d.width(), d.height()); side > 1; side >>= 1) {
        ++maxLevels;
    }
    if (d.mipmapLevelCount() == 0 || d.mipmapLevelCount() > maxLevels) {
        reportValidation(ValidationCode::ResourceTooLarge,
                         "newTextureWithDescriptor: " + std::to_string(d.mipmapLevelCount()) +
                             " mip levels for a " + std::to_string(d.width()) + " x " +
                             std::to_string(d.height()) + " texture");
        return nullptr;
    }
    try {
        return std::make_shared<MTLTexture>(d);
    } catch (std::bad_alloc const&) {
        reportValidation(ValidationCode::ResourceTooLarge, "newTextureWithDescriptor: out of memory");
        return nullptr;
    }
}

std::shared_ptr<MTLSamplerState> MTLDevice::newSamplerStateWithDescriptor(MTLSamplerDescriptor const& d) {
    return std::make_shared<MTLSamplerState>(d);
}

std::shared_ptr<MTLEvent> MTLDevice::newEvent() {
    return std::make_shared<MTLEvent>();
}

void MTLDevice::pauseTimeline() {
    timeline_->pause();
}

void MTLDevice::resumeTimeline() {
    timeline_->resume();
}

bool MTLDevice::drainTimeline() {
    return timeline_->drain();
}

void MTLDevice::setEventWaitWatchdog(std::chrono::milliseconds timeout) {
    timeline_->setWatchdog(timeout);
}

std::vector<ValidationError> MTLDevice::validationErrors() const {
    return log_->snapshot();
}

std::vector<ValidationError> MTLDevice::takeValidationErrors() {
    return log_->take();
}

void MTLDevice::reportValidation(ValidationCode code, std::string description) {
    log_->report(code, std::move(description));
}

}  // namespace varmo::platform::metal
