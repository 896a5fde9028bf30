#include "varmo/platform/metal/Timeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "varmo/common/Log.h"
#include "varmo/platform/metal/CAMetalLayer.h"
#include "varmo/platform/metal/MTLCommandBuffer.h"

namespace varmo::platform::metal {
namespace detail {

// What the GPU does with recorded work: load and store actions on the
// attachments, copies, events and presents. Draws are not rasterised.
struct TimelineExecutor {
    enum class Step { Done, Blocked };

    static Step run(MTLCommandBuffer& buffer) {
        auto const& records = buffer.records_;
        for (auto& pc = buffer.exec_.pc; pc < records.size(); ++pc) {
            CommandRecord const& r = records[pc];
            switch (r.kind) {
                case CommandKind::BeginRenderPass:
                    loadActions(buffer.renderPasses_[r.pass.pass]);
                    break;
                case CommandKind::EndEncoding:
                    if (r.pass.pass < buffer.renderPasses_.size()) {
                        storeActions(buffer.renderPasses_[r.pass.pass]);
                    }
                    break;
                case CommandKind::CopyFromBufferToTexture:
                    if (r.valid && r.blit.sourceSize.depth != 0) {
                        copy(r.blit);
                    }
                    break;
                case CommandKind::WaitForEvent:
                    if (r.event.event->value_.load(std::memory_order_acquire) < r.event.value) {
                        return Step::Blocked;
                    }
                    break;
                case CommandKind::SignalEvent:
                    const_cast<MTLEvent*>(r.event.event)
                        ->value_.store(r.event.value, std::memory_order_release);
                    break;
                default:
                    break;
            }
        }
        return Step::Done;
    }

    // The buffer's end: presents (unless it failed), status, handlers, and
    // the release of everything it held.
    static void finish(MTLCommandBuffer& buffer, ValidationLog& log) {
        if (buffer.exec_.abort) {
            CommandRecord const& wait = buffer.records_[buffer.exec_.pc];
            log.report(ValidationCode::EventWaitStalled,
                       "command buffer '" + buffer.label() + "' stalled waiting for event value " +
                           std::to_string(wait.event.value) + " (signalled " +
                           std::to_string(wait.event.event->value_.load()) +
                           "); its remaining work was dropped");
            buffer.status_.store(MTLCommandBufferStatusError, std::memory_order_release);
        } else {
            for (CommandRecord const& r : buffer.records_) {
                if (r.kind == CommandKind::PresentDrawable && r.valid) {
                    present(*r.present.drawable);
                }
            }
            buffer.status_.store(MTLCommandBufferStatusCompleted, std::memory_order_release);
        }
        for (auto& handler : buffer.handlers_) {
            try {
                handler(buffer);
            } catch (std::exception const& e) {
                common::log2Error(common::kTagCore, "Metal completion handler threw: %s", e.what());
            } catch (...) {
                common::log2Error(common::kTagCore, "Metal completion handler threw");
            }
        }
        buffer.handlers_.clear();
        buffer.retained_.clear();
    }

    static void loadActions(MTLRenderPassDescriptor const& pass) {
        for (auto const& a : pass.colorAttachments()) {
            if (a.texture() && pixelFormatInfo(a.texture()->pixelFormat()).color) {
                if (a.loadAction() == MTLLoadActionClear) {
                    fillColor(*a.texture(), a.level(), a.clearColor());
                } else if (a.loadAction() == MTLLoadActionDontCare) {
                    poison(*a.texture(), a.level(), true, true);
                }
            }
        }
        auto const& d = pass.depthAttachment();
        if (d.texture() && pixelFormatInfo(d.texture()->pixelFormat()).depth) {
            if (d.loadAction() == MTLLoadActionClear) {
                fillDepth(*d.texture(), d.level(), static_cast<float>(d.clearDepth()));
            } else if (d.loadAction() == MTLLoadActionDontCare) {
                poison(*d.texture(), d.level(), true, false);
            }
        }
        auto const& s = pass.stencilAttachment();
        if (s.texture() && pixelFormatInfo(s.texture()->pixelFormat()).stencil) {
            if (s.loadAction() == MTLLoadActionClear) {
                fillStencil(*s.texture(), s.level(), static_cast<std::uint8_t>(s.clearStencil()));
            } else if (s.loadAction() == MTLLoadActionDontCare) {
                poison(*s.texture(), s.level(), false, true);
            }
        }
    }

    static void storeActions(MTLRenderPassDescriptor const& pass) {
        for (auto const& a : pass.colorAttachments()) {
            if (a.texture() && a.storeAction() == MTLStoreActionDontCare &&
                pixelFormatInfo(a.texture()->pixelFormat()).color) {
                poison(*a.texture(), a.level(), true, true);
            }
        }
        auto const& d = pass.depthAttachment();
        if (d.texture() && d.storeAction() == MTLStoreActionDontCare &&
            pixelFormatInfo(d.texture()->pixelFormat()).depth) {
            poison(*d.texture(), d.level(), true, false);
        }
        auto const& s = pass.stencilAttachment();
        if (s.texture() && s.storeAction() == MTLStoreActionDontCare &&
            pixelFormatInfo(s.texture()->pixelFormat()).stencil) {
            poison(*s.texture(), s.level(), false, true);
        }
    }

    static std::uint8_t unorm8(double v) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
    }
    static std::uint32_t unormBits(double v, std::uint32_t maxValue) {
        return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * maxValue));
    }

    // The clear colour in the format's own bytes.
    static std::vector<std::uint8_t> encodeColor(MTLPixelFormat format, MTLClearColor c) {
        switch (format) {
            case MTLPixelFormatR8Unorm:
                return {unorm8(c.red)};
            case MTLPixelFormatRG8Unorm:
                return {unorm8(c.red), unorm8(c.green)};
            case MTLPixelFormatR16Unorm: {
                std::uint32_t v = unormBits(c.red, 65535);
                return {static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>(v >> 8)};
            }
            case MTLPixelFormatB5G6R5Unorm: {
                std::uint32_t v =
                    unormBits(c.red, 31) << 11 | unormBits(c.green, 63) << 5 | unormBits(c.blue, 31);
                return {static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>(v >> 8)};
            }
            case MTLPixelFormatABGR4Unorm: {
                std::uint32_t v = unormBits(c.red, 15) << 12 | unormBits(c.green, 15) << 8 |
                                  unormBits(c.blue, 15) << 4 | unormBits(c.alpha, 15);
                return {static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>(v >> 8)};
            }
            case MTLPixelFormatRGBA8Unorm:
                return {unorm8(c.red), unorm8(c.green), unorm8(c.blue), unorm8(c.alpha)};
            case MTLPixelFormatBGRA8Unorm:
                return {unorm8(c.blue), unorm8(c.green), unorm8(c.red), unorm8(c.alpha)};
            default:
                return {};
        }
    }

    static void fillColor(MTLTexture& t, std::uint64_t level, MTLClearColor c) {
        std::vector<std::uint8_t> pixel = encodeColor(t.pixelFormat(), c);
        std::lock_guard<std::mutex> lock(t.mutex_);
        if (level >= t.levels_.size() || pixel.empty()) {
            return;
        }
        auto& bytes = t.levels_[level].bytes;
        for (std::size_t i = 0; i + pixel.size() <= bytes.size(); i += pixel.size()) {
            std::memcpy(bytes.data() + i, pixel.data(), pixel.size());
        }
    }

    static void fillDepth(MTLTexture& t, std::uint64_t level, float depth) {
        std::lock_guard<std::mutex> lock(t.mutex_);
        if (level < t.levels_.size()) {
            std::fill(t.levels_[level].depth.begin(), t.levels_[level].depth.end(), depth);
        }
    }

    static void fillStencil(MTLTexture& t, std::uint64_t level, std::uint8_t stencil) {
        std::lock_guard<std::mutex> lock(t.mutex_);
        if (level < t.levels_.size()) {
            std::fill(t.levels_[level].bytes.begin(), t.levels_[level].bytes.end(), stencil);
        }
    }

    // Colour formats have one plane and lose all of it; the depth-stencil
    // format loses the planes asked for.
    static void poison(MTLTexture& t, std::uint64_t level, bool depthPlane, bool stencilPlane) {
        std::lock_guard<std::mutex> lock(t.mutex_);
        if (level >= t.levels_.size()) {
            return;
        }
        auto& l = t.levels_[level];
        if (l.depth.empty()) {
            std::fill(l.bytes.begin(), l.bytes.end(), MTLTexture::kPoisonByte);
            return;
        }
        if (depthPlane) {
            std::memset(l.depth.data(), MTLTexture::kPoisonByte, l.depth.size() * sizeof(float));
        }
        if (stencilPlane) {
            std::fill(l.bytes.begin(), l.bytes.end(), MTLTexture::kPoisonByte);
        }
    }

    static void copy(CommandRecord::BlitArgs const& b) {
        auto& t = const_cast<MTLTexture&>(*b.texture);
        std::uint64_t bpp = pixelFormatInfo(t.pixelFormat()).bytesPerPixel;
        std::uint64_t rowBytes = b.sourceSize.width * bpp;
        std::uint8_t const* src = b.buffer->bytes() + b.sourceOffset;
        std::lock_guard<std::mutex> lock(t.mutex_);
        auto& level = t.levels_[b.destinationLevel];
        for (std::uint64_t y = 0; y < b.sourceSize.height; ++y) {
            std::uint8_t* dst = level.bytes.data() +
                                ((b.destinationOrigin.y + y) * level.width + b.destinationOrigin.x) * bpp;
            std::memcpy(dst, src + y * b.sourceBytesPerRow, rowBytes);
        }
    }

    static void present(CAMetalDrawable const& drawable) {
        MTLTexture const& t = *drawable.texture_;
        auto image = std::make_shared<image::ImageData>(static_cast<unsigned>(t.width()),
                                                        static_cast<unsigned>(t.height()),
                                                        image::PixelFormat::RGBA8888);
        {
            std::lock_guard<std::mutex> lock(t.mutex_);
            auto const& bytes = t.levels_[0].bytes;
            bool bgra = t.pixelFormat() == MTLPixelFormatBGRA8Unorm;
            unsigned char* out = image->getBuffer();
            std::size_t w = t.width();
            for (std::size_t y = 0; y < t.height(); ++y) {
                std::uint8_t const* in = bytes.data() + y * w * 4;
                unsigned char* row = out + y * image->getLineByteLength();
                for (std::size_t x = 0; x < w; ++x) {
                    row[x * 4 + 0] = in[x * 4 + (bgra ? 2 : 0)];
                    row[x * 4 + 1] = in[x * 4 + 1];
                    row[x * 4 + 2] = in[x * 4 + (bgra ? 0 : 2)];
                    row[x * 4 + 3] = in[x * 4 + 3];
                }
            }
        }
        drawable.pool_->presented(drawable.slot_, drawable.generation_, std::move(image));
    }
};

Timeline::Timeline(std::shared_ptr<ValidationLog> log) : log_(std::move(log)) {}

Timeline::~Timeline() {
    if (thread_.joinable()) {
        thread_.detach();
    }
}

void Timeline::start() {
    std::lock_guard<std::mutex> lock(mutex_);
    thread_ = std::thread([self = shared_from_this()] { self->_run(); });
    threadId_ = thread_.get_id();
}

void Timeline::shutdown() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    changed_.notify_all();
    if (!thread_.joinable()) {
        return;
    }
    if (onTimelineThread()) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

bool Timeline::onTimelineThread() const {
    return std::this_thread::get_id() == threadId_;
}

std::uint32_t Timeline::addLane() {
    std::lock_guard<std::mutex> lock(mutex_);
    lanes_.emplace_back();
    return static_cast<std::uint32_t>(lanes_.size() - 1);
}

void Timeline::enqueue(std::uint32_t lane, std::shared_ptr<MTLCommandBuffer> const& buffer) {
    std::lock_guard<std::mutex> lock(mutex_);
    lanes_[lane].push_back(Entry{buffer, buffer.get(), nullptr});
}

void Timeline::commit(std::uint32_t lane, std::shared_ptr<MTLCommandBuffer> const& buffer) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto& entries = lanes_[lane];
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (it->raw == buffer.get()) {
                it->strong = buffer;
                break;
            }
        }
    }
    wake_.notify_all();
}

void Timeline::releasedUncommitted() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        _sweepReleased();
    }
    wake_.notify_all();
    changed_.notify_all();
}

void Timeline::waitCompleted(MTLCommandBuffer const& buffer) {
    if (onTimelineThread()) {
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return buffer.exec_.finished || stop_; });
}

void Timeline::pause() {
    std::unique_lock<std::mutex> lock(mutex_);
    paused_ = true;
    if (!onTimelineThread()) {
        changed_.wait(lock, [this] { return !executing_; });
    }
}

void Timeline::resume() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        paused_ = false;
        // Time spent paused is not a stall.
        auto now = RealClock::now();
        for (auto& lane : lanes_) {
            if (!lane.empty() && lane.front().strong && lane.front().strong->exec_.blocked) {
                lane.front().strong->exec_.blockedSince = now;
            }
        }
    }
    wake_.notify_all();
}

bool Timeline::drain() {
    if (onTimelineThread()) {
        return false;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] {
        if (paused_ || stop_) {
            return !executing_;
        }
        if (executing_) {
            return false;
        }
        for (auto const& lane : lanes_) {
            if (!lane.empty() && _headRunnable(lane.front())) {
                return false;
            }
        }
        return true;
    });
    return _allDone();
}

void Timeline::setWatchdog(std::chrono::milliseconds timeout) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        watchdog_ = timeout;
    }
    wake_.notify_all();
}

bool Timeline::_allDone() const {
    return std::all_of(lanes_.begin(), lanes_.end(), [](auto const& lane) { return lane.empty(); });
}

void Timeline::_sweepReleased() {
    for (auto& lane : lanes_) {
        std::erase_if(lane, [](Entry const& e) { return !e.strong && e.weak.expired(); });
    }
}

bool Timeline::_headRunnable(Entry const& head) const {
    if (!head.strong) {
        return false;  // enqueued, not committed: it holds the lane back
    }
    MTLCommandBuffer const& b = *head.strong;
    if (!b.exec_.blocked || b.exec_.abort) {
        return true;
    }
    CommandRecord const& wait = b.records_[b.exec_.pc];
    return wait.event.event->signaledValue() >= wait.event.value;
}

std::shared_ptr<MTLCommandBuffer> Timeline::_findRunnable(bool fireWatchdog) {
    auto now = RealClock::now();
    for (std::size_t i = 0; i < lanes_.size(); ++i) {
        std::size_t laneIndex = (nextLane_ + i) % lanes_.size();
        auto& lane = lanes_[laneIndex];
        if (lane.empty()) {
            continue;
        }
        Entry& head = lane.front();
        bool runnable = _headRunnable(head);
        if (!runnable && fireWatchdog && head.strong && head.strong->exec_.blocked &&
            now - head.strong->exec_.blockedSince >= watchdog_) {
            head.strong->exec_.abort = true;
            runnable = true;
        }
        if (runnable) {
            nextLane_ = (laneIndex + 1) % lanes_.size();
            return head.strong;
        }
    }
    return nullptr;
}

Timeline::RealClock::time_point Timeline::_nextWatchdogDeadline() const {
    auto deadline = RealClock::time_point::max();
    for (auto const& lane : lanes_) {
        if (!lane.empty() && lane.front().strong && lane.front().strong->exec_.blocked) {
            deadline = std::min(deadline, lane.front().strong->exec_.blockedSince + watchdog_);
        }
    }
    return deadline;
}

void Timeline::_run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        _sweepReleased();
        std::shared_ptr<MTLCommandBuffer> buffer;
        if (!paused_) {
            buffer = _findRunnable(true);
        }
        if (!buffer) {
            changed_.notify_all();
            auto deadline = paused_ ? RealClock::time_point::max() : _nextWatchdogDeadline();
            if (deadline == RealClock::time_point::max()) {
                wake_.wait(lock);
            } else {
                wake_.wait_until(lock, deadline);
            }
            continue;
        }
        executing_ = true;
        buffer->status_.store(MTLCommandBufferStatusScheduled, std::memory_order_release);
        bool abort = buffer->exec_.abort;
        buffer->exec_.blocked = false;
        lock.unlock();

        bool done = abort || TimelineExecutor::run(*buffer) == TimelineExecutor::Step::Done;
        if (done) {
            TimelineExecutor::finish(*buffer, *log_);
        }

        lock.lock();
        std::shared_ptr<MTLCommandBuffer> popped;
        if (done) {
            for (auto& lane : lanes_) {
                if (!lane.empty() && lane.front().raw == buffer.get()) {
                    popped = std::move(lane.front().strong);
                    lane.pop_front();
                    break;
                }
            }
            buffer->exec_.finished = true;
        } else {
            buffer->exec_.blocked = true;
            buffer->exec_.blockedSince = RealClock::now();
        }
        executing_ = false;
        changed_.notify_all();
        // The last references may go here, and with them the device: never
        // under the lock.
        lock.unlock();
        popped.reset();
        buffer.reset();
        lock.lock();
    }
    changed_.notify_all();
}

}  // namespace detail
}  // namespace varmo::platform::metal
