// The OpenGL ES 2 device on Mesa: initialisation, shader and program caches,
// default and cached textures, and release.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "GlesTestSupport.h"
#include "support/LogCapture.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/gles/GlesRenderTarget2D.h"
#include "varmo/graphics/gles/GraphicsDevice.h"
#include "varmo/graphics/gles/ShaderProgram.h"
#include "varmo/image/ImageData.h"
#include "DataPaths.h"

namespace {

using namespace varmo::graphics;
using namespace varmo::graphics::device;
using varmo::content::asset::AssetManager;
using varmo::graphics::effect::EffectParameterType;
using varmo::image::ImageData;
using varmo::image::PixelFormat;
using varmo::test::LogCapture;

// Runs a real GraphicsDevice on the host's GL context and checks it both through its own getters
// and by asking the driver directly. SetUp makes only the host and the asset manager; a test calls
// start() itself, so that it can first change info_ or add assets for initialize() to find. Shader
// texts come from asset(), linked shaders are looked up with attachedShaders() and texture
// contents with readBack(). TearDown releases the device before the host and then requires that no
// GL error is pending.
std::string asset(std::string const& name) {
    std::ifstream in(std::string(VARMO_GLES_TEST_ASSETS) + "/" + name);
    std::stringstream text;
    // A file that cannot be opened gives an empty string, so a wrong name is not reported here.
    text << in.rdbuf();
    return text.str();
}

// Asks the driver which shaders are linked in, independent of the device's own maps. An ES 2
// program takes one vertex and one fragment shader, so four places are enough; count cuts off the
// unused zeros.
std::vector<unsigned> attachedShaders(unsigned program) {
    GLuint shaders[4] = {};
    GLsizei count = 0;
    glGetAttachedShaders(program, 4, &count, shaders);
    return {shaders, shaders + count};
}

class GlesDeviceIntegration : public ::testing::Test {
protected:
    void SetUp() override {
        VARMO_REQUIRE_HOST(host);
        // If SetUp ends before this move, host_ stays null, and TearDown, which still runs, must
        // cope with that.
        host_ = std::move(host);
        info_.deviceType = 0;
        // GLSL ES gives fragment shaders no default float precision, so sources without their own
        // precision statement need this prefix to compile.
        info_.shaderPrefix = "precision highp float;";
        assets_ = std::make_shared<AssetManager>();
    }
    void TearDown() override {
        // The device has to free its GL objects while the host's context still exists. A test that
        // released the device itself leaves device_ null, so release() is not repeated.
        if (device_) {
            device_->release();
            device_.reset();
        }
        // GL errors stay pending until read, so one raised in the test body or in release() and
        // not yet read fails the test here.
        if (host_) {
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }
        host_.reset();
    }

    GraphicsDevice& start(unsigned width = 64, unsigned height = 32) {
        device_ = std::make_shared<GraphicsDevice>(info_, assets_);
        // Must come before initialize(): the default render target takes its size there and does
        // not follow later changes of the view.
        device_->setViewSize({width, height});
        device_->initialize();
        return *device_;
    }

    // The texels of `texture`, row 0 first, read through a framebuffer.
    std::vector<unsigned char> readBack(std::shared_ptr<texture::ITexture> const& texture) {
        RenderTargetDescriptor d;
        d.colorAttachment = kTextureAttachment;
        // OpenGL ES 2 cannot read a texture's texels directly, so the texture becomes the colour
        // attachment of a temporary target.
        auto target = device_->createRenderTarget2D(texture, d);
        device_->getRenderingContext()->bindRenderTarget(target);
        // Four bytes a texel whatever the texture's own format, to match GL_RGBA with
        // GL_UNSIGNED_BYTE below; an 8 x 8 texture gives 256 bytes. Rows are then multiples of
        // four bytes, so the default pack alignment adds no padding.
        std::vector<unsigned char> out(std::size_t(texture->getWidth()) * texture->getHeight() * 4);
        glReadPixels(0, 0, GLsizei(texture->getWidth()), GLsizei(texture->getHeight()), GL_RGBA,
                     GL_UNSIGNED_BYTE, out.data());
        // Binding the default target first keeps the temporary one from being current when it is
        // released.
        device_->getRenderingContext()->bindDefaultRenderTarget();
        target->release();
        return out;
    }

    std::unique_ptr<varmo::platform::egl::EglHost> host_;
    GraphicsDeviceInfo info_;
    std::shared_ptr<AssetManager> assets_;
    std::shared_ptr<GraphicsDevice> device_;
};

TEST_F(GlesDeviceIntegration, OnlyOpenGlEsTypesInitialize) {
    for (std::uint32_t type : {2u, 3u}) {
        info_.deviceType = type;
        GraphicsDevice device(info_, assets_);
        try {
            device.initialize();
            FAIL() << type;
        } catch (std::logic_error const& e) {
            EXPECT_STREQ(e.what(), "unreachable code");
        }
        // A refused type leaves the device without a context and without parameter types, so
        // nothing is half set up.
        EXPECT_EQ(device.getRenderingContext(), nullptr);
        EXPECT_TRUE(device.getSupportedParameterTypes().empty());
    }
    info_.deviceType = 1;
    EXPECT_NO_THROW(start());
}

TEST_F(GlesDeviceIntegration, InitializeBuildsTheBuiltIns) {
    info_.defaultFramebuffer = 0;
    auto& device = start(64, 32);
    auto const& kinds = device.getSupportedParameterTypes();
    // This counts list entries, not different kinds: ScreenTexture stands at both 0 and 1.
    ASSERT_EQ(kinds.size(), 67u);
    EXPECT_EQ(kinds[0], EffectParameterType::ScreenTexture);
    EXPECT_EQ(kinds[1], EffectParameterType::ScreenTexture);
    EXPECT_EQ(kinds[8], EffectParameterType::TextureEnd);
    EXPECT_EQ(kinds.back(), EffectParameterType::DistanceMax);

    auto const& target = device.getDefaultRenderTarget();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->getHandle(), 0u);
    EXPECT_EQ(target->getWidth(), 64);
    EXPECT_EQ(target->getHeight(), 32);
    // Only the view changes; the default target keeps the width of 64 it got in initialize().
    device.setViewSize({128, 128});
    EXPECT_EQ(target->getWidth(), 64);
    EXPECT_THROW(target->resizeTarget(device.createTexture2D(
                     4, 4, PixelFormat::RGBA8888, SamplerFilterType::Linear, SamplerFilterType::Linear,
                     SamplerWrapType::ClampToEdge, SamplerWrapType::ClampToEdge, false, true, false)),
                 std::logic_error);

    EXPECT_EQ(device.getVertexShaderSources().at("default"),
              "precision highp float;" + GraphicsDevice::_GetDefaultVertexShader());
    EXPECT_NE(device.getVertexShaders().at("default"), 0u);
    EXPECT_NE(device.getFragmentShaders().at("default"), 0u);
}

TEST_F(GlesDeviceIntegration, MissingGridAssetGivesWhiteTexture) {
    auto& device = start();
    auto const& texture = device.getDefaultTexture();
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->getWidth(), 2u);
    EXPECT_EQ(texture->getPixelFormat(), PixelFormat::RGB888);
    // The texture has no alpha channel, which GL reads back as full, so the fourth byte of each
    // texel is 255 too.
    for (unsigned char byte : readBack(texture)) {
        EXPECT_EQ(byte, 255);
    }
    GLint value = 0;
    // glGetTexParameteriv answers for the bound texture, hence the direct bind. The white fallback
    // is linear and clamped, while a grid asset gets nearest and repeat.
    glBindTexture(GL_TEXTURE_2D, texture->getHandle());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
    EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
}

TEST_F(GlesDeviceIntegration, GridAssetBecomesTheDefaultTexture) {
    auto grid = std::make_shared<ImageData>(4u, 4u, PixelFormat::RGBA8888);
    for (unsigned i = 0; i < grid->getLength(); ++i) {
        // The 64 bytes all differ, because 13 is odd and its multiples repeat only after 256
        // steps; byte 20 is 260, stored as 4. Swapped rows or channels would therefore fail the
        // comparison below.
        grid->getBuffer()[i] = static_cast<unsigned char>(i * 13);
    }
    // Has to be added before start(), since initialize() is what picks the default texture.
    ASSERT_TRUE(assets_->addImageDataResource("svc/images/grid_32x32.png", grid));
    auto& device = start();
    auto const& texture = device.getDefaultTexture();
    ASSERT_EQ(texture->getWidth(), 4u);
    auto const texels = readBack(texture);
    EXPECT_EQ(0, std::memcmp(texels.data(), grid->getConstBuffer(), texels.size()));
    GLint value = 0;
    glBindTexture(GL_TEXTURE_2D, texture->getHandle());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
    EXPECT_EQ(value, GL_NEAREST);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value);
    EXPECT_EQ(value, GL_REPEAT);
}

TEST_F(GlesDeviceIntegration, ShadersCompileOncePerName) {
    auto& device = start();
    device.addFragmentShader("solid", asset("solid.frag"));
    unsigned const first = device.getFragmentShaders().at("solid");
    // The name alone decides: a different text under a known name replaces neither the shader nor
    // the stored source.
    device.addFragmentShader("solid", asset("tint3.frag"));
    EXPECT_EQ(device.getFragmentShaders().at("solid"), first);
    EXPECT_EQ(device.getFragmentShaderSources().at("solid"), "precision highp float;" + asset("solid.frag"));
}

TEST_F(GlesDeviceIntegration, FailedAndUnknownShadersUseTheBuiltIns) {
    auto& device = start();
    unsigned const builtInVertex = device.getVertexShaders().at("default");
    unsigned const builtInFragment = device.getFragmentShaders().at("default");
    device.addVertexShader("broken", asset("broken.vert"));
    device.addFragmentShader("solid", asset("solid.frag"));
    EXPECT_EQ(device.getVertexShaders().at("broken"), builtInVertex);

    auto fallback = device.getShaderProgram("broken", "solid");
    auto const shaders = attachedShaders(fallback->getHandle());
    EXPECT_EQ(shaders.size(), 2u);
    // Only the half that failed to compile is replaced; the program still carries the requested
    // fragment shader.
    EXPECT_NE(std::find(shaders.begin(), shaders.end(), builtInVertex), shaders.end());
    EXPECT_NE(std::find(shaders.begin(), shaders.end(), device.getFragmentShaders().at("solid")),
              shaders.end());

    auto unknown = device.getShaderProgram("never-added", "solid");
    auto const pair = attachedShaders(unknown->getHandle());
    // Although "solid" is known, the built-in fragment shader is attached: a name that was never
    // added makes the whole pair fall back, unlike a failed compile. The result is still cached
    // under the requested names, as the next check shows.
    EXPECT_NE(std::find(pair.begin(), pair.end(), builtInFragment), pair.end());
    EXPECT_EQ(device.getShaderProgram("never-added", "solid"), unknown);
    EXPECT_TRUE(unknown->getVertexAttributes().empty());  // "position" is not a semantic name
}

// Joined with an underscore, both pairs would read "a_b_c", and the second request would get the
// first program. The parameter checks prove that each program has its own shaders: Mvp comes from
// one, PixelMatrix from the other.
TEST_F(GlesDeviceIntegration, ProgramCacheKeysByThePair) {
    auto& device = start();
    device.addVertexShader("a_b", asset("textured.vert"));
    device.addFragmentShader("c", asset("textured.frag"));
    device.addVertexShader("a", asset("pixel.vert"));
    device.addFragmentShader("b_c", asset("solid.frag"));
    auto first = device.getShaderProgram("a_b", "c");
    auto second = device.getShaderProgram("a", "b_c");
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->getActiveParameters().count(EffectParameterType::Mvp));
    EXPECT_TRUE(second->getActiveParameters().count(EffectParameterType::PixelMatrix));
    EXPECT_EQ(device.getShaderProgram("a_b", "c"), first);
    EXPECT_EQ(device.getShaderProgramCount(), 2u);
}

TEST_F(GlesDeviceIntegration, BuffersOfTheDevice) {
    auto& device = start();
    // The size is given in vertices: 5 of 20 bytes each make 100 bytes. Index buffers likewise
    // take a count, so 6 shorts make 12 bytes.
    auto vertices = device.createVertexBuffer(buffer::VertexComponentPreset::GetPT(),
                                              BufferUsageType::StreamDraw, 5, false);
    EXPECT_EQ(vertices->getByteLength(), 100u);
    EXPECT_EQ(vertices->getCount(), 5u);
    auto bytes = device.createIndexBuffer(DataType::UInt8, BufferUsageType::StreamDraw, 6, false);
    EXPECT_EQ(bytes->getByteLength(), 6u);
    EXPECT_EQ(bytes->getElementSize(), 1u);
    auto shorts = device.createIndexBuffer(DataType::UInt16, BufferUsageType::StreamDraw, 6, false);
    EXPECT_EQ(shorts->getByteLength(), 12u);
    try {
        device.createIndexBuffer(DataType::UInt32, BufferUsageType::StaticDraw, 6, false);
        FAIL() << "no exception";
    } catch (std::logic_error const& e) {
        EXPECT_STREQ(e.what(), "not support");
    }
}

TEST_F(GlesDeviceIntegration, NonPowerOfTwoSizesWarn) {
    auto& device = start();
    struct Case {
        int width, height;
        SamplerWrapType wrapS, wrapT;
        const char* expected;  // nullptr: no line
    };
    // A size that is no power of two is logged as an error when that side repeats and as a warning
    // when both sides clamp. Zero counts as no power of two, but 1 is one, so 64 x 1 may repeat
    // without a line.
    Case const cases[] = {
        {100, 64, SamplerWrapType::Repeat, SamplerWrapType::ClampToEdge, "OpenGL ES 2.0 Error: 100 x 64"},
        {64, 100, SamplerWrapType::ClampToEdge, SamplerWrapType::Repeat, "OpenGL ES 2.0 Error: 64 x 100"},
        {100, 64, SamplerWrapType::ClampToEdge, SamplerWrapType::ClampToEdge,
         "OpenGL ES 2.0 Warning: 100 x 64"},
        {0, 64, SamplerWrapType::ClampToEdge, SamplerWrapType::ClampToEdge, "OpenGL ES 2.0 Warning: 0 x 64"},
        {64, 1, SamplerWrapType::Repeat, SamplerWrapType::Repeat, nullptr},
    };
    for (Case const& c : cases) {
        // A new capture for each case, so that the count covers only this texture's lines.
        LogCapture log;
        auto texture =
            device.createTexture2D(c.width, c.height, PixelFormat::RGBA8888, SamplerFilterType::Linear,
                                   SamplerFilterType::Linear, c.wrapS, c.wrapT, false, true, false);
        // The sizes are reported, not refused: a texture comes back in each case, even for width
        // 0.
        ASSERT_TRUE(texture);
        if (c.expected) {
            EXPECT_EQ(log.count(c.expected), 1u) << c.expected;
        } else {
            EXPECT_FALSE(log.contains("OpenGL ES 2.0")) << c.width << " x " << c.height;
        }
    }
}

TEST_F(GlesDeviceIntegration, CachedTexturesAreKeyedByTheImageObject) {
    auto& device = start();
    auto image = std::make_shared<ImageData>(8u, 8u, PixelFormat::RGBA8888);
    std::memset(image->getBuffer(), 0x40, image->getLength());
    auto const& first =
        device.getCachedTexture(image, SamplerFilterType::Linear, SamplerFilterType::Linear,
                                SamplerWrapType::ClampToEdge, SamplerWrapType::ClampToEdge, false, false);
    // Copies the pointer, because the returned reference must not be relied on after the removal
    // below. Holding it also keeps the first texture alive, so a new one cannot get the same
    // address and spoil the inequality checks.
    auto const firstTexture = first;
    auto const& again =
        device.getCachedTexture(image, SamplerFilterType::Nearest, SamplerFilterType::Nearest,
                                SamplerWrapType::Repeat, SamplerWrapType::Repeat, false, false);
    // Filters and wraps are not part of the key; the second call gets the texture made with the
    // first call's settings.
    EXPECT_EQ(again, firstTexture);
    EXPECT_EQ(readBack(firstTexture)[5], 0x40);
    auto copy = std::make_shared<ImageData>(*image);
    EXPECT_NE(
        device.getCachedTexture(copy, SamplerFilterType::Linear, SamplerFilterType::Linear,
                                SamplerWrapType::ClampToEdge, SamplerWrapType::ClampToEdge, false, false),
        firstTexture);
    device.removeCachedTexture(image);
    EXPECT_NE(
        device.getCachedTexture(image, SamplerFilterType::Linear, SamplerFilterType::Linear,
                                SamplerWrapType::ClampToEdge, SamplerWrapType::ClampToEdge, false, false),
        firstTexture);
}

TEST_F(GlesDeviceIntegration, ReleaseDeletesEachShaderOnceAndDropsPrograms) {
    auto& device = start();
    // Both names fail to compile and so stand for the built-in vertex shader, which "default"
    // names as well. Deleting once per map entry would delete that one shader three times.
    device.addVertexShader("broken", asset("broken.vert"));
    device.addVertexShader("broken2", asset("broken.vert"));
    device.addFragmentShader("solid", asset("solid.frag"));
    // The weak pointer leaves the device as the program's owner, so expiry after release() shows
    // that the device let it go.
    std::weak_ptr<effect::ShaderProgram> program = device.getShaderProgram("broken", "solid");
    unsigned const solid = device.getFragmentShaders().at("solid");
    // With no program current, deletions take effect at once, so a second
    // delete of a name is an error the driver reports.
    glUseProgram(0);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    device.release();
    // A second delete of an aliased name would raise GL_INVALID_VALUE.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_TRUE(program.expired());
    // A deleted shader that is still attached to a program stays a shader for the driver, so this
    // also shows that the program no longer holds it.
    EXPECT_FALSE(glIsShader(solid));
    EXPECT_EQ(device.getRenderingContext(), nullptr);
    EXPECT_EQ(device.getDefaultTexture(), nullptr);
    EXPECT_EQ(device.getDefaultRenderTarget(), nullptr);
    // Keeps TearDown from releasing the device a second time; the reference `device` is dangling
    // from here on.
    device_.reset();
}

}  // namespace
