/*
 * Answers the Vulkan surface and swap-chain calls with no window behind them: the swap-chain
 * images are ordinary device images, and presenting one copies it to host memory and hands it on
 * as an RGBA frame. offscreenSurfaceProcAddr finds these entry points by name and sends other
 * names to vkGetInstanceProcAddr; installOffscreenSurface registers it as the resolver. Handles
 * given to the caller are pointers to the Surface and Swapchain structs here, which report back to
 * the OffscreenSurface named at surface creation. That object must therefore outlive its surfaces,
 * and a surface its swap chains. A GPU has to be learnt from a surface query on the instance
 * before a swap chain can be made.
 */
#include "varmo/platform/vulkan/OffscreenSurface.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>

#include "varmo/common/Log.h"
#include "varmo/platform/vulkan/SurfaceProc.h"

namespace varmo::platform::vulkan {

using common::kTagCore;

namespace {

// The largest side a swap-chain image may have.
constexpr std::uint32_t kMaxImageSide = 16384;

// What a VkSurfaceKHR of this layer points to.
struct Surface {
    // Not owned. It comes from pView in the create info and is still called in destroySurface.
    OffscreenSurface* owner = nullptr;
    // The key into gInstanceGpus when this surface has not been queried itself.
    VkInstance instance = VK_NULL_HANDLE;
    // Learnt from the surface queries: a swap chain needs the GPU's memory
    // types and queue families, and its create call names only the logical
    // device.
    VkPhysicalDevice gpu = VK_NULL_HANDLE;
};

// What a VkSwapchainKHR of this layer points to.
struct Swapchain {
    // Read until the end of destroySwapchain to reach the owner, so the surface has to be
    // destroyed after the chain.
    Surface* surface = nullptr;
    VkDevice device = VK_NULL_HANDLE;
    // One of the formats isSupportedFormat accepts, so a pixel is 4 bytes.
    VkFormat format = VK_FORMAT_UNDEFINED;
    // Each side is from 1 to kMaxImageSide, checked in createSwapchain. The readback buffer and
    // the delivered frame take their size from it.
    VkExtent2D extent{};
    // The position in this list is the index that acquire returns and present receives.
    std::vector<VkImage> images;
    // Entry i backs image i. After a failed creation the list may be one shorter than images,
    // because an image is stored before its memory is allocated.
    std::vector<VkDeviceMemory> memories;
    // The index the next acquire hands out; it wraps at the number of images.
    std::uint32_t next = 0;
    // Set when a newer chain names this one as its oldSwapchain. Acquire then fails as out of
    // date, while present does not look at it, so an image already acquired can still be
    // presented.
    bool retired = false;
    // Acquire signals and present copies on queue 0 of the first graphics
    // family, which is the queue the back end draws on.
    VkQueue queue = VK_NULL_HANDLE;
    VkCommandPool pool = VK_NULL_HANDLE;
    // One is enough for all images, since a present waits for its copy before it returns.
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    // Unsignalled between presents; presentOne submits with it, waits on it and resets it.
    VkFence fence = VK_NULL_HANDLE;
    // Holds one frame, with rows tightly packed at 4 bytes a pixel. Each present overwrites it.
    VkBuffer readback = VK_NULL_HANDLE;
    VkDeviceMemory readbackMemory = VK_NULL_HANDLE;
    // The readback memory, mapped from creation until destroySwapchainObjects.
    void* mapped = nullptr;
};

// The GPU last named in a surface query of each instance. A surface made to
// replace another is not queried again before its swap chains are made, and
// takes the GPU its instance works with.
std::mutex gInstanceGpusMutex;
std::map<VkInstance, VkPhysicalDevice> gInstanceGpus;

// A null handle becomes a null pointer, which the entry points test for before using the surface.
Surface* toSurface(VkSurfaceKHR handle) {
    return reinterpret_cast<Surface*>(handle);
}

// Stores the GPU twice: on the surface, and under its instance for surfaces that are never
// queried. The latest query wins in both places.
void learnGpu(Surface& surface, VkPhysicalDevice gpu) {
    surface.gpu = gpu;
    std::lock_guard<std::mutex> lock(gInstanceGpusMutex);
    gInstanceGpus[surface.instance] = gpu;
}

// The surface's own GPU comes first, then the one last queried on its instance. Null means neither
// is known, and createSwapchain refuses to go on.
VkPhysicalDevice gpuOf(Surface const& surface) {
    if (surface.gpu != VK_NULL_HANDLE) {
        return surface.gpu;
    }
    std::lock_guard<std::mutex> lock(gInstanceGpusMutex);
    auto const found = gInstanceGpus.find(surface.instance);
    return found != gInstanceGpus.end() ? found->second : VK_NULL_HANDLE;
}
Swapchain* toSwapchain(VkSwapchainKHR handle) {
    return reinterpret_cast<Swapchain*>(handle);
}

// All four formats have 4 bytes a pixel with 8-bit channels. The readback size and the copy loop
// in presentOne depend on that, so a format of another size cannot simply be added here.
bool isSupportedFormat(VkFormat format) {
    switch (format) {
        case VK_FORMAT_B8G8R8A8_UNORM:
        case VK_FORMAT_B8G8R8A8_SRGB:
        case VK_FORMAT_R8G8B8A8_UNORM:
        case VK_FORMAT_R8G8B8A8_SRGB:
            return true;
        default:
            return false;
    }
}

// Only the byte order matters here. UNORM and SRGB data are both passed on as stored, with no
// change of transfer curve.
bool isBgra(VkFormat format) {
    return format == VK_FORMAT_B8G8R8A8_UNORM || format == VK_FORMAT_B8G8R8A8_SRGB;
}

std::vector<VkQueueFamilyProperties> queueFamilies(VkPhysicalDevice gpu) {
    std::uint32_t count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(gpu, &count, nullptr);
    std::vector<VkQueueFamilyProperties> families(count);
    vkGetPhysicalDeviceQueueFamilyProperties(gpu, &count, families.data());
    // The second call writes back how many entries it filled, which may be fewer than the first
    // call reported.
    families.resize(count);
    return families;
}

// Gives the first memory type that is allowed by typeBits and has every required flag. With
// typeBits 6 (binary 110) type 0 is skipped whatever its flags, then types 1 and 2 are tried in
// turn. A required value of 0 accepts the first allowed type. On false, *index is left untouched.
bool findMemoryType(VkPhysicalDevice gpu, std::uint32_t typeBits, VkMemoryPropertyFlags required,
                    std::uint32_t* index) {
    VkPhysicalDeviceMemoryProperties memory{};
    vkGetPhysicalDeviceMemoryProperties(gpu, &memory);
    for (std::uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
        if ((typeBits & (1u << i)) != 0 && (memory.memoryTypes[i].propertyFlags & required) == required) {
            *index = i;
            return true;
        }
    }
    return false;
}

// Fills an array by the count-then-fill protocol of the surface queries.
template <class T>
VkResult fillList(std::vector<T> const& list, std::uint32_t* count, T* out) {
    if (count == nullptr) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    auto const total = static_cast<std::uint32_t>(list.size());
    // The first call of the pair: it asks only for the size.
    if (out == nullptr) {
        *count = total;
        return VK_SUCCESS;
    }
    // With 3 entries, a caller's *count of 2 gets 2 entries and VK_INCOMPLETE; a *count of 8 gets
    // 3 entries, *count set to 3, and VK_SUCCESS.
    std::uint32_t const written = std::min(*count, total);
    std::copy_n(list.begin(), written, out);
    *count = written;
    return written < total ? VK_INCOMPLETE : VK_SUCCESS;
}

// Also used on a chain whose creation stopped halfway. Vulkan's destroy and free calls ignore null
// handles, so only the steps that need a real object are guarded.
void destroySwapchainObjects(Swapchain& chain) {
    VkDevice const device = chain.device;
    // Acquire signals and copies may still be pending on the queue, and objects in use by the GPU
    // must not be destroyed.
    if (chain.queue != VK_NULL_HANDLE) {
        vkQueueWaitIdle(chain.queue);
    }
    if (chain.mapped != nullptr) {
        vkUnmapMemory(device, chain.readbackMemory);
        chain.mapped = nullptr;
    }
    vkDestroyBuffer(device, chain.readback, nullptr);
    vkFreeMemory(device, chain.readbackMemory, nullptr);
    // Images go before the memory they are bound to.
    for (VkImage image : chain.images) {
        vkDestroyImage(device, image, nullptr);
    }
    for (VkDeviceMemory memory : chain.memories) {
        vkFreeMemory(device, memory, nullptr);
    }
    chain.images.clear();
    chain.memories.clear();
    vkDestroyFence(device, chain.fence, nullptr);
    // Freeing a command buffer needs a valid pool, and a non-null buffer proves there is one. The
    // pool itself is destroyed after it.
    if (chain.commandBuffer != VK_NULL_HANDLE) {
        vkFreeCommandBuffers(device, chain.pool, 1, &chain.commandBuffer);
    }
    vkDestroyCommandPool(device, chain.pool, nullptr);
}

// Fills the chain step by step and returns at the first failure, leaving what was made so far in
// the chain. The caller then has to run destroySwapchainObjects. The surface's gpu must already be
// set, as it is read directly here and not through gpuOf.
VkResult makeSwapchainObjects(Swapchain& chain, VkImageUsageFlags usage, std::uint32_t imageCount) {
    VkPhysicalDevice const gpu = chain.surface->gpu;
    VkDevice const device = chain.device;

    std::vector<VkQueueFamilyProperties> const families = queueFamilies(gpu);
    // For families of compute only, then graphics, then graphics again, this picks index 1.
    auto const graphics =
        std::find_if(families.begin(), families.end(), [](VkQueueFamilyProperties const& f) {
            return (f.queueFlags & VK_QUEUE_GRAPHICS_BIT) != 0 && f.queueCount > 0;
        });
    if (graphics == families.end()) {
        common::log2Error(kTagCore, "Offscreen surface: the GPU has no graphics queue family.");
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    auto const family = static_cast<std::uint32_t>(graphics - families.begin());
    // The device must have been created with a queue of this family: vkGetDeviceQueue has no
    // result to report otherwise.
    vkGetDeviceQueue(device, family, 0, &chain.queue);

    VkCommandPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // Lets presentOne reset the single command buffer by itself on each present.
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    poolInfo.queueFamilyIndex = family;
    VkResult result = vkCreateCommandPool(device, &poolInfo, nullptr, &chain.pool);
    if (result != VK_SUCCESS) {
        return result;
    }
    VkCommandBufferAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocate.commandPool = chain.pool;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    if ((result = vkAllocateCommandBuffers(device, &allocate, &chain.commandBuffer)) != VK_SUCCESS) {
        return result;
    }
    // With no flags the fence starts unsignalled, which the first submission in presentOne
    // requires.
    VkFenceCreateInfo fenceInfo{};
    fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    if ((result = vkCreateFence(device, &fenceInfo, nullptr, &chain.fence)) != VK_SUCCESS) {
        return result;
    }

    for (std::uint32_t i = 0; i < imageCount; ++i) {
        VkImageCreateInfo image{};
        image.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
        image.imageType = VK_IMAGE_TYPE_2D;
        image.format = chain.format;
        image.extent = {chain.extent.width, chain.extent.height, 1};
        image.mipLevels = 1;
        image.arrayLayers = 1;
        image.samples = VK_SAMPLE_COUNT_1_BIT;
        image.tiling = VK_IMAGE_TILING_OPTIMAL;
        // Present reads the image back.
        image.usage = usage | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
        image.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        image.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        VkImage handle = VK_NULL_HANDLE;
        if ((result = vkCreateImage(device, &image, nullptr, &handle)) != VK_SUCCESS) {
            return result;
        }
        // Stored before its memory is allocated, so that a failure further down still gets the
        // image destroyed.
        chain.images.push_back(handle);

        VkMemoryRequirements requirements{};
        vkGetImageMemoryRequirements(device, handle, &requirements);
        VkMemoryAllocateInfo memoryInfo{};
        memoryInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        memoryInfo.allocationSize = requirements.size;
        // Device-local memory is preferred; if no allowed type has it, any type the image accepts
        // will do.
        if (!findMemoryType(gpu, requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT,
                            &memoryInfo.memoryTypeIndex) &&
            !findMemoryType(gpu, requirements.memoryTypeBits, 0, &memoryInfo.memoryTypeIndex)) {
            return VK_ERROR_OUT_OF_DEVICE_MEMORY;
        }
        VkDeviceMemory memory = VK_NULL_HANDLE;
        if ((result = vkAllocateMemory(device, &memoryInfo, nullptr, &memory)) != VK_SUCCESS) {
            return result;
        }
        chain.memories.push_back(memory);
        if ((result = vkBindImageMemory(device, handle, memory, 0)) != VK_SUCCESS) {
            return result;
        }
    }

    VkBufferCreateInfo buffer{};
    buffer.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    // Four bytes a pixel without row padding: 640 x 480 takes 1,228,800 bytes.
    buffer.size = VkDeviceSize{chain.extent.width} * chain.extent.height * 4;
    buffer.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    buffer.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if ((result = vkCreateBuffer(device, &buffer, nullptr, &chain.readback)) != VK_SUCCESS) {
        return result;
    }
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(device, chain.readback, &requirements);
    VkMemoryAllocateInfo memoryInfo{};
    memoryInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    memoryInfo.allocationSize = requirements.size;
    // Coherent memory lets presentOne read the mapping without invalidating it first. There is no
    // fallback here, because the CPU has to be able to read the buffer.
    if (!findMemoryType(gpu, requirements.memoryTypeBits,
                        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                        &memoryInfo.memoryTypeIndex)) {
        return VK_ERROR_OUT_OF_HOST_MEMORY;
    }
    if ((result = vkAllocateMemory(device, &memoryInfo, nullptr, &chain.readbackMemory)) != VK_SUCCESS) {
        return result;
    }
    if ((result = vkBindBufferMemory(device, chain.readback, chain.readbackMemory, 0)) != VK_SUCCESS) {
        return result;
    }
    return vkMapMemory(device, chain.readbackMemory, 0, VK_WHOLE_SIZE, 0, &chain.mapped);
}

// Frame 7 goes to "/frame-000007.png" under the directory. Numbers above 999999 just get longer
// names: the largest 64-bit number has 20 digits, which with the fixed 11 characters and the
// terminator fills the 32 bytes exactly.
void writePng(std::string const& directory, std::uint64_t number, image::ImageData const& frame) {
    char name[32];
    std::snprintf(name, sizeof(name), "/frame-%06llu.png", static_cast<unsigned long long>(number));
    std::string const path = directory + name;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = frame.getWidth();
    png.height = frame.getHeight();
    png.format = PNG_FORMAT_RGBA;
    // libpng counts the stride in components, which for 8-bit RGBA equals the length in bytes. A
    // failed write is only logged, so the frame still reaches the sink.
    if (png_image_write_to_file(&png, path.c_str(), 0, frame.getConstBuffer(),
                                static_cast<png_int_32>(frame.getLineByteLength()), nullptr) == 0) {
        common::log2Warn(kTagCore, "Offscreen surface: could not write %s: %s", path.c_str(), png.message);
    }
    png_image_free(&png);
}

// Entry points.

VKAPI_ATTR VkResult VKAPI_CALL createSurface(VkInstance instance,
                                             const platform::vulkan::NativeSurfaceCreateInfo* info,
                                             const VkAllocationCallbacks*, VkSurfaceKHR* surface) {
    if (info == nullptr || surface == nullptr || info->sType != platform::vulkan::kNativeSurfaceCreateInfoType ||
        info->pView == nullptr) {
        common::log2Error(kTagCore,
                          "Offscreen surface: a surface needs an offscreen surface object as its view.");
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    // The cast cannot check the type, so pView has to point to an OffscreenSurface. The const is
    // dropped because the callbacks change the object.
    auto* owner = static_cast<OffscreenSurface*>(const_cast<void*>(info->pView));
    // Freed by destroySurface. The GPU stays null until a surface query or createSwapchain fills
    // it in.
    auto* state = new Surface{owner, instance, VK_NULL_HANDLE};
    owner->_onSurfaceCreated();
    *surface = reinterpret_cast<VkSurfaceKHR>(state);
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL destroySurface(VkInstance, VkSurfaceKHR handle, const VkAllocationCallbacks*) {
    Surface* const state = toSurface(handle);
    if (state == nullptr) {
        return;
    }
    // The owner is reached through the state, so it is told before the state is deleted.
    state->owner->_onSurfaceDestroyed();
    delete state;
}

VKAPI_ATTR VkResult VKAPI_CALL surfaceSupport(VkPhysicalDevice gpu, std::uint32_t family, VkSurfaceKHR handle,
                                              VkBool32* supported) {
    Surface* const state = toSurface(handle);
    if (state == nullptr || supported == nullptr) {
        return VK_ERROR_SURFACE_LOST_KHR;
    }
    // Each of the four surface queries records its GPU, so any one of them is enough to prepare
    // for createSwapchain.
    learnGpu(*state, gpu);
    // Presenting needs no display, so graphics support decides the answer. A family index past the
    // end gives false, not an error.
    std::vector<VkQueueFamilyProperties> const families = queueFamilies(gpu);
    *supported = family < families.size() && (families[family].queueFlags & VK_QUEUE_GRAPHICS_BIT) != 0;
    return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL surfaceCapabilities(VkPhysicalDevice gpu, VkSurfaceKHR handle,
                                                   VkSurfaceCapabilitiesKHR* capabilities) {
    Surface* const state = toSurface(handle);
    if (state == nullptr || capabilities == nullptr) {
        return VK_ERROR_SURFACE_LOST_KHR;
    }
    learnGpu(*state, gpu);
    *capabilities = state->owner->getCapabilities();
    return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL surfaceFormats(VkPhysicalDevice gpu, VkSurfaceKHR handle, std::uint32_t* count,
                                              VkSurfaceFormatKHR* formats) {
    Surface* const state = toSurface(handle);
    if (state == nullptr) {
        return VK_ERROR_SURFACE_LOST_KHR;
    }
    learnGpu(*state, gpu);
    return fillList(state->owner->getFormats(), count, formats);
}

VKAPI_ATTR VkResult VKAPI_CALL surfacePresentModes(VkPhysicalDevice gpu, VkSurfaceKHR handle,
                                                   std::uint32_t* count, VkPresentModeKHR* modes) {
    Surface* const state = toSurface(handle);
    if (state == nullptr) {
        return VK_ERROR_SURFACE_LOST_KHR;
    }
    learnGpu(*state, gpu);
    // The vector is never destroyed, so the reference stays valid even for calls made during
    // static destruction. FIFO is the one mode Vulkan requires every surface to offer.
    static std::vector<VkPresentModeKHR> const& kModes =
        *new std::vector<VkPresentModeKHR>{VK_PRESENT_MODE_FIFO_KHR};
    return fillList(kModes, count, modes);
}

VKAPI_ATTR VkResult VKAPI_CALL createSwapchain(VkDevice device, const VkSwapchainCreateInfoKHR* info,
                                               const VkAllocationCallbacks*, VkSwapchainKHR* swapchain) {
    if (info == nullptr || swapchain == nullptr || toSurface(info->surface) == nullptr) {
        return VK_ERROR_SURFACE_LOST_KHR;
    }
    Surface* const surface = toSurface(info->surface);
    // Written back because makeSwapchainObjects reads the field. This is where a replacement
    // surface that was never queried takes over its instance's GPU.
    surface->gpu = gpuOf(*surface);
    if (surface->gpu == VK_NULL_HANDLE) {
        common::log2Error(kTagCore,
                          "Offscreen surface: a swap chain was asked for before the surface was queried.");
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    if (!isSupportedFormat(info->imageFormat)) {
        common::log2Error(kTagCore, "Offscreen surface: format %d is not a 4-byte colour format.",
                          static_cast<int>(info->imageFormat));
        return VK_ERROR_FORMAT_NOT_SUPPORTED;
    }
    VkExtent2D const extent = info->imageExtent;
    if (extent.width == 0 || extent.height == 0 || extent.width > kMaxImageSide ||
        extent.height > kMaxImageSide) {
        common::log2Error(kTagCore, "Offscreen surface: no swap chain of %u x %u.", extent.width,
                          extent.height);
        return VK_ERROR_INITIALIZATION_FAILED;
    }

    VkSurfaceCapabilitiesKHR const& caps = surface->owner->getCapabilities();
    // With the default limits of 2 and 3, a request for 1 image gives 2 and a request for 5 gives
    // 3. A maximum of 0 means no upper limit.
    std::uint32_t count = std::max(info->minImageCount, caps.minImageCount);
    if (caps.maxImageCount != 0) {
        count = std::min(count, caps.maxImageCount);
    }
    // The owner's capabilities may allow zero images, but acquireNextImage takes a remainder by
    // the number of images.
    count = std::max(count, 1u);

    auto chain = std::make_unique<Swapchain>();
    chain->surface = surface;
    chain->device = device;
    chain->format = info->imageFormat;
    chain->extent = extent;
    VkResult const result = makeSwapchainObjects(*chain, info->imageUsage, count);
    if (result != VK_SUCCESS) {
        common::log2Error(kTagCore, "Offscreen surface: swap chain creation failed: %d",
                          static_cast<int>(result));
        // The unique_ptr frees only the struct, so the Vulkan objects made before the failure are
        // destroyed by hand.
        destroySwapchainObjects(*chain);
        return result;
    }
    // Retiring only stops further acquires. The old chain keeps its images and memory until
    // destroySwapchain is called for it.
    if (Swapchain* const old = toSwapchain(info->oldSwapchain)) {
        old->retired = true;
    }
    // The owner gets the count actually used, after clamping, not the one requested.
    surface->owner->_onSwapchainCreated(info->oldSwapchain, count);
    *swapchain = reinterpret_cast<VkSwapchainKHR>(chain.release());
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL destroySwapchain(VkDevice, VkSwapchainKHR handle, const VkAllocationCallbacks*) {
    Swapchain* const chain = toSwapchain(handle);
    if (chain == nullptr) {
        return;
    }
    // The GPU objects go first, then the owner is told through the chain's surface, and only then
    // may the chain be deleted.
    destroySwapchainObjects(*chain);
    chain->surface->owner->_onSwapchainDestroyed();
    delete chain;
}

VKAPI_ATTR VkResult VKAPI_CALL getSwapchainImages(VkDevice, VkSwapchainKHR handle, std::uint32_t* count,
                                                  VkImage* images) {
    Swapchain* const chain = toSwapchain(handle);
    if (chain == nullptr) {
        return VK_ERROR_SURFACE_LOST_KHR;
    }
    return fillList(chain->images, count, images);
}

// The timeout is ignored, as there is never an image to wait for. On every failure path *index and
// the turn are left unchanged.
VKAPI_ATTR VkResult VKAPI_CALL acquireNextImage(VkDevice, VkSwapchainKHR handle, std::uint64_t,
                                                VkSemaphore semaphore, VkFence fence, std::uint32_t* index) {
    Swapchain* const chain = toSwapchain(handle);
    if (chain == nullptr || index == nullptr) {
        return VK_ERROR_SURFACE_LOST_KHR;
    }
    // Checked before retirement, and taking the failure clears it, so one stored failure affects
    // one acquire.
    if (VkResult const failure = chain->surface->owner->_takeAcquireFailure(); failure != VK_SUCCESS) {
        return failure;
    }
    if (chain->retired) {
        return VK_ERROR_OUT_OF_DATE_KHR;
    }
    // Present waits for its copy, so every image is free again by now: the
    // next one in turn is ready at once.
    if (semaphore != VK_NULL_HANDLE || fence != VK_NULL_HANDLE) {
        // A submission without command buffers still signals the semaphore and the fence. Without
        // it, a caller waiting on either would wait for ever.
        VkSubmitInfo submit{};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submit.signalSemaphoreCount = semaphore != VK_NULL_HANDLE ? 1 : 0;
        submit.pSignalSemaphores = &semaphore;
        VkResult const result = vkQueueSubmit(chain->queue, 1, &submit, fence);
        if (result != VK_SUCCESS) {
            return result;
        }
    }
    *index = chain->next;
    // With 3 images the turn runs 0, 1, 2, 0.
    chain->next = (chain->next + 1) % static_cast<std::uint32_t>(chain->images.size());
    return VK_SUCCESS;
}

// Copies one image into the readback buffer, blocks until the GPU has finished, then converts the
// pixels and delivers the frame. The PNG write and the host's sink therefore run on the presenting
// thread, before the present call returns.
VkResult presentOne(Swapchain& chain, std::uint32_t index, std::uint32_t waitCount,
                    const VkSemaphore* waits) {
    if (index >= chain.images.size()) {
        return VK_ERROR_OUT_OF_DATE_KHR;
    }
    VkImage const image = chain.images[index];
    VkCommandBuffer const cmd = chain.commandBuffer;
    // The previous present waited for its fence, so the buffer is no longer in use and may be
    // recorded again.
    VkResult result = vkResetCommandBuffer(cmd, 0);
    if (result != VK_SUCCESS) {
        return result;
    }
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(cmd, &begin);

    VkImageMemoryBarrier toSource{};
    toSource.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    toSource.srcAccessMask = 0;
    toSource.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    // The caller must leave the image in the present layout, as for a real swap chain. Naming it
    // as the old layout also keeps the pixels through the transition.
    toSource.oldLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    toSource.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    toSource.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toSource.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toSource.image = image;
    toSource.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    // The wait on the semaphores happens at the transfer stage, which chains
    // the rendering before this barrier.
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr,
                         0, nullptr, 1, &toSource);

    // Row length and image height stay 0, which tells Vulkan the buffer is tightly packed and
    // matches the size computed at creation.
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {chain.extent.width, chain.extent.height, 1};
    vkCmdCopyImageToBuffer(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, chain.readback, 1, &region);

    // Puts the image back in the present layout, so the caller finds it as it would after a real
    // present.
    VkImageMemoryBarrier back = toSource;
    back.srcAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    back.dstAccessMask = 0;
    back.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    back.newLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    // The fence alone does not make the copied bytes visible to the CPU; this barrier does, before
    // the mapping is read.
    VkBufferMemoryBarrier toHost{};
    toHost.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
    toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    toHost.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toHost.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toHost.buffer = chain.readback;
    toHost.size = VK_WHOLE_SIZE;
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT,
                         VK_PIPELINE_STAGE_HOST_BIT | VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0, nullptr, 1,
                         &toHost, 1, &back);
    if ((result = vkEndCommandBuffer(cmd)) != VK_SUCCESS) {
        return result;
    }

    // Vulkan reads one stage for each wait semaphore. Holding them all at the transfer stage keeps
    // the copy from starting before rendering is done.
    std::vector<VkPipelineStageFlags> const stages(waitCount, VK_PIPELINE_STAGE_TRANSFER_BIT);
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.waitSemaphoreCount = waitCount;
    submit.pWaitSemaphores = waits;
    submit.pWaitDstStageMask = stages.data();
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cmd;
    if ((result = vkQueueSubmit(chain.queue, 1, &submit, chain.fence)) != VK_SUCCESS) {
        return result;
    }
    result = vkWaitForFences(chain.device, 1, &chain.fence, VK_TRUE, UINT64_MAX);
    // The next submission requires an unsignalled fence.
    vkResetFences(chain.device, 1, &chain.fence);
    if (result != VK_SUCCESS) {
        return result;
    }

    // A new image for each present, so a sink may keep the pointer without the next frame
    // overwriting its pixels.
    auto frame = std::make_shared<image::ImageData>(chain.extent.width, chain.extent.height,
                                                    image::PixelFormat::RGBA8888);
    auto const* source = static_cast<const unsigned char*>(chain.mapped);
    unsigned char* target = frame->getBuffer();
    std::size_t const bytes = std::size_t{chain.extent.width} * chain.extent.height * 4;
    // Swaps the first and third bytes: stored B, G, R, A of 10, 20, 30, 255 becomes 30, 20, 10,
    // 255. This loop and the plain copy both rely on the frame's rows having no padding.
    if (isBgra(chain.format)) {
        for (std::size_t i = 0; i < bytes; i += 4) {
            target[i + 0] = source[i + 2];
            target[i + 1] = source[i + 1];
            target[i + 2] = source[i + 0];
            target[i + 3] = source[i + 3];
        }
    } else {
        std::memcpy(target, source, bytes);
    }
    chain.surface->owner->_deliver(frame);
    return VK_SUCCESS;
}

// Presents the chains in order and carries on after a failure. The return value is the first
// failure: success, out of date, surface lost gives out of date. The queue argument is not used,
// as each copy goes to its chain's own queue.
VKAPI_ATTR VkResult VKAPI_CALL queuePresent(VkQueue, const VkPresentInfoKHR* info) {
    if (info == nullptr) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    VkResult overall = VK_SUCCESS;
    for (std::uint32_t i = 0; i < info->swapchainCount; ++i) {
        Swapchain* const chain = toSwapchain(info->pSwapchains[i]);
        VkResult result = VK_ERROR_SURFACE_LOST_KHR;
        if (chain != nullptr) {
            // Only the first copy waits: the semaphores are consumed by it.
            result = presentOne(*chain, info->pImageIndices[i], i == 0 ? info->waitSemaphoreCount : 0,
                                i == 0 ? info->pWaitSemaphores : nullptr);
        }
        // The per-chain results are optional in Vulkan, so the array may be null.
        if (info->pResults != nullptr) {
            info->pResults[i] = result;
        }
        if (result != VK_SUCCESS && overall == VK_SUCCESS) {
            overall = result;
        }
    }
    return overall;
}

struct NamedProc {
    std::string_view name;
    PFN_vkVoidFunction proc;
};

// The cast hides the real signature, and the caller casts back to the Vulkan type. Each function
// passed here must match that type exactly, as the compiler will not report a difference.
template <class F>
PFN_vkVoidFunction asProc(F f) {
    return reinterpret_cast<PFN_vkVoidFunction>(f);
}

// A call is answered here only if its name is in this table; a new entry point needs a row as well
// as a function.
NamedProc const kProcs[] = {
    {platform::vulkan::kCreateNativeSurfaceName, asProc(&createSurface)},
    {"vkDestroySurfaceKHR", asProc(&destroySurface)},
    {"vkGetPhysicalDeviceSurfaceSupportKHR", asProc(&surfaceSupport)},
    {"vkGetPhysicalDeviceSurfaceCapabilitiesKHR", asProc(&surfaceCapabilities)},
    {"vkGetPhysicalDeviceSurfaceFormatsKHR", asProc(&surfaceFormats)},
    {"vkGetPhysicalDeviceSurfacePresentModesKHR", asProc(&surfacePresentModes)},
    {"vkCreateSwapchainKHR", asProc(&createSwapchain)},
    {"vkDestroySwapchainKHR", asProc(&destroySwapchain)},
    {"vkGetSwapchainImagesKHR", asProc(&getSwapchainImages)},
    {"vkAcquireNextImageKHR", asProc(&acquireNextImage)},
    {"vkQueuePresentKHR", asProc(&queuePresent)},
};

}  // namespace

// Starts with a single BGRA format, so unless the formats are changed frames take the
// byte-swapping path in presentOne.
OffscreenSurface::OffscreenSurface()
    : capabilities_(DefaultCapabilities()),
      formats_{{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}} {}

VkSurfaceCapabilitiesKHR OffscreenSurface::DefaultCapabilities() {
    VkSurfaceCapabilitiesKHR caps{};
    caps.minImageCount = 2;
    caps.maxImageCount = 3;
    // Vulkan's special value for a surface without a size of its own: the swap chain's extent
    // decides it.
    caps.currentExtent = {0xFFFFFFFFu, 0xFFFFFFFFu};
    caps.minImageExtent = {1, 1};
    // The same limit createSwapchain enforces. That check uses the constant, so changing the
    // capabilities does not move it.
    caps.maxImageExtent = {kMaxImageSide, kMaxImageSide};
    caps.maxImageArrayLayers = 1;
    caps.supportedTransforms = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
    caps.currentTransform = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
    caps.supportedCompositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR | VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
    caps.supportedUsageFlags = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                               VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    return caps;
}

// Returns the stored failure and resets it to VK_SUCCESS in one step, so the acquire after the
// failing one goes through.
VkResult OffscreenSurface::_takeAcquireFailure() {
    return std::exchange(nextAcquireFailure_, VK_SUCCESS);
}

// Called only once a chain is completely built, so failed creations are not counted. The old
// handle is null when nothing was replaced.
void OffscreenSurface::_onSwapchainCreated(VkSwapchainKHR oldSwapchain, std::uint32_t imageCount) {
    ++swapchainsCreated_;
    ++liveSwapchains_;
    lastOldSwapchain_ = oldSwapchain;
    lastImageCount_ = imageCount;
}

void OffscreenSurface::_deliver(std::shared_ptr<image::ImageData> const& frame) {
    // Numbers start at 0 and advance on every delivery, even with no directory or sink set, so a
    // PNG's number is the frame's place among all presents.
    std::uint64_t const number = presentedFrames_++;
    // Written before the sink runs, so a sink that throws does not cost the file.
    if (!pngDirectory_.empty()) {
        writePng(pngDirectory_, number, *frame);
    }
    if (sink_) {
        // The sink is the host's code: a throw must not unwind through the
        // driver's present call.
        try {
            sink_(frame);
        } catch (std::exception const& e) {
            common::log2Error(kTagCore, "Offscreen surface: the frame sink threw: %s", e.what());
        } catch (...) {
            common::log2Error(kTagCore, "Offscreen surface: the frame sink threw.");
        }
    }
}

PFN_vkVoidFunction offscreenSurfaceProcAddr(VkInstance instance, const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    for (auto const& entry : kProcs) {
        // Compares the text, not the pointers, because entry.name is a string_view.
        if (entry.name == name) {
            return entry.proc;
        }
    }
    // Everything not in the table, such as device and instance calls, goes to the Vulkan loader
    // unchanged.
    return vkGetInstanceProcAddr(instance, name);
}

// Function pointers a caller has already fetched are not changed by this, so it belongs before the
// back end looks up its surface functions.
void installOffscreenSurface() {
    platform::vulkan::setSurfaceProcResolver(&offscreenSurfaceProcAddr);
}

}  // namespace varmo::platform::vulkan
