#include "varmo/platform/metal/CAMetalLayer.h"

#include <fstream>

#include "varmo/common/Log.h"
#include "varmo/platform/metal/Dispatch.h"
#include "varmo/platform/metal/MTLDevice.h"
#include "varmo/platform/metal/Validation.h"

#include "varmo/image/ImageEncoder.h"

namespace varmo::platform::metal {

namespace detail {

std::size_t DrawablePool::busyCount() const {
    std::size_t n = 0;
    for (auto const& s : slots) {
        n += (s.held || s.onScreen) ? 1 : 0;
    }
    return n;
}

std::shared_ptr<CAMetalDrawable> DrawablePool::acquire() {
    std::unique_lock<std::mutex> lock(mutex);
    if (!device) {
        common::log2Error(common::kTagCore, "nextDrawable: the layer has no device");
        return nullptr;
    }
    auto width = static_cast<std::uint64_t>(drawableSize.width);
    auto height = static_cast<std::uint64_t>(drawableSize.height);
    if (width == 0 || height == 0) {
        common::log2Warn(common::kTagCore, "nextDrawable: the drawable size is empty");
        return nullptr;
    }
    ++waiters;
    bool free = detail::waitUntilEngineTime(changed, lock, base::time::steadyNow() + timeout,
                                            [this] { return busyCount() < maximumDrawableCount; });
    --waiters;
    if (!free) {
        return nullptr;
    }
    std::size_t index = 0;
    while (index < slots.size() && (slots[index].held || slots[index].onScreen)) {
        ++index;
    }
    if (index == slots.size()) {
        slots.emplace_back();
    }
    Slot& slot = slots[index];
    if (!slot.texture || slot.texture->width() != width || slot.texture->height() != height ||
        slot.texture->pixelFormat() != pixelFormat) {
        auto d = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(pixelFormat, width, height, false);
        d->setUsage(MTLTextureUsageRenderTarget);
        d->setStorageMode(MTLStorageModePrivate);
        slot.texture = device->newTextureWithDescriptor(*d);
        if (!slot.texture) {
            return nullptr;
        }
        slot.texture->setLabel("drawable " + std::to_string(index));
    }
    slot.held = true;
    ++slot.generation;
    return std::shared_ptr<CAMetalDrawable>(
        new CAMetalDrawable(shared_from_this(), index, slot.generation, slot.texture));
}

void DrawablePool::handleReleased(std::size_t index, std::uint64_t generation) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (index < slots.size() && slots[index].generation == generation) {
            slots[index].held = false;
        }
    }
    changed.notify_all();
}

void DrawablePool::presented(std::size_t index, std::uint64_t generation,
                             std::shared_ptr<image::ImageData const> image) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto& s : slots) {
            s.onScreen = false;
        }
        if (index < slots.size() && slots[index].generation == generation) {
            slots[index].onScreen = true;
        }
        lastImage = std::move(image);
        ++presentedCount;
    }
    changed.notify_all();
}

}  // namespace detail

CAMetalDrawable::CAMetalDrawable(std::shared_ptr<detail::DrawablePool> pool, std::size_t slot,
                                 std::uint64_t generation, std::shared_ptr<MTLTexture> texture)
    : pool_(std::move(pool)), slot_(slot), generation_(generation), texture_(std::move(texture)) {}

CAMetalDrawable::~CAMetalDrawable() {
    pool_->handleReleased(slot_, generation_);
}

CAMetalLayer::CAMetalLayer() : pool_(std::make_shared<detail::DrawablePool>()) {}

std::shared_ptr<MTLDevice> CAMetalLayer::device() const {
    std::lock_guard<std::mutex> lock(pool_->mutex);
    return pool_->device;
}

void CAMetalLayer::setDevice(std::shared_ptr<MTLDevice> device) {
    std::lock_guard<std::mutex> lock(pool_->mutex);
    pool_->device = std::move(device);
}

MTLPixelFormat CAMetalLayer::pixelFormat() const {
    std::lock_guard<std::mutex> lock(pool_->mutex);
    return pool_->pixelFormat;
}

void CAMetalLayer::setPixelFormat(MTLPixelFormat format) {
    std::unique_lock<std::mutex> lock(pool_->mutex);
    if (format != MTLPixelFormatBGRA8Unorm && format != MTLPixelFormatRGBA8Unorm) {
        auto device = pool_->device;
        lock.unlock();
        std::string message = "CAMetalLayer setPixelFormat: " + std::to_string(format) +
                              " is not a format the layer can show (BGRA8Unorm or RGBA8Unorm)";
        if (device) {
            device->reportValidation(ValidationCode::InvalidPixelFormat, std::move(message));
        } else {
            detail::unownedValidationLog().report(ValidationCode::InvalidPixelFormat, std::move(message));
        }
        return;
    }
    pool_->pixelFormat = format;
}

std::uint64_t CAMetalLayer::maximumDrawableCount() const {
    std::lock_guard<std::mutex> lock(pool_->mutex);
    return pool_->maximumDrawableCount;
}

void CAMetalLayer::setMaximumDrawableCount(std::uint64_t count) {
    std::unique_lock<std::mutex> lock(pool_->mutex);
    if (count < 2 || count > 3) {
        auto device = pool_->device;
        lock.unlock();
        std::string message =
            "CAMetalLayer setMaximumDrawableCount: " + std::to_string(count) + " is outside 2 to 3";
        if (device) {
            device->reportValidation(ValidationCode::DrawableCountOutOfRange, std::move(message));
        } else {
            detail::unownedValidationLog().report(ValidationCode::DrawableCountOutOfRange,
                                                  std::move(message));
        }
        return;
    }
    pool_->maximumDrawableCount = count;
    lock.unlock();
    pool_->changed.notify_all();
}

CGSize CAMetalLayer::drawableSize() const {
    std::lock_guard<std::mutex> lock(pool_->mutex);
    return pool_->drawableSize;
}

void CAMetalLayer::setDrawableSize(CGSize size) {
    std::lock_guard<std::mutex> lock(pool_->mutex);
    pool_->drawableSize = size;
}

std::shared_ptr<CAMetalDrawable> CAMetalLayer::nextDrawable() {
    return pool_->acquire();
}

std::chrono::nanoseconds CAMetalLayer::nextDrawableTimeout() const {
    std::lock_guard<std::mutex> lock(pool_->mutex);
    return pool_->timeout;
}

void CAMetalLayer::setNextDrawableTimeout(std::chrono::nanoseconds timeout) {
    std::lock_guard<std::mutex> lock(pool_->mutex);
    pool_->timeout = timeout;
}

std::shared_ptr<image::ImageData const> CAMetalLayer::lastPresentedImage() const {
    std::lock_guard<std::mutex> lock(pool_->mutex);
    return pool_->lastImage;
}

std::uint64_t CAMetalLayer::presentedCount() const {
    std::lock_guard<std::mutex> lock(pool_->mutex);
    return pool_->presentedCount;
}

int CAMetalLayer::nextDrawableWaiterCount() const {
    std::lock_guard<std::mutex> lock(pool_->mutex);
    return pool_->waiters;
}

std::size_t CAMetalLayer::drawablesInUse() const {
    std::lock_guard<std::mutex> lock(pool_->mutex);
    return pool_->busyCount();
}

bool CAMetalLayer::writeLastPresentedImagePng(std::string const& path) const {
    auto image = lastPresentedImage();
    if (!image) {
        common::log2Warn(common::kTagCore, "writeLastPresentedImagePng: nothing was presented");
        return false;
    }
    try {
        auto bytes = image::ImageEncoder().encode(*image, image::ImageFormat::PNG, false);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<char const*>(bytes->getBegin()), bytes->getLength());
        if (!out) {
            common::log2Error(common::kTagCore, "writeLastPresentedImagePng: cannot write %s", path.c_str());
            return false;
        }
        return true;
    } catch (std::exception const& e) {
        common::log2Error(common::kTagCore, "writeLastPresentedImagePng: %s", e.what());
        return false;
    }
}

}  // namespace varmo::platform::metal
