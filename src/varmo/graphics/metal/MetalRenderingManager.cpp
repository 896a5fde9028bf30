/*
 * Drives frames on a Metal render queue beside a separate upload queue. After initialize and
 * prepare, a frame consists of two command buffers: a sync buffer that waits for upload events and
 * then signals the frame event, and a render buffer that waits for that event before drawing. swap
 * commits both and presents, while signalRenderingSemaphore commits without presenting; either
 * gives back the permit taken by waitRenderingSemaphore. frameCommitted tells whether a frame is
 * still open and decides where new events go. The manager also owns the default target and the
 * additional targets of each view, which it rebuilds on resize.
 */
#include "varmo/graphics/metal/MetalRenderingManager.h"

#include <stdexcept>

#include "varmo/base/functional/Delegate.h"
#include "varmo/graphics/metal/MetalGraphicsDevice.h"
#include "varmo/graphics/metal/MetalRenderTarget.h"
#include "varmo/graphics/metal/MetalTexture2D.h"
#include "varmo/graphics/view/IGraphicsView.h"
#include "varmo/graphics/view/IViewport.h"
#include "varmo/platform/metal/CAMetalLayer.h"
#include "varmo/platform/metal/MTLCommandBuffer.h"
#include "varmo/platform/metal/MTLCommandEncoder.h"
#include "varmo/platform/metal/MTLDevice.h"
#include "varmo/platform/metal/MTLResources.h"

namespace varmo::graphics {

using namespace platform::metal;

namespace {

// Also sets the number of frame permits and event slots, through getSwapChainImageCount.
constexpr std::uint64_t kDrawableCount = 3;
// 100 ms, given in nanoseconds as dispatch_time expects. It applies to each queue separately.
constexpr std::int64_t kIdleWaitNanoseconds = 100 * NSEC_PER_MSEC;
// Targets are drawn into and also wrapped as textures with a sampler, so they need both usages.
constexpr MTLTextureUsage kTargetUsage = MTLTextureUsageShaderRead | MTLTextureUsageRenderTarget;

// Signals `semaphore` when the buffer completes. The handler holds the
// semaphore itself: a later initialize may replace the manager's, and the
// manager may be gone by then.
void signalOnCompletion(MetalRenderingManager::CommandBuffer const& buffer, dispatch_semaphore_t semaphore) {
    // Has to run before the buffer is committed, because Metal accepts no completion handlers
    // after that.
    if (semaphore) {
        buffer->addCompletedHandler(
            [semaphore = std::move(semaphore)](MTLCommandBuffer&) { dispatch_semaphore_signal(semaphore); });
    }
}

// Returns a permit directly, for frames where no completion handler will do it.
void signalNow(dispatch_semaphore_t const& semaphore) {
    if (semaphore) {
        dispatch_semaphore_signal(semaphore);
    }
}

}  // namespace

MetalRenderingManager::MetalRenderingManager(MetalGraphicsDevice* graphicsDevice_, Device device_, Layer layer_)
    : device(std::move(device_)), layer(std::move(layer_)), graphicsDevice(graphicsDevice_) {}

MetalRenderingManager::~MetalRenderingManager() {
    // An open frame holds a render buffer waiting for an event that has not been signalled yet;
    // closing it lets the queue finish.
    _closeOpenFrame();
    // Views may outlive the manager and still hold the listener.
    if (resizeListener) {
        // The original callable captures `this`, so a resize event arriving later would reach a
        // destroyed object.
        resizeListener->callable = [](base::event::Event const&) {};
    }
}

void MetalRenderingManager::initialize() {
    currentSlot = 0;
    depthBias = {0.0f, 0.0f};
    if (layer) {
        layer->setMaximumDrawableCount(kDrawableCount);
        layer->setPixelFormat(MTLPixelFormatBGRA8Unorm);
    }
    // With a layer this starts at the drawable count set just above, 3, so up to three frames can
    // be in flight. Setting the count after this line would leave the two numbers out of step.
    frameSemaphore = dispatch_semaphore_create(static_cast<long>(getSwapChainImageCount()));
    // Both idle semaphores start at 0, so waitForIdle blocks until its marker buffer completes.
    renderIdleSemaphore = dispatch_semaphore_create(0);
    blitIdleSemaphore = dispatch_semaphore_create(0);
    // One event list per swap-chain image, indexed by currentSlot.
    slotEvents.resize(getSwapChainImageCount());
    // Work on two queues has no order between them; the events passed to addEvent are what make
    // rendering wait for uploads.
    if (device) {
        renderQueue = device->newCommandQueue();
        renderQueue->setLabel("render");
        blitQueue = device->newCommandQueue();
        blitQueue->setLabel("upload");
    }
    resizeListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this](base::event::Event const& event) { _onRenderViewResized(event); });
    ready = true;
    needDrawable_ = true;
}

// Opens the first frame itself, so it needs initialize to have run. A zero width or height leaves
// the manager unprepared and `renderable` unset.
void MetalRenderingManager::prepare(Size size) {
    if (size.width == 0 || size.height == 0) {
        return;
    }
    // Must come before _createDefaultRenderTarget, which takes the size of the depth texture from
    // the layer.
    if (layer) {
        layer->setDrawableSize(CGSize{static_cast<double>(size.width), static_cast<double>(size.height)});
    }
    _createDefaultRenderTarget();
    // The first frame runs in slot 0 on the buffers made here; events waiting
    // for a frame go with it.
    auto carried = std::move(carriedEvents);
    carriedEvents.clear();
    nextFrame();
    currentSlot = 0;
    if (!slotEvents.empty()) {
        slotEvents[0].insert(slotEvents[0].end(), carried.begin(), carried.end());
    }
    defaultTarget->acquireNextDrawable();
    renderable = true;
}

// Drops queues, encoders, events and additional targets. Both flags are cleared, so initialize and
// prepare have to run again before rendering goes on. The layer, semaphores and default target are
// kept.
void MetalRenderingManager::reset() {
    renderable = false;
    ready = false;
    additionalTargets.clear();
    targetCreateInfos.clear();
    currentSlot = 0;
    // Done while the render queue still exists, so the buffers of an open frame are committed
    // rather than abandoned.
    _closeOpenFrame();
    blitQueue.reset();
    openEncoder = nullptr;
    encoders.clear();
    encodingEnded = false;
    renderQueue.reset();
    slotEvents.clear();
    carriedEvents.clear();
    waitedEventCount = 0;
}

// 0 without a layer, a case nextFrame has to handle before its modulo.
std::uint32_t MetalRenderingManager::getSwapChainImageCount() const {
    return layer ? static_cast<std::uint32_t>(layer->maximumDrawableCount()) : 0;
}

// Takes one permit and blocks while all of them are held by frames in flight. Match each call with
// one swap or one signalRenderingSemaphore.
void MetalRenderingManager::waitRenderingSemaphore() {
    if (frameSemaphore) {
        dispatch_semaphore_wait(frameSemaphore, DISPATCH_TIME_FOREVER);
    }
}

// Opens a frame, closing one left open. On return the render buffer already waits for the frame
// event, so it cannot run before the sync buffer has been committed.
void MetalRenderingManager::nextFrame() {
    _closeOpenFrame();
    auto const count = getSwapChainImageCount();
    // With three images the slots run 0, 1, 2, 0. The test for 0 avoids a division by zero when
    // there is no layer.
    currentSlot = count == 0 ? 0 : (currentSlot + 1) % count;
    syncCommandBuffer.reset();
    renderCommandBuffer.reset();
    if (renderQueue) {
        syncCommandBuffer = renderQueue->commandBuffer();
        syncCommandBuffer->setLabel("frame sync");
        renderCommandBuffer = renderQueue->commandBuffer();
        renderCommandBuffer->setLabel("frame render");
    }
    if (currentSlot < slotEvents.size()) {
        // The slot's events from its previous use are dropped, and those that arrived after the
        // last commit or were not waited for take their place.
        auto& events = slotEvents[currentSlot];
        events.clear();
        events.insert(events.end(), carriedEvents.begin(), carriedEvents.end());
        carriedEvents.clear();
    }
    waitedEventCount = 0;
    // Without a render queue the frame stays marked as committed, so makeNewRenderCommandEncoder
    // returns null and addEvent goes on collecting for later.
    if (!syncCommandBuffer) {
        return;
    }
    // Enqueueing fixes the order on the queue whatever order they are
    // committed in.
    syncCommandBuffer->enqueue();
    renderCommandBuffer->enqueue();
    // A new event starts at 0, so the wait for 1 really blocks. One reused from an earlier frame
    // would already stand at 1 and let the render buffer through at once.
    frameEvent = device->newEvent();
    renderCommandBuffer->encodeWaitForEvent(frameEvent, 1);
    frameCommitted = false;
}

// Forgets the entries without calling endEncoding, so encoding must have been ended before. The
// pointer is cleared together with the map because it points into it.
void MetalRenderingManager::clearRenderCommandEncoders() {
    openEncoder = nullptr;
    encoders.clear();
    encodingEnded = false;
}

void MetalRenderingManager::acquireNextDrawable() {
    if (defaultTarget) {
        defaultTarget->acquireNextDrawable();
    }
}

// Starts a pass for `index`, replacing any entry already there. Returns null without a descriptor
// or when no frame is open for recording.
MetalRenderingManager::Encoder MetalRenderingManager::makeNewRenderCommandEncoder(std::uint32_t index,
                                                                                  Descriptor const& descriptor) {
    if (!descriptor || !renderCommandBuffer || frameCommitted) {
        return nullptr;
    }
    // Metal allows one open encoder per command buffer, so the current one has to end before the
    // next is created.
    _endOpenEncoder();
    EncoderEntry& entry = encoders[index];
    // Kept in the entry so that getRenderCommandEncoder can reopen the pass with the same
    // attachments.
    entry.descriptor = *descriptor;
    entry.encoder = renderCommandBuffer->renderCommandEncoderWithDescriptor(entry.descriptor);
    entry.open = true;
    openEncoder = &entry;
    encodingEnded = false;
    return entry.encoder;
}

// Returns the encoder for a target, resuming its pass if another target interrupted it. Null means
// makeNewRenderCommandEncoder was not called for this index since the last clear.
MetalRenderingManager::Encoder MetalRenderingManager::getRenderCommandEncoder(std::uint32_t index) {
    auto found = encoders.find(index);
    if (found == encoders.end()) {
        return nullptr;
    }
    EncoderEntry& entry = found->second;
    // Once encoding has ended or the frame is committed, the stored encoder is returned as it is
    // and may already be ended.
    if (entry.open || encodingEnded || frameCommitted || !renderCommandBuffer) {
        return entry.encoder;
    }
    // Ended early for another target: go on where it stopped.
    _endOpenEncoder();
    // A pass that began with a clear would wipe its own earlier drawing when reopened. If target 0
    // was cleared and drawn, then target 1 was opened, asking for 0 again starts a third encoder
    // that loads what the first one stored.
    for (auto& color : entry.descriptor.colorAttachments()) {
        color.setLoadAction(MTLLoadActionLoad);
    }
    entry.descriptor.depthAttachment().setLoadAction(MTLLoadActionLoad);
    entry.descriptor.stencilAttachment().setLoadAction(MTLLoadActionLoad);
    entry.encoder = renderCommandBuffer->renderCommandEncoderWithDescriptor(entry.descriptor);
    entry.open = true;
    openEncoder = &entry;
    return entry.encoder;
}

void MetalRenderingManager::endRenderCommandEncoding() {
    _endOpenEncoder();
    // Stops getRenderCommandEncoder from reopening passes; makeNewRenderCommandEncoder lifts this
    // again.
    encodingEnded = true;
}

// Does nothing when no encoder is open, so callers need not check. The entry stays in the map
// marked as not open, which is what makes a later getRenderCommandEncoder resume it.
void MetalRenderingManager::_endOpenEncoder() {
    if (openEncoder == nullptr) {
        return;
    }
    if (openEncoder->encoder) {
        openEncoder->encoder->endEncoding();
    }
    openEncoder->open = false;
    openEncoder = nullptr;
}

void MetalRenderingManager::swap() {
    if (frameCommitted) {
        // Nothing left to commit (the frame was closed for a shut-down); the
        // permit the frame took still comes back.
        signalNow(frameSemaphore);
        return;
    }
    _endOpenEncoder();
    _carryUnwaitedEvents();
    if (syncCommandBuffer) {
        // Releases the render buffer, whose first command waits for this value. It is encoded
        // after the upload waits, so drawing starts once those uploads are done.
        syncCommandBuffer->encodeSignalEvent(frameEvent, 1);
        syncCommandBuffer->commit();
    }
    if (renderCommandBuffer) {
        auto drawable = defaultTarget ? defaultTarget->getCurrentDrawable() : nullptr;
        // A drawable can be presented once. If none was acquired since the last swap, the current
        // one equals lastPresented and the frame is committed without presenting.
        if (drawable && drawable != lastPresented.lock()) {
            renderCommandBuffer->presentDrawable(drawable);
            lastPresented = drawable;
        }
        // The permit returns when the GPU finishes, not here, which is what bounds the number of
        // frames in flight.
        signalOnCompletion(renderCommandBuffer, frameSemaphore);
        renderCommandBuffer->commit();
    } else {
        signalNow(frameSemaphore);
    }
    frameCommitted = true;
}

// Ends a frame without presenting it. The permit returns at once instead of on completion. Use it
// in place of swap, not after it: on a committed frame it still signals, and the permit would come
// back twice.
void MetalRenderingManager::signalRenderingSemaphore() {
    if (!frameCommitted) {
        _endOpenEncoder();
        _carryUnwaitedEvents();
        if (syncCommandBuffer) {
            // The render buffer waits for this event; without it the queue
            // would stall behind an empty frame.
            syncCommandBuffer->encodeSignalEvent(frameEvent, 1);
            syncCommandBuffer->commit();
        }
        if (renderCommandBuffer) {
            renderCommandBuffer->commit();
        }
        frameCommitted = true;
    }
    signalNow(frameSemaphore);
}

// Commits an open frame without presenting it or returning its permit; a following swap or
// signalRenderingSemaphore does the latter. Without the event signal the render buffer would block
// the queue.
void MetalRenderingManager::_closeOpenFrame() {
    if (frameCommitted) {
        return;
    }
    _endOpenEncoder();
    if (syncCommandBuffer) {
        syncCommandBuffer->encodeSignalEvent(frameEvent, 1);
        syncCommandBuffer->commit();
    }
    if (renderCommandBuffer) {
        renderCommandBuffer->commit();
    }
    frameCommitted = true;
}

// Moves the tail of the slot's list, the events added after encodeEventWait, to the next frame.
// With 5 events of which 3 were waited for, the last 2 are carried over.
void MetalRenderingManager::_carryUnwaitedEvents() {
    if (currentSlot >= slotEvents.size()) {
        return;
    }
    auto& events = slotEvents[currentSlot];
    if (waitedEventCount < events.size()) {
        auto first = events.begin() + static_cast<std::ptrdiff_t>(waitedEventCount);
        carriedEvents.insert(carriedEvents.end(), first, events.end());
        events.erase(first, events.end());
    }
}

// Enqueued at once, so uploads run in the order their buffers were requested. A buffer that is
// requested and not committed holds back every later one on this queue.
MetalRenderingManager::CommandBuffer MetalRenderingManager::getBlitCommandBuffer() {
    if (!blitQueue) {
        return nullptr;
    }
    auto buffer = blitQueue->commandBuffer();
    buffer->enqueue();
    return buffer;
}

void MetalRenderingManager::commitBlitCommandBuffer(CommandBuffer const& buffer, EventPtr const& event) {
    if (!buffer) {
        return;
    }
    // Encoded last, so the event reaches 1 after the recorded copies. 1 is also the value
    // encodeEventWait waits for.
    if (event) {
        buffer->encodeSignalEvent(event, 1);
    }
    buffer->commit();
}

void MetalRenderingManager::addEvent(EventPtr event) {
    if (!event) {
        return;
    }
    // The sync buffer of a committed frame takes no more waits, so the event is kept for the next
    // frame. In an open frame it joins the current slot, where encodeEventWait has to be called
    // after it to have an effect.
    if (frameCommitted) {
        carriedEvents.push_back(std::move(event));
    } else if (currentSlot < slotEvents.size()) {
        slotEvents[currentSlot].push_back(std::move(event));
    }
}

// The waits go into the sync buffer, which precedes the render buffer on the queue. They therefore
// still cover draws that were recorded before this call.
void MetalRenderingManager::encodeEventWait() {
    if (!syncCommandBuffer || frameCommitted || currentSlot >= slotEvents.size()) {
        return;
    }
    auto const& events = slotEvents[currentSlot];
    for (auto const& event : events) {
        syncCommandBuffer->encodeWaitForEvent(event, 1);
    }
    // Marks the events covered so far; those added later lie beyond this count and are carried
    // over at commit.
    waitedEventCount = events.size();
}

std::vector<MetalRenderingManager::EventPtr> const& MetalRenderingManager::getSlotEvents(std::uint32_t slot) const {
    // Static, so the returned reference remains valid for a slot that does not exist.
    static std::vector<EventPtr> const none;
    return slot < slotEvents.size() ? slotEvents[slot] : none;
}

// Index 0 is the default target whatever the view; additional targets count from 1, so index 2 is
// element 1 of the view's list. An unknown view or an index past the list throws.
MetalRenderingManager::Target const& MetalRenderingManager::getRenderTarget(view::IGraphicsView const* view,
                                                                            std::uint32_t index) const {
    if (index == 0) {
        return defaultTarget;
    }
    auto found = additionalTargets.find(view);
    if (found == additionalTargets.end()) {
        throw std::out_of_range("map::at:  key not found");
    }
    if (index - 1 >= found->second.size()) {
        throw std::out_of_range("vector");
    }
    return found->second[index - 1];
}

// Appends to the view's list, so the first target made for a view gets index 1 in getRenderTarget.
// An info with a colorTextureCount of 0 makes the MetalRenderTarget constructor throw.
MetalRenderingManager::Target MetalRenderingManager::createTextureRenderTarget(
    view::IGraphicsView const* view, MetalRenderTargetCreateInfo info, bool remember) {
    auto descriptor = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(info.colorFormat, info.size.width,
                                                                               info.size.height, false);
    descriptor->setStorageMode(MTLStorageModePrivate);
    descriptor->setUsage(kTargetUsage);
    descriptor->setSwizzle(MTLTextureSwizzleChannelsMake(MTLTextureSwizzleRed, MTLTextureSwizzleGreen,
                                                         MTLTextureSwizzleBlue, MTLTextureSwizzleAlpha));
    auto color = device ? device->newTextureWithDescriptor(*descriptor) : nullptr;
    std::shared_ptr<MTLSamplerState> sampler;
    if (graphicsDevice != nullptr) {
        sampler = graphicsDevice->findOrCreateSamplerState(info.minFilter, info.magFilter, info.wrapS, info.wrapT,
                                                           false);
    }
    // Every colour texture wraps the one Metal texture.
    std::vector<std::shared_ptr<texture::ITexture>> colors;
    colors.reserve(info.colorTextureCount);
    for (std::uint32_t i = 0; i < info.colorTextureCount; ++i) {
        colors.push_back(std::make_shared<texture::MetalTexture2D>(graphicsDevice, color, sampler, false));
    }
    auto depth = _createDepthTexture(info.size, info.depth);
    auto target = std::make_shared<MetalRenderTarget>(std::move(colors), std::move(depth));
    additionalTargets[view].push_back(target);
    // False when rebuilding from existing records, which would otherwise be doubled on each
    // resize.
    if (remember) {
        targetCreateInfos[view].push_back(info);
    }
    return target;
}

namespace {

// Compares every setting that shapes the textures or samplers, so one difference is enough to
// rebuild the target.
bool sameTarget(MetalRenderTargetCreateInfo const& a, MetalRenderTargetCreateInfo const& b) {
    return a.targetIndex == b.targetIndex && a.colorTextureCount == b.colorTextureCount &&
           a.size.width == b.size.width && a.size.height == b.size.height && a.colorFormat == b.colorFormat &&
           a.minFilter == b.minFilter && a.magFilter == b.magFilter && a.wrapS == b.wrapS && a.wrapT == b.wrapT &&
           a.depth.pixelFormat == b.depth.pixelFormat && a.depth.minFilter == b.depth.minFilter &&
           a.depth.magFilter == b.depth.magFilter && a.depth.wrapS == b.depth.wrapS && a.depth.wrapT == b.depth.wrapT;
}

}  // namespace

// Returns the view's target at `ordinal`, counted from 0 without the default target, and reuses it
// when its settings are unchanged.
MetalRenderingManager::Target MetalRenderingManager::provideTextureRenderTarget(
    view::IGraphicsView const* view, std::size_t ordinal, MetalRenderTargetCreateInfo const& info) {
    // Both lookups add an empty list for a new view. createTextureRenderTarget then finds the keys
    // present, and these two references stay valid across its appends.
    auto& targets = additionalTargets[view];
    auto& infos = targetCreateInfos[view];
    // Records and targets stand in the same order while every target of the
    // view is remembered; past either list the target is new.
    if (ordinal >= targets.size() || ordinal >= infos.size() || targets.size() != infos.size()) {
        // The new target goes to the end of the list whatever the ordinal, so request ordinals in
        // ascending order from 0.
        return createTextureRenderTarget(view, info, true);
    }
    if (sameTarget(infos[ordinal], info) && targets[ordinal]) {
        return targets[ordinal];
    }
    auto made = createTextureRenderTarget(view, info, true);
    // createTextureRenderTarget appended both; move them into the slot.
    targets[ordinal] = made;
    infos[ordinal] = info;
    // The target lives on in its slot, so this removes just the duplicate at the end. With two
    // targets and a changed ordinal 1, the list grows to three and returns to two.
    targets.pop_back();
    infos.pop_back();
    return made;
}

// Appends targets without removing the old ones, so the caller clears the view's list first. Only
// width and height of the rectangle are used.
void MetalRenderingManager::recreateAdditionalRenderTargets(view::IGraphicsView const* view,
                                                            base::toolkit::RectangleT<int> const& rectangle) {
    auto found = targetCreateInfos.find(view);
    if (found == targetCreateInfos.end()) {
        return;
    }
    auto const infos = found->second;
    for (auto info : infos) {
        info.size = Size(rectangle.width, rectangle.height);
        createTextureRenderTarget(view, info, false);
    }
}

std::vector<MetalRenderTargetCreateInfo> const& MetalRenderingManager::getRenderTargetCreateInfos(
    view::IGraphicsView const* view) const {
    static std::vector<MetalRenderTargetCreateInfo> const none;
    auto found = targetCreateInfos.find(view);
    return found == targetCreateInfos.end() ? none : found->second;
}

// The listener is created by initialize, so a view registered before that is ignored.
void MetalRenderingManager::addRenderViewResizeListener(view::IGraphicsView* view) {
    if (view != nullptr && resizeListener) {
        view->addEventListener(view::kViewportChangedEvent, resizeListener);
    }
}

void MetalRenderingManager::_onRenderViewResized(base::event::Event const& event) {
    auto const* view = dynamic_cast<view::IGraphicsView const*>(event.sender);
    if (view == nullptr) {
        return;
    }
    // Cleared because rebuilding appends. The records are replayed in their order, so remembered
    // targets keep their indices, while those made without a record are gone.
    additionalTargets[view].clear();
    recreateAdditionalRenderTargets(view, view->getViewport().getRectangle());
}

void MetalRenderingManager::_createDefaultRenderTarget() {
    auto const size = getLayerSize();
    auto depth = _createDepthTexture(size, DepthTargetCreateInfo{MTLPixelFormatDepth32Float_Stencil8,
                                                                 SamplerFilterType::Linear,
                                                                 SamplerFilterType::Linear,
                                                                 SamplerWrapType::ClampToEdge,
                                                                 SamplerWrapType::ClampToEdge});
    defaultTarget = std::make_shared<MetalRenderTarget>(layer, std::move(depth), true);
}

// The pixel format is fixed here to the one MetalPipeline uses by default; `info` supplies the
// sampler settings.
MetalRenderingManager::TextureRef MetalRenderingManager::_createDepthTexture(Size size,
                                                                           DepthTargetCreateInfo const& info) {
    auto descriptor = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(MTLPixelFormatDepth32Float_Stencil8,
                                                                               size.width, size.height, false);
    descriptor->setUsage(kTargetUsage);
    descriptor->setStorageMode(MTLStorageModePrivate);
    // Prefers the layer's device, since a render pass cannot mix textures of different devices.
    auto owner = layer && layer->device() ? layer->device() : device;
    auto texture = owner ? owner->newTextureWithDescriptor(*descriptor) : nullptr;
    std::shared_ptr<MTLSamplerState> sampler;
    if (graphicsDevice != nullptr) {
        sampler = graphicsDevice->findOrCreateSamplerState(info.minFilter, info.magFilter, info.wrapS, info.wrapT,
                                                           false);
    }
    return std::make_shared<texture::MetalTexture2D>(graphicsDevice, std::move(texture), std::move(sampler), false);
}

void MetalRenderingManager::resize(Size size) {
    if (!layer) {
        return;
    }
    auto const current = layer->drawableSize();
    // An unchanged size returns early and saves rebuilding the depth texture.
    if (current == CGSize{static_cast<double>(size.width), static_cast<double>(size.height)}) {
        return;
    }
    layer->setDrawableSize(CGSize{static_cast<double>(size.width), static_cast<double>(size.height)});
    // Colour and depth attachments have to agree in size, so the depth texture follows the layer.
    // The target object itself stays, and pointers to it remain valid.
    auto depth = _createDepthTexture(size, DepthTargetCreateInfo{MTLPixelFormatDepth32Float_Stencil8,
                                                                 SamplerFilterType::Nearest,
                                                                 SamplerFilterType::Nearest,
                                                                 SamplerWrapType::ClampToEdge,
                                                                 SamplerWrapType::ClampToEdge});
    if (defaultTarget) {
        defaultTarget->resizeLayer(0, 0, std::move(depth));
    }
}

MetalRenderingManager::Size MetalRenderingManager::getLayerSize() const {
    if (!layer) {
        return {};
    }
    auto const size = layer->drawableSize();
    return Size(size.width, size.height);
}

MTLPixelFormat MetalRenderingManager::getLayerFormat() const {
    return layer ? layer->pixelFormat() : MTLPixelFormatInvalid;
}

// An existing default target holds its own reference to the earlier layer and keeps using it until
// prepare creates a new target.
void MetalRenderingManager::updateLayer(Layer layer_, Size const& size) {
    layer = std::move(layer_);
    if (layer) {
        layer->setDrawableSize(CGSize{static_cast<double>(size.width), static_cast<double>(size.height)});
    }
}

void MetalRenderingManager::setNativeLayer(Layer layer_) {
    layer = std::move(layer_);
}

// Commits an empty marker buffer on each queue and waits for its completion. The wait gives up
// after its deadline and the result is not reported, so returning does not prove that the GPU is
// idle.
void MetalRenderingManager::waitForIdle() {
    // An enqueued but uncommitted render buffer would hold back the marker behind it until the
    // wait timed out.
    _closeOpenFrame();
    // A function rather than a value, so the second wait gets its full 100 ms however long the
    // first took.
    auto const deadline = [] { return dispatch_time(DISPATCH_TIME_NOW, kIdleWaitNanoseconds); };
    if (renderQueue && renderIdleSemaphore) {
        auto buffer = renderQueue->commandBuffer();
        buffer->setLabel("render idle");
        signalOnCompletion(buffer, renderIdleSemaphore);
        buffer->commit();
        dispatch_semaphore_wait(renderIdleSemaphore, deadline());
    }
    if (blitQueue && blitIdleSemaphore) {
        auto buffer = blitQueue->commandBuffer();
        buffer->setLabel("upload idle");
        signalOnCompletion(buffer, blitIdleSemaphore);
        buffer->commit();
        dispatch_semaphore_wait(blitIdleSemaphore, deadline());
    }
}

}  // namespace varmo::graphics
