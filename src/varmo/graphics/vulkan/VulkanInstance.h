#pragma once

#include <vulkan/vulkan.h>

#include <vector>

namespace varmo::graphics {

// One instance layer and the instance (or device) extensions it brings.
struct LayerProperties {
    VkLayerProperties properties{};
    std::vector<VkExtensionProperties> extensions;
};

// The VkInstance of a graphics device, the layers found on the system, and an
// optional debug-report callback that routes validation messages into the log.
class VulkanInstance {
public:
    VulkanInstance();
    ~VulkanInstance() = default;
    VulkanInstance(VulkanInstance const&) = delete;
    VulkanInstance& operator=(VulkanInstance const&) = delete;

    VkResult getInstanceLayerProperties();
    std::vector<LayerProperties>& getLayerPropertyList() { return layerPropertyList_; }
    VkResult getExtensionProperties(LayerProperties& layer);

    // Drops the absent layers from `names`, logging each one dropped as a
    // warning and each one kept as information.
    bool areLayersSupported(std::vector<const char*>& names);

    VkResult createInstance(std::vector<const char*>& layers, std::vector<const char*>& extensions,
                            const char* title);
    void destroyInstance();
    VkInstance getInstance() const { return instance_; }
    // The API version the instance was created for; the memory allocator must use the same.
    uint32_t getApiVersion() const { return apiVersion_; }
    std::vector<const char*> const& getLayerNames() const { return layerNames_; }
    std::vector<const char*> const& getExtensionNames() const { return extensionNames_; }

    VkResult createDebugReportCallback();
    void destroyDebugReportCallback();

    static VKAPI_ATTR VkBool32 VKAPI_CALL debugFunction(VkDebugReportFlagsEXT flags,
                                                        VkDebugReportObjectTypeEXT objectType,
                                                        uint64_t object, size_t location, int32_t messageCode,
                                                        const char* layerPrefix, const char* message,
                                                        void* userData);

private:
    VkInstance instance_ = VK_NULL_HANDLE;
    std::vector<const char*> layerNames_;
    std::vector<const char*> extensionNames_;
    std::vector<LayerProperties> layerPropertyList_;
    PFN_vkCreateDebugReportCallbackEXT createDebugReport_ = nullptr;
    PFN_vkDestroyDebugReportCallbackEXT destroyDebugReport_ = nullptr;
    VkDebugReportCallbackEXT debugReportCallback_ = VK_NULL_HANDLE;
    VkDebugReportCallbackCreateInfoEXT debugReportCreateInfo_{};
    uint32_t apiVersion_ = VK_API_VERSION_1_0;
};

}  // namespace varmo::graphics
