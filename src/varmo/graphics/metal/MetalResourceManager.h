#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace varmo::platform::metal {
class MTLBuffer;
}

namespace varmo::graphics {

// Keeps the Metal buffers of destroyed buffer objects until the frame that
// last used them has completed: a buffer handed over in slot s goes when the
// next frame that reuses slot s starts. Render thread only.
class MetalResourceManager {
public:
    using Buffer = std::shared_ptr<platform::metal::MTLBuffer>;

    explicit MetalResourceManager(unsigned slotCount);
    MetalResourceManager(MetalResourceManager const&) = delete;
    MetalResourceManager& operator=(MetalResourceManager const&) = delete;

    // A slot past the lists made at construction gets a list of its own: the
    // drawable count can grow after the manager was made.
    void delayedDeleteBuffer(Buffer buffer, unsigned slot);
    // Lets go of what `slot` holds; a slot without a list holds nothing.
    void autoReleaseResources(unsigned slot);
    void clearResources();

    std::size_t getSlotCount() const { return slotBuffers.size(); }
    // How many buffers wait under `slot`.
    std::size_t getBufferCount(unsigned slot) const;

private:
    std::vector<std::vector<Buffer>> slotBuffers;
};

}  // namespace varmo::graphics
