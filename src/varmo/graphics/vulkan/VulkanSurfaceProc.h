#pragma once

#include <vulkan/vulkan.h>

namespace varmo::graphics {

// Where the back end looks up the surface entry points (surface support,
// capabilities, formats, present modes, swap chain). By default the loader
// answers; a platform whose surface is not a loader surface (the offscreen
// surface of a Linux host) installs its own resolver.
using SurfaceProcResolver = PFN_vkVoidFunction (*)(VkInstance instance, const char* name);

PFN_vkVoidFunction getSurfaceProcAddr(VkInstance instance, const char* name);

// Installs `resolver` (nullptr restores the loader) and returns the previous one.
SurfaceProcResolver setSurfaceProcResolver(SurfaceProcResolver resolver);

}  // namespace varmo::graphics
