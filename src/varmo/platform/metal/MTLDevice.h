#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "varmo/platform/metal/MTLResources.h"
#include "varmo/platform/metal/MTLTypes.h"
#include "varmo/platform/metal/Validation.h"

namespace varmo::platform::metal {

class MTLCommandQueue;
class MTLLibrary;
class MTLCompileOptions;
class MTLRenderPipelineReflection;
struct MTLRenderPipelineDescriptor;

namespace detail {
class Timeline;
}  // namespace detail

// The GPU of this layer: it makes resources and queues, runs committed work
// on its own timeline thread and collects the validation errors of
// everything made from it. It rasterises nothing and runs no shader: the
// pixels of a frame are its clears and copies.
class MTLDevice : public std::enable_shared_from_this<MTLDevice> {
public:
    ~MTLDevice();
    MTLDevice(MTLDevice const&) = delete;
    MTLDevice& operator=(MTLDevice const&) = delete;

    std::string const& name() const { return name_; }

    std::shared_ptr<MTLCommandQueue> newCommandQueue();
    // Null for length 0 (as on the platform) and for lengths above
    // kMaxBufferLength (with a validation error).
    std::shared_ptr<MTLBuffer> newBufferWithLength(std::uint64_t length, MTLResourceOptions options);
    // Null for a zero size, and with a validation error for an invalid or
    // unknown pixel format or a side above kMaxTextureDimension.
    std::shared_ptr<MTLTexture> newTextureWithDescriptor(MTLTextureDescriptor const& descriptor);
    std::shared_ptr<MTLSamplerState> newSamplerStateWithDescriptor(MTLSamplerDescriptor const& descriptor);
    std::shared_ptr<MTLEvent> newEvent();

    // Parses the source (see ShaderSource.h). Errors give no library and an
    // error of code MTLLibraryErrorCompileFailure; warnings give both a
    // library and an error of code MTLLibraryErrorCompileWarning.
    std::shared_ptr<MTLLibrary> newLibraryWithSource(std::string const& source,
                                                     MTLCompileOptions const& options,
                                                     std::shared_ptr<NSError>* error);
    // Checks the functions and attachment formats; fills `reflection` (when
    // given) as `options` ask. Null with an error when the descriptor is unusable.
    std::shared_ptr<MTLRenderPipelineState> newRenderPipelineStateWithDescriptor(
        MTLRenderPipelineDescriptor const& descriptor, MTLPipelineOption options,
        std::shared_ptr<MTLRenderPipelineReflection>* reflection, std::shared_ptr<NSError>* error);
    std::shared_ptr<MTLDepthStencilState> newDepthStencilStateWithDescriptor(
        MTLDepthStencilDescriptor const& descriptor);

    // Test hooks. While paused, the timeline starts no command buffer;
    // pausing waits for the one running to finish its step.
    void pauseTimeline();
    void resumeTimeline();
    // Waits until the timeline has nothing it can run. True when every
    // enqueued command buffer has completed; false when some are held back
    // (paused, waiting on an event, or behind an uncommitted buffer).
    bool drainTimeline();
    // A command buffer whose event wait has stalled this long (real time,
    // timeline running) ends with status Error and an EventWaitStalled
    // validation error, so a test fails instead of hanging. 10 s by default.
    void setEventWaitWatchdog(std::chrono::milliseconds timeout);

    std::vector<ValidationError> validationErrors() const;
    std::vector<ValidationError> takeValidationErrors();

    // For the layer's own objects.
    void reportValidation(ValidationCode code, std::string description);
    detail::Timeline& timeline() { return *timeline_; }

private:
    MTLDevice();
    friend std::shared_ptr<MTLDevice> createSystemDefaultDevice();

    std::string name_;
    std::shared_ptr<detail::ValidationLog> log_;
    std::shared_ptr<detail::Timeline> timeline_;
};

// A new device with its own timeline thread.
std::shared_ptr<MTLDevice> createSystemDefaultDevice();

// Whether a device of this layer may stand in for one that shows its frames
// on a screen. This layer records and validates but shows nothing, so by
// default it may not. The environment variable VARMO_METAL_LAYER=record
// enables it; a choice set here wins over the environment, and nullopt goes
// back to following it.
void setRecordingDeviceEnabled(std::optional<bool> enabled);
bool recordingDeviceEnabled();

// A device whose presented frames reach a screen: null here unless the
// recording device is enabled, then a new system default device.
std::shared_ptr<MTLDevice> createPresentingDevice();

// Does nothing: objects here are reference counted, not autoreleased. Kept
// so that engine code reads as it does on the phone.
class AutoreleasePool {
public:
    AutoreleasePool() = default;
    AutoreleasePool(AutoreleasePool const&) = delete;
    AutoreleasePool& operator=(AutoreleasePool const&) = delete;
};

}  // namespace varmo::platform::metal
