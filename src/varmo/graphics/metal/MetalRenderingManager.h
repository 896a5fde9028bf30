#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "varmo/base/event/Event.h"
#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/base/toolkit/RectangleT.h"
#include "varmo/base/toolkit/SizeT.h"
#include "varmo/graphics/GraphicsEnums.h"
#include "varmo/platform/metal/Dispatch.h"
#include "varmo/platform/metal/MTLRenderPassDescriptor.h"
#include "varmo/platform/metal/MTLTypes.h"

namespace varmo::platform::metal {
class CAMetalDrawable;
class CAMetalLayer;
class MTLCommandBuffer;
class MTLCommandQueue;
class MTLDevice;
class MTLEvent;
class MTLRenderCommandEncoder;
}  // namespace varmo::platform::metal

namespace varmo::graphics::view {
class IGraphicsView;
}

namespace varmo::graphics {

namespace texture {
class MetalTexture2D;
}

class MetalGraphicsDevice;
class MetalRenderTarget;

// The depth-stencil texture of a target. The pixel format is kept with the
// description but depth textures are always Depth32Float_Stencil8.
struct DepthTargetCreateInfo {
    platform::metal::MTLPixelFormat pixelFormat = platform::metal::MTLPixelFormatDepth32Float_Stencil8;
    SamplerFilterType minFilter = SamplerFilterType::Nearest;
    SamplerFilterType magFilter = SamplerFilterType::Nearest;
    SamplerWrapType wrapS = SamplerWrapType::ClampToEdge;
    SamplerWrapType wrapT = SamplerWrapType::ClampToEdge;
};

// One additional (off-screen) render target of a view.
struct MetalRenderTargetCreateInfo {
    // The entry of the technique description that asked for it; kept only.
    std::uint32_t targetIndex = 0;
    std::uint32_t colorTextureCount = 1;
    base::toolkit::SizeT<unsigned int> size;
    platform::metal::MTLPixelFormat colorFormat = platform::metal::MTLPixelFormatBGRA8Unorm;
    SamplerFilterType minFilter = SamplerFilterType::Nearest;
    SamplerFilterType magFilter = SamplerFilterType::Nearest;
    SamplerWrapType wrapS = SamplerWrapType::ClampToEdge;
    SamplerWrapType wrapT = SamplerWrapType::ClampToEdge;
    DepthTargetCreateInfo depth;
};

// Turns the engine's per-frame drawing into Metal work on screen: the layer
// and its drawables, a render queue and an upload queue, the two command
// buffers of the current frame, the frames-in-flight semaphore, one render
// encoder per render-target index, the drawable-backed default target and
// the views' additional targets.
//
// The swap-chain slot names which of the frames in flight the CPU writes
// now; every per-frame ring of the back end is indexed by it.
//
// Render thread only, except the completion handlers, which run on the GPU
// timeline and signal nothing but the semaphore object they captured.
class MetalRenderingManager {
public:
    using Size = base::toolkit::SizeT<unsigned int>;
    using Layer = std::shared_ptr<platform::metal::CAMetalLayer>;
    using Device = std::shared_ptr<platform::metal::MTLDevice>;
    using CommandQueue = std::shared_ptr<platform::metal::MTLCommandQueue>;
    using CommandBuffer = std::shared_ptr<platform::metal::MTLCommandBuffer>;
    using Encoder = std::shared_ptr<platform::metal::MTLRenderCommandEncoder>;
    using EventPtr = std::shared_ptr<platform::metal::MTLEvent>;
    using Descriptor = std::shared_ptr<platform::metal::MTLRenderPassDescriptor>;
    using Target = std::shared_ptr<MetalRenderTarget>;
    using TextureRef = std::shared_ptr<texture::MetalTexture2D>;

    // Makes no Metal call.
    MetalRenderingManager(MetalGraphicsDevice* graphicsDevice, Device device, Layer layer);
    ~MetalRenderingManager();
    MetalRenderingManager(MetalRenderingManager const&) = delete;
    MetalRenderingManager& operator=(MetalRenderingManager const&) = delete;

    // Three drawables in BGRA8Unorm, new semaphores, one event list per
    // slot, the two queues and the resize listener; ready afterwards.
    void initialize();
    // With a non-empty size: sizes the drawable, makes the default target,
    // begins the first frame in slot 0 and acquires a drawable; renderable
    // afterwards. An empty size changes nothing.
    void prepare(Size size);
    // Neither ready nor renderable: targets, queues, encoders and event
    // lists go. A frame begun but not committed is committed unpresented
    // first, so that nothing waits behind it on the GPU.
    void reset();
    void destroy() { reset(); }
    bool isReady() const { return ready; }
    bool isRenderable() const { return renderable; }

    // Frame, in the engine's order.
    void waitRenderingSemaphore();
    void nextFrame();
    void clearRenderCommandEncoders();
    void acquireNextDrawable();
    bool needDrawable() const { return needDrawable_; }
    void setNeedDrawable(bool need) { needDrawable_ = need; }
    void setNeedClear(bool need) { needClear = need; }
    bool isClearNeeded() const { return needClear; }
    // Opens the encoder of target `index` on the frame's render buffer and
    // keeps it under `index`. The encoder open before it, if any, is ended
    // first: a command buffer takes one open encoder at a time.
    Encoder makeNewRenderCommandEncoder(std::uint32_t index, Descriptor const& descriptor);
    // The encoder of target `index` in this frame, or empty. One that was
    // ended because another target's encoder opened is reopened on its
    // descriptor with every attachment loaded, so that nothing is cleared
    // twice and callers keep seeing one encoder per target per frame.
    Encoder getRenderCommandEncoder(std::uint32_t index);
    void endRenderCommandEncoding();
    // Commits the frame and presents the drawable; the render buffer's
    // completion gives the frame's permit back.
    void swap();
    // Ends a frame in which nothing was drawn: both buffers are committed,
    // nothing is presented and the permit comes back at once.
    void signalRenderingSemaphore();
    std::uint32_t getCurrentSwapchainIndex() const { return currentSlot; }
    std::uint32_t getSwapChainImageCount() const;
    void setDepthBias(float slope, float units) { depthBias = {slope, units}; }
    // (slope, units).
    std::pair<float, float> getDepthBias() const { return depthBias; }

    // Upload ordering.
    // A new command buffer of the upload queue, already enqueued; empty
    // without a queue.
    CommandBuffer getBlitCommandBuffer();
    void commitBlitCommandBuffer(CommandBuffer const& buffer, EventPtr const& event);
    // Registers an upload's event with the current slot. An event that no
    // wait of the current frame can cover any more (the frame is committed)
    // goes with the next frame's slot instead.
    void addEvent(EventPtr event);
    // Makes the frame's synchronisation buffer wait for every event of the
    // current slot.
    void encodeEventWait();

    // Render targets. Index 0 is the default target whatever the view; n
    // the view's additional target n - 1. A view without additional targets
    // throws std::out_of_range("map::at:  key not found"), an index past them
    // std::out_of_range("vector").
    Target const& getRenderTarget(view::IGraphicsView const* view, std::uint32_t index) const;
    Target createTextureRenderTarget(view::IGraphicsView const* view, MetalRenderTargetCreateInfo info,
                                     bool remember);
    // The view's additional target `ordinal` (0 the first) for a technique
    // that is built again: the one already there when its remembered record
    // matches `info` (position, size, formats, samplers), else a new one
    // made and remembered in its place, or appended when the view has fewer.
    Target provideTextureRenderTarget(view::IGraphicsView const* view, std::size_t ordinal,
                                      MetalRenderTargetCreateInfo const& info);
    // Remakes the view's remembered targets, in order, at the rectangle's size.
    void recreateAdditionalRenderTargets(view::IGraphicsView const* view,
                                         base::toolkit::RectangleT<int> const& rectangle);
    void addRenderViewResizeListener(view::IGraphicsView* view);
    void _onRenderViewResized(base::event::Event const& event);

    // Layer.
    void resize(Size size);
    Size getLayerSize() const;
    platform::metal::MTLPixelFormat getLayerFormat() const;
    void updateLayer(Layer layer, Size const& size);
    void setNativeLayer(Layer layer);

    // Waits up to 100 ms per queue, on the engine clock, for both queues to
    // finish. A shut-down call: a frame begun but not committed is committed
    // unpresented first. Without queues it returns at once.
    void waitForIdle();

    // What the frame and the tests look at.
    Target const& getDefaultRenderTarget() const { return defaultTarget; }
    CommandBuffer const& getRenderCommandBuffer() const { return renderCommandBuffer; }
    CommandBuffer const& getSyncCommandBuffer() const { return syncCommandBuffer; }
    EventPtr const& getFrameEvent() const { return frameEvent; }
    CommandQueue const& getRenderQueue() const { return renderQueue; }
    CommandQueue const& getBlitQueue() const { return blitQueue; }
    platform::metal::dispatch_semaphore_t const& getFrameSemaphore() const { return frameSemaphore; }
    // The events registered under `slot` (empty past the lists).
    std::vector<EventPtr> const& getSlotEvents(std::uint32_t slot) const;
    // Events waiting for the next frame's slot.
    std::vector<EventPtr> const& getCarriedEvents() const { return carriedEvents; }
    std::vector<MetalRenderTargetCreateInfo> const& getRenderTargetCreateInfos(
        view::IGraphicsView const* view) const;
    Layer const& getLayer() const { return layer; }
    Device const& getDevice() const { return device; }
    base::event::EventListenerPtr const& getResizeListener() const { return resizeListener; }

private:
    struct EncoderEntry {
        Encoder encoder;
        // Kept to reopen the target later in the frame.
        platform::metal::MTLRenderPassDescriptor descriptor;
        bool open = false;
    };

    void _createDefaultRenderTarget();
    TextureRef _createDepthTexture(Size size, DepthTargetCreateInfo const& info);
    void _endOpenEncoder();
    // Commits the current frame's buffers, unpresented and without giving a
    // permit back, when they are still open.
    void _closeOpenFrame();
    // Events of the current slot that no wait of this frame covers go with
    // the next frame.
    void _carryUnwaitedEvents();

    std::uint32_t currentSlot = 0;
    std::vector<std::vector<EventPtr>> slotEvents;
    std::vector<EventPtr> carriedEvents;
    // How many of the current slot's events the last encodeEventWait covered.
    std::size_t waitedEventCount = 0;
    std::map<view::IGraphicsView const*, std::vector<Target>> additionalTargets;
    std::map<view::IGraphicsView const*, std::vector<MetalRenderTargetCreateInfo>> targetCreateInfos;
    Target defaultTarget;
    base::event::EventListenerPtr resizeListener;
    CommandQueue renderQueue;
    CommandQueue blitQueue;
    CommandBuffer renderCommandBuffer;
    CommandBuffer syncCommandBuffer;
    EventPtr frameEvent;
    std::unordered_map<std::uint32_t, EncoderEntry> encoders;
    EncoderEntry* openEncoder = nullptr;
    // Set by endRenderCommandEncoding: the frame takes no encoder any more.
    bool encodingEnded = false;
    // True from the commit of a frame's buffers until the next frame begins.
    bool frameCommitted = true;
    // The last drawable handed to a present, so that a frame that acquired
    // none does not present it a second time.
    std::weak_ptr<platform::metal::CAMetalDrawable> lastPresented;
    Device device;
    bool renderable = false;
    bool ready = false;
    bool needClear = false;
    bool needDrawable_ = false;
    std::pair<float, float> depthBias{0.0f, 0.0f};
    platform::metal::dispatch_semaphore_t frameSemaphore;
    platform::metal::dispatch_semaphore_t renderIdleSemaphore;
    platform::metal::dispatch_semaphore_t blitIdleSemaphore;
    Layer layer;
    MetalGraphicsDevice* graphicsDevice;
};

}  // namespace varmo::graphics
