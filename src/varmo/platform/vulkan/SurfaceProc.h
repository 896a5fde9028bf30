#pragma once

#include <vulkan/vulkan.h>

namespace varmo::platform::vulkan {

// Where the Vulkan back end looks up the surface entry points (surface
// creation and support, capabilities, formats, present modes, swap chain).
// By default the loader answers; a platform whose surface is not a loader
// surface (the offscreen surface of a Linux host) installs its own resolver.
using SurfaceProcResolver = PFN_vkVoidFunction (*)(VkInstance instance, const char* name);

PFN_vkVoidFunction getSurfaceProcAddr(VkInstance instance, const char* name);

// Installs `resolver` (nullptr restores the loader) and returns the previous one.
SurfaceProcResolver setSurfaceProcResolver(SurfaceProcResolver resolver);

// The record the platform's surface-creation entry point takes: the host's
// native view or layer that the surface presents into.
struct NativeSurfaceCreateInfo {
    VkStructureType sType;
    const void* pNext;
    VkFlags flags;
    const void* pView;
};

// The value of NativeSurfaceCreateInfo::sType.
inline constexpr VkStructureType kNativeSurfaceCreateInfoType = static_cast<VkStructureType>(1000999000);

// The platform's surface-creation entry point, looked up by this name.
inline constexpr const char* kCreateNativeSurfaceName = "vkCreateNativeSurfaceVARMO";
using PFN_vkCreateNativeSurface = VkResult(VKAPI_PTR*)(VkInstance instance,
                                                       const NativeSurfaceCreateInfo* info,
                                                       const VkAllocationCallbacks* allocator,
                                                       VkSurfaceKHR* surface);

}  // namespace varmo::platform::vulkan
