#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "varmo/platform/metal/Metal.h"

namespace varmo::platform::metal {
// Failure messages name the code.
inline void PrintTo(ValidationCode code, std::ostream* os) {
    *os << validationCodeName(code);
}
}  // namespace varmo::platform::metal

namespace varmo::test::metal {

using namespace varmo::platform::metal;

// A device with a render queue and a blit queue. Tests that provoke
// validation errors take them with `takeErrors`; the listener fails any test
// that leaves some behind.
class MetalTest : public ::testing::Test {
public:
    void SetUp() override {
        device = createSystemDefaultDevice();
        renderQueue = device->newCommandQueue();
        blitQueue = device->newCommandQueue();
    }

    // The codes raised since the last call, in order.
    std::vector<ValidationCode> takeErrors() {
        std::vector<ValidationCode> codes;
        for (auto const& e : device->takeValidationErrors()) {
            codes.push_back(e.code);
        }
        return codes;
    }

    std::shared_ptr<MTLTexture> texture(MTLPixelFormat format, std::uint64_t w, std::uint64_t h,
                                        MTLTextureUsage usage = MTLTextureUsageShaderRead |
                                                                MTLTextureUsageRenderTarget,
                                        MTLStorageMode storage = MTLStorageModePrivate) {
        auto d = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(format, w, h, false);
        d->setUsage(usage);
        d->setStorageMode(storage);
        return device->newTextureWithDescriptor(*d);
    }

    std::shared_ptr<MTLBuffer> bufferWith(std::vector<std::uint8_t> const& bytes) {
        auto b = device->newBufferWithLength(bytes.size(), MTLResourceStorageModeShared);
        std::copy(bytes.begin(), bytes.end(), static_cast<std::uint8_t*>(b->contents()));
        return b;
    }

    // Commits `cb` and waits for it on the timeline.
    static void run(std::shared_ptr<MTLCommandBuffer> const& cb) {
        cb->commit();
        cb->waitUntilCompleted();
    }

    std::shared_ptr<MTLDevice> device;
    std::shared_ptr<MTLCommandQueue> renderQueue;
    std::shared_ptr<MTLCommandQueue> blitQueue;
};

}  // namespace varmo::test::metal
