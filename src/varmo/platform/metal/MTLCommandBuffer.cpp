/*
 * Builds a log of encoder and buffer calls, then hands the buffer to the device's timeline on its
 * queue's lane. Encoders append to the same records_ and to side vectors for states, bindings and
 * passes, which records refer to by index. Misuse is reported through the device, and in several
 * cases the call is logged as well. openEncoder_ tracks the encoder that commit has to close. Once
 * committed_ is set, calls that would change the log are refused, and the query methods at the end
 * read what was stored.
 */
#include "varmo/platform/metal/MTLCommandBuffer.h"

#include "varmo/platform/metal/CAMetalLayer.h"
#include "varmo/platform/metal/MTLCommandEncoder.h"
#include "varmo/platform/metal/MTLDevice.h"
#include "varmo/platform/metal/Timeline.h"

namespace varmo::platform::metal {

namespace {

std::string textureName(MTLTexture const& t) {
    return t.label().empty() ? std::string("texture") : "texture '" + t.label() + "'";
}

}  // namespace

MTLCommandQueue::MTLCommandQueue(std::shared_ptr<MTLDevice> device, std::uint32_t lane)
    : device_(std::move(device)), lane_(lane) {}

std::shared_ptr<MTLCommandBuffer> MTLCommandQueue::commandBuffer() {
    return std::make_shared<MTLCommandBuffer>(shared_from_this());
}

MTLCommandBuffer::MTLCommandBuffer(std::shared_ptr<MTLCommandQueue> queue) : queue_(std::move(queue)) {}

// Enqueueing took a place in the queue's order that no commit will now fill, so the timeline has
// to be told. A buffer that was never enqueued holds no place and goes without a report.
MTLCommandBuffer::~MTLCommandBuffer() {
    if (enqueued_ && !committed_) {
        _report(ValidationCode::ReleasedUncommitted,
                "command buffer '" + label_ + "' was enqueued and released without commit");
        queue_->device_->timeline().releasedUncommitted();
    }
}

std::shared_ptr<MTLDevice> const& MTLCommandBuffer::device() const {
    return queue_->device();
}

void MTLCommandBuffer::_report(ValidationCode code, std::string description) {
    queue_->device_->reportValidation(code, std::move(description));
}

// Callers drop their call when this returns false. After commit the log belongs to the timeline as
// read-only data, so appending to it could move records that are being read.
bool MTLCommandBuffer::_usable(const char* call) {
    if (committed_) {
        _report(ValidationCode::CommandBufferCommitted,
                std::string(call) + " on command buffer '" + label_ + "' after commit");
        return false;
    }
    return true;
}

// The reference points into a vector and dies with the next append. Callers fill in the record's
// arguments before anything else is recorded.
CommandRecord& MTLCommandBuffer::_append(CommandKind kind, std::uint32_t encoder) {
    CommandRecord& r = records_.emplace_back();
    r.kind = kind;
    r.encoder = encoder;
    return r;
}

// A second enqueue before commit does nothing and reports nothing, which lets commit call this
// whether or not the place was already taken.
void MTLCommandBuffer::enqueue() {
    if (!_usable("enqueue") || enqueued_) {
        return;
    }
    enqueued_ = true;
    status_.store(MTLCommandBufferStatusEnqueued, std::memory_order_release);
    queue_->device_->timeline().enqueue(queue_->lane_, shared_from_this());
}

void MTLCommandBuffer::commit() {
    if (committed_) {
        _report(ValidationCode::SecondCommit, "command buffer '" + label_ + "' committed twice");
        return;
    }
    // The encoder must be ended before committed_ is set, because _end writes its EndEncoding
    // record only while the buffer is uncommitted.
    if (openEncoder_ != nullptr) {
        _report(ValidationCode::EncoderOpenAtCommit,
                "command buffer '" + label_ + "' committed while an encoder is open; it was ended for you");
        openEncoder_->_end();
    }
    // This has to come before committed_ is set, since enqueue would otherwise be refused by
    // _usable and the buffer would have no place in its lane.
    enqueue();
    committed_ = true;
    status_.store(MTLCommandBufferStatusCommitted, std::memory_order_release);
    queue_->device_->timeline().commit(queue_->lane_, shared_from_this());
}

void MTLCommandBuffer::addCompletedHandler(MTLCommandBufferHandler handler) {
    if (!_usable("addCompletedHandler")) {
        return;
    }
    handlers_.push_back(std::move(handler));
}

void MTLCommandBuffer::encodeWaitForEvent(std::shared_ptr<MTLEvent> const& event, std::uint64_t value) {
    if (!_usable("encodeWaitForEvent") || !event) {
        return;
    }
    // An open encoder makes this an error but not a refusal: the wait is still recorded, with
    // valid left true.
    if (openEncoder_ != nullptr) {
        _report(ValidationCode::EventWithOpenEncoder, "encodeWaitForEvent while an encoder is open");
    }
    _retain(event);
    CommandRecord& r = _append(CommandKind::WaitForEvent, 0);
    r.event = {event.get(), value};
}

void MTLCommandBuffer::encodeSignalEvent(std::shared_ptr<MTLEvent> const& event, std::uint64_t value) {
    if (!_usable("encodeSignalEvent") || !event) {
        return;
    }
    if (openEncoder_ != nullptr) {
        _report(ValidationCode::EventWithOpenEncoder, "encodeSignalEvent while an encoder is open");
    }
    _retain(event);
    CommandRecord& r = _append(CommandKind::SignalEvent, 0);
    r.event = {event.get(), value};
}

void MTLCommandBuffer::presentDrawable(std::shared_ptr<CAMetalDrawable> const& drawable) {
    if (!_usable("presentDrawable")) {
        return;
    }
    if (!drawable) {
        _report(ValidationCode::NullDrawable, "presentDrawable with a null drawable");
        return;
    }
    // The record and the reference are stored before the checks, so a refused present still
    // appears in the log and its drawable pointer stays alive.
    CommandRecord& r = _append(CommandKind::PresentDrawable, 0);
    r.present = {drawable.get()};
    _retain(drawable);
    if (presented_) {
        _report(ValidationCode::SecondPresent, "command buffer '" + label_ + "' presents a second drawable");
        r.valid = false;
        return;
    }
    presented_ = true;
    // The exchange is atomic, so when two buffers present the same drawable exactly one of them
    // sees false and keeps a valid record. presented_ covers the other case, two presents in one
    // buffer.
    if (drawable->presentRequested_.exchange(true)) {
        _report(ValidationCode::SecondPresent, "drawable presented a second time");
        r.valid = false;
    }
}

// Callers raise encoderCount_ first, so the number returned is the new encoder's own. If another
// encoder is still open, the error is reported and the new one takes over the slot.
std::uint32_t MTLCommandBuffer::_openEncoder(MTLCommandEncoder* encoder, const char* call) {
    if (openEncoder_ != nullptr) {
        _report(ValidationCode::SecondEncoderOpen,
                std::string(call) + " on command buffer '" + label_ + "' while another encoder is open");
    }
    openEncoder_ = encoder;
    return encoderCount_;
}

// The comparison matters when a newer encoder has taken the slot: ending the older one must not
// clear it.
void MTLCommandBuffer::_encoderEnded(MTLCommandEncoder const* encoder) {
    if (openEncoder_ == encoder) {
        openEncoder_ = nullptr;
    }
}

std::shared_ptr<MTLRenderCommandEncoder> MTLCommandBuffer::renderCommandEncoderWithDescriptor(
    MTLRenderPassDescriptor const& d) {
    if (!_usable("renderCommandEncoderWithDescriptor")) {
        return nullptr;
    }
    // The pass's size comes from its first attachment; every other must match.
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    bool any = false;
    bool sizeReported = false;
    // An attachment without a texture is skipped. Format and usage errors are reported, yet the
    // attachment still counts for the size; a missing level returns early because it has no size
    // to compare. If color 0 is 800 x 600 while color 1 and depth are 400 x 300, the pass is 800 x
    // 600 and only color 1's mismatch is reported.
    auto check = [&](MTLRenderPassAttachmentDescriptor const& a, const char* what, bool wantColor,
                     bool wantDepth, bool wantStencil) {
        if (!a.texture()) {
            return;
        }
        MTLTexture const& t = *a.texture();
        PixelFormatInfo info = pixelFormatInfo(t.pixelFormat());
        if ((wantColor && !info.color) || (wantDepth && !info.depth) || (wantStencil && !info.stencil)) {
            _report(ValidationCode::AttachmentFormatMismatch, std::string(what) + ": " + textureName(t) +
                                                                  " has pixel format " +
                                                                  std::to_string(t.pixelFormat()));
        }
        if ((t.usage() & MTLTextureUsageRenderTarget) == 0) {
            _report(ValidationCode::AttachmentWithoutRenderTargetUsage,
                    std::string(what) + ": " + textureName(t) + " lacks MTLTextureUsageRenderTarget");
        }
        if (a.level() >= t.mipmapLevelCount()) {
            _report(ValidationCode::AttachmentSizeMismatch,
                    std::string(what) + ": " + textureName(t) + " has no level " + std::to_string(a.level()));
            return;
        }
        std::uint64_t w = t.levelWidth(a.level());
        std::uint64_t h = t.levelHeight(a.level());
        if (!any) {
            width = w;
            height = h;
            any = true;
        } else if ((w != width || h != height) && !sizeReported) {
            sizeReported = true;
            _report(ValidationCode::AttachmentSizeMismatch,
                    std::string(what) + ": " + std::to_string(w) + " x " + std::to_string(h) +
                        " differs from the pass's " + std::to_string(width) + " x " + std::to_string(height));
        }
    };
    static const char* const kColorNames[kMaxColorAttachments] = {
        "colorAttachments[0]", "colorAttachments[1]", "colorAttachments[2]", "colorAttachments[3]",
        "colorAttachments[4]", "colorAttachments[5]", "colorAttachments[6]", "colorAttachments[7]"};
    for (std::size_t i = 0; i < kMaxColorAttachments; ++i) {
        check(d.colorAttachments()[i], kColorNames[i], true, false, false);
    }
    check(d.depthAttachment(), "depthAttachment", false, true, false);
    check(d.stencilAttachment(), "stencilAttachment", false, false, true);
    // The encoder is still created, with a size of 0 x 0, so a scissor rectangle with a non-zero
    // width or height will then be rejected.
    if (!any) {
        _report(ValidationCode::RenderPassWithoutAttachment,
                "renderCommandEncoderWithDescriptor: no attachment");
    }

    // Taken before the push, so it is the index the descriptor copy is about to get. The encoder
    // and its begin and end records carry it.
    auto pass = static_cast<std::uint32_t>(renderPasses_.size());
    renderPasses_.push_back(d);
    ++encoderCount_;
    auto encoder =
        std::make_shared<MTLRenderCommandEncoder>(shared_from_this(), encoderCount_, pass, width, height);
    _openEncoder(encoder.get(), "renderCommandEncoderWithDescriptor");
    CommandRecord& r = _append(CommandKind::BeginRenderPass, encoderCount_);
    r.pass = {pass};
    return encoder;
}

std::shared_ptr<MTLBlitCommandEncoder> MTLCommandBuffer::blitCommandEncoder() {
    if (!_usable("blitCommandEncoder")) {
        return nullptr;
    }
    // Render and blit encoders share this counter, so a render pass followed by a blit are
    // numbered 1 and 2. Raising it first keeps 0 free for calls on the buffer itself.
    ++encoderCount_;
    auto encoder = std::make_shared<MTLBlitCommandEncoder>(shared_from_this(), encoderCount_);
    _openEncoder(encoder.get(), "blitCommandEncoder");
    _append(CommandKind::BeginBlitPass, encoderCount_);
    return encoder;
}

void MTLCommandBuffer::waitUntilCompleted() {
    // Returns instead of blocking, as a buffer that was not handed over has nothing to finish it.
    if (!committed_) {
        _report(ValidationCode::WaitOnUncommitted,
                "waitUntilCompleted on command buffer '" + label_ + "' before commit");
        return;
    }
    queue_->device_->timeline().waitCompleted(*this);
}

std::size_t MTLCommandBuffer::countOf(CommandKind kind) const {
    std::size_t n = 0;
    for (auto const& r : records_) {
        n += r.kind == kind ? 1 : 0;
    }
    return n;
}

// The kind is checked first because bindingsBegin and bindingsCount share a union with other
// arguments. The span points into bindings_, so encoding a further draw can invalidate it.
std::span<Binding const> MTLCommandBuffer::bindingsOf(CommandRecord const& draw) const {
    if (draw.kind != CommandKind::DrawPrimitives && draw.kind != CommandKind::DrawIndexedPrimitives) {
        return {};
    }
    return std::span<Binding const>(bindings_.data() + draw.draw.bindingsBegin, draw.draw.bindingsCount);
}

// The record must be a draw of this buffer, as the kind is not checked here. An index past the end
// throws std::out_of_range.
RenderState const& MTLCommandBuffer::renderStateOf(CommandRecord const& draw) const {
    return renderStates_.at(draw.draw.state);
}

MTLRenderPassDescriptor const& MTLCommandBuffer::renderPassOf(CommandRecord const& begin) const {
    return renderPasses_.at(begin.pass.pass);
}

}  // namespace varmo::platform::metal
