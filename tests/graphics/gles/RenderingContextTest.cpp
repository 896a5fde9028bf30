// The rendering context on Mesa, checked by the pixels it leaves.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include "GlesTestSupport.h"
#include "RecordingGl.h"
#include "support/LogCapture.h"
#include "varmo/graphics/gles/RenderingContextGLES2.h"
#include "varmo/image/ImageData.h"

namespace {

using namespace varmo::graphics;
using namespace varmo::graphics::device;
using varmo::image::ImageData;
using varmo::image::PixelFormat;
using varmo::test::gles::pixelAt;
using varmo::test::gles::QuadDrawer;
using varmo::test::gles::RecordingGl;
using varmo::test::gles::Rgba;
using Rect = varmo::base::toolkit::RectangleT<int>;
using Size = varmo::base::toolkit::SizeT<unsigned int>;

// Alpha is 255 in all three because clear() passes an alpha of 1, so whole pixels can be compared,
// alpha included.
constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kGreen{0, 255, 0, 255};

// Compares channel by channel, alpha included, and the tolerance itself still passes: with a
// tolerance of 1, 127 matches 128 but 126 does not.
bool near(Rgba a, Rgba b, int tolerance) {
    for (int i = 0; i < 4; ++i) {
        if (std::abs(a[i] - b[i]) > tolerance) {
            return false;
        }
    }
    return true;
}

// Depth and stencil name the same packed format, so a single renderbuffer can serve both
// attachments. Tests start from this descriptor and change a field where they need less.
RenderTargetDescriptor packedDescriptor() {
    RenderTargetDescriptor d;
    d.colorAttachment = kTextureAttachment;
    d.depthAttachment = kRenderBufferAttachment;
    d.depthFormat = DevicePixelFormat::Depth24Stencil8;
    d.stencilAttachment = kRenderBufferAttachment;
    d.stencilFormat = DevicePixelFormat::Depth24Stencil8;
    return d;
}

// A view of kWidth x kHeight drawn by a context over the driver, or over a
// recorder in front of the driver for the tests that watch the calls.
class GlesContextIntegration : public ::testing::Test {
protected:
    // Width and height differ, so a mix-up of the two axes moves the pixels the tests look at.
    static constexpr unsigned kWidth = 64;
    static constexpr unsigned kHeight = 100;

    // Builds from the bottom up: the host first, then the recorder over the system's GL functions,
    // then the context over the recorder's table. Every call the context makes through that table
    // can therefore be counted.
    void SetUp() override {
        VARMO_REQUIRE_HOST(host);
        // The macro above has to declare host. It can also leave SetUp early, which is why
        // TearDown allows for a context that was never made.
        host_ = std::move(host);
        host_->resize(Size(kWidth, kHeight));
        recorder_ = std::make_unique<RecordingGl>(&GlesFunctions::System());
        context_ = std::make_unique<RenderingContextGLES2>(recorder_->table());
        context_->initialize();
        // The default framebuffer's id comes from the host and is not assumed to be 0. It must be
        // set before bindDefaultRenderTarget() for that call to reach the right target.
        context_->setDefaultFrameBuffer(static_cast<int>(host_->getDefaultFramebuffer()));
        context_->bindDefaultRenderTarget();
        context_->setViewport(view(), Rect(0, 0, kWidth, kHeight));
        // Drops the calls made during setup, so counts in a test start from zero.
        recorder_->clear();
    }

    // Fails a test that leaves a GL error pending, so a test that provokes an error must also
    // consume it. The objects then go in the reverse of their creation order: the context before
    // the recorder whose table it was given, and the host last.
    void TearDown() override {
        // After an early exit from SetUp there is no context and the GL error state means nothing.
        if (context_) {
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }
        context_.reset();
        recorder_.reset();
        host_.reset();
    }

    static Size view() { return Size(kWidth, kHeight); }

    // Changes the colour buffer only, leaving depth and stencil alone. The clear colour stays set
    // afterwards, and an active scissor limits the result.
    void clear(float r, float g, float b) {
        context_->setColorBuffer({r, g, b, 1.0f});
        context_->clearBuffers(ClearMaskType::ClearColor);
    }

    // The whole bound framebuffer, bottom row first.
    std::shared_ptr<ImageData> readAll(unsigned width = kWidth, unsigned height = kHeight) {
        // The image has to have the size of the region read. A test that has bound a smaller
        // target passes that target's size instead of the view's.
        auto image = std::make_shared<ImageData>(width, height, PixelFormat::RGBA8888);
        Rect const all(0, 0, static_cast<int>(width), static_cast<int>(height));
        context_->readPixels(all, all, image);
        return image;
    }

    // Pixel (x, y) of a whole read, y from the top of the view.
    static Rgba topDown(ImageData const& image, int x, int y) {
        // Rows are stored bottom first, so the row is mirrored: in an image 100 high, y = 10 from
        // the top is stored row 100 - 1 - 10 = 89.
        return pixelAt(image, x, static_cast<int>(image.getHeight()) - 1 - y);
    }

    // Declared in creation order, so even without TearDown the members would be destroyed context
    // first and host last.
    std::unique_ptr<varmo::platform::egl::EglHost> host_;
    std::unique_ptr<RecordingGl> recorder_;
    std::unique_ptr<RenderingContextGLES2> context_;
};

TEST_F(GlesContextIntegration, ClearsToAColourAndReadsItBack) {
    // The capture must exist before readAll(), since the message checked below is logged during
    // the read.
    varmo::test::LogCapture log;
    context_->setColorBuffer({0.25f, 0.5f, 0.75f, 1.0f});
    context_->clearBuffers(ClearMaskType::ClearColor);
    auto const image = readAll();
    // The clear values times 255 are 63.75, 127.5 and 191.25. The middle one may round to 127 or
    // 128, hence the tolerance of 1.
    Rgba const expected{64, 128, 191, 255};
    // The four corners and a point near the middle, so a clear or a read that misses an edge shows
    // up.
    for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 99}, {63, 99}, {31, 50}}) {
        EXPECT_TRUE(near(pixelAt(*image, x, y), expected, 1)) << x << "," << y;
    }
    EXPECT_TRUE(log.contains("readPixels : "));

    // A part of the view into an image of just that size.
    auto const part = std::make_shared<ImageData>(5u, 5u, PixelFormat::RGBA8888);
    // The first rect is the whole view and the second the region wanted. The result is indexed
    // from the region's own corner, so (4, 4) is its last pixel.
    context_->readPixels(Rect(0, 0, kWidth, kHeight), Rect(10, 20, 5, 5), part);
    EXPECT_TRUE(near(pixelAt(*part, 4, 4), expected, 1));
}

TEST_F(GlesContextIntegration, ViewportRectIsPlacedFromTheTopOfTheView) {
    clear(0, 0, 0);
    QuadDrawer quad(*context_);
    context_->setViewport(view(), Rect(0, 10, 50, 20));
    // The context reports the rect in OpenGL's bottom-up rows: 100 - 10 - 20 = 70.
    EXPECT_EQ(context_->getViewport(), Rect(0, 70, 50, 20));
    // The quad spans the full -1 to 1 range, so it fills exactly the viewport and its edges show
    // where the viewport lies.
    quad.drawColored(kRed, -1, -1, 1, 1);

    auto const image = readAll();
    // Exact comparison works here because channels of 0 and 1 convert to 0 and 255 without
    // rounding. The points sit on both sides of the edges: rows 10 to 29 and columns 0 to 49 are
    // red.
    EXPECT_EQ(topDown(*image, 0, 10), kRed);
    EXPECT_EQ(topDown(*image, 49, 29), kRed);
    EXPECT_EQ(topDown(*image, 0, 9), kBlack);
    EXPECT_EQ(topDown(*image, 0, 30), kBlack);
    EXPECT_EQ(topDown(*image, 50, 20), kBlack);
    // In OpenGL's own rows: 70 to 89.
    EXPECT_EQ(pixelAt(*image, 0, 70), kRed);
    EXPECT_EQ(pixelAt(*image, 0, 89), kRed);
    EXPECT_EQ(pixelAt(*image, 0, 69), kBlack);
    EXPECT_EQ(pixelAt(*image, 0, 90), kBlack);

    // The same rect read back is all red.
    auto const part = std::make_shared<ImageData>(50u, 20u, PixelFormat::RGBA8888);
    // readPixels takes its region from the top of the view, as setViewport does, so the same
    // numbers select the same pixels.
    context_->readPixels(Rect(0, 0, kWidth, kHeight), Rect(0, 10, 50, 20), part);
    // Steps of 19 and 49 visit only the first and last row and column, which are the four corners
    // of the part.
    for (int y = 0; y < 20; y += 19) {
        for (int x = 0; x < 50; x += 49) {
            EXPECT_EQ(pixelAt(*part, x, y), kRed) << x << "," << y;
        }
    }
}

TEST_F(GlesContextIntegration, ScissorLimitsAClearToTheRect) {
    clear(0, 0, 0);
    // A clear obeys the scissor box but ignores the viewport, so this rect alone decides what
    // turns green: columns 8 to 23 and rows 4 to 11, counted from the top.
    context_->setScissor(view(), Rect(8, 4, 16, 8));
    clear(0, 1, 0);
    context_->disableScissor();
    auto const image = readAll();
    EXPECT_EQ(topDown(*image, 8, 4), kGreen);
    EXPECT_EQ(topDown(*image, 23, 11), kGreen);
    EXPECT_EQ(topDown(*image, 7, 4), kBlack);
    EXPECT_EQ(topDown(*image, 8, 12), kBlack);
    EXPECT_EQ(topDown(*image, 24, 11), kBlack);
}

TEST_F(GlesContextIntegration, PackedDepthStencilTargetIsCompleteAndTests) {
    constexpr int kSize = 32;
    unsigned const texture =
        context_->makeTexture(TextureTargetType::Target2D, PixelFormat::RGBA8888, kSize, kSize);
    // The attachment works in both directions: the caller fills in the colour kind and handle, and
    // makeFrameBufferObject writes back the depth and stencil ones.
    RenderTargetAttachment attachment;
    attachment.colorKind = GL_TEXTURE_2D;
    attachment.colorHandle = texture;
    recorder_->clear();
    unsigned const framebuffer = context_->makeFrameBufferObject(RenderTargetType::Texture2D, kSize, kSize,
                                                                 packedDescriptor(), &attachment);
    // One renderbuffer is generated for both attachments, so the two handles below must be equal.
    EXPECT_EQ(recorder_->count("GenRenderbuffers"), 1u);
    EXPECT_NE(attachment.depthHandle, 0u);
    EXPECT_EQ(attachment.stencilHandle, attachment.depthHandle);
    EXPECT_EQ(attachment.depthKind, GLenum(GL_RENDERBUFFER));
    EXPECT_EQ(attachment.stencilKind, GLenum(GL_RENDERBUFFER));
    EXPECT_EQ(context_->getCurrentFramebuffer(), framebuffer);
    // This queries whichever framebuffer is bound, which is the new one because
    // makeFrameBufferObject leaves it bound.
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));

    // Mark the left half in the stencil buffer, then draw a near green and
    // a far red quad over everything where the mark is.
    Size const size(kSize, kSize);
    // The viewport still has the size of the 64 x 100 view from SetUp and must be set to match
    // this target.
    context_->setViewport(size, Rect(0, 0, kSize, kSize));
    context_->setColorBuffer({0, 0, 0, 1});
    // 1.0 is the farthest depth, so the first quad drawn with Less passes.
    context_->setDepthBuffer(1.0f);
    context_->setStencilBuffer(0u);
    context_->clearBuffers(ClearMaskType::ClearColor | ClearMaskType::ClearDepth |
                           ClearMaskType::ClearStencil);
    QuadDrawer quad(*context_);
    // Always passes, and Replace then writes the reference value 1 into the stencil buffer
    // wherever the quad covers.
    context_->setStencilTest(StencilState(true, 0xFF, CompareMode::Always, 1, 0xFF, StencilOperation::Keep,
                                          StencilOperation::Keep, StencilOperation::Replace));
    // With colour writes off, the marking quad changes the stencil but leaves the picture black.
    context_->setColorMasks(false, false, false, false);
    // x from -1 to 0 is half of 32 pixels, so columns 0 to 15 get the mark.
    quad.drawColored(kRed, -1, -1, 0, 1);
    context_->setColorMasks(true, true, true, true);
    // Now only pixels whose stencil equals 1 are drawn, and Keep on every outcome leaves the mark
    // as it is for both quads.
    context_->setStencilTest(StencilState(true, 0, CompareMode::Equal, 1, 0xFF, StencilOperation::Keep,
                                          StencilOperation::Keep, StencilOperation::Keep));
    context_->setDepthTest(CompareMode::Less);
    quad.drawColored(kGreen, -1, -1, 1, 1, 0.2f);
    // Drawn last but farther away, so red would cover the green if the depth test did not reject
    // it.
    quad.drawColored(kRed, -1, -1, 1, 1, 0.6f);

    auto const image = readAll(kSize, kSize);
    EXPECT_EQ(pixelAt(*image, 0, 0), kGreen);
    // Columns 15 and 16 lie on either side of the mark's edge: the stencil lets green through on
    // the left and keeps black on the right.
    EXPECT_EQ(pixelAt(*image, 15, 31), kGreen);
    EXPECT_EQ(pixelAt(*image, 16, 0), kBlack);
    EXPECT_EQ(pixelAt(*image, 31, 31), kBlack);

    context_->setDepthTest(CompareMode::Always);
    context_->setStencilTest(StencilState(false, 0xFFFFFFFF, CompareMode::Always, 0, 0xFFFFFFFF,
                                          StencilOperation::Keep, StencilOperation::Keep,
                                          StencilOperation::Keep));
    // Leaves the framebuffer before deleting it. OpenGL falls back to framebuffer 0 when a bound
    // one is deleted, which need not be the host's default.
    context_->bindDefaultRenderTarget();
    context_->deleteFrameBufferObject(framebuffer);
    // The renderbuffer belongs to the caller and outlives the framebuffer object. The stencil
    // handle is the same object, so it is deleted once.
    context_->deleteRenderBuffer(attachment.depthHandle);
    context_->deleteTexture(texture);
}

TEST_F(GlesContextIntegration, DescriptorWithoutDepthMakesNoRenderBuffer) {
    unsigned const texture = context_->makeTexture(TextureTargetType::Target2D, PixelFormat::RGBA8888, 8, 8);
    RenderTargetDescriptor descriptor = packedDescriptor();
    // The stencil attachment is still requested, yet no renderbuffer is expected: stencil storage
    // comes only along with depth here.
    descriptor.depthAttachment = kNoAttachment;
    RenderTargetAttachment attachment;
    attachment.colorKind = GL_TEXTURE_2D;
    attachment.colorHandle = texture;
    recorder_->clear();
    unsigned const framebuffer =
        context_->makeFrameBufferObject(RenderTargetType::Texture2D, 8, 8, descriptor, &attachment);
    EXPECT_EQ(recorder_->count("GenRenderbuffers"), 0u);
    EXPECT_EQ(recorder_->count("FramebufferRenderbuffer"), 0u);
    EXPECT_EQ(attachment.depthHandle, 0u);
    EXPECT_EQ(attachment.stencilHandle, 0u);
    EXPECT_EQ(attachment.depthKind, 0u);
    EXPECT_EQ(attachment.stencilKind, 0u);
    // A colour texture alone is enough for a complete framebuffer.
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));

    // With no attachment at all the framebuffer cannot be complete.
    RenderTargetAttachment none;
    try {
        // The failure on the next line is reached only if this call returns instead of throwing.
        context_->makeFrameBufferObject(RenderTargetType::Texture2D, 8, 8, RenderTargetDescriptor{}, &none);
        ADD_FAILURE() << "no exception";
    } catch (std::logic_error const& error) {
        EXPECT_STREQ(error.what(), "invalid fbo");
    }
    // The incomplete one stays bound and recorded; drop it.
    context_->deleteFrameBufferObject(context_->getCurrentFramebuffer());
    context_->deleteFrameBufferObject(framebuffer);
    context_->bindDefaultRenderTarget();
    context_->deleteTexture(texture);
}

TEST_F(GlesContextIntegration, ResizedTargetKeepsItsObjects) {
    unsigned const small = context_->makeTexture(TextureTargetType::Target2D, PixelFormat::RGBA8888, 16, 16);
    RenderTargetAttachment attachment;
    attachment.colorKind = GL_TEXTURE_2D;
    attachment.colorHandle = small;
    unsigned const framebuffer =
        context_->makeFrameBufferObject(RenderTargetType::Texture2D, 16, 16, packedDescriptor(), &attachment);
    unsigned const depth = attachment.depthHandle;

    unsigned const large = context_->makeTexture(TextureTargetType::Target2D, PixelFormat::RGBA8888, 48, 48);
    // The caller swaps the colour texture in the attachment. The resize has to attach it and give
    // the existing depth buffer new storage of the same size.
    attachment.colorHandle = large;
    recorder_->clear();
    EXPECT_EQ(context_->resizeFrameBufferObject(framebuffer, 48, 48, packedDescriptor(), &attachment),
              framebuffer);
    // The sum is zero only if neither kind of object was generated, so the resize reused both.
    EXPECT_EQ(recorder_->count("GenRenderbuffers") + recorder_->count("GenFramebuffers"), 0u);
    EXPECT_EQ(attachment.depthHandle, depth);
    GLint depthHeight = 0;
    // The query below reads the bound renderbuffer, so the depth buffer is bound first, directly
    // through GL and past the recorder.
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &depthHeight);
    EXPECT_EQ(depthHeight, 48);

    context_->setViewport(Size(48u, 48u), Rect(0, 0, 48, 48));
    clear(1, 0, 0);
    auto const image = readAll(48, 48);
    // (47, 47) lies outside the old 16 x 16 texture, so red here shows that the large one is
    // attached.
    EXPECT_EQ(pixelAt(*image, 47, 47), kRed);

    context_->bindDefaultRenderTarget();
    context_->deleteFrameBufferObject(framebuffer);
    context_->deleteRenderBuffer(depth);
    context_->deleteTexture(small);
    context_->deleteTexture(large);
}

// Positions pass through untransformed, so quad corners are given directly in the -1 to 1 range.
const char* const kSampleVertex = R"(attribute vec3 a_position;
void main() { gl_Position = vec4(a_position, 1.0); }
)";
// Samples the middle of the texture and shows only its red channel. Green and blue are fixed at 0,
// so a wrong channel layout cannot look like a right answer.
const char* const kSampleFragment = R"(precision mediump float;
uniform sampler2D u_diffuse_texture;
void main() { gl_FragColor = vec4(texture2D(u_diffuse_texture, vec2(0.5, 0.5)).r, 0.0, 0.0, 1.0); }
)";

// Every image format makes a texture the driver takes; the two
// single-channel ones give their value in the red channel.
TEST_F(GlesContextIntegration, EveryImageFormatMakesAUsableTexture) {
    // The loop below includes a depth format, so without this support going on would be pointless.
    ASSERT_TRUE(context_->isDepthTextureSupported()) << context_->getExtensions();
    // Relies on the PixelFormat values running from 1 to 8; a format added beyond that needs a new
    // upper limit.
    for (int format = 1; format <= 8; ++format) {
        SCOPED_TRACE(format);
        unsigned const texture =
            context_->makeTexture(TextureTargetType::Target2D, static_cast<PixelFormat>(format), 4, 4);
        EXPECT_NE(texture, 0u);
        // Reading the error also clears it, so a failure is reported under the format that caused
        // it.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        context_->deleteTexture(texture);
    }

    unsigned const program = varmo::test::gles::linkProgram(*context_, kSampleVertex, kSampleFragment);
    GLint const sampler = glGetUniformLocation(program, "u_diffuse_texture");
    QuadDrawer quad(*context_);
    std::uint8_t const bytes[16] = {200, 200, 200, 200, 200, 200, 200, 200,
                                    200, 200, 200, 200, 200, 200, 200, 200};
    // 0x8000 is 32768 of 65535, about 0.5, which reads back as about 128 in an 8-bit channel. The
    // byte value 200 comes back unchanged.
    std::uint16_t const depths[16] = {0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000,
                                      0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000};
    struct Case {
        PixelFormat format;
        const void* pixels;
        int red;
    };
    for (auto const& [format, pixels, red] :
         {Case{PixelFormat::Stencil8, bytes, 200}, Case{PixelFormat::Depth16, depths, 128}}) {
        SCOPED_TRACE(static_cast<int>(format));
        unsigned const texture = context_->makeTexture(TextureTargetType::Target2D, format, 4, 4);
        context_->updateTextureParameters(TextureTargetType::Target2D, 0, 0, 0, 0);
        context_->updateTexture(texture, TextureTargetType::Target2D, format, 0, 0, 4, 4, pixels, false);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

        // A blue background tells a quad that was not drawn (blue 255) from a texture that sampled
        // as black (blue 0).
        clear(0, 0, 1);
        context_->bindProgram(program);
        context_->bindTexture(TextureTargetType::Target2D, 0, texture);
        // The sampler uniform holds a texture unit number, not a texture handle, and must match
        // the unit given to bindTexture.
        int const unit = 0;
        context_->updateParameter1iv(program, static_cast<unsigned>(sampler), &unit, 1);
        quad.draw(-1, -1, 1, 1);
        auto const image = readAll();
        EXPECT_TRUE(near(pixelAt(*image, 32, 50), Rgba{red, 0, 0, 255}, 2))
            << pixelAt(*image, 32, 50)[0] << " " << pixelAt(*image, 32, 50)[2];
        context_->deleteTexture(texture);
    }
    context_->deleteProgram(program);
}

TEST_F(GlesContextIntegration, VertexArrayObjectsThroughTheOesEntryPoints) {
    ASSERT_TRUE(context_->isVertexArrayObjectSupported()) << context_->getExtensions();
    // Built before the vertex array object exists, so whatever its construction binds is not
    // recorded in that object.
    QuadDrawer quad(*context_);
    clear(0, 0, 0);
    recorder_->clear();
    unsigned const vao = context_->makeVertexArrayObject();
    EXPECT_NE(vao, 0u);
    EXPECT_EQ(recorder_->count("GenVertexArraysOES"), 1u);
    // One bind already, before any explicit one: making the object also binds it, so the draw
    // below is recorded in it.
    EXPECT_EQ(recorder_->count("BindVertexArrayOES"), 1u);

    // The object keeps the attribute and index bindings of this draw...
    quad.drawColored(kRed, -1, -1, 0, 1);
    context_->bindVertexArrayObject(0);
    // With object 0 bound, this switches off the attribute in the default state only. The redraw
    // can then work only if the object kept its own copy.
    context_->disableVertexAttribute(buffer::VertexSemantic::Position);
    // Wipes the first draw, so any red in the final image comes from the redraw.
    clear(0, 0, 0);
    // ...so binding it again is all a second draw needs.
    context_->bindVertexArrayObject(vao);
    quad.redraw();
    auto const image = readAll();
    EXPECT_EQ(pixelAt(*image, 0, 0), kRed);
    // The quad covers columns 0 to 31 of 64, so column 40 stays black.
    EXPECT_EQ(pixelAt(*image, 40, 0), kBlack);

    context_->bindVertexArrayObject(0);
    context_->deleteVertexArrayObject(vao);
    EXPECT_EQ(recorder_->count("DeleteVertexArraysOES"), 1u);
    // The four binds are the one inside makeVertexArrayObject and the three explicit ones: 0, the
    // object, and 0 again.
    EXPECT_EQ(recorder_->count("BindVertexArrayOES"), 4u);
}

TEST_F(GlesContextIntegration, DiagnosticsReadTheDriver) {
    varmo::test::LogCapture log;
    unsigned const buffer =
        context_->makeBufferObject(BufferObjectType::ArrayBuffer, 64, BufferUsageType::StaticDraw);
    context_->printBufferObjectStatus(GL_ARRAY_BUFFER, buffer);
    char expected[96];
    // The type and usage are printed in hexadecimal: 8892 is GL_ARRAY_BUFFER and 88e4 is
    // GL_STATIC_DRAW. The size must match the 64 bytes requested above.
    std::snprintf(expected, sizeof expected,
                  "> gl_buffer: type 8892 handle %u, queriedSize: 64, queriedUsage 88e4", buffer);
    EXPECT_TRUE(log.contains(expected)) << expected;
    context_->deleteBufferObject(BufferObjectType::ArrayBuffer, buffer);

    // Shows that no error is pending yet, so the one caught below belongs to the setCulling call.
    EXPECT_NO_THROW(context_->checkGLError());
    // 0x1234 is no cull face, so GL records an invalid enum. Nothing is thrown until
    // checkGLError() asks for it.
    context_->setCulling(static_cast<CullFaceType>(0x1234));
    try {
        context_->checkGLError();
        ADD_FAILURE() << "no exception";
    } catch (std::runtime_error const& error) {
        // By now the check has consumed the error, so TearDown finds none left.
        EXPECT_STREQ(error.what(), "GL_INVALID_ENUM");
    }
    context_->setCulling(CullFaceType::CullNone);
}

}  // namespace
