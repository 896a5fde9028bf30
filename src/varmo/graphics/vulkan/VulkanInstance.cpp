/*
 * Collects the layers the Vulkan loader reports, trims a requested layer list against them,
 * creates the instance and hooks its debug reports up to the log. The constructor fills the layer
 * list that areLayersSupported later searches. That check belongs before createInstance, which
 * passes on its names unfiltered. The debug callback needs a live instance, so it is created after
 * the instance and has to be destroyed before it.
 */
#include "varmo/graphics/vulkan/VulkanInstance.h"

#include <algorithm>
#include <cstring>

#include "varmo/common/Log.h"

namespace varmo::graphics {

using common::kTagCore;

VulkanInstance::VulkanInstance() { getInstanceLayerProperties(); }

// Appends to layerPropertyList_ without clearing it, so calling this on a filled list would enter
// the layers twice. With no layers at all it returns VK_INCOMPLETE and adds nothing.
VkResult VulkanInstance::getInstanceLayerProperties() {
    std::vector<VkLayerProperties> layers;
    VkResult result;
    // The layer set can change between the counting call and the fetching call. If 3 were counted
    // and 4 exist at the fetch, Vulkan returns VK_INCOMPLETE and the loop counts again.
    do {
        uint32_t count = 0;
        result = vkEnumerateInstanceLayerProperties(&count, nullptr);
        if (result != VK_SUCCESS) {
            return result;
        }
        if (count == 0) {
            return VK_INCOMPLETE;
        }
        layers.resize(count);
        result = vkEnumerateInstanceLayerProperties(&count, layers.data());
        // The fetch writes back how many entries it filled; this trims the unused tail when there
        // are fewer than counted.
        layers.resize(count);
    } while (result == VK_INCOMPLETE);

    for (auto const& layer : layers) {
        LayerProperties entry;
        entry.properties = layer;
        result = getExtensionProperties(entry);
        // A layer whose extensions cannot be read stays out of the list, so areLayersSupported
        // treats it as absent.
        if (result == VK_SUCCESS) {
            layerPropertyList_.push_back(std::move(entry));
        }
    }
    return result;
}

// Uses the same count-and-fetch loop as the layer list. A layer with no extensions is a success
// and leaves the vector empty.
VkResult VulkanInstance::getExtensionProperties(LayerProperties& layer) {
    VkResult result;
    do {
        uint32_t count = 0;
        result = vkEnumerateInstanceExtensionProperties(layer.properties.layerName, &count, nullptr);
        if (result == VK_SUCCESS && count > 0) {
            layer.extensions.resize(count);
            result = vkEnumerateInstanceExtensionProperties(layer.properties.layerName, &count,
                                                            layer.extensions.data());
            layer.extensions.resize(count);
        }
    } while (result == VK_INCOMPLETE);
    return result;
}

// The result is true even when names were dropped; a caller sees the drops only in the changed
// vector.
bool VulkanInstance::areLayersSupported(std::vector<const char*>& names) {
    if (layerPropertyList_.empty()) {
        getInstanceLayerProperties();
    }
    // Absent names are gathered first because erasing inside the loop over names would invalidate
    // its iterators.
    std::vector<const char*> absent;
    for (const char* name : names) {
        bool const found =
            std::any_of(layerPropertyList_.begin(), layerPropertyList_.end(), [name](LayerProperties const& layer) {
                return std::strcmp(layer.properties.layerName, name) == 0;
            });
        if (found) {
            common::log2Info(kTagCore, "Layer supported: %s", name);
        } else {
            common::log2Warn(kTagCore, "No Layer support found, removed from layer: %s", name);
            absent.push_back(name);
        }
    }
    for (const char* name : absent) {
        // This compares pointers, not text, which works because absent holds the very pointers
        // taken from names. A repeated name is removed once per entry: {A, B, A} with A absent
        // gives {A, A} here and leaves {B}.
        auto it = std::find(names.begin(), names.end(), name);
        if (it != names.end()) {
            names.erase(it);
        }
    }
    return true;
}

VkResult VulkanInstance::createInstance(std::vector<const char*>& layers, std::vector<const char*>& extensions,
                                        const char* title) {
    // Only the pointers are copied, so the strings must live as long as these lists are read. They
    // are recorded even if creation then fails.
    layerNames_ = layers;
    extensionNames_ = extensions;

    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = title;
    app.applicationVersion = 1;
    app.pEngineName = title;
    app.engineVersion = 1;
    app.apiVersion = apiVersion_;

    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    // A callback record reports on instance creation itself, but only once it
    // is filled: the layers reject a chained record that is still all zero.
    info.pNext = debugReportCreateInfo_.sType == VK_STRUCTURE_TYPE_DEBUG_REPORT_CALLBACK_CREATE_INFO_EXT
                     ? &debugReportCreateInfo_
                     : nullptr;
    info.flags = 0;
    info.pApplicationInfo = &app;
    info.enabledLayerCount = static_cast<uint32_t>(layers.size());
    info.ppEnabledLayerNames = layers.empty() ? nullptr : layers.data();
    info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    info.ppEnabledExtensionNames = extensions.empty() ? nullptr : extensions.data();

    return vkCreateInstance(&info, nullptr, &instance_);
}

// Objects made from the instance must be gone by now. Vulkan ignores a null handle, so a repeated
// call does nothing.
void VulkanInstance::destroyInstance() {
    vkDestroyInstance(instance_, nullptr);
    instance_ = VK_NULL_HANDLE;
}

// Extension functions are looked up through the instance, and the lookup gives null unless the
// debug report extension was enabled. Both are fetched before anything is created, so no callback
// can exist without the means to destroy it.
VkResult VulkanInstance::createDebugReportCallback() {
    createDebugReport_ = reinterpret_cast<PFN_vkCreateDebugReportCallbackEXT>(
        vkGetInstanceProcAddr(instance_, "vkCreateDebugReportCallbackEXT"));
    if (createDebugReport_ == nullptr) {
        common::log2Error(kTagCore, "GetInstanceProcAddr unable to locate vkCreateDebugReportCallbackEXT");
        return VK_ERROR_INITIALIZATION_FAILED;
    }

    destroyDebugReport_ = reinterpret_cast<PFN_vkDestroyDebugReportCallbackEXT>(
        vkGetInstanceProcAddr(instance_, "vkDestroyDebugReportCallbackEXT"));
    if (destroyDebugReport_ == nullptr) {
        common::log2Error(kTagCore, "GetInstanceProcAddr unable to locate vkDestroyDebugReportCallbackEXT");
        return VK_ERROR_INITIALIZATION_FAILED;
    }

    // Filling the member also marks it ready for chaining: a later createInstance on this object
    // sees the type set here.
    debugReportCreateInfo_.sType = VK_STRUCTURE_TYPE_DEBUG_REPORT_CALLBACK_CREATE_INFO_EXT;
    debugReportCreateInfo_.pNext = nullptr;
    // Information reports are not requested.
    debugReportCreateInfo_.flags = VK_DEBUG_REPORT_WARNING_BIT_EXT | VK_DEBUG_REPORT_PERFORMANCE_WARNING_BIT_EXT |
                                   VK_DEBUG_REPORT_ERROR_BIT_EXT | VK_DEBUG_REPORT_DEBUG_BIT_EXT;
    debugReportCreateInfo_.pfnCallback = &VulkanInstance::debugFunction;
    debugReportCreateInfo_.pUserData = nullptr;

    VkResult const result = createDebugReport_(instance_, &debugReportCreateInfo_, nullptr, &debugReportCallback_);
    if (result != VK_SUCCESS) {
        return result;
    }
    common::log2Info(kTagCore, "Debug report callback created");
    return VK_SUCCESS;
}

// Does nothing when no callback was created, and clearing the handle makes a second call harmless.
void VulkanInstance::destroyDebugReportCallback() {
    if (destroyDebugReport_ == nullptr || debugReportCallback_ == VK_NULL_HANDLE) {
        return;
    }
    destroyDebugReport_(instance_, debugReportCallback_, nullptr);
    debugReportCallback_ = VK_NULL_HANDLE;
}

// Tests the flags from error downwards and logs under the first match, so a report carrying both
// the error and the warning bit appears once, as an error.
VKAPI_ATTR VkBool32 VKAPI_CALL VulkanInstance::debugFunction(VkDebugReportFlagsEXT flags, VkDebugReportObjectTypeEXT,
                                                             uint64_t, size_t, int32_t messageCode,
                                                             const char* layerPrefix, const char* message, void*) {
    // Passing null to a %s format is undefined, so missing strings become empty ones.
    const char* const prefix = layerPrefix != nullptr ? layerPrefix : "";
    const char* const text = message != nullptr ? message : "";
    if (flags & VK_DEBUG_REPORT_ERROR_BIT_EXT) {
        common::log2Error(kTagCore, "[VK_DEBUG_REPORT] ERROR: [%s] Code(%d):%s", prefix, messageCode, text);
        // Asks the layer to skip the call that would misuse the driver.
        return VK_TRUE;
    }
    if (flags & VK_DEBUG_REPORT_WARNING_BIT_EXT) {
        common::log2Warn(kTagCore, "[VK_DEBUG_REPORT] WARNING: [%s] Code(%d):%s", prefix, messageCode, text);
        return VK_FALSE;
    }
    // Reports below warning level must never stop a valid call from running.
    if (flags & VK_DEBUG_REPORT_INFORMATION_BIT_EXT) {
        common::log2Info(kTagCore, "[VK_DEBUG_REPORT] INFORMATION: [%s] Code(%d):%s", prefix, messageCode, text);
        return VK_FALSE;
    }
    if (flags & VK_DEBUG_REPORT_PERFORMANCE_WARNING_BIT_EXT) {
        common::log2Info(kTagCore, "[VK_DEBUG_REPORT] PERFORMANCE: [%s] Code(%d):%s", prefix, messageCode, text);
        return VK_FALSE;
    }
    if (flags & VK_DEBUG_REPORT_DEBUG_BIT_EXT) {
        common::log2Debug(kTagCore, "[VK_DEBUG_REPORT] DEBUG: [%s] Code(%d):%s", prefix, messageCode, text);
        return VK_FALSE;
    }
    return VK_FALSE;
}

}  // namespace varmo::graphics
