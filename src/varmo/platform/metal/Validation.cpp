#include "varmo/platform/metal/Validation.h"

#include <algorithm>

#include "varmo/common/Log.h"

namespace varmo::platform::metal {

const char* validationCodeName(ValidationCode code) {
    switch (code) {
        case ValidationCode::SecondEncoderOpen:
            return "SecondEncoderOpen";
        case ValidationCode::EncoderEnded:
            return "EncoderEnded";
        case ValidationCode::EncoderNotEnded:
            return "EncoderNotEnded";
        case ValidationCode::EncoderOpenAtCommit:
            return "EncoderOpenAtCommit";
        case ValidationCode::CommandBufferCommitted:
            return "CommandBufferCommitted";
        case ValidationCode::SecondCommit:
            return "SecondCommit";
        case ValidationCode::SecondPresent:
            return "SecondPresent";
        case ValidationCode::NullDrawable:
            return "NullDrawable";
        case ValidationCode::EventWithOpenEncoder:
            return "EventWithOpenEncoder";
        case ValidationCode::WaitOnUncommitted:
            return "WaitOnUncommitted";
        case ValidationCode::ReleasedUncommitted:
            return "ReleasedUncommitted";
        case ValidationCode::NoPipelineState:
            return "NoPipelineState";
        case ValidationCode::BindingIndexOutOfRange:
            return "BindingIndexOutOfRange";
        case ValidationCode::BufferOffsetOutOfRange:
            return "BufferOffsetOutOfRange";
        case ValidationCode::OffsetWithoutBuffer:
            return "OffsetWithoutBuffer";
        case ValidationCode::IndexRangePastBuffer:
            return "IndexRangePastBuffer";
        case ValidationCode::ViewportOutsideAttachment:
            return "ViewportOutsideAttachment";
        case ValidationCode::ScissorOutsideAttachment:
            return "ScissorOutsideAttachment";
        case ValidationCode::AttachmentWithoutRenderTargetUsage:
            return "AttachmentWithoutRenderTargetUsage";
        case ValidationCode::AttachmentFormatMismatch:
            return "AttachmentFormatMismatch";
        case ValidationCode::AttachmentSizeMismatch:
            return "AttachmentSizeMismatch";
        case ValidationCode::RenderPassWithoutAttachment:
            return "RenderPassWithoutAttachment";
        case ValidationCode::TextureWithoutShaderReadUsage:
            return "TextureWithoutShaderReadUsage";
        case ValidationCode::InvalidPixelFormat:
            return "InvalidPixelFormat";
        case ValidationCode::ResourceTooLarge:
            return "ResourceTooLarge";
        case ValidationCode::BlitOutsideBuffer:
            return "BlitOutsideBuffer";
        case ValidationCode::BlitOutsideTexture:
            return "BlitOutsideTexture";
        case ValidationCode::BlitFormatUnsupported:
            return "BlitFormatUnsupported";
        case ValidationCode::DrawableCountOutOfRange:
            return "DrawableCountOutOfRange";
        case ValidationCode::EventWaitStalled:
            return "EventWaitStalled";
        case ValidationCode::ArgumentNotBound:
            return "ArgumentNotBound";
        case ValidationCode::BufferShorterThanArgument:
            return "BufferShorterThanArgument";
    }
    return "Unknown";
}

namespace detail {
namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<ValidationLog>> logs;
};

Registry& registry() {
    static Registry* instance = new Registry();  // never destroyed: devices may outlive static teardown
    return *instance;
}

}  // namespace

std::shared_ptr<ValidationLog> ValidationLog::create() {
    std::shared_ptr<ValidationLog> log(new ValidationLog());
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Logs of devices that are gone and hold nothing are of no further use.
    std::erase_if(r.logs,
                  [](std::shared_ptr<ValidationLog> const& l) { return l.use_count() == 1 && l->empty(); });
    r.logs.push_back(log);
    return log;
}

void ValidationLog::report(ValidationCode code, std::string description) {
    common::log2Error(common::kTagCore, "Metal validation [%s]: %s", validationCodeName(code),
                      description.c_str());
    std::lock_guard<std::mutex> lock(mutex_);
    errors_.push_back(ValidationError{code, std::move(description)});
}

std::vector<ValidationError> ValidationLog::snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return errors_;
}

std::vector<ValidationError> ValidationLog::take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<ValidationError> out;
    out.swap(errors_);
    return out;
}

bool ValidationLog::empty() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return errors_.empty();
}

ValidationLog& unownedValidationLog() {
    static std::shared_ptr<ValidationLog>& log = *new std::shared_ptr<ValidationLog>(ValidationLog::create());
    return *log;
}

}  // namespace detail

std::vector<ValidationError> takeOutstandingValidationErrors() {
    detail::Registry& r = detail::registry();
    std::vector<std::shared_ptr<detail::ValidationLog>> logs;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        logs = r.logs;
    }
    std::vector<ValidationError> out;
    for (auto const& log : logs) {
        for (auto& e : log->take()) {
            out.push_back(std::move(e));
        }
    }
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        logs.clear();
        std::erase_if(r.logs, [](std::shared_ptr<detail::ValidationLog> const& l) {
            return l.use_count() == 1 && l->empty();
        });
    }
    return out;
}

}  // namespace varmo::platform::metal
