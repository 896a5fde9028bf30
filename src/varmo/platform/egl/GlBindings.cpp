/*
 * Holds GL helpers that work on whatever context and framebuffer are current. A GlBindingScope
 * notes two bindings when made and puts them back when destroyed, so its context must be current
 * at both moments. Remaking a layer's renderbuffers tells the scope first, so that it does not
 * bind a deleted name. Depth-stencil discard depends on a whole-word search of the extension list.
 */
#include "varmo/platform/egl/GlBindings.h"

#include "varmo/platform/GlSurface.h"
#include "varmo/platform/egl/EglHost.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstring>

namespace varmo::platform::egl {

GlBindingScope::GlBindingScope() {
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer_);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer_);
}

GlBindingScope::~GlBindingScope() {
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer_));
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(renderbuffer_));
}

// Binding a deleted name in OpenGL ES 2 would make a new object under it, so 0 is restored
// instead.
void GlBindingScope::deleted(std::uint32_t renderbuffer) {
    if (renderbuffer != 0 && static_cast<std::uint32_t>(renderbuffer_) == renderbuffer) {
        renderbuffer_ = 0;
    }
}

void LayerRenderbuffers::remake(GlSurface& surface, bool withStorage, GlBindingScope& scope) {
    // Must come before remove(), which sets both names to 0.
    scope.deleted(color);
    scope.deleted(depthStencil);
    remove();
    GLuint made = 0;
    glGenRenderbuffers(1, &made);
    color = made;
    glBindRenderbuffer(GL_RENDERBUFFER, made);
    stored = withStorage && surface.allocateColorStorage();
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, made);
    GLint w = 0;
    GLint h = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &w);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &h);
    width = w;
    height = h;

    made = 0;
    glGenRenderbuffers(1, &made);
    depthStencil = made;
    glBindRenderbuffer(GL_RENDERBUFFER, made);
    // Without colour storage the queried size is 0 x 0, and the depth-stencil buffer gets no
    // storage either.
    if (w > 0 && h > 0) {
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, w, h);
    }
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, made);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, made);
}

void LayerRenderbuffers::remove() {
    GLuint const buffers[] = {color, depthStencil};
    glDeleteRenderbuffers(2, buffers);
    color = 0;
    depthStencil = 0;
}

void discardDepthStencil(bool defaultFramebuffer) {
    // One driver per process: what the first context lists holds for all.
    static auto const discard = [] {
        // Runs on the first call only, which needs a current context: without one glGetString
        // gives null and discarding would stay off for good.
        bool const listed = listsExtension(reinterpret_cast<char const*>(glGetString(GL_EXTENSIONS)),
                                           "GL_EXT_discard_framebuffer");
        return listed ? reinterpret_cast<PFNGLDISCARDFRAMEBUFFEREXTPROC>(eglGetProcAddress("glDiscardFramebufferEXT"))
                      : nullptr;
    }();
    if (discard == nullptr) {
        return;
    }
    GLenum const framebufferAttachments[] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
    // Framebuffer 0 takes its own attachment names, not those of framebuffer objects.
    GLenum const windowAttachments[] = {GL_DEPTH_EXT, GL_STENCIL_EXT};
    discard(GL_FRAMEBUFFER, 2, defaultFramebuffer ? windowAttachments : framebufferAttachments);
}

bool listsExtension(char const* list, char const* extension) {
    if (list == nullptr) {
        return false;
    }
    std::size_t const length = std::strlen(extension);
    for (char const* at = std::strstr(list, extension); at != nullptr; at = std::strstr(at + 1, extension)) {
        // In "GL_EXT_a_b GL_EXT_a" a search for "GL_EXT_a" first hits the longer name, fails the
        // end test on '_' and then matches the second.
        bool const starts = at == list || at[-1] == ' ';
        bool const ends = at[length] == '\0' || at[length] == ' ';
        if (starts && ends) {
            return true;
        }
    }
    return false;
}

}  // namespace varmo::platform::egl
