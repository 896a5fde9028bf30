// Textures and render targets of the OpenGL ES back end on Mesa, read back
// through framebuffers.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "GlesTestSupport.h"
#include "RecordingGl.h"
#include "varmo/graphics/gles/GlesBuffers.h"
#include "varmo/graphics/gles/GlesRenderTarget2D.h"
#include "varmo/graphics/gles/GlesTexture2D.h"
#include "varmo/image/ImageData.h"

namespace {

using namespace varmo::graphics;
using namespace varmo::graphics::device;
using varmo::graphics::texture::Texture2D;
using varmo::image::ImageData;
using varmo::image::PixelFormat;
using varmo::test::gles::GlCall;
using varmo::test::gles::RecordingGl;

RenderTargetDescriptor packedDescriptor() {
    RenderTargetDescriptor d;
    d.colorAttachment = kTextureAttachment;
    d.depthAttachment = kRenderBufferAttachment;
    d.depthFormat = DevicePixelFormat::Depth24Stencil8;
    d.stencilAttachment = kRenderBufferAttachment;
    d.stencilFormat = DevicePixelFormat::Depth24Stencil8;
    return d;
}

std::shared_ptr<ImageData> patternImage(unsigned w, unsigned h, unsigned seed) {
    auto image = std::make_shared<ImageData>(w, h, PixelFormat::RGBA8888);
    for (unsigned i = 0; i < image->getLength(); ++i) {
        image->getBuffer()[i] = static_cast<unsigned char>(i * 7 + seed);
    }
    return image;
}

class GlesTextureIntegration : public ::testing::Test {
protected:
    void SetUp() override {
        VARMO_REQUIRE_HOST(host);
        host_ = std::move(host);
        recorder_ = std::make_unique<RecordingGl>(&GlesFunctions::System());
        context_ = std::make_shared<RenderingContextGLES2>(recorder_->table());
        context_->initialize();
    }
    void TearDown() override {
        if (context_) {
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }
        context_.reset();
        recorder_.reset();
        host_.reset();
    }

    // A target over `texture` with one packed depth-stencil render buffer.
    std::shared_ptr<RenderTarget2D> targetOver(std::shared_ptr<texture::ITexture> texture) {
        RenderTargetDescriptor const d = packedDescriptor();
        RenderTargetAttachment a;
        a.colorKind = kTextureAttachment;
        a.colorHandle = texture->getHandle();
        unsigned const fbo = context_->makeFrameBufferObject(
            RenderTargetType::Texture2D, int(texture->getWidth()), int(texture->getHeight()), d, &a);
        auto depth = std::make_shared<buffer::RenderBuffer>(context_, a.depthHandle, texture->getWidth(),
                                                            texture->getHeight());
        return std::make_shared<RenderTarget2D>(context_, fbo, texture, depth, depth, d);
    }

    // The texture's texels, row 0 first, as the framebuffer reads them.
    std::vector<unsigned char> readBack(std::shared_ptr<texture::ITexture> const& texture) {
        auto target = targetOver(texture);
        context_->bindRenderTarget(target);
        std::vector<unsigned char> out(std::size_t(texture->getWidth()) * texture->getHeight() * 4);
        glReadPixels(0, 0, GLsizei(texture->getWidth()), GLsizei(texture->getHeight()), GL_RGBA,
                     GL_UNSIGNED_BYTE, out.data());
        context_->bindDefaultRenderTarget();
        target->release();
        return out;
    }

    std::unique_ptr<varmo::platform::egl::EglHost> host_;
    std::unique_ptr<RecordingGl> recorder_;
    std::shared_ptr<RenderingContextGLES2> context_;
};

TEST_F(GlesTextureIntegration, NewTextureIsLinearClampedWithoutMipmaps) {
    auto texture = std::make_shared<Texture2D>(context_, 8, 4, PixelFormat::RGBA8888);
    EXPECT_NE(texture->getHandle(), 0u);
    EXPECT_EQ(texture->getWidth(), 8u);
    EXPECT_EQ(texture->getHeight(), 4u);
    EXPECT_FALSE(texture->getUseMipmap());
    GLint value = 0;
    glBindTexture(GL_TEXTURE_2D, texture->getHandle());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
    EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value);
    EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
}

TEST_F(GlesTextureIntegration, UploadReadsBackUnchanged) {
    auto texture = std::make_shared<Texture2D>(context_, 8, 4, PixelFormat::RGBA8888);
    auto image = patternImage(8, 4, 3);
    texture->upload(image);
    auto const texels = readBack(texture);
    ASSERT_EQ(texels.size(), image->getLength());
    EXPECT_EQ(0, std::memcmp(texels.data(), image->getConstBuffer(), texels.size()));
}

TEST_F(GlesTextureIntegration, PartialUploadWritesOnlyItsRectangle) {
    auto texture = std::make_shared<Texture2D>(context_, 4, 4, PixelFormat::RGBA8888);
    auto base = patternImage(4, 4, 0);
    texture->upload(base);
    auto patch = patternImage(2, 1, 100);
    recorder_->clear();
    texture->uploadPartially(patch, 1, 2);
    EXPECT_EQ(recorder_->count("GenerateMipmap"), 0u);
    auto const texels = readBack(texture);
    for (unsigned y = 0; y < 4; ++y) {
        for (unsigned x = 0; x < 4; ++x) {
            bool const inPatch = y == 2 && (x == 1 || x == 2);
            const unsigned char* expected =
                inPatch ? patch->getConstBuffer() + (x - 1) * 4 : base->getConstBuffer() + (y * 4 + x) * 4;
            EXPECT_EQ(0, std::memcmp(&texels[(y * 4 + x) * 4], expected, 4)) << x << "," << y;
        }
    }
}

TEST_F(GlesTextureIntegration, UploadsThatWouldOverReadAreRefused) {
    auto texture = std::make_shared<Texture2D>(context_, 4, 4, PixelFormat::RGBA8888);
    recorder_->clear();
    // An RGB image has 3 bytes a texel: the driver would read 4.
    EXPECT_THROW(
        {
            try {
                texture->upload(std::make_shared<ImageData>(4, 4, PixelFormat::RGB888));
            } catch (std::logic_error const& e) {
                EXPECT_STREQ(e.what(), "pixel format is not matched.");
                throw;
            }
        },
        std::logic_error);
    EXPECT_THROW(texture->uploadPartially(std::make_shared<ImageData>(2, 2, PixelFormat::RGB888), 0, 0),
                 std::logic_error);
    EXPECT_THROW(texture->upload(patternImage(8, 4, 0)), std::logic_error);
    EXPECT_THROW(texture->uploadPartially(patternImage(2, 2, 0), 3, 0), std::logic_error);
    EXPECT_THROW(texture->uploadPartially(patternImage(2, 2, 0), 0, 0xFFFFFFFFu), std::logic_error);
    EXPECT_EQ(recorder_->count("TexSubImage2D"), 0u);
    // A smaller image fills its corner.
    texture->upload(patternImage(2, 2, 0));
    EXPECT_EQ(recorder_->count("TexSubImage2D"), 1u);
}

TEST_F(GlesTextureIntegration, WrappedFramebufferOwnsNothing) {
    RenderTarget2D target(0, 640, 480);
    EXPECT_EQ(target.getTarget(), 0x0DE1u);
    EXPECT_EQ(target.getRenderTargetScale(), 1.0f);
    EXPECT_EQ(target.getName(), "");
    EXPECT_EQ(target.getColorTexture(0), nullptr);
    target.setSize(800, 600);
    EXPECT_EQ(target.getWidth(), 800);
    EXPECT_EQ(target.getHeight(), 600);
    EXPECT_EQ(target.getHandle(), 0u);
    EXPECT_EQ(target.getDescriptor().depthFormat, DevicePixelFormat::Depth16);
    EXPECT_THROW(target.resizeTarget(std::make_shared<Texture2D>(context_, 4, 4, PixelFormat::RGBA8888)),
                 std::logic_error);
    recorder_->clear();
    target.release();
    EXPECT_EQ(recorder_->count("DeleteFramebuffers"), 0u);
}

TEST_F(GlesTextureIntegration, TextureTargetResizesAndReleases) {
    auto first = std::make_shared<Texture2D>(context_, 4, 4, PixelFormat::RGBA8888);
    auto target = targetOver(first);
    EXPECT_EQ(target->getWidth(), 4);
    EXPECT_EQ(target->getColorTexture(3), target->getColorTexture(0));
    EXPECT_EQ(target->getDepthRenderBuffer(), target->getStencilRenderBuffer());

    auto second = std::make_shared<Texture2D>(context_, 16, 8, PixelFormat::RGBA8888);
    unsigned const handle = target->getHandle();
    target->resizeTarget(second);
    EXPECT_EQ(target->getHandle(), handle);
    EXPECT_EQ(target->getWidth(), 16);
    EXPECT_EQ(target->getHeight(), 8);
    EXPECT_EQ(target->getColorTexture(0), second);

    // Drawing into the resized target reaches the new texture.
    context_->bindRenderTarget(target);
    context_->setColorBuffer({0.0f, 1.0f, 0.0f, 1.0f});
    context_->clearBuffers(ClearMaskType::ClearColor);
    unsigned char pixel[4] = {};
    glReadPixels(15, 7, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[1], 255);
    context_->bindDefaultRenderTarget();

    std::weak_ptr<buffer::IRenderBuffer> depth = target->getDepthRenderBuffer();
    recorder_->clear();
    target->release();
    EXPECT_EQ(recorder_->count("DeleteFramebuffers"), 1u);
    EXPECT_EQ(recorder_->count("DeleteRenderbuffers"), 1u);
    EXPECT_TRUE(depth.expired());
    EXPECT_EQ(target->getColorTexture(0), nullptr);
    EXPECT_EQ(target->getWidth(), 16);
}

}  // namespace
