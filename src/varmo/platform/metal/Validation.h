#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace varmo::platform::metal {

// Misuse the layer detects. On the phone most of these stop the process in
// the platform's validation layer; here they are collected per device so a
// test can see exactly what went wrong, and the call goes on as far as it
// safely can.
enum class ValidationCode : std::uint32_t {
    // Encoders and command buffers.
    SecondEncoderOpen = 1,
    EncoderEnded,
    EncoderNotEnded,
    EncoderOpenAtCommit,
    CommandBufferCommitted,
    SecondCommit,
    SecondPresent,
    NullDrawable,
    EventWithOpenEncoder,
    WaitOnUncommitted,
    ReleasedUncommitted,
    // Draws and bindings.
    NoPipelineState,
    BindingIndexOutOfRange,
    BufferOffsetOutOfRange,
    OffsetWithoutBuffer,
    IndexRangePastBuffer,
    ViewportOutsideAttachment,
    ScissorOutsideAttachment,
    // Resources and attachments.
    AttachmentWithoutRenderTargetUsage,
    AttachmentFormatMismatch,
    AttachmentSizeMismatch,
    RenderPassWithoutAttachment,
    TextureWithoutShaderReadUsage,
    InvalidPixelFormat,
    ResourceTooLarge,
    // Blits.
    BlitOutsideBuffer,
    BlitOutsideTexture,
    BlitFormatUnsupported,
    // The layer.
    DrawableCountOutOfRange,
    // The timeline.
    EventWaitStalled,
    // Draws checked against their pipeline state's reflection.
    ArgumentNotBound,
    BufferShorterThanArgument,
};

// The code's name, e.g. "SecondEncoderOpen".
const char* validationCodeName(ValidationCode code);

struct ValidationError {
    ValidationCode code;
    std::string description;
};

namespace detail {

// One device's collected errors. Logs are also known to a process-wide
// registry, so errors outlive their device until someone takes them.
class ValidationLog {
public:
    // A new log, registered with the process-wide registry.
    static std::shared_ptr<ValidationLog> create();

    // Records the error and writes it to the system log.
    void report(ValidationCode code, std::string description);
    std::vector<ValidationError> snapshot() const;
    std::vector<ValidationError> take();
    bool empty() const;

private:
    ValidationLog() = default;

    mutable std::mutex mutex_;
    std::vector<ValidationError> errors_;
};

// For errors raised where no device is known (a layer without a device).
ValidationLog& unownedValidationLog();

}  // namespace detail

// Every error any log holds, in no particular order between logs; the logs
// are emptied. Test listeners call it after each test.
std::vector<ValidationError> takeOutstandingValidationErrors();

}  // namespace varmo::platform::metal
