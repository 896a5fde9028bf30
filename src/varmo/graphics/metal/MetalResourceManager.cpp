/*
 * Parks shared buffer references in one list per slot, so a buffer outlives its owner until its
 * slot is released or everything is cleared.
 */
#include "varmo/graphics/metal/MetalResourceManager.h"

#include "varmo/platform/metal/MTLResources.h"

namespace varmo::graphics {

MetalResourceManager::MetalResourceManager(unsigned slotCount) : slotBuffers(slotCount) {}

void MetalResourceManager::delayedDeleteBuffer(Buffer buffer, unsigned slot) {
    if (slot >= slotBuffers.size()) {
        // Widened before adding, so the largest slot cannot wrap to size 0; with two lists, slot 4
        // makes five.
        slotBuffers.resize(static_cast<std::size_t>(slot) + 1);
    }
    slotBuffers[slot].push_back(std::move(buffer));
}

void MetalResourceManager::autoReleaseResources(unsigned slot) {
    if (slot < slotBuffers.size()) {
        slotBuffers[slot].clear();
    }
}

void MetalResourceManager::clearResources() {
    for (auto& list : slotBuffers) {
        // Empties each list but keeps it, so getSlotCount is unchanged.
        list.clear();
    }
}

std::size_t MetalResourceManager::getBufferCount(unsigned slot) const {
    return slot < slotBuffers.size() ? slotBuffers[slot].size() : 0;
}

}  // namespace varmo::graphics
