#pragma once

#include <cstdint>

namespace varmo::platform::egl {

// Puts back the framebuffer and render-buffer bindings it found. The
// engine's rendering context remembers what it bound last, so whatever a
// host binds for its own work must be as it was before the engine runs
// again. Needs a current context for its whole life.
class GlBindingScope {
public:
    GlBindingScope();
    ~GlBindingScope();
    GlBindingScope(GlBindingScope const&) = delete;
    GlBindingScope& operator=(GlBindingScope const&) = delete;

    // A render buffer deleted inside the scope is not bound again: binding
    // its name would make a new, empty one.
    void deleted(std::uint32_t renderbuffer);

private:
    int framebuffer_ = 0;
    int renderbuffer_ = 0;
};

// Tells the driver that the depth and stencil of the bound framebuffer are
// not needed after this frame, so it need not store them. Framebuffer 0 of a
// window names them by their window attachments. Does nothing where the
// driver has no discard entry point.
void discardDepthStencil(bool defaultFramebuffer);

// True when the space-separated list (GL or EGL extensions; may be null)
// holds the name as a whole word.
bool listsExtension(char const* list, char const* extension);

}  // namespace varmo::platform::egl
