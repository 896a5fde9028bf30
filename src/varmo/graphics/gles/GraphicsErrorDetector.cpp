/*
 * Remembers, for each object type, which names were allocated and which were deleted, and logs a
 * bind of a name whose latest record is a deletion.
 */
#include "varmo/graphics/gles/GraphicsErrorDetector.h"

#include "varmo/common/Log.h"
#include "varmo/graphics/gles/GlesFunctions.h"

namespace varmo::graphics::device {

GraphicsErrorDetector::GraphicsErrorDetector() {
    for (std::uint32_t type : {GLenum(GL_RENDERBUFFER), GLenum(GL_FRAMEBUFFER), GLenum(GL_TEXTURE_2D),
                               GLenum(GL_ARRAY_BUFFER), GLenum(GL_ELEMENT_ARRAY_BUFFER)}) {
        // Indexing inserts an empty map, so bindHandle finds the type before any handle is
        // recorded.
        _handles[type];
    }
}

void GraphicsErrorDetector::bindHandle(std::uint32_t type, std::uint32_t handle) {
    auto const byType = _handles.find(type);
    if (byType == _handles.end()) {
        return;
    }
    auto const info = byType->second.find(handle);
    if (info != byType->second.end() && !info->second.allocated) {
        common::log2Error(common::kTagCore, "invalid handle binding[type: %x, handle: %d]", type,
                          static_cast<int>(handle));
    }
}

void GraphicsErrorDetector::allocHandle(std::uint32_t type, std::uint32_t handle) {
    _handles[type][handle] = __gl_handle_info{type, handle, true};
}

void GraphicsErrorDetector::deallocHandle(std::uint32_t type, std::uint32_t handle) {
    // The entry stays, marked as not allocated, because bindHandle ignores names without an entry.
    // A later allocHandle of the same number overwrites the mark.
    _handles[type][handle] = __gl_handle_info{type, handle, false};
}

void GraphicsErrorDetector::reset() {
    for (auto& entry : _handles) {
        entry.second.clear();
    }
}

}  // namespace varmo::graphics::device
