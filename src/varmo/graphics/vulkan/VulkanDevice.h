#pragma once

#include <vulkan/vulkan.h>

#include <memory>
#include <optional>
#include <vector>

#include "varmo/graphics/vulkan/VulkanCommandQueue.h"
#include "varmo/graphics/vulkan/VulkanInstance.h"

namespace varmo::graphics {

// One physical device, its logical device and the graphics and transfer queues.
class VulkanDevice {
public:
    // The queue a family hands out: family index and queue index within it.
    struct QueueSlot {
        uint32_t family;
        uint32_t index;
        bool operator==(QueueSlot const&) const = default;
    };

    // Throws std::runtime_error when the surface-support entry point is missing.
    VulkanDevice(VkPhysicalDevice gpu, std::shared_ptr<VulkanInstance> const& instance);
    ~VulkanDevice() = default;
    VulkanDevice(VulkanDevice const&) = delete;
    VulkanDevice& operator=(VulkanDevice const&) = delete;

    VkResult getDeviceExtensionProperties(std::shared_ptr<VulkanInstance> const& instance);
    VkResult getExtensionProperties(LayerProperties& layer);
    void getPhysicalDeviceQueuesAndProperties();

    VkResult createDevice(std::vector<const char*>& layers, std::vector<const char*>& extensions);
    void destroyDevice();

    // Both answer false, with a log line, when no queue could be chosen.
    bool findGraphicsQueueWithPresentationSupport(VkSurfaceKHR surface);
    bool findTransferQueue();

    bool memoryTypeFromProperties(unsigned typeBits, unsigned requiredFlags, unsigned* typeIndex) const;

    VkDevice getDevice() const { return device_; }
    VkPhysicalDevice getPhysicalDevice() const { return gpu_; }
    VkInstance getInstanceHandle() const { return instance_; }
    uint32_t getApiVersion() const { return apiVersion_; }
    unsigned getQueueFamilyCount() const { return queueFamilyCount_; }
    std::vector<VkQueueFamilyProperties> const& getQueueFamilyProperties() const { return queueFamilyProperties_; }
    VkPhysicalDeviceProperties const& getPhysicalDeviceProperties() const { return gpuProperties_; }
    VkPhysicalDeviceMemoryProperties const& getPhysicalDeviceMemoryProperties() const { return memoryProperties_; }
    unsigned getMaxPerStageDescriptorSampledImages() const { return maxPerStageSampledImages_; }
    unsigned getUniformBufferOffsetAlignment() const {
        return static_cast<unsigned>(gpuProperties_.limits.minUniformBufferOffsetAlignment);
    }
    std::vector<LayerProperties> const& getLayerExtensions() const { return layerExtensions_; }
    std::shared_ptr<VulkanCommandQueue> getGraphicsQueue() const { return graphicsQueue_; }
    std::shared_ptr<VulkanCommandQueue> getTransferQueue() const { return transferQueue_; }

    // The choices behind the queue searches, over a family table, so that any
    // table can be examined without a device.

    // The first graphics family that can present, else the first graphics
    // family; none (logged) when no family has graphics.
    static std::optional<uint32_t> chooseGraphicsQueueFamily(std::vector<VkQueueFamilyProperties> const& families,
                                                             std::vector<VkBool32> const& presentSupport);
    // The last queue created for the highest transfer family; the graphics
    // queue itself (logged as shared) when that is the same queue or none exists.
    static QueueSlot chooseTransferQueue(std::vector<VkQueueFamilyProperties> const& families, QueueSlot graphics);
    // How many queues createDevice asks of a family.
    static uint32_t queuesToCreate(VkQueueFamilyProperties const& family);
    // One record per family, as createDevice passes them.
    static std::vector<VkDeviceQueueCreateInfo> makeQueueCreateInfos(
        std::vector<VkQueueFamilyProperties> const& families);
    static bool memoryTypeFromProperties(VkPhysicalDeviceMemoryProperties const& memory, unsigned typeBits,
                                         unsigned requiredFlags, unsigned* typeIndex);

private:
    VkQueue _getDeviceQueue(unsigned family, unsigned index);

    PFN_vkGetPhysicalDeviceSurfaceSupportKHR getSurfaceSupport_ = nullptr;
    VkDevice device_ = VK_NULL_HANDLE;
    VkPhysicalDevice gpu_ = VK_NULL_HANDLE;
    VkPhysicalDeviceProperties gpuProperties_{};
    VkPhysicalDeviceMemoryProperties memoryProperties_{};
    uint32_t graphicsQueueIndex_ = 0;
    uint32_t graphicsQueueFamilyIndex_ = UINT32_MAX;
    uint32_t transferQueueIndex_ = 0;
    uint32_t transferQueueFamilyIndex_ = UINT32_MAX;
    uint32_t queueFamilyCount_ = 0;
    uint32_t maxPerStageSampledImages_ = 0;
    std::vector<VkQueueFamilyProperties> queueFamilyProperties_;
    std::vector<const char*> layerNames_;
    std::vector<const char*> extensionNames_;
    std::vector<LayerProperties> layerExtensions_;
    std::shared_ptr<VulkanCommandQueue> graphicsQueue_;
    std::shared_ptr<VulkanCommandQueue> transferQueue_;
    // Kept for the surface look-ups and for the memory allocator.
    VkInstance instance_ = VK_NULL_HANDLE;
    uint32_t apiVersion_ = VK_API_VERSION_1_0;
};

}  // namespace varmo::graphics
