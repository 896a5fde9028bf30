#pragma once

#include <cstdint>
#include <map>

namespace varmo::graphics::device {

// Bookkeeping of OpenGL object names by object type, to report a binding of
// a name that was deleted. Nothing calls it during normal work: it is a
// diagnostic to wire in while hunting a stale handle.
class GraphicsErrorDetector {
public:
    struct __gl_handle_info {
        std::uint32_t type = 0;
        std::uint32_t handle = 0;
        bool allocated = false;
    };
    using HandleMap = std::map<std::uint32_t, __gl_handle_info>;

    // Starts with the render-buffer, framebuffer, 2-D texture, array-buffer
    // and element-array-buffer types, each without handles.
    GraphicsErrorDetector();
    virtual ~GraphicsErrorDetector() = default;

    // Logs "invalid handle binding[...]" when the handle was recorded as
    // deleted; a handle never recorded is not reported.
    virtual void bindHandle(std::uint32_t type, std::uint32_t handle);
    virtual void allocHandle(std::uint32_t type, std::uint32_t handle);
    virtual void deallocHandle(std::uint32_t type, std::uint32_t handle);
    // Forgets every handle and keeps the types.
    virtual void reset();

    std::map<std::uint32_t, HandleMap> const& getHandles() const { return _handles; }

private:
    std::map<std::uint32_t, HandleMap> _handles;
};

}  // namespace varmo::graphics::device
