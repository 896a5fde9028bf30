#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "varmo/image/ImageData.h"
#include "varmo/platform/metal/MTLResources.h"
#include "varmo/platform/metal/MTLTypes.h"

namespace varmo::platform::metal {

class MTLDevice;
class CAMetalDrawable;

namespace detail {

struct TimelineExecutor;

// The layer's drawables and what shows on screen. A drawable is busy while
// someone holds it or while it is the one on screen; at most the layer's
// maximum drawable count are busy. Shared with the drawables, which give
// their slot back from whatever thread drops them last.
class DrawablePool : public std::enable_shared_from_this<DrawablePool> {
public:
    std::shared_ptr<CAMetalDrawable> acquire();
    void handleReleased(std::size_t slot, std::uint64_t generation);
    // On the timeline: `slot` is now on screen, showing `image`.
    void presented(std::size_t slot, std::uint64_t generation, std::shared_ptr<image::ImageData const> image);

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::shared_ptr<MTLDevice> device;
    MTLPixelFormat pixelFormat = MTLPixelFormatBGRA8Unorm;
    std::uint64_t maximumDrawableCount = 3;
    CGSize drawableSize;
    std::chrono::nanoseconds timeout = std::chrono::seconds(1);
    int waiters = 0;
    std::shared_ptr<image::ImageData const> lastImage;
    std::uint64_t presentedCount = 0;

    struct Slot {
        std::shared_ptr<MTLTexture> texture;
        std::uint64_t generation = 0;
        bool held = false;
        bool onScreen = false;
    };
    std::vector<Slot> slots;

    std::size_t busyCount() const;
};

}  // namespace detail

// One image the layer can show. It goes back to its layer when every
// reference to it is gone, unless it is the image on screen, which goes
// back once its successor's presentation has completed.
class CAMetalDrawable {
public:
    ~CAMetalDrawable();
    CAMetalDrawable(CAMetalDrawable const&) = delete;
    CAMetalDrawable& operator=(CAMetalDrawable const&) = delete;

    std::shared_ptr<MTLTexture> const& texture() const { return texture_; }

private:
    friend class detail::DrawablePool;
    friend class MTLCommandBuffer;
    friend struct detail::TimelineExecutor;

    CAMetalDrawable(std::shared_ptr<detail::DrawablePool> pool, std::size_t slot, std::uint64_t generation,
                    std::shared_ptr<MTLTexture> texture);

    std::shared_ptr<detail::DrawablePool> pool_;
    std::size_t slot_;
    std::uint64_t generation_;
    std::shared_ptr<MTLTexture> texture_;
    // Set by the first presentDrawable that names it.
    std::atomic<bool> presentRequested_{false};
};

// The host view's layer: a small pool of drawables of its size and format,
// and the last image presented on it.
class CAMetalLayer {
public:
    CAMetalLayer();
    CAMetalLayer(CAMetalLayer const&) = delete;
    CAMetalLayer& operator=(CAMetalLayer const&) = delete;

    std::shared_ptr<MTLDevice> device() const;
    void setDevice(std::shared_ptr<MTLDevice> device);
    // BGRA8Unorm by default; BGRA8Unorm and RGBA8Unorm are accepted.
    MTLPixelFormat pixelFormat() const;
    void setPixelFormat(MTLPixelFormat format);
    // 3 by default; 2 and 3 are accepted.
    std::uint64_t maximumDrawableCount() const;
    void setMaximumDrawableCount(std::uint64_t count);
    CGSize drawableSize() const;
    void setDrawableSize(CGSize size);

    // The next free drawable. With none free it waits up to the time-out,
    // then returns null. Null at once without a device or with an empty
    // drawable size.
    std::shared_ptr<CAMetalDrawable> nextDrawable();

    // How long nextDrawable waits, on the engine clock: 1 s by default.
    std::chrono::nanoseconds nextDrawableTimeout() const;
    void setNextDrawableTimeout(std::chrono::nanoseconds timeout);

    // Test hooks: the last presented image as RGBA8888 (null before the first
    // present), how many presents have completed, how many threads wait in
    // nextDrawable and how many drawables are busy.
    std::shared_ptr<image::ImageData const> lastPresentedImage() const;
    std::uint64_t presentedCount() const;
    int nextDrawableWaiterCount() const;
    std::size_t drawablesInUse() const;
    // Writes the last presented image as a PNG file when this build has the
    // PNG encoder; false (with a log line) otherwise or on failure.
    bool writeLastPresentedImagePng(std::string const& path) const;

private:
    std::shared_ptr<detail::DrawablePool> pool_;
};

}  // namespace varmo::platform::metal
