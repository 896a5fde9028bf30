/*
 * Routes lookups through one process-wide function pointer, swapped atomically, so a lookup on
 * another thread sees either the old resolver or the new one.
 */
#include "varmo/platform/vulkan/SurfaceProc.h"

#include <atomic>

namespace varmo::platform::vulkan {

namespace {

PFN_vkVoidFunction askLoader(VkInstance instance, const char* name) { return vkGetInstanceProcAddr(instance, name); }

// Never null, so lookups call it unchecked.
std::atomic<SurfaceProcResolver> gResolver{&askLoader};

}  // namespace

PFN_vkVoidFunction getSurfaceProcAddr(VkInstance instance, const char* name) {
    return gResolver.load(std::memory_order_acquire)(instance, name);
}

SurfaceProcResolver setSurfaceProcResolver(SurfaceProcResolver resolver) {
    SurfaceProcResolver const previous =
        gResolver.exchange(resolver != nullptr ? resolver : &askLoader, std::memory_order_acq_rel);
    // The loader is reported as nullptr, which restores it when passed back.
    return previous == &askLoader ? nullptr : previous;
}

}  // namespace varmo::platform::vulkan
