/*
 * Reads what one GPU offers, creates the logical device on it and picks a graphics and a transfer
 * queue. The calls build on each other: getPhysicalDeviceQueuesAndProperties fills the family
 * table, createDevice turns that table into queue requests, and the two queue searches then choose
 * from the same table. The graphics search comes first, since the transfer search falls back on
 * its result. queuesToCreate serves both the requests and the transfer choice, which keeps the
 * chosen queue index within what the device was asked for.
 */
#include "varmo/graphics/vulkan/VulkanDevice.h"

#include <algorithm>
#include <stdexcept>

#include "varmo/common/Log.h"
#include "varmo/platform/vulkan/SurfaceProc.h"

namespace varmo::graphics {

using common::kTagCore;
using platform::vulkan::getSurfaceProcAddr;

namespace {

constexpr const char* kSurfaceSupportName = "vkGetPhysicalDeviceSurfaceSupportKHR";

// Every queue is created with the lowest priority; the record must outlive vkCreateDevice.
constexpr float kQueuePriorities[2] = {0.0f, 0.0f};

}  // namespace

// Keeps the raw instance handle and not the shared pointer, so the instance must stay alive for as
// long as findGraphicsQueueWithPresentationSupport may look up entry points with it.
VulkanDevice::VulkanDevice(VkPhysicalDevice gpu, std::shared_ptr<VulkanInstance> const& instance)
    : gpu_(gpu), instance_(instance->getInstance()), apiVersion_(instance->getApiVersion()) {
    getSurfaceSupport_ =
        reinterpret_cast<PFN_vkGetPhysicalDeviceSurfaceSupportKHR>(getSurfaceProcAddr(instance_, kSurfaceSupportName));
    if (getSurfaceSupport_ == nullptr) {
        common::log2Error(kTagCore, "Unable to locate the vkGetInstanceProcAddr: %s", kSurfaceSupportName);
        // The host process is not ours to end: device creation fails instead.
        throw std::runtime_error("Unable to locate the vkGetInstanceProcAddr: vkGetPhysicalDeviceSurfaceSupportKHR");
    }

    getDeviceExtensionProperties(instance);

    vkGetPhysicalDeviceProperties(gpu_, &gpuProperties_);
    maxPerStageSampledImages_ = gpuProperties_.limits.maxPerStageDescriptorSampledImages;
    vkGetPhysicalDeviceMemoryProperties(gpu_, &memoryProperties_);
}

// A layer whose query fails is left out of layerExtensions_; the loop goes on with the next one.
VkResult VulkanDevice::getDeviceExtensionProperties(std::shared_ptr<VulkanInstance> const& instance) {
    VkResult result = VK_SUCCESS;
    for (auto const& instanceLayer : instance->getLayerPropertyList()) {
        LayerProperties layer;
        layer.properties = instanceLayer.properties;
        result = getExtensionProperties(layer);
        if (result == VK_SUCCESS) {
            layerExtensions_.push_back(std::move(layer));
        }
    }
    return result;
}

VkResult VulkanDevice::getExtensionProperties(LayerProperties& layer) {
    VkResult result;
    // The number of extensions can grow between the counting call and the filling call. Vulkan
    // then answers VK_INCOMPLETE, and the loop starts again with a fresh count.
    do {
        uint32_t count = 0;
        result = vkEnumerateDeviceExtensionProperties(gpu_, layer.properties.layerName, &count, nullptr);
        if (result == VK_SUCCESS && count > 0) {
            layer.extensions.resize(count);
            result = vkEnumerateDeviceExtensionProperties(gpu_, layer.properties.layerName, &count,
                                                          layer.extensions.data());
            // The filling call writes back how many entries it stored, so a list that shrank in
            // between loses its unused tail.
            layer.extensions.resize(count);
        }
    } while (result == VK_INCOMPLETE);
    return result;
}

// Must run before createDevice and the queue searches, which all read the table filled here.
void VulkanDevice::getPhysicalDeviceQueuesAndProperties() {
    vkGetPhysicalDeviceQueueFamilyProperties(gpu_, &queueFamilyCount_, nullptr);
    queueFamilyProperties_.resize(queueFamilyCount_);
    vkGetPhysicalDeviceQueueFamilyProperties(gpu_, &queueFamilyCount_, queueFamilyProperties_.data());
    queueFamilyProperties_.resize(queueFamilyCount_);
}

// At most two: queue 0 for graphics and, where the family has more, a second one for transfers. A
// family of 16 gives 2, a family of 1 gives 1. kQueuePriorities holds two entries, so a higher
// limit needs a longer array.
uint32_t VulkanDevice::queuesToCreate(VkQueueFamilyProperties const& family) {
    return std::min<uint32_t>(family.queueCount, 2);
}

// Position i in the result describes family i. The priorities pointer leads to a static array,
// which is why the records can be returned by value.
std::vector<VkDeviceQueueCreateInfo> VulkanDevice::makeQueueCreateInfos(
    std::vector<VkQueueFamilyProperties> const& families) {
    std::vector<VkDeviceQueueCreateInfo> infos(families.size());
    for (uint32_t i = 0; i < families.size(); ++i) {
        infos[i].sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
        infos[i].queueFamilyIndex = i;
        infos[i].queueCount = queuesToCreate(families[i]);
        infos[i].pQueuePriorities = kQueuePriorities;
    }
    return infos;
}

VkResult VulkanDevice::createDevice(std::vector<const char*>& layers, std::vector<const char*>& extensions) {
    // The vectors copy pointers and not text, so the strings stay the caller's to keep alive.
    layerNames_ = layers;
    extensionNames_ = extensions;

    // Has to live until vkCreateDevice returns, because `info` points into it.
    std::vector<VkDeviceQueueCreateInfo> const queues = makeQueueCreateInfos(queueFamilyProperties_);

    VkDeviceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    info.queueCreateInfoCount = static_cast<uint32_t>(queues.size());
    info.pQueueCreateInfos = queues.data();
    // Device layers are a thing of the past: the instance layers apply.
    info.enabledLayerCount = 0;
    info.ppEnabledLayerNames = nullptr;
    info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    info.ppEnabledExtensionNames = extensions.empty() ? nullptr : extensions.data();
    // A null pointer here leaves the optional device features disabled.
    info.pEnabledFeatures = nullptr;

    return vkCreateDevice(gpu_, &info, nullptr, &device_);
}

// The queue handles belong to the device and end with it, so the wrappers are dropped first.
// Anyone still holding a shared pointer from a queue getter must not use it afterwards, and the
// GPU must have finished its work before this call.
void VulkanDevice::destroyDevice() {
    graphicsQueue_.reset();
    transferQueue_.reset();
    vkDestroyDevice(device_, nullptr);
    device_ = VK_NULL_HANDLE;
}

// With family 0 graphics without present and family 1 graphics with present, the answer is 1. If
// neither can present, it is 0.
std::optional<uint32_t> VulkanDevice::chooseGraphicsQueueFamily(std::vector<VkQueueFamilyProperties> const& families,
                                                                std::vector<VkBool32> const& presentSupport) {
    std::optional<uint32_t> firstGraphics;
    for (uint32_t i = 0; i < families.size(); ++i) {
        if ((families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) == 0) {
            continue;
        }
        // A support list shorter than the table counts as no support for the families beyond its
        // end.
        if (i < presentSupport.size() && presentSupport[i] == VK_TRUE) {
            return i;
        }
        if (!firstGraphics) {
            firstGraphics = i;
        }
    }
    if (!firstGraphics) {
        common::log2Error(kTagCore, "No queue family supports graphics: the device has no graphics queue.");
    }
    return firstGraphics;
}

// A single family of 16 queues with graphics at {0, 0} gives {0, 1}, a queue of its own; the same
// family with one queue gives {0, 0}, which is shared. Vulkan lets a graphics or compute family
// leave out the transfer bit although it can transfer, so falling back on the graphics queue still
// works.
VulkanDevice::QueueSlot VulkanDevice::chooseTransferQueue(std::vector<VkQueueFamilyProperties> const& families,
                                                          QueueSlot graphics) {
    QueueSlot transfer = graphics;
    // Counts down on an unsigned index: the test reads i before the decrement, so the body sees
    // size - 1 down to 0 and an empty table skips the loop.
    for (uint32_t i = static_cast<uint32_t>(families.size()); i-- > 0;) {
        if ((families[i].queueFlags & VK_QUEUE_TRANSFER_BIT) != 0 && queuesToCreate(families[i]) > 0) {
            transfer = {i, queuesToCreate(families[i]) - 1};
            break;
        }
    }
    if (transfer == graphics) {
        common::log2Info(kTagCore, "Share graphics queue.");
    }
    return transfer;
}

// Needs the family table and a created device, since the chosen queue is fetched from device_.
bool VulkanDevice::findGraphicsQueueWithPresentationSupport(VkSurfaceKHR surface) {
    // Looked up again here: the surface may come from a platform resolver
    // installed after this device was made.
    auto support =
        reinterpret_cast<PFN_vkGetPhysicalDeviceSurfaceSupportKHR>(getSurfaceProcAddr(instance_, kSurfaceSupportName));
    if (support == nullptr) {
        support = getSurfaceSupport_;
    }
    // Starting at VK_FALSE, a family whose query writes nothing counts as unable to present.
    std::vector<VkBool32> presentSupport(queueFamilyCount_, VK_FALSE);
    for (uint32_t i = 0; i < queueFamilyCount_; ++i) {
        support(gpu_, i, surface, &presentSupport[i]);
    }

    std::optional<uint32_t> const family = chooseGraphicsQueueFamily(queueFamilyProperties_, presentSupport);
    if (!family) {
        graphicsQueue_.reset();
        return false;
    }
    // Graphics takes queue 0 of its family, while chooseTransferQueue takes the last one created,
    // so the two differ as soon as a family has two.
    graphicsQueueIndex_ = 0;
    graphicsQueueFamilyIndex_ = *family;
    graphicsQueue_ = std::make_shared<VulkanCommandQueue>(_getDeviceQueue(graphicsQueueFamilyIndex_, 0),
                                                          graphicsQueueFamilyIndex_);
    return true;
}

bool VulkanDevice::findTransferQueue() {
    if (!graphicsQueue_) {
        common::log2Error(kTagCore, "No graphics queue to start the transfer queue search from.");
        transferQueue_.reset();
        return false;
    }
    QueueSlot const graphics{graphicsQueueFamilyIndex_, graphicsQueueIndex_};
    QueueSlot const transfer = chooseTransferQueue(queueFamilyProperties_, graphics);
    transferQueueFamilyIndex_ = transfer.family;
    transferQueueIndex_ = transfer.index;
    if (transfer == graphics) {
        // Both getters then hand out the same object, so comparing the two pointers tells whether
        // the queue is shared.
        transferQueue_ = graphicsQueue_;
    } else {
        transferQueue_ = std::make_shared<VulkanCommandQueue>(_getDeviceQueue(transfer.family, transfer.index),
                                                              transfer.family);
    }
    return true;
}

VkQueue VulkanDevice::_getDeviceQueue(unsigned family, unsigned index) {
    VkQueue queue = VK_NULL_HANDLE;
    vkGetDeviceQueue(device_, family, index, &queue);
    return queue;
}

// Bit i of typeBits permits memory type i, and the lowest permitted type with the required flags
// wins. For typeBits 0b0110, type 0 is skipped; if type 1 lacks a flag and type 2 has them all,
// the answer is 2. On false, *typeIndex is left as it was.
bool VulkanDevice::memoryTypeFromProperties(VkPhysicalDeviceMemoryProperties const& memory, unsigned typeBits,
                                            unsigned requiredFlags, unsigned* typeIndex) {
    for (uint32_t i = 0; i < 32; ++i, typeBits >>= 1) {
        if ((typeBits & 1) == 0 || i >= memory.memoryTypeCount) {
            continue;
        }
        // Extra flags on a type do no harm, and requiredFlags of 0 accepts the first permitted
        // type.
        if ((memory.memoryTypes[i].propertyFlags & requiredFlags) == requiredFlags) {
            *typeIndex = i;
            return true;
        }
    }
    return false;
}

bool VulkanDevice::memoryTypeFromProperties(unsigned typeBits, unsigned requiredFlags, unsigned* typeIndex) const {
    return memoryTypeFromProperties(memoryProperties_, typeBits, requiredFlags, typeIndex);
}

}  // namespace varmo::graphics
