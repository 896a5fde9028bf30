#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "varmo/base/toolkit/RectangleT.h"
#include "varmo/base/toolkit/SizeT.h"
#include "varmo/graphics/device/GraphicsDeviceInfo.h"
#include "varmo/graphics/metal/MetalGraphicsDevice.h"
#include "varmo/graphics/metal/MetalRenderTarget.h"
#include "varmo/graphics/metal/MetalRenderingManager.h"
#include "varmo/graphics/metal/MetalResourceManager.h"
#include "varmo/graphics/view/IViewport.h"
#include "varmo/platform/metal/Metal.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test::metal {

// The Metal engine's calls into the device and the rendering manager, in the
// engine's order, with a small stand-in for the technique's encoder handling:
// what drives the back end until the engine itself exists. Used by tests and
// benchmarks.
class MetalEngineHarness {
public:
    using Size = ::varmo::base::toolkit::SizeT<unsigned int>;
    using Rectangle = ::varmo::base::toolkit::RectangleT<int>;

    // One view of a frame. With a render view its viewport counts, else
    // `rectangle`; `targets` are the render-target indices of its passes, in
    // order (empty: a technique with no pass).
    struct FrameView {
        ::varmo::view::IRenderView* view = nullptr;
        Rectangle rectangle{0, 0, 0, 0};
        bool visible = true;
        std::vector<std::uint32_t> targets{0};
        // The view's own drawing and clearing (its technique's render and
        // renderEmpty) in place of the stand-in below, when set.
        std::function<void(bool first)> draw;
        std::function<void(bool first)> clear;

        Rectangle viewport() const { return view != nullptr ? view->getViewport().getRectangle() : rectangle; }
        bool hasArea() const {
            auto const r = viewport();
            return r.width > 0 && r.height > 0;
        }
    };

    // The engine's initialisation: the device on a new Metal device and
    // layer, the view size (2 x 2 for an empty one), then initialize.
    explicit MetalEngineHarness(Size viewSize = {800u, 600u}) {
        mtlDevice = ::varmo::platform::metal::createSystemDefaultDevice();
        layer = std::make_shared<::varmo::platform::metal::CAMetalLayer>();
        layer->setDevice(mtlDevice);
        info.deviceType = 3;
        info.metalDevice = mtlDevice;
        info.metalLayer = layer;
        device = std::make_shared<::varmo::graphics::MetalGraphicsDevice>(info, nullptr);
        device->setViewSize(viewSize.width == 0 || viewSize.height == 0 ? Size(2u, 2u) : viewSize);
        device->initialize();
    }

    ~MetalEngineHarness() {
        // The manager commits what it still holds; the handlers of frames
        // still on the GPU then run before the Metal device goes.
        device.reset();
        if (mtlDevice) {
            mtlDevice->resumeTimeline();
            mtlDevice->drainTimeline();
        }
    }

    ::varmo::graphics::MetalRenderingManager& manager() const { return *device->getRenderingManager(); }

    void start() {
        manager().initialize();
        manager().prepare(device->getViewSize());
        if (manager().isRenderable()) {
            device->prepareResources();
        }
        started = true;
        skipNextFrame = true;
    }

    void addView(::varmo::view::IRenderView* view) { manager().addRenderViewResizeListener(view); }

    void updateViewSize(Size size) {
        if (!device || !started) {
            return;
        }
        device->setViewSize(size);
        if (manager().isRenderable()) {
            manager().resize(size);
        } else {
            manager().prepare(size);
            device->prepareResources();
        }
    }

    // One display-link tick's drawing; true when a view was drawn or cleared.
    bool render(std::vector<FrameView> const& views, bool needsDrawing = true) {
        auto& m = manager();
        if (!m.isReady() || !m.isRenderable() || !needsDrawing || views.empty()) {
            return false;
        }
        m.waitRenderingSemaphore();
        auto const count = m.getSwapChainImageCount();
        device->getResourceManager()->autoReleaseResources((m.getCurrentSwapchainIndex() + 1) % count);
        if (skipNextFrame) {
            skipNextFrame = false;
        } else {
            m.nextFrame();
        }
        m.clearRenderCommandEncoders();
        if (onFrameBegun) {
            onFrameBegun();
        }
        bool first = true;
        bool any = false;
        for (auto const& v : views) {
            if (v.visible && v.hasArea()) {
                m.setNeedClear(first);
                v.draw ? v.draw(first) : drawView(v, first);
            } else if (v.hasArea()) {
                v.clear ? v.clear(first) : clearArea(v, first);
            } else {
                continue;
            }
            first = false;
            any = true;
        }
        if (afterViews) {
            afterViews();
        }
        if (any) {
            m.endRenderCommandEncoding();
            m.swap();
        } else {
            m.signalRenderingSemaphore();
        }
        m.setNeedDrawable(true);
        return any;
    }

    // The engine's stop after its views are released.
    void stop() {
        device->unprepareResources();
        manager().reset();
        started = false;
    }

    void release() {
        manager().destroy();
        device->release();
    }

    // The technique's encoder handling for one view.
    void drawView(FrameView const& v, bool first) {
        auto& m = manager();
        if (v.targets.empty()) {
            return;
        }
        _acquireAndWait();
        for (auto index : v.targets) {
            if (!m.getRenderCommandEncoder(index)) {
                auto const& target = m.getRenderTarget(v.view, index);
                auto color = target->getTargetCount() == 1 ? target->getMTLColorTexture(0)
                                                            : target->getMTLColorTexture(m.getCurrentSwapchainIndex());
                auto descriptor = ::varmo::platform::metal::MTLRenderPassDescriptor::renderPassDescriptor();
                auto& c = descriptor->colorAttachments()[0];
                c.setTexture(color);
                c.setLoadAction(first ? ::varmo::platform::metal::MTLLoadActionClear : ::varmo::platform::metal::MTLLoadActionLoad);
                c.setStoreAction(::varmo::platform::metal::MTLStoreActionStore);
                c.setClearColor(clearColor);
                auto depth = target->getMTLDepthStencilTexture();
                descriptor->depthAttachment().setTexture(depth);
                descriptor->depthAttachment().setLoadAction(::varmo::platform::metal::MTLLoadActionClear);
                descriptor->depthAttachment().setStoreAction(::varmo::platform::metal::MTLStoreActionStore);
                descriptor->stencilAttachment().setTexture(depth);
                descriptor->stencilAttachment().setLoadAction(::varmo::platform::metal::MTLLoadActionClear);
                descriptor->stencilAttachment().setStoreAction(::varmo::platform::metal::MTLStoreActionStore);
                m.makeNewRenderCommandEncoder(index, descriptor);
            }
            _setViewport(m.getRenderCommandEncoder(index), v.viewport());
        }
    }

    // The technique's renderEmpty: target 0 only.
    void clearArea(FrameView const& v, bool first) {
        FrameView zero = v;
        zero.targets = {0};
        drawView(zero, first);
    }

    ::varmo::graphics::device::GraphicsDeviceInfo info;
    std::shared_ptr<::varmo::platform::metal::MTLDevice> mtlDevice;
    std::shared_ptr<::varmo::platform::metal::CAMetalLayer> layer;
    std::shared_ptr<::varmo::graphics::MetalGraphicsDevice> device;
    ::varmo::platform::metal::MTLClearColor clearColor{0.0, 0.0, 1.0, 1.0};
    bool started = false;
    bool skipNextFrame = false;
    // Test hooks: after the frame has begun (slot chosen, encoders dropped),
    // and after the last view, before the frame is committed.
    std::function<void()> onFrameBegun;
    std::function<void()> afterViews;

private:
    void _acquireAndWait() {
        auto& m = manager();
        if (m.needDrawable()) {
            m.acquireNextDrawable();
            m.setNeedDrawable(false);
        }
        m.encodeEventWait();
    }

    static void _setViewport(::varmo::graphics::MetalRenderingManager::Encoder const& encoder, Rectangle r) {
        if (!encoder) {
            return;
        }
        auto const w = static_cast<int>(encoder->renderTargetWidth());
        auto const h = static_cast<int>(encoder->renderTargetHeight());
        int const x = std::clamp(r.x, 0, w);
        int const y = std::clamp(r.y, 0, h);
        int const width = std::clamp(r.width, 0, w - x);
        int const height = std::clamp(r.height, 0, h - y);
        encoder->setViewport(::varmo::platform::metal::MTLViewport{double(x), double(y), double(width), double(height), 0.0,
                                                          1.0});
        encoder->setScissorRect(::varmo::platform::metal::MTLScissorRect{std::uint64_t(x), std::uint64_t(y),
                                                                std::uint64_t(width), std::uint64_t(height)});
    }
};

}  // namespace varmo::test::metal
