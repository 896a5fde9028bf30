#pragma once

#include <cstdint>

namespace varmo::platform {
class GlSurface;
}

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

// The render buffers a container's framebuffer holds for its layer when the
// surface is not itself the colour buffer.
struct LayerRenderbuffers {
    std::uint32_t color = 0;
    std::uint32_t depthStencil = 0;
    // The colour buffer's size as the driver reports it.
    int width = 0;
    int height = 0;
    // The surface gave the colour buffer its storage.
    bool stored = false;

    // On the bound framebuffer, with the surface's context current: deletes
    // the buffers held, then attaches a new colour buffer whose storage the
    // surface gives (none when `withStorage` is false, which leaves the
    // framebuffer incomplete) and a packed depth-stencil buffer of the same
    // size as depth and stencil. `scope` forgets the deleted names.
    void remake(GlSurface& surface, bool withStorage, GlBindingScope& scope);
    // Deletes both buffers. Needs the context current.
    void remove();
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
