#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "graphics/metal/MetalEngineHarness.h"
#include "varmo/graphics/metal/MetalTexture2D.h"

namespace varmo::test::metal {

using namespace varmo::graphics;
using namespace varmo::platform::metal;
using texture::MetalTexture2D;

// An engine harness per test; the validation listener fails every test that
// leaves Metal validation errors behind.
class MetalGraphicsTest : public ::testing::Test {
protected:
    using FrameView = MetalEngineHarness::FrameView;

    MetalRenderingManager& manager() { return engine->manager(); }

    // A view of the whole 800 x 600 drawable drawing into `targets`.
    static FrameView screenView(std::vector<std::uint32_t> targets = {0}) {
        FrameView v;
        v.rectangle = {0, 0, 800, 600};
        v.targets = std::move(targets);
        return v;
    }

    std::shared_ptr<MTLTexture> colorTexture(std::uint64_t w = 16, std::uint64_t h = 16) {
        auto d = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(MTLPixelFormatRGBA8Unorm, w, h, false);
        d->setUsage(MTLTextureUsageShaderRead | MTLTextureUsageRenderTarget);
        d->setStorageMode(MTLStorageModePrivate);
        return engine->mtlDevice->newTextureWithDescriptor(*d);
    }

    std::unique_ptr<MetalEngineHarness> engine = std::make_unique<MetalEngineHarness>();
};

// Runs `call` and checks that it throws std::out_of_range with exactly `text`.
inline void expectOutOfRange(std::function<void()> const& call, std::string const& text) {
    try {
        call();
        ADD_FAILURE() << "expected std::out_of_range(\"" << text << "\")";
    } catch (std::out_of_range const& e) {
        EXPECT_EQ(std::string(e.what()), text);
    }
}

// The records of `kind` in the buffer's log, in order.
inline std::vector<CommandRecord> recordsOf(MTLCommandBuffer const& buffer, CommandKind kind) {
    std::vector<CommandRecord> out;
    for (auto const& r : buffer.commandLog()) {
        if (r.kind == kind) {
            out.push_back(r);
        }
    }
    return out;
}

// The events a buffer waits for, in order.
inline std::vector<MTLEvent const*> waitedEvents(MTLCommandBuffer const& buffer) {
    std::vector<MTLEvent const*> out;
    for (auto const& r : recordsOf(buffer, CommandKind::WaitForEvent)) {
        out.push_back(r.event.event);
    }
    return out;
}

}  // namespace varmo::test::metal
