/*
 * Owns the Vulkan instance, logical device, surface, command pools, samplers and texture cache,
 * and makes buffers, textures and images on them. Bringing it up has a fixed order: initialize
 * makes the instance and the logical device on the first GPU, prepareRender adds the surface and
 * finds the queues, and prepareResource needs the graphics queue for its command pool and resource
 * manager. Images can be made from then on. The two unprepare methods undo the later stages, while
 * release takes down whatever exists, including a device that initialize left half made.
 */
#include "varmo/graphics/vulkan/VulkanGraphicsDevice.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "varmo/base/time/Clock.h"
#include "varmo/common/Log.h"
#include "varmo/graphics/SamplerType.h"
#include "varmo/graphics/buffer/BufferFactory.h"
#include "varmo/graphics/buffer/VertexComponent.h"
#include "varmo/graphics/vulkan/VulkanBuffer.h"
#include "varmo/graphics/vulkan/VulkanCommandQueue.h"
#include "varmo/graphics/vulkan/VulkanTexture2D.h"
#include "varmo/image/ImageData.h"
#include "varmo/graphics/vulkan/VulkanDevice.h"
#include "varmo/graphics/vulkan/VulkanDrawingManager.h"
#include "varmo/graphics/vulkan/VulkanImage.h"
#include "varmo/graphics/vulkan/VulkanInstance.h"
#include "varmo/graphics/vulkan/VulkanRenderTarget.h"
#include "varmo/graphics/vulkan/VulkanResourceManager.h"
#include "varmo/graphics/vulkan/VulkanShader.h"
#include "varmo/graphics/vulkan/VulkanShaderUtil.h"
#include "varmo/platform/vulkan/SurfaceProc.h"

namespace varmo::graphics {

using common::kTagCore;
using platform::vulkan::getSurfaceProcAddr;
using platform::vulkan::kCreateNativeSurfaceName;
using platform::vulkan::kNativeSurfaceCreateInfoType;
using platform::vulkan::NativeSurfaceCreateInfo;
using platform::vulkan::PFN_vkCreateNativeSurface;

namespace {

// Never filled: this back end has no OpenGL-style context.
std::shared_ptr<device::IRenderingContext> const _NullContext;

// getCachedTexture returns a reference, so its "no texture" answer needs an object that outlives
// the call.
std::shared_ptr<texture::ITexture> const kNoTexture;

// Compares the text, since equal names from different places need not share one pointer.
bool hasName(std::vector<const char*> const& names, const char* name) {
    for (const char* entry : names) {
        if (std::strcmp(entry, name) == 0) {
            return true;
        }
    }
    return false;
}

// The result code goes to the log alone; the exception carries just the text.
[[noreturn]] void fail(const char* what, VkResult result) {
    common::log2Error(kTagCore, "%s: %d", what, static_cast<int>(result));
    throw std::runtime_error(what);
}

}  // namespace

// The address of info is kept, not a copy: the object must live at least until prepareRender has
// read it. The name lists hold bare pointers, so their strings must stay valid too.
VulkanGraphicsDevice::VulkanGraphicsDevice(std::vector<const char*> layers,
                                           std::vector<const char*> instanceExtensions,
                                           std::vector<const char*> deviceExtensions,
                                           device::GraphicsDeviceInfo const& info,
                                           std::shared_ptr<content::asset::AssetManager> const& assets)
    : deviceInfo_(&info),
      layerNames_(std::move(layers)),
      instanceExtensions_(std::move(instanceExtensions)),
      deviceExtensions_(std::move(deviceExtensions)),
      assetManager_(assets) {}

VulkanGraphicsDevice::~VulkanGraphicsDevice() {
    common::log2Debug(kTagCore, "Destroy VulkanGraphicsDevice.");
}

// Gives a null handle before the logical device exists and after release, which waitForDeviceIdle
// uses to skip its wait.
VkDevice VulkanGraphicsDevice::getVkDevice() const {
    return vulkanDevice_ ? vulkanDevice_->getDevice() : VK_NULL_HANDLE;
}

void VulkanGraphicsDevice::initialize() {
    // The instance marks an initialised device. release resets it, so initialize can run again
    // after a release or a failure.
    if (instance_) {
        common::log2Warn(kTagCore, "The Vulkan graphics device is already initialised.");
        return;
    }
    // A half-made device is torn down before the failure leaves: the caller
    // only learns that initialisation failed.
    try {
        VkResult result = createVulkanInstance(layerNames_, instanceExtensions_, "Title");
        if (result != VK_SUCCESS) {
            fail("Failed to create the Vulkan instance", result);
        }
        // The callback's functions belong to this extension, so it is made when the extension was
        // among those requested.
        if (hasName(instanceExtensions_, VK_EXT_DEBUG_REPORT_EXTENSION_NAME)) {
            instance_->createDebugReportCallback();
        }

        VkPhysicalDevice first = VK_NULL_HANDLE;
        result = enumeratePhysicalDevices(first);
        if (result != VK_SUCCESS) {
            fail("Failed to enumerate the Vulkan GPUs", result);
        }
        // Enumeration can succeed with a count of zero, which leaves first null; no logical device
        // can be made from that.
        if (physicalDevices_.empty()) {
            fail("No Vulkan GPU was found", VK_ERROR_INITIALIZATION_FAILED);
        }

        result = handShakeWithDevice(first, layerNames_, deviceExtensions_);
        if (result != VK_SUCCESS) {
            fail("Failed to create the Vulkan logical device", result);
        }
        rgbOptimalTileSupported_ = false;
    } catch (...) {
        release();
        throw;
    }
    // Attached last, after everything that can fail above. The flag lets release detach exactly
    // once, and not at all when initialisation failed before this point.
    effect::VulkanShaderUtil::AttachDevice();
    attachedToShaderCompiler_ = true;
}

VkResult VulkanGraphicsDevice::createVulkanInstance(std::vector<const char*>& layers,
                                                    std::vector<const char*>& extensions, const char* title) {
    // The wrapper is stored before the instance is created, so after a failure it can exist with a
    // null handle. release checks for both.
    instance_ = std::make_shared<VulkanInstance>();
    instance_->areLayersSupported(layers);
    return instance_->createInstance(layers, extensions, title);
}

// Asks for the count first, then fills a list of that size. The second call may write fewer
// entries and lowers count to match, so the list is cut to it. The first GPU listed is the one
// initialize uses; there is no ranking.
VkResult VulkanGraphicsDevice::enumeratePhysicalDevices(VkPhysicalDevice& first) {
    std::uint32_t count = 0;
    VkResult const result = vkEnumeratePhysicalDevices(instance_->getInstance(), &count, nullptr);
    physicalDevices_.assign(count, VK_NULL_HANDLE);
    if (count > 0) {
        vkEnumeratePhysicalDevices(instance_->getInstance(), &count, physicalDevices_.data());
        physicalDevices_.resize(count);
    }
    first = physicalDevices_.empty() ? VK_NULL_HANDLE : physicalDevices_.front();
    return result;
}

VkResult VulkanGraphicsDevice::handShakeWithDevice(VkPhysicalDevice gpu, std::vector<const char*>& layers,
                                                   std::vector<const char*>& extensions) {
    vulkanDevice_ = std::make_shared<VulkanDevice>(gpu, instance_);
    // Queue families and properties are read before the logical device is created, because Vulkan
    // fixes a device's queues at its creation.
    vulkanDevice_->getPhysicalDeviceQueuesAndProperties();
    return vulkanDevice_->createDevice(layers, extensions);
}

// Children go before their parents: what lives on the logical device first, then the device, and
// the instance last. Steps test for what they destroy or work on lists that may be empty, so this
// can run after a failed initialize and more than once.
void VulkanGraphicsDevice::release() {
    common::log2Debug(kTagCore, "Release VulkanGraphicsDevice.");
    // Vulkan forbids destroying objects that submitted work still uses, so the wait comes before
    // any teardown.
    waitForDeviceIdle();
    if (drawingManager_) {
        // Whatever the frame loop left: targets, frame resources, the swap
        // chain and the semaphores all go before the device.
        drawingManager_->reset();
        if (auto const& swapChain = drawingManager_->getSwapchain()) {
            swapChain->destroySwapChain();
        }
        drawingManager_->destroy();
        drawingManager_.reset();
    }
    // Shaders and textures are let go while the resource manager and the logical device still
    // exist.
    shaders_.clear();
    defaultTexture_.reset();
    textureCache_.clear();
    resourceManager_.reset();
    _destroyCommandPools();
    // Read now, because the wrapper that holds the handle is reset further down.
    VkDevice const device = getVkDevice();
    for (auto const& [key, sampler] : samplers_) {
        vkDestroySampler(device, sampler, nullptr);
    }
    samplers_.clear();
    // The surface belongs to the instance and must go before it; the swap chain built on it was
    // destroyed above.
    destroySurface();
    if (vulkanDevice_) {
        // The wrapper can exist without a device when createDevice failed, in which case there is
        // no handle to destroy.
        if (vulkanDevice_->getDevice() != VK_NULL_HANDLE) {
            vulkanDevice_->destroyDevice();
        }
        vulkanDevice_.reset();
    }
    if (instance_) {
        if (instance_->getInstance() != VK_NULL_HANDLE) {
            // The debug callback is a child of the instance, so it goes first.
            instance_->destroyDebugReportCallback();
            instance_->destroyInstance();
        }
        instance_.reset();
    }
    physicalDevices_.clear();
    // Cleared before the call, so a repeated release does not detach a second time.
    if (attachedToShaderCompiler_) {
        attachedToShaderCompiler_ = false;
        effect::VulkanShaderUtil::DetachDevice();
    }
}

// The factory is given both a plain and a stream buffer class along with the usage. The last flag
// has no effect.
std::shared_ptr<buffer::IVertexBuffer> VulkanGraphicsDevice::createVertexBuffer(
    std::shared_ptr<buffer::VertexComponent const> component, BufferUsageType usage, unsigned count, bool) {
    return buffer::MakeVertexBuffer<buffer::VulkanVertexBuffer, buffer::VulkanStreamVertexBuffer>(
        this, std::move(component), usage, count);
}

std::shared_ptr<buffer::IIndexBuffer> VulkanGraphicsDevice::createIndexBuffer(DataType type, BufferUsageType usage,
                                                                              unsigned count, bool) {
    return buffer::MakeIndexBuffer<buffer::VulkanIndexBuffer, buffer::VulkanStreamIndexBuffer>(this, type, usage,
                                                                                              count);
}

// Width, height and format are ignored: the texture is set up here with its sampler and flags, and
// pixels come with a later upload. The sampler belongs to the device and may be shared by several
// textures, so a texture must not destroy it.
std::shared_ptr<texture::ITexture> VulkanGraphicsDevice::createTexture2D(int, int, image::PixelFormat,
                                                                         SamplerFilterType minFilter,
                                                                         SamplerFilterType magFilter,
                                                                         SamplerWrapType wrapS, SamplerWrapType wrapT,
                                                                         bool useMipmap, bool,
                                                                         bool perFrameStaging) {
    VkSampler const sampler = findOrCreateSampler(minFilter, magFilter, wrapS, wrapT, useMipmap);
    auto texture = std::make_shared<texture::VulkanTexture2D>(this, perFrameStaging);
    texture->setRgbOptimalTileSupported(rgbOptimalTileSupported_);
    texture->setUseMipmap(useMipmap);
    texture->setSampler(sampler);
    return texture;
}

// The image alone is the key. A later call with the same image but other filters or wrap modes
// gets the texture made by the first call, with its sampler. The returned reference points into
// the cache, so copy the pointer if it has to survive removeCachedTexture or unprepareResource.
std::shared_ptr<texture::ITexture> const& VulkanGraphicsDevice::getCachedTexture(
    std::shared_ptr<image::ImageData> const& image, SamplerFilterType minFilter, SamplerFilterType magFilter,
    SamplerWrapType wrapS, SamplerWrapType wrapT, bool useMipmap, bool) {
    if (!image) {
        return kNoTexture;
    }
    if (auto const found = textureCache_.find(image); found != textureCache_.end()) {
        return found->second;
    }
    std::shared_ptr<texture::ITexture> texture =
        createTexture2D(static_cast<int>(image->getWidth()), static_cast<int>(image->getHeight()),
                        image->getPixelFormat(), minFilter, magFilter, wrapS, wrapT, useMipmap, true, false);
    // Inserted before the upload, so the reference returned below is the cache's own entry and not
    // the local pointer, which has been moved from.
    auto const inserted = textureCache_.emplace(image, std::move(texture)).first;
    inserted->second->upload(image);
    return inserted->second;
}

// Makes the default texture once; unprepareResource drops it, so the next prepareResource makes it
// anew. The asset loader is optional, and without it or its image a generated texture takes over.
void VulkanGraphicsDevice::_initializeDefaultGraphicsResources() {
    if (defaultTexture_) {
        return;
    }
    std::shared_ptr<image::ImageData> image =
        assetImageLoader_ ? assetImageLoader_(kDefaultTexturePath, false) : nullptr;
    if (image) {
        defaultTexture_ = createTexture2D(static_cast<int>(image->getWidth()), static_cast<int>(image->getHeight()),
                                          image->getPixelFormat(), SamplerFilterType::Nearest,
                                          SamplerFilterType::Nearest, SamplerWrapType::Repeat,
                                          SamplerWrapType::Repeat, false, true, false);
    } else {
        defaultTexture_ = createTexture2D(2, 2, image::PixelFormat::RGB888, SamplerFilterType::Linear,
                                          SamplerFilterType::Linear, SamplerWrapType::ClampToEdge,
                                          SamplerWrapType::ClampToEdge, false, true, false);
        // Every byte is 0xFF, so each channel of the four pixels is at full value: a plain white 2
        // by 2 image.
        image = std::make_shared<image::ImageData>(2u, 2u, image::PixelFormat::RGB888);
        std::memset(image->getBuffer(), 0xFF, image->getLength());
    }
    defaultTexture_->upload(image);
}

void VulkanGraphicsDevice::removeCachedTexture(std::shared_ptr<image::ImageData> const& image) {
    textureCache_.erase(image);
}

// Index 0 has no texture to offer and gives null, as does a device without a drawing manager.
std::shared_ptr<texture::ITexture> VulkanGraphicsDevice::getRenderTargetTexture(view::IGraphicsView* view,
                                                                                unsigned index) {
    if (index == 0) {
        return nullptr;
    }
    if (!drawingManager_) {
        common::log2Warn(kTagCore, "No drawing manager: render target %u has no texture.", index);
        return nullptr;
    }
    VulkanDrawingManager::RenderTargets const targets = drawingManager_->getRenderTargets(view, index);
    // A set with one target is shared by all frames and read at position 0. Larger sets have one
    // per swap-chain image: with three targets and current image 2, position 2 is read. The
    // checked access throws if the set is empty.
    std::uint32_t const position = drawingManager_->getRenderTargetCount(view, index) < 2
                                       ? 0u
                                       : drawingManager_->getCurrentSwapchainIndex();
    return targets.at(position)->getColorTexture(0);
}

// Both arguments are ignored and nothing is made: callers share the one target held by the device.
std::shared_ptr<device::IRenderTarget> VulkanGraphicsDevice::createRenderTarget2D(
    std::shared_ptr<texture::ITexture>, device::RenderTargetDescriptor const&) {
    return defaultRenderTarget_;
}

std::shared_ptr<device::IRenderingContext> const& VulkanGraphicsDevice::getRenderingContext() const {
    return _NullContext;
}

// Versions are packed with the major number in the highest bits, then minor, then patch, so one
// integer comparison orders them: 1.1.80 fails, 1.1.87 passes and 1.2.0 passes whatever its patch.
// The limit and the feature must hold as well.
bool VulkanGraphicsDevice::MeetsRequirements(VkPhysicalDeviceProperties const& properties,
                                             VkPhysicalDeviceFeatures const& features) {
    return properties.apiVersion >= VK_MAKE_VERSION(1, 1, 87) &&
           properties.limits.maxDescriptorSetSampledImages >= 16 &&
           features.shaderSampledImageArrayDynamicIndexing == VK_TRUE;
}

// Probes with a short-lived instance of its own, without layers or extensions, so it can be called
// before any device object exists. The instance is destroyed again before the answer is returned.
bool VulkanGraphicsDevice::SupportVulkan() {
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "SupportTest";
    app.applicationVersion = 1;
    app.pEngineName = "SupportTest";
    app.engineVersion = 1;
    app.apiVersion = 0;
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &app;
    VkInstance instance = VK_NULL_HANDLE;
    VkResult const result = vkCreateInstance(&info, nullptr, &instance);

    bool supported = false;
    if (result == VK_SUCCESS) {
        std::uint32_t count = 0;
        vkEnumeratePhysicalDevices(instance, &count, nullptr);
        std::vector<VkPhysicalDevice> gpus(count);
        if (count > 0) {
            vkEnumeratePhysicalDevices(instance, &count, gpus.data());
            gpus.resize(count);
        }
        // Without a GPU there is nothing to ask: not supported.
        if (!gpus.empty()) {
            // Judges the first GPU listed, the same choice that initialize makes; a better one
            // further down the list does not count.
            VkPhysicalDeviceProperties properties{};
            VkPhysicalDeviceFeatures features{};
            vkGetPhysicalDeviceProperties(gpus.front(), &properties);
            vkGetPhysicalDeviceFeatures(gpus.front(), &features);
            supported = MeetsRequirements(properties, features);
        }
    }
    if (supported) {
        common::log2Info(kTagCore, "This device support required version of Vulkan API.");
    } else {
        common::log2Warn(kTagCore, "This device does not support required version of Vulkan API.");
    }
    // Still null when creation failed, in which case there is nothing to destroy.
    if (instance != VK_NULL_HANDLE) {
        vkDestroyInstance(instance, nullptr);
    }
    return supported;
}

// Looks the platform's create function up at run time. The lookup is made even without an
// instance, with a null handle; a missing function is reported as a missing extension. On failure
// surface_ is null, and nativeSurface_ changes on success alone.
VkResult VulkanGraphicsDevice::createSurface(void* view) {
    auto const create = reinterpret_cast<PFN_vkCreateNativeSurface>(
        getSurfaceProcAddr(instance_ ? instance_->getInstance() : VK_NULL_HANDLE, kCreateNativeSurfaceName));
    if (create == nullptr) {
        common::log2Error(kTagCore, "No surface can be made: the platform has no %s.",
                          kCreateNativeSurfaceName);
        return VK_ERROR_EXTENSION_NOT_PRESENT;
    }
    NativeSurfaceCreateInfo info{};
    info.sType = kNativeSurfaceCreateInfoType;
    info.pNext = nullptr;
    info.flags = 0;
    info.pView = view;
    VkResult const result = create(instance_->getInstance(), &info, nullptr, &surface_);
    if (result != VK_SUCCESS) {
        common::log2Error(kTagCore, "Surface creation failed: %d", static_cast<int>(result));
        surface_ = VK_NULL_HANDLE;
        return result;
    }
    // Remembered so that a surface update with the same view keeps the surface.
    nativeSurface_ = view;
    return result;
}

// The surface's swap chain must be gone by now, as Vulkan requires. Both members are cleared, so a
// second call returns at once.
void VulkanGraphicsDevice::destroySurface() {
    if (surface_ == VK_NULL_HANDLE) {
        return;
    }
    VkInstance const instance = instance_ ? instance_->getInstance() : VK_NULL_HANDLE;
    auto const destroy =
        reinterpret_cast<PFN_vkDestroySurfaceKHR>(getSurfaceProcAddr(instance, "vkDestroySurfaceKHR"));
    if (destroy != nullptr) {
        destroy(instance, surface_, nullptr);
    }
    surface_ = VK_NULL_HANDLE;
    nativeSurface_ = nullptr;
}

void VulkanGraphicsDevice::prepareRender() {
    // The native view travels as an integer in the device info and is turned back into a pointer
    // here. The surface comes first because the queue search below is given it.
    createSurface(reinterpret_cast<void*>(static_cast<std::uintptr_t>(deviceInfo_->reserved)));
    prepareCommandQueues();
}

void VulkanGraphicsDevice::prepareCommandQueues() {
    if (!vulkanDevice_) {
        common::log2Error(kTagCore, "No logical device: initialise the Vulkan graphics device first.");
        return;
    }
    // Drawing and presenting share this queue, so the search depends on the surface and has to be
    // repeated if support for another surface matters.
    vulkanDevice_->findGraphicsQueueWithPresentationSupport(surface_);
    vulkanDevice_->findTransferQueue();
}

// Needs the graphics queue that prepareCommandQueues finds; without it nothing is made and the
// resource manager stays as it was.
void VulkanGraphicsDevice::prepareResource() {
    std::shared_ptr<VulkanCommandQueue> const queue =
        vulkanDevice_ ? vulkanDevice_->getGraphicsQueue() : nullptr;
    if (!queue) {
        common::log2Error(kTagCore, "No graphics queue: prepare the render before the resources.");
        return;
    }
    // Transient tells the driver that the buffers are short-lived, and the reset flag lets each be
    // reset on its own instead of the whole pool at once.
    VkCommandPool const pool = createCommandPool(
        queue, VK_COMMAND_POOL_CREATE_TRANSIENT_BIT | VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT);
    resourceManager_ = std::make_shared<VulkanResourceManager>(vulkanDevice_.get(), queue, pool);
    // Comes after the resource manager is stored, since createImage returns null without one.
    _initializeDefaultGraphicsResources();
}

// Buffers from a pool can be submitted only to queues of the pool's family, so the index is taken
// from the given queue. The device keeps the pool in its list and destroys it later; callers must
// not. A failed creation returns null and records nothing.
VkCommandPool VulkanGraphicsDevice::createCommandPool(std::shared_ptr<VulkanCommandQueue> const& queue,
                                                      unsigned flags) {
    VkCommandPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    info.flags = flags;
    info.queueFamilyIndex = queue->getFamilyIndex();
    VkCommandPool pool = VK_NULL_HANDLE;
    if (vkCreateCommandPool(getVkDevice(), &info, nullptr, &pool) != VK_SUCCESS) {
        common::log2Error(kTagCore, "Command pool creation failed.");
        return VK_NULL_HANDLE;
    }
    commandPools_.push_back(pool);
    return pool;
}

// Drops the textures before the resource manager, once the GPU is idle. Command pools, samplers,
// shaders and the surface stay, so prepareResource can follow again without prepareRender.
void VulkanGraphicsDevice::unprepareResource() {
    waitForDeviceIdle();
    defaultTexture_.reset();
    textureCache_.clear();
    resourceManager_.reset();
}

// Belongs after unprepareResource: the resource manager works with one of these pools, and
// destroying a pool frees its command buffers. There is no wait for the GPU here.
void VulkanGraphicsDevice::unprepareRender() {
    _destroyCommandPools();
    destroySurface();
}

void VulkanGraphicsDevice::_destroyCommandPools() {
    VkDevice const device = getVkDevice();
    for (VkCommandPool pool : commandPools_) {
        vkDestroyCommandPool(device, pool, nullptr);
    }
    commandPools_.clear();
}

void VulkanGraphicsDevice::waitForDeviceIdle() {
    if (VkDevice const device = getVkDevice(); device != VK_NULL_HANDLE) {
        vkDeviceWaitIdle(device);
    }
}

// A shader added under a known name replaces the old one, which lives on while others still hold
// it.
void VulkanGraphicsDevice::addShader(std::string name, std::shared_ptr<effect::VulkanShaderBase> shader) {
    shaders_[std::move(name)] = std::move(shader);
}

std::shared_ptr<effect::VulkanShaderBase> VulkanGraphicsDevice::getShader(std::string const& name) const {
    auto const found = shaders_.find(name);
    return found != shaders_.end() ? found->second : nullptr;
}

// Samplers are shared by equal settings: the five arguments are packed into one key, and a second
// request with the same key gets the same handle. They stay until release. A failed creation is
// not stored, so the next request tries again.
VkSampler VulkanGraphicsDevice::findOrCreateSampler(SamplerFilterType minFilter, SamplerFilterType magFilter,
                                                    SamplerWrapType wrapS, SamplerWrapType wrapT,
                                                    bool useMipmap) {
    std::uint32_t const key = SamplerType(minFilter, magFilter, wrapS, wrapT, useMipmap).toKey();
    if (auto const found = samplers_.find(key); found != samplers_.end()) {
        return found->second;
    }
    // Mipmapped filter values name their base filter: even nearest, odd linear.
    auto const filter = [](SamplerFilterType type) {
        return VulkanSamplerFilterType[static_cast<std::uint32_t>(type) & 1u];
    };
    // Here too the lowest bit selects one of two table entries, so an odd value reads entry 1 and
    // an even one entry 0.
    auto const address = [](SamplerWrapType type) {
        return VulkanSamplerAddressMode[static_cast<std::uint32_t>(type) & 1u];
    };
    VkSamplerCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.magFilter = filter(magFilter);
    info.minFilter = filter(minFilter);
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = address(wrapS);
    info.addressModeV = address(wrapT);
    // The third coordinate has no wrap setting of its own and follows wrapT; two-dimensional
    // images do not use it.
    info.addressModeW = address(wrapT);
    info.mipLodBias = 0.0f;
    info.anisotropyEnable = VK_FALSE;
    info.maxAnisotropy = 1.0f;
    info.compareEnable = VK_FALSE;
    info.compareOp = VK_COMPARE_OP_NEVER;
    info.minLod = 0.0f;
    // The level of detail is clamped to 0 to 1 and the nearest level is taken: a computed 2.6
    // becomes 1 and reads level 1, while 0.3 reads level 0.
    info.maxLod = 1.0f;
    info.borderColor = VK_BORDER_COLOR_INT_TRANSPARENT_BLACK;
    info.unnormalizedCoordinates = VK_FALSE;
    VkSampler sampler = VK_NULL_HANDLE;
    if (VkResult const result = vkCreateSampler(getVkDevice(), &info, nullptr, &sampler);
        result != VK_SUCCESS) {
        common::log2Error(kTagCore, "Sampler creation failed: %d", static_cast<int>(result));
        return VK_NULL_HANDLE;
    }
    samplers_.emplace(key, sampler);
    return sampler;
}

// Makes image, memory and view together or returns null with nothing left over. The caller's view
// description is completed here, so its image field is overwritten and need not be set. On success
// the three handles pass to the returned object.
std::shared_ptr<VulkanImage> VulkanGraphicsDevice::createImage(const VkImageCreateInfo* image,
                                                               VkImageViewCreateInfo* view,
                                                               const VmaAllocationCreateInfo* allocation) {
    if (!resourceManager_) {
        common::log2Error(kTagCore, "No resource manager: prepare the resources before making images.");
        return nullptr;
    }
    VkImage handle = VK_NULL_HANDLE;
    VmaAllocation memory = VK_NULL_HANDLE;
    VkResult result = resourceManager_->createImage(image, allocation, &handle, &memory);
    if (result != VK_SUCCESS) {
        common::log2Error(kTagCore, "Image creation failed: %d", static_cast<int>(result));
        return nullptr;
    }
    view->image = handle;
    VkImageView viewHandle = VK_NULL_HANDLE;
    result = vkCreateImageView(getVkDevice(), view, nullptr, &viewHandle);
    if (result != VK_SUCCESS) {
        common::log2Error(kTagCore, "Image view creation failed: %d", static_cast<int>(result));
        // No command has used the image yet, so it can go at once instead of waiting for a frame
        // to finish. The view argument is null because none was made.
        resourceManager_->immediateDeleteImage(handle, VK_NULL_HANDLE, memory);
        return nullptr;
    }
    return std::make_shared<VulkanImage>(this, handle, viewHandle, memory, image->format, image->extent);
}

// Works out a barrier without recording it. The old layout decides which writes must be finished,
// then the new layout decides who waits for them. The caller's stages are starting values that
// some layouts replace. Layouts not listed leave access masks at 0 and stages as given.
VulkanGraphicsDevice::ImageLayoutBarrier VulkanGraphicsDevice::MakeImageLayoutBarrier(
    VkImage image, VkImageLayout oldLayout, VkImageLayout newLayout, VkImageSubresourceRange const& range,
    VkPipelineStageFlags srcStages, VkPipelineStageFlags dstStages) {
    ImageLayoutBarrier out{};
    VkImageMemoryBarrier& barrier = out.barrier;
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = 0;
    barrier.dstAccessMask = 0;
    barrier.oldLayout = oldLayout;
    barrier.newLayout = newLayout;
    // Equal family indices mean that the image stays with its queue family: no ownership transfer
    // takes place.
    barrier.srcQueueFamilyIndex = 0;
    barrier.dstQueueFamilyIndex = 0;
    barrier.image = image;
    barrier.subresourceRange = range;
    out.srcStages = srcStages;
    out.dstStages = dstStages;

    switch (oldLayout) {
        case VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL:
            barrier.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
            break;
        case VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL:
            barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            out.srcStages = VK_PIPELINE_STAGE_TRANSFER_BIT;
            break;
        case VK_IMAGE_LAYOUT_PREINITIALIZED:
            barrier.srcAccessMask = VK_ACCESS_HOST_WRITE_BIT;
            break;
        default:
            break;
    }
    // Runs second, so its values win over those set above. From transfer destination to shader
    // read, the source ends as transfer writes in the transfer stage, and the destination as
    // shader reads from the vertex shader stage on.
    switch (newLayout) {
        case VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL:
            barrier.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT;
            break;
        case VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL:
            barrier.dstAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
            out.dstStages = VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
            break;
        case VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL:
            barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
            out.srcStages = VK_PIPELINE_STAGE_TRANSFER_BIT;
            out.dstStages = VK_PIPELINE_STAGE_VERTEX_SHADER_BIT;
            break;
        case VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL:
        case VK_IMAGE_LAYOUT_PRESENT_SRC_KHR:
            barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            // Adds to the source stages where other cases replace them. With colour attachment
            // output (0x400) as the source, the result is 0x480, so fragment shading is waited for
            // as well; the destination stage is replaced.
            out.srcStages |= VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
            out.dstStages = VK_PIPELINE_STAGE_TRANSFER_BIT;
            break;
        default:
            break;
    }
    return out;
}

// Records the barrier into cmd, which must be in the recording state; the layout changes when the
// GPU executes it. The unnamed argument is ignored, as the aspect is already part of the range.
void VulkanGraphicsDevice::setImageLayout(VkCommandBuffer const& cmd, VkImage image, unsigned,
                                          VkImageLayout oldLayout, VkImageLayout newLayout,
                                          VkImageSubresourceRange const& range, unsigned srcStages,
                                          unsigned dstStages) {
    ImageLayoutBarrier const out =
        MakeImageLayoutBarrier(image, oldLayout, newLayout, range, srcStages, dstStages);
    vkCmdPipelineBarrier(cmd, out.srcStages, out.dstStages, 0, 0, nullptr, 0, nullptr, 1, &out.barrier);
}

bool VulkanGraphicsDevice::defragmentVMA() {
    auto const start = base::time::steadyNow();
    // Defragmentation can move memory that submitted work still uses, so the GPU has to be idle
    // first. This wait is included in the logged time.
    waitForDeviceIdle();
    // Without a resource manager there is nothing to move, and the result is false.
    bool const moved = resourceManager_ ? resourceManager_->defragmentation() : false;
    auto const elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(base::time::steadyNow() - start).count();
    common::log2Warn(kTagCore, "Defragmentation elapsed time : %ld", static_cast<long>(elapsed));
    return moved;
}

}  // namespace varmo::graphics
