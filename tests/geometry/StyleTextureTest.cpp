// Palette and atlas textures on the OpenGL ES device (Mesa), read back
// through framebuffers.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "StyleTestSupport.h"
#include "graphics/gles/GlesTestSupport.h"
#include "support/TestRenderView.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/geometry/factory/StyleFactory.h"
#include "varmo/geometry/style/IStyleManager.h"
#include "varmo/geometry/style/IStyles.h"
#include "varmo/geometry/style/IStylesSet.h"
#include "varmo/graphics/device/IRenderTarget.h"
#include "varmo/graphics/gles/GraphicsDevice.h"
#include "varmo/graphics/texture/ITexture.h"

namespace {

using namespace varmo::geometry::style;
using namespace varmo::graphics;
using namespace varmo::graphics::device;
using varmo::geometry::factory::StyleFactory;
using varmo::image::ImageData;
using varmo::image::PixelFormat;

// Turns baked style groups into OpenGL ES textures and checks their sampler state and their
// texels. Two helpers make unbuilt groups, a palette of dashed lines and an atlas of two icons,
// and the fixture brings up a host, a device and a view around them. A group gets its image from
// build(), or from being added to an initialised set. The tests ask for a texture twice to see
// that it is kept, or drop it, directly or through the manager's clear(), and expect a new one,
// except for the default group.
std::shared_ptr<IStyles> dashedPalette(std::string const& name) {
    DashStyleData dash;
    dash.dashArray = {4, 2, 3};
    dash.flag = 1;
    dash.scale = 2;
    auto group = StyleFactory::CreatePalletePerLevelStyles(name, 0, 20, {dash});
    for (unsigned int id = 0; id < 5; ++id) {
        std::vector<StyleData> levels(21);
        for (std::size_t level = 0; level < levels.size(); ++level) {
            // For id 1 and level 2 the sum is 0x10203000 + 0x01000000 + 8 + 0xFF = 0x11203107: the
            // id moves the top byte and the level the low ones, so no two entries share a colour.
            // The cast narrows the sum, which is as wide as size_t.
            levels[level].color = varmo::image::Color(
                static_cast<unsigned int>(0x10203000u + id * 0x01000000u + level * 4u + 0xFF));
            levels[level].width = static_cast<float>(level);
            levels[level].strokeWidth = static_cast<float>(id);
            levels[level].strokeColor = varmo::image::Color(0x808080FFu);
            levels[level].dashId = static_cast<int>(id % 2);
        }
        group->addStyle(id, StyleFactory::CreatePalletePerLevelStyle(levels));
    }
    return group;
}

// The icons differ in width, height and alpha, 10 x 6 opaque and 5 x 12 at alpha 0x80. The group
// is returned unbuilt, which the atlas test needs for its first check.
std::shared_ptr<IStyles> iconAtlas(std::string const& name) {
    auto group = StyleFactory::CreateAtlasImageStyles(name, PixelFormat::RGBA8888);
    group->addStyle(0, StyleFactory::CreateImageStyle(varmo::test::style::solidImage(10, 6, 0x11AA22FFu)));
    group->addStyle(1, StyleFactory::CreateImageStyle(varmo::test::style::solidImage(5, 12, 0x3344BB80u)));
    return group;
}

class StyleTextureIntegration : public ::testing::Test {
protected:
    void SetUp() override {
        VARMO_REQUIRE_HOST(host);
        host_ = std::move(host);
        info_.deviceType = 0;
        info_.shaderPrefix = "precision highp float;";
        device_ =
            std::make_shared<GraphicsDevice>(info_, std::make_shared<varmo::content::asset::AssetManager>());
        device_->setViewSize({64, 64});
        device_->initialize();
        view_.setGraphicsDevice(device_.get());
    }
    void TearDown() override {
        // GoogleTest calls TearDown even when SetUp ended early, so the device and the host can
        // both still be null.
        if (device_) {
            device_->release();
            device_.reset();
        }
        if (host_) {
            // Asked after the device is released, so an error raised by the release counts too,
            // and before the host goes, because glGetError needs a current context.
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }
        host_.reset();
    }

    // OpenGL ES has no call that reads a texture directly, so the texture becomes the colour
    // attachment of a temporary render target and the pixels are read from that.
    std::vector<unsigned char> readBack(std::shared_ptr<texture::ITexture> const& texture) {
        RenderTargetDescriptor d;
        d.colorAttachment = kTextureAttachment;
        auto target = device_->createRenderTarget2D(texture, d);
        device_->getRenderingContext()->bindRenderTarget(target);
        std::vector<unsigned char> out(std::size_t(texture->getWidth()) * texture->getHeight() * 4);
        // Rows of 4-byte texels are always multiples of the default pack alignment of 4, so they
        // arrive without padding and the buffer size is exact.
        glReadPixels(0, 0, GLsizei(texture->getWidth()), GLsizei(texture->getHeight()), GL_RGBA,
                     GL_UNSIGNED_BYTE, out.data());
        device_->getRenderingContext()->bindDefaultRenderTarget();
        target->release();
        return out;
    }

    void expectSampler(std::shared_ptr<texture::ITexture> const& texture, GLint filter) {
        GLint value = 0;
        glBindTexture(GL_TEXTURE_2D, texture->getHandle());
        for (GLenum parameter : {GLenum(GL_TEXTURE_MIN_FILTER), GLenum(GL_TEXTURE_MAG_FILTER)}) {
            glGetTexParameteriv(GL_TEXTURE_2D, parameter, &value);
            EXPECT_EQ(value, filter);
        }
        for (GLenum parameter : {GLenum(GL_TEXTURE_WRAP_S), GLenum(GL_TEXTURE_WRAP_T)}) {
            glGetTexParameteriv(GL_TEXTURE_2D, parameter, &value);
            EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
        }
        EXPECT_FALSE(texture->getUseMipmap());
    }

    void expectSameTexels(std::shared_ptr<texture::ITexture> const& texture, ImageData const& image) {
        // These assertions keep the comparison below inside both buffers, but they end only this
        // helper, not the test that called it.
        ASSERT_EQ(texture->getWidth(), image.getWidth());
        ASSERT_EQ(texture->getHeight(), image.getHeight());
        auto const texels = readBack(texture);
        std::size_t const row = std::size_t(image.getWidth()) * 4;
        for (unsigned int y = 0; y < image.getHeight(); ++y) {
            // Compared row by row because the image's line length in bytes may be larger than
            // width * 4, while the rows read back are packed.
            EXPECT_EQ(0, std::memcmp(texels.data() + y * row,
                                     image.getConstBuffer() + y * image.getLineByteLength(), row))
                << "row " << y;
        }
    }

    std::unique_ptr<varmo::platform::egl::EglHost> host_;
    GraphicsDeviceInfo info_;
    std::shared_ptr<GraphicsDevice> device_;
    varmo::test::TestRenderView view_;
};

TEST_F(StyleTextureIntegration, PaletteTextureIsTheDevicesCachedTexture) {
    auto const group = dashedPalette("roads");
    group->build();
    auto const texture = group->getTexture(device_.get());
    ASSERT_TRUE(texture);
    EXPECT_EQ(group->getTexture(device_.get()), texture);
    // Linear filtering and repeat are asked for here, yet the result is the group's texture with
    // nearest filtering and clamping: the image finds the entry, and these arguments do not alter
    // it.
    EXPECT_EQ(
        device_->getCachedTexture(group->getImage(), SamplerFilterType::Linear, SamplerFilterType::Linear,
                                  SamplerWrapType::Repeat, SamplerWrapType::Repeat, true, true),
        texture);
    expectSampler(texture, GL_NEAREST);
    expectSameTexels(texture, *group->getImage());

    group->removeTexture(device_.get());
    auto const again = group->getTexture(device_.get());
    // The old texture is still held, so a new one cannot reuse its address and compare equal by
    // accident.
    EXPECT_NE(again, texture);
    expectSameTexels(again, *group->getImage());
}

TEST_F(StyleTextureIntegration, AtlasTextureFiltersLinearly) {
    auto const group = iconAtlas("icons");
    EXPECT_FALSE(group->getTexture(device_.get()));
    group->build();
    auto const texture = group->getTexture(device_.get());
    ASSERT_TRUE(texture);
    EXPECT_EQ(group->getTexture(device_.get()), texture);
    expectSampler(texture, GL_LINEAR);
    expectSameTexels(texture, *group->getImage());
    group->removeTexture(device_.get());
    EXPECT_NE(group->getTexture(device_.get()), texture);
}

TEST_F(StyleTextureIntegration, ClearRemovesEveryGroupTextureFromTheViewsDevice) {
    auto const manager = StyleFactory::CreateStyleManager(view_);
    manager->initialize();
    auto const set = StyleFactory::CreateStylesSet();
    set->setName("city");
    set->initialize();
    set->addStyles(dashedPalette("roads"));
    set->addStyles(iconAtlas("icons"));
    manager->addStylesSet(set);
    // The groups are fetched before clear(), because a cleared set answers these names with its
    // default group.
    auto const roads = set->getStyles("roads");
    auto const icons = set->getStyles("icons");
    auto const fallback = set->getStyles("default");
    auto const roadsTexture = roads->getTexture(device_.get());
    auto const iconsTexture = icons->getTexture(device_.get());
    auto const fallbackTexture = fallback->getTexture(device_.get());

    manager->clear();
    EXPECT_NE(roads->getTexture(device_.get()), roadsTexture);
    EXPECT_NE(icons->getTexture(device_.get()), iconsTexture);
    // The fallback group keeps its texture.
    EXPECT_EQ(fallback->getTexture(device_.get()), fallbackTexture);
    manager->release();
}

}  // namespace
