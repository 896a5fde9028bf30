#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "varmo/platform/metal/CommandRecord.h"
#include "varmo/platform/metal/MTLRenderPassDescriptor.h"
#include "varmo/platform/metal/MTLResources.h"
#include "varmo/platform/metal/Validation.h"

namespace varmo::platform::metal {

class MTLDevice;
class MTLCommandBuffer;
class MTLCommandEncoder;
class MTLRenderCommandEncoder;
class MTLBlitCommandEncoder;
class CAMetalDrawable;

namespace detail {
class Timeline;
struct TimelineExecutor;
}  // namespace detail

class MTLCommandQueue : public std::enable_shared_from_this<MTLCommandQueue> {
public:
    // Use MTLDevice::newCommandQueue.
    MTLCommandQueue(std::shared_ptr<MTLDevice> device, std::uint32_t lane);
    MTLCommandQueue(MTLCommandQueue const&) = delete;
    MTLCommandQueue& operator=(MTLCommandQueue const&) = delete;

    std::shared_ptr<MTLCommandBuffer> commandBuffer();
    std::shared_ptr<MTLDevice> const& device() const { return device_; }

    std::string const& label() const { return label_; }
    void setLabel(std::string label) { label_ = std::move(label); }

private:
    friend class MTLCommandBuffer;

    std::shared_ptr<MTLDevice> device_;
    std::uint32_t lane_;
    std::string label_;
};

using MTLCommandBufferHandler = std::function<void(MTLCommandBuffer&)>;

// Records encoder calls on the thread that encodes it; runs on the device's
// timeline once committed. Like the platform's, it is not meant to be
// encoded from two threads at once.
class MTLCommandBuffer : public std::enable_shared_from_this<MTLCommandBuffer> {
public:
    // Use MTLCommandQueue::commandBuffer.
    explicit MTLCommandBuffer(std::shared_ptr<MTLCommandQueue> queue);
    ~MTLCommandBuffer();
    MTLCommandBuffer(MTLCommandBuffer const&) = delete;
    MTLCommandBuffer& operator=(MTLCommandBuffer const&) = delete;

    // Reserves the buffer's place in its queue: it runs after every buffer
    // enqueued before it, whatever order they are committed in.
    void enqueue();
    // Hands the buffer to the timeline (enqueueing it first if needed).
    void commit();
    // Handlers run on the timeline thread, in the order added, once the
    // buffer's work and presents are done.
    void addCompletedHandler(MTLCommandBufferHandler handler);
    void encodeWaitForEvent(std::shared_ptr<MTLEvent> const& event, std::uint64_t value);
    void encodeSignalEvent(std::shared_ptr<MTLEvent> const& event, std::uint64_t value);
    // Shows the drawable once the buffer's work is done.
    void presentDrawable(std::shared_ptr<CAMetalDrawable> const& drawable);

    std::shared_ptr<MTLRenderCommandEncoder> renderCommandEncoderWithDescriptor(
        MTLRenderPassDescriptor const& descriptor);
    std::shared_ptr<MTLBlitCommandEncoder> blitCommandEncoder();

    MTLCommandBufferStatus status() const { return status_.load(std::memory_order_acquire); }
    // Blocks until the buffer has completed and its handlers have run.
    void waitUntilCompleted();

    std::shared_ptr<MTLCommandQueue> const& commandQueue() const { return queue_; }
    std::shared_ptr<MTLDevice> const& device() const;

    std::string const& label() const { return label_; }
    void setLabel(std::string label) { label_ = std::move(label); }

    // Test hooks: what was recorded, in call order. Read them on the
    // encoding thread, or after commit from any thread.
    std::vector<CommandRecord> const& commandLog() const { return records_; }
    std::size_t countOf(CommandKind kind) const;
    // The argument-table entries a draw was encoded with.
    std::span<Binding const> bindingsOf(CommandRecord const& draw) const;
    RenderState const& renderStateOf(CommandRecord const& draw) const;
    // The descriptor a render encoder was opened with (BeginRenderPass).
    MTLRenderPassDescriptor const& renderPassOf(CommandRecord const& begin) const;

private:
    friend class MTLCommandEncoder;
    friend class MTLRenderCommandEncoder;
    friend class MTLBlitCommandEncoder;
    friend class detail::Timeline;
    friend struct detail::TimelineExecutor;

    // False, with a validation error, once committed.
    bool _usable(const char* call);
    void _report(ValidationCode code, std::string description);
    CommandRecord& _append(CommandKind kind, std::uint32_t encoder);
    void _retain(std::shared_ptr<void const> object) { retained_.push_back(std::move(object)); }
    void _encoderEnded(MTLCommandEncoder const* encoder);
    std::uint32_t _openEncoder(MTLCommandEncoder* encoder, const char* call);

    std::shared_ptr<MTLCommandQueue> queue_;
    std::string label_;

    // Encoding side: touched by the encoding thread until commit, read only after.
    std::vector<CommandRecord> records_;
    std::vector<Binding> bindings_;
    std::vector<RenderState> renderStates_;
    std::vector<MTLRenderPassDescriptor> renderPasses_;
    std::vector<std::shared_ptr<void const>> retained_;
    std::vector<MTLCommandBufferHandler> handlers_;
    MTLCommandEncoder* openEncoder_ = nullptr;
    std::uint32_t encoderCount_ = 0;
    bool enqueued_ = false;
    bool committed_ = false;
    bool presented_ = false;
    std::atomic<MTLCommandBufferStatus> status_{MTLCommandBufferStatusNotEnqueued};

    // Timeline side: touched by the timeline thread, or under its lock.
    struct Execution {
        std::size_t pc = 0;
        bool blocked = false;
        bool abort = false;
        bool finished = false;
        std::chrono::steady_clock::time_point blockedSince;
    };
    Execution exec_;
};

}  // namespace varmo::platform::metal
