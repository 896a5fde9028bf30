// The Linux EGL host on Mesa: display roads, the shared context, the view's
// framebuffer and the frame read-back.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "GlesTestSupport.h"
#include "varmo/graphics/device/GraphicsDeviceInfo.h"
#include "varmo/graphics/gles/EglHostDeviceInfo.h"
#include "varmo/image/ImageData.h"
#include "varmo/platform/egl/EglHost.h"
#include "support/OutsideService.h"

namespace {

using namespace varmo::platform::egl;
using varmo::test::gles::pixelAt;
using varmo::test::gles::Rgba;
using Size = EglHost::Size;

// Names the framebuffer object bound at this moment, with 0 standing for the context's default
// one. The tests compare it before and after host calls to see whether the caller's binding
// survived.
GLint framebufferBinding() {
    GLint binding = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
    return binding;
}

// Asks OpenGL for the real storage width, so a resize is proved on the attachment and not just on
// the host's own record of its size. Colour attachment 0 must be a renderbuffer. The framebuffer
// binding is put back; the renderbuffer binding is left on the queried buffer.
GLint colorBufferWidth(GLuint framebuffer) {
    GLint const previous = framebufferBinding();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    GLint renderbuffer = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(renderbuffer));
    GLint width = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    return width;
}

TEST(EglHostIntegration, OpensAContextThatTakesGlslEs100) {
    VARMO_REQUIRE_HOST(host);
    // With no display, EGL answers with its client extensions, or null where it doesn't support
    // that query, hence the null check. The surfaceless road is demanded only where the platform
    // is on offer.
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (client != nullptr && std::strstr(client, "EGL_MESA_platform_surfaceless") != nullptr) {
        EXPECT_EQ(host->getDisplay()->getRoad(), EglDisplayRoad::Surfaceless);
    }
    // Constructing the host leaves its context current, and the plain gl calls below depend on
    // that.
    EXPECT_EQ(eglGetCurrentContext(), host->getContext());

    // The driver may give a newer version than asked; what matters is that
    // it is OpenGL ES and compiles the engine's GLSL ES 1.00.
    std::string const version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // Searching backwards from position 0 can match only at the start, so "OpenGL ES 3.2 ..."
    // gives 0 and a desktop string such as "4.6 ..." gives npos.
    EXPECT_EQ(version.rfind("OpenGL ES ", 0), 0u) << version;
    GLuint const shader = glCreateShader(GL_FRAGMENT_SHADER);
    const char* source =
        "#version 100\nprecision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }\n";
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    EXPECT_EQ(compiled, GL_TRUE);
    glDeleteShader(shader);

    EXPECT_FALSE(host->getRendererName().empty());
    EXPECT_EQ(host->getRendererName(), reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
}

TEST(EglHostIntegration, FillsTheDeviceDescriptionOfAnOpenGlEsHost) {
    VARMO_REQUIRE_HOST(host);
    // The resize comes first because the framebuffer it returns is the one the description must
    // carry as its default.
    std::uint32_t const framebuffer = host->resize(Size(32u, 16u));
    varmo::graphics::device::GraphicsDeviceInfo info;
    varmo::graphics::gles::fillDeviceInfo(*host, info);

    using namespace varmo::graphics::device;
    EXPECT_EQ(info.deviceType, 0u);
    EXPECT_EQ(info.bitCount, 24u);
    EXPECT_EQ(info.defaultFramebuffer, framebuffer);
    EXPECT_NE(framebuffer, 0u);
    EXPECT_EQ(info.shaderPrefix, "precision highp float;");
    EXPECT_EQ(info.rendererName, host->getRendererName());
    RenderTargetDescriptor const& d = info.renderTargetDescriptor;
    EXPECT_EQ(d.targetType, RenderTargetType::Texture2D);
    EXPECT_EQ(d.colorAttachment, kTextureAttachment);
    EXPECT_EQ(d.colorFormat, DevicePixelFormat::RGBA);
    EXPECT_EQ(d.depthAttachment, kRenderBufferAttachment);
    EXPECT_EQ(d.depthFormat, DevicePixelFormat::Depth24Stencil8);
    EXPECT_EQ(d.stencilAttachment, kRenderBufferAttachment);
    EXPECT_EQ(d.stencilFormat, DevicePixelFormat::Depth24Stencil8);
}

TEST(EglHostIntegration, ResizeKeepsTheFramebufferAndTheCallersBinding) {
    VARMO_REQUIRE_HOST(host);
    std::uint32_t const framebuffer = host->resize(Size(32u, 16u));
    // A generated name counts as a framebuffer only once it has been bound, so this shows that
    // resize built the object.
    EXPECT_EQ(glIsFramebuffer(framebuffer), GL_TRUE);
    EXPECT_EQ(colorBufferWidth(framebuffer), 32);

    // A pass has its own target bound; the host must not pull it away.
    GLuint other = 0;
    glGenFramebuffers(1, &other);
    glBindFramebuffer(GL_FRAMEBUFFER, other);
    // The name stays 32x16's while the storage behind it grows to 64x48, so a framebuffer name
    // taken before a resize remains usable.
    EXPECT_EQ(host->resize(Size(64u, 48u)), framebuffer);
    EXPECT_EQ(framebufferBinding(), static_cast<GLint>(other));
    EXPECT_EQ(host->getSize(), Size(64u, 48u));
    EXPECT_EQ(colorBufferWidth(framebuffer), 64);

    // Completeness is reported for the bound framebuffer, so the host's own replaces `other`
    // before the check.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    glDeleteFramebuffers(1, &other);

    // A zero side is refused with an exception, and the earlier 64x48 stays in force with no
    // OpenGL error left behind.
    EXPECT_THROW(host->resize(Size(0u, 5u)), std::invalid_argument);
    EXPECT_EQ(host->getSize(), Size(64u, 48u));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(EglHostIntegration, PresentReadsTheFrameBackTopRowFirst) {
    VARMO_REQUIRE_HOST(host);
    // Before the first resize there is no frame to present, which is reported as a misuse.
    EXPECT_THROW(host->present(), std::logic_error);

    std::uint32_t const framebuffer = host->resize(Size(8u, 6u));
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The top two rows are the highest two in OpenGL's bottom-up rows.
    glEnable(GL_SCISSOR_TEST);
    // Clears respect the scissor box: OpenGL rows 4 and 5 turn red and 0 to 3 stay blue. Frame row
    // y is OpenGL row 5 - y, so rows 0 and 1 must come back red.
    glScissor(0, 4, 8, 2);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    // With nothing bound, the read-back has to find the host's framebuffer by itself; the binding
    // must still be 0 afterwards.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    auto const frame = host->presentAndReadBack();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->getWidth(), 8u);
    EXPECT_EQ(frame->getHeight(), 6u);
    EXPECT_EQ(frame->getPixelFormat(), varmo::image::PixelFormat::RGBA8888);
    for (int y = 0; y < 6; ++y) {
        Rgba const expected = y < 2 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255};
        EXPECT_EQ(pixelAt(*frame, 0, y), expected) << "row " << y;
        EXPECT_EQ(pixelAt(*frame, 7, y), expected) << "row " << y;
    }
    EXPECT_EQ(framebufferBinding(), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(EglHostIntegration, HostsShareObjectsAndLeaveEachOthersContextCurrent) {
    VARMO_REQUIRE_HOST(first);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Changes to a shared object must be flushed in the context that made them before another
    // context can count on them.
    glFlush();

    {
        EglHost second;
        EXPECT_EQ(eglGetCurrentContext(), second.getContext());
        EXPECT_NE(second.getContext(), first->getContext());
        EXPECT_EQ(glIsTexture(texture), GL_TRUE);

        // The first context is made current before the closing brace destroys `second`, so that
        // destructor runs while a foreign context is current.
        ASSERT_TRUE(first->makeCurrent());
    }
    // The second host went without taking the first one's context away.
    EXPECT_EQ(eglGetCurrentContext(), first->getContext());
    EXPECT_EQ(glIsTexture(texture), GL_TRUE);
    // Deleted here because the gl call needs a current context, and the last step of the test ends
    // with none.
    glDeleteTextures(1, &texture);

    // A host destroyed while current leaves no context current.
    { EglHost third; }
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
}

TEST(EglHostIntegration, DefaultDisplayWithAPbufferDrawsToo) {
    std::shared_ptr<EglDisplay> display;
    try {
        // If opening throws, `display` stays null and the code after the catch dereferences it, so
        // the handler has to leave the test.
        display = EglDisplay::Open(EglDisplayRoad::DefaultPbuffer);
    } catch (EglUnavailableError const& error) {
        VARMO_SERVICE_MISSING("OpenGL ES", error.what());
    }
    EXPECT_EQ(display->getRoad(), EglDisplayRoad::DefaultPbuffer);
    EglHost host(display);
    // This road brings a real draw surface, yet the drawing below still goes to the framebuffer
    // from resize.
    EXPECT_NE(eglGetCurrentSurface(EGL_DRAW), EGL_NO_SURFACE);
    std::uint32_t const framebuffer = host.resize(Size(4u, 4u));
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    auto const frame = host.presentAndReadBack();
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(pixelAt(*frame, 3, 3), (Rgba{0, 255, 0, 255}));
}

TEST(EglHostIntegration, NoDisplayIsAClearErrorNamingBothRoads) {
    // The threadsafe style runs the test binary afresh for the child, so no display opened by
    // earlier tests is inherited, and the changed environment never reaches the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // A vendor list that names no driver: neither road can open.
            ::setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/no_vendor.json", 1);
            try {
                EglDisplay::Process();
            } catch (EglUnavailableError const& error) {
                // A second call must throw as well: a failed first attempt may not leave a
                // half-made display for later callers.
                bool const again = [] {
                    try {
                        EglDisplay::Process();
                    } catch (EglUnavailableError const&) {
                        return true;
                    }
                    return false;
                }();
                // The parent matches this text against the pattern, where the escaped bar is a
                // literal one, so a message ending in "|once" fails. Exit code 3 marks the
                // expected path; 0 means no error was thrown.
                std::fprintf(stderr, "%s|%s\n", error.what(), again ? "again" : "once");
                std::fflush(stderr);
                std::_Exit(3);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(3),
        "no EGL display: surfaceless: .*; default display with a pbuffer: .*\\|again");
}

}  // namespace
