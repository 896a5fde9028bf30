#pragma once

#include <vk_mem_alloc.h>
#include <vulkan/vulkan.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "varmo/graphics/device/IGraphicsDevice.h"

namespace varmo::content::asset {
class AssetManager;
}

namespace varmo::graphics::effect {
class VulkanShaderBase;
}

namespace varmo::graphics {

class VulkanCommandQueue;
class VulkanDevice;
class VulkanDrawingManager;
class VulkanImage;
class VulkanInstance;
class VulkanResourceManager;

// Filter by SamplerFilterType, address mode by SamplerWrapType.
inline constexpr VkFilter VulkanSamplerFilterType[] = {VK_FILTER_NEAREST, VK_FILTER_LINEAR};
inline constexpr VkSamplerAddressMode VulkanSamplerAddressMode[] = {VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,
                                                                    VK_SAMPLER_ADDRESS_MODE_REPEAT};

// The graphics device of the Vulkan back end: the instance, the logical device
// and its queues, the presentation surface, the command pools, the resource
// manager, the sampler cache and the compiled shaders, and the drawing
// manager that turns recording into frames. Render thread only.
//
// Lifecycle: initialize, prepareRender (surface and queues), setDrawingManager,
// prepareResource; then unprepareResource, unprepareRender and release.
class VulkanGraphicsDevice : public device::IGraphicsDevice {
public:
    // One image barrier and the stage masks it is recorded with.
    struct ImageLayoutBarrier {
        VkImageMemoryBarrier barrier;
        VkPipelineStageFlags srcStages;
        VkPipelineStageFlags dstStages;
    };

    // Keeps `info`, which must outlive the device; makes no Vulkan object.
    VulkanGraphicsDevice(std::vector<const char*> layers, std::vector<const char*> instanceExtensions,
                         std::vector<const char*> deviceExtensions, device::GraphicsDeviceInfo const& info,
                         std::shared_ptr<content::asset::AssetManager> const& assets);
    ~VulkanGraphicsDevice() override;
    VulkanGraphicsDevice(VulkanGraphicsDevice const&) = delete;
    VulkanGraphicsDevice& operator=(VulkanGraphicsDevice const&) = delete;

    std::string toString() const override { return {}; }
    std::shared_ptr<base::object::IObject> memberwiseClone() const override { return nullptr; }

    // Instance, GPU list and logical device. Stops at the first failure, logs
    // its result, leaves nothing alive and throws std::runtime_error.
    void initialize() override;
    // Tears every Vulkan object down, the drawing manager's included; safe to
    // call more than once and after a failed initialize.
    void release() override;
    device::GraphicsDeviceInfo const& getInfo() const override { return *deviceInfo_; }

    // Usage StaticDraw makes a buffer written in place, any other one buffer
    // per swap-chain image. Index types other than 5 and 6 throw
    // std::logic_error("not support"). The flags are not read.
    std::shared_ptr<buffer::IVertexBuffer> createVertexBuffer(
        std::shared_ptr<buffer::VertexComponent const> component, BufferUsageType usage, unsigned count,
        bool flag) override;
    std::shared_ptr<buffer::IIndexBuffer> createIndexBuffer(DataType type, BufferUsageType usage,
                                                            unsigned count, bool flag) override;
    std::shared_ptr<texture::ITexture> createTexture2D(int width, int height, image::PixelFormat format,
                                                       SamplerFilterType minFilter,
                                                       SamplerFilterType magFilter, SamplerWrapType wrapS,
                                                       SamplerWrapType wrapT, bool useMipmap, bool flag,
                                                       bool perFrameStaging) override;
    // A texture without an image; the first upload makes it. Size and format
    // are not read.
    // getCachedTexture: one texture per image object, uploaded once; the cache
    // holds the image until removeCachedTexture or unprepareResource.
    std::shared_ptr<texture::ITexture> const& getCachedTexture(std::shared_ptr<image::ImageData> const& image,
                                                               SamplerFilterType minFilter,
                                                               SamplerFilterType magFilter,
                                                               SamplerWrapType wrapS, SamplerWrapType wrapT,
                                                               bool useMipmap, bool perFrameStaging) override;
    void removeCachedTexture(std::shared_ptr<image::ImageData> const& image) override;

    // Index 0: empty. Otherwise the first colour texture of the view's target
    // of that index for the current frame; std::out_of_range past the list.
    std::shared_ptr<texture::ITexture> getRenderTargetTexture(view::IGraphicsView* view,
                                                              unsigned index) override;
    // Render targets of this back end come from the drawing manager: empty.
    std::shared_ptr<device::IRenderTarget> createRenderTarget2D(
        std::shared_ptr<texture::ITexture> colorTexture,
        device::RenderTargetDescriptor const& descriptor) override;
    std::shared_ptr<effect::ShaderProgram> getShaderProgram(std::string const&, std::string const&) override {
        return nullptr;
    }
    void addVertexShader(std::string const&, std::string const&) override {}
    void addFragmentShader(std::string const&, std::string const&) override {}
    void drawPrimitive(std::shared_ptr<renderable::IRenderable const>) override {}
    std::shared_ptr<device::IRenderingContext> const& getRenderingContext() const override;
    std::shared_ptr<texture::ITexture> const& getDefaultTexture() const override { return defaultTexture_; }
    std::shared_ptr<device::IRenderTarget> const& getDefaultRenderTarget() const override {
        return defaultRenderTarget_;
    }
    void flush() const override {}
    void finish() const override {}
    base::toolkit::SizeT<unsigned int> getViewSize() const override { return viewSize_; }
    void setViewSize(base::toolkit::SizeT<unsigned int> const& size) override { viewSize_ = size; }

    // Probes the first GPU with a throw-away instance and logs the verdict.
    static bool SupportVulkan();
    // The verdict for one GPU: API 1.1.87 or later, at least 16 sampled images
    // per descriptor set, and dynamic indexing of sampled-image arrays.
    static bool MeetsRequirements(VkPhysicalDeviceProperties const& properties,
                                  VkPhysicalDeviceFeatures const& features);

    VkResult createVulkanInstance(std::vector<const char*>& layers, std::vector<const char*>& extensions,
                                  const char* title);
    VkResult enumeratePhysicalDevices(VkPhysicalDevice& first);
    VkResult handShakeWithDevice(VkPhysicalDevice gpu, std::vector<const char*>& layers,
                                 std::vector<const char*>& extensions);
    void _checkIfRgbOptimalTileSupported() { rgbOptimalTileSupported_ = false; }

    // Makes the surface from the host's native view and remembers the view.
    VkResult createSurface(void* view);
    void destroySurface();
    // The surface from the description's native handle, then the queues.
    void prepareRender();
    void prepareCommandQueues();
    // The command pool, the resource manager and the default texture: the
    // asset grid (nearest, repeat) or, without it, 2 x 2 opaque white (linear,
    // clamp to edge). The drawing manager is attached first.
    void prepareResource();
    VkCommandPool createCommandPool(std::shared_ptr<VulkanCommandQueue> const& queue, unsigned flags);
    void unprepareResource();
    void unprepareRender();
    void waitForDeviceIdle();

    void* getNativeSurface() const { return nativeSurface_; }
    VkSurfaceKHR getSurface() const { return surface_; }
    std::shared_ptr<VulkanInstance> const& getInstance() const { return instance_; }
    std::shared_ptr<VulkanDevice> const& getDevice() const { return vulkanDevice_; }
    // The logical device handle; null before initialize and after release.
    VkDevice getVkDevice() const;
    std::shared_ptr<VulkanResourceManager> const& getResourceManager() const { return resourceManager_; }
    std::shared_ptr<VulkanDrawingManager> const& getDrawingManager() const { return drawingManager_; }
    void setDrawingManager(std::shared_ptr<VulkanDrawingManager> manager) {
        drawingManager_ = std::move(manager);
    }
    std::vector<VkCommandPool> const& getCommandPools() const { return commandPools_; }
    std::vector<VkPhysicalDevice> const& getPhysicalDevices() const { return physicalDevices_; }
    std::size_t getSamplerCount() const { return samplers_.size(); }
    bool isRgbOptimalTileSupported() const { return rgbOptimalTileSupported_; }
    // Off by default. On, texture and render-target colour images can also be
    // copied out (transfer source), which read-back and diagnostics need.
    void setImagesCopyable(bool copyable) { imagesCopyable_ = copyable; }
    bool areImagesCopyable() const { return imagesCopyable_; }

    // Where the default texture's bitmap comes from: the asset path and the
    // loading flag in, the bitmap out (empty when there is none).
    using AssetImageLoader =
        std::function<std::shared_ptr<image::ImageData>(std::string const& path, bool flag)>;
    void setAssetImageLoader(AssetImageLoader loader) { assetImageLoader_ = std::move(loader); }
    static constexpr const char* kDefaultTexturePath = "svc/images/grid_32x32.png";

    void addShader(std::string name, std::shared_ptr<effect::VulkanShaderBase> shader);
    std::shared_ptr<effect::VulkanShaderBase> getShader(std::string const& name) const;

    // One sampler per key of SamplerType; the mipmap flag only tells cache
    // entries apart. Samplers live until release.
    VkSampler findOrCreateSampler(SamplerFilterType minFilter, SamplerFilterType magFilter,
                                  SamplerWrapType wrapS, SamplerWrapType wrapT, bool useMipmap);

    // An image of the resource manager with its view (whose image field is
    // filled here); empty, with a log line, when either cannot be made.
    std::shared_ptr<VulkanImage> createImage(const VkImageCreateInfo* image, VkImageViewCreateInfo* view,
                                             const VmaAllocationCreateInfo* allocation);

    // Records one image barrier; `aspect` has no effect.
    void setImageLayout(VkCommandBuffer const& cmd, VkImage image, unsigned aspect, VkImageLayout oldLayout,
                        VkImageLayout newLayout, VkImageSubresourceRange const& range, unsigned srcStages,
                        unsigned dstStages);
    // The barrier setImageLayout records: access masks and stages follow the
    // two layouts, the rules of the new layout applied last.
    static ImageLayoutBarrier MakeImageLayoutBarrier(VkImage image, VkImageLayout oldLayout,
                                                     VkImageLayout newLayout,
                                                     VkImageSubresourceRange const& range,
                                                     VkPipelineStageFlags srcStages,
                                                     VkPipelineStageFlags dstStages);

    // Waits for the device, compacts host-visible buffer memory and logs the
    // time it took; true when an allocation moved.
    bool defragmentVMA();

private:
    void _destroyCommandPools();
    void _initializeDefaultGraphicsResources();

    device::GraphicsDeviceInfo const* deviceInfo_;
    std::shared_ptr<VulkanInstance> instance_;
    std::shared_ptr<VulkanDevice> vulkanDevice_;
    VkSurfaceKHR surface_ = VK_NULL_HANDLE;
    void* nativeSurface_ = nullptr;
    base::toolkit::SizeT<unsigned int> viewSize_;
    std::shared_ptr<texture::ITexture> defaultTexture_;
    std::vector<const char*> layerNames_;
    std::vector<const char*> instanceExtensions_;
    std::vector<const char*> deviceExtensions_;
    std::unordered_map<std::string, std::shared_ptr<effect::VulkanShaderBase>> shaders_;
    std::vector<VkCommandPool> commandPools_;
    std::vector<VkPhysicalDevice> physicalDevices_;
    std::unordered_map<std::uint32_t, VkSampler> samplers_;
    std::shared_ptr<VulkanResourceManager> resourceManager_;
    std::shared_ptr<VulkanDrawingManager> drawingManager_;
    std::shared_ptr<content::asset::AssetManager> assetManager_;
    bool rgbOptimalTileSupported_ = false;
    std::unordered_map<std::shared_ptr<image::ImageData>, std::shared_ptr<texture::ITexture>> textureCache_;
    std::shared_ptr<device::IRenderTarget> defaultRenderTarget_;
    // Whether this device counts among the shader compiler's users.
    bool attachedToShaderCompiler_ = false;
    bool imagesCopyable_ = false;
    AssetImageLoader assetImageLoader_;
};

}  // namespace varmo::graphics
