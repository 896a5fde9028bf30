#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "varmo/base/toolkit/SizeT.h"

namespace varmo::graphics::effect {
class VulkanEffectTechnique;
}

namespace varmo::graphics {

class VulkanDrawingManager;
class VulkanGraphicsDevice;

// Drives the frames of the Vulkan back end: makes the drawing manager, hands
// it to the device and prepares it, then per frame acquires an image, waits
// for its fence, releases what the image's previous frame left behind, records
// through the caller's step, submits and presents. Render thread only.
class VulkanFrameDriver {
public:
    using Size = base::toolkit::SizeT<unsigned int>;
    // Records the frame into manager.getCurrentCommandBuffer(); must not throw.
    using RecordStep = std::function<void(VulkanDrawingManager& manager)>;

    // `device` must have its surface and queues (prepareRender) and outlive
    // the driver.
    explicit VulkanFrameDriver(VulkanGraphicsDevice* device);
    ~VulkanFrameDriver();
    VulkanFrameDriver(VulkanFrameDriver const&) = delete;
    VulkanFrameDriver& operator=(VulkanFrameDriver const&) = delete;

    // Attaches a new drawing manager, prepares the device's resources and the
    // frames for `size`. True when frames can be drawn; a size with a zero
    // side prepares nothing until the first resize.
    bool start(Size size);
    // One frame. False, with nothing recorded, while the manager is not ready
    // or not renderable or has no swap chain, and when acquiring fails (logged).
    bool drawFrame(RecordStep const& record);
    void resize(Size size);
    void updateSurface(void* surface, Size size);
    // Waits for the device and releases the frames, the swap chain, the
    // manager and the device's resources.
    void stop();

    // Techniques whose framebuffers follow the swap chain: resize and
    // updateSurface drop them before the targets go and rebuild them once
    // the new targets exist. Held weakly; a technique is added once.
    void addTechnique(std::shared_ptr<effect::VulkanEffectTechnique> const& technique);
    void removeTechnique(std::shared_ptr<effect::VulkanEffectTechnique> const& technique);

    std::shared_ptr<VulkanDrawingManager> const& getDrawingManager() const { return manager_; }
    std::uint64_t getSkippedFrameCount() const { return skippedFrames_; }

private:
    // Every swap-chain (re)creation: the image count to the resource manager,
    // and command buffers and fences to match it.
    void _afterSwapChainCreated();
    void _dropFramebuffers();
    void _rebuildFramebuffers();

    VulkanGraphicsDevice* device_;
    std::shared_ptr<VulkanDrawingManager> manager_;
    std::uint64_t skippedFrames_ = 0;
    std::vector<std::weak_ptr<effect::VulkanEffectTechnique>> techniques_;
};

}  // namespace varmo::graphics
