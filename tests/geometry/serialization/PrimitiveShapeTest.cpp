// The primitive shapes on the OpenGL ES device (Mesa): buffers, renderables,
// collision and the textured unit plane read back through a framebuffer.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "graphics/gles/GlesTestSupport.h"
#include "support/TestRenderView.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/geometry/serialization/PrimitiveData.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/device/IRenderTarget.h"
#include "varmo/graphics/device/RenderTargetDescriptor.h"
#include "varmo/graphics/gles/GraphicsDevice.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/image/ImageData.h"
#include "varmo/physics/IPhysicsModel.h"
#include "varmo/physics/chunk/IChunk.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"

namespace {

using namespace varmo::graphics;
using varmo::geometry::serialization::PrimitiveData;
using varmo::image::ImageData;
using varmo::image::PixelFormat;
using varmo::test::gles::Rgba;
using Vector4f = varmo::graphics::material::IMaterial::Vector4f;

constexpr auto kPosition = buffer::VertexSemantic::Position;
// The texture map is looked up by integer key, so the enum value is cast here.
constexpr auto kDiffuse = static_cast<std::int32_t>(texture::TextureLayer::Diffuse);

// Red, green / blue, white: row 0 first.
std::shared_ptr<ImageData> fourColours() {
    auto image = std::make_shared<ImageData>(2, 2, PixelFormat::RGBA8888);
    unsigned char const texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    // One copy fills both rows, which relies on the 8-byte rows lying next to each other without
    // padding.
    std::memcpy(image->getBuffer(), texels, sizeof texels);
    return image;
}

// Gives each test its own GL host, device and view, and offers draw() and at() to check what a
// mesh looks like on screen.
class PrimitiveShapeIntegration : public ::testing::Test {
protected:
    void SetUp() override {
        VARMO_REQUIRE_HOST(host);
        host_ = std::move(host);
        info_.deviceType = 0;
        info_.shaderPrefix = "precision highp float;";
        // The constructor takes info_, so its fields are filled first. The view later gets a raw
        // pointer only; device_ keeps ownership.
        device_ = std::make_shared<device::GraphicsDevice>(info_, std::make_shared<varmo::content::asset::AssetManager>());
        device_->setViewSize({64, 64});
        device_->initialize();
        view_.setGraphicsDevice(device_.get());
    }
    void TearDown() override {
        // googletest runs TearDown even if SetUp ended early, so both pointers may be null. The
        // device is released while the host still provides a GL context, and the error check comes
        // after it so that errors from the release count too.
        if (device_) {
            device_->release();
            device_.reset();
        }
        if (host_) {
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }
        host_.reset();
    }

    // Draws renderable 0 of the mesh with its diffuse texture into a 64 x 64
    // target at identity transform and reads the pixels back, row 0 at the
    // bottom.
    std::vector<unsigned char> draw(varmo::scene::mesh::IMesh const& mesh) {
        auto* context = dynamic_cast<device::RenderingContextGLES2*>(device_->getRenderingContext().get());
        EXPECT_NE(context, nullptr);
        auto colour = device_->createTexture2D(64, 64, PixelFormat::RGBA8888, SamplerFilterType::Nearest,
                                               SamplerFilterType::Nearest, SamplerWrapType::ClampToEdge,
                                               SamplerWrapType::ClampToEdge, false, true, false);
        device::RenderTargetDescriptor d;
        d.colorAttachment = device::kTextureAttachment;
        auto target = device_->createRenderTarget2D(colour, d);
        context->bindRenderTarget(target);
        // Clip coordinate c lands at pixel (c + 1) * 32, so a plane from -0.5 to 0.5 covers pixels
        // 16 to 47.
        glViewport(0, 0, 64, 64);
        // Alpha 0 marks pixels that were not drawn, since the image's texels all have alpha 255.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        // The shader takes x and y as clip coordinates and fixes z at 0 and w at 1, so the result
        // depends on the mesh data and texture alone.
        unsigned const program = varmo::test::gles::linkProgram(
            *context,
            "attribute vec3 a_position; attribute vec2 a_uv; varying vec2 v_uv;"
            "void main() { v_uv = a_uv; gl_Position = vec4(a_position.xy, 0.0, 1.0); }",
            "precision mediump float; varying vec2 v_uv; uniform sampler2D s_diffuse;"
            "void main() { gl_FragColor = texture2D(s_diffuse, v_uv); }");
        context->bindProgram(program);
        // The buffer found by its position semantic is used for each attribute in its layout, so
        // position and texture coordinate must be interleaved in it.
        auto const& vertices = mesh.getVertices(kPosition);
        for (auto const& attribute : vertices->getVertexComponent()->getVertexAttributes()) {
            context->enableVertexAttribute(attribute, vertices);
        }
        // getBuffer() points to the GL buffer name. It is bound before the draw because an indexed
        // draw reads from the element array buffer bound at that moment.
        context->bindBufferObject(BufferObjectType::ElementArrayBuffer,
                                  *static_cast<unsigned*>(mesh.getIndices()->getBuffer()));
        auto const& renderable = mesh.getRenderables().front();
        context->bindTexture(TextureTargetType::Target2D, 0,
                             renderable->getMaterial()->getTexture(texture::TextureLayer::Diffuse)->getHandle());
        context->draw(renderable);
        std::vector<unsigned char> pixels(64 * 64 * 4);
        // Reads the framebuffer that is bound now, so it must come before the switch back to the
        // default target.
        glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        context->bindDefaultRenderTarget();
        context->deleteProgram(program);
        target->release();
        return pixels;
    }

    static Rgba at(std::vector<unsigned char> const& pixels, int x, int y) {
        // Four bytes per pixel, 64 pixels per row: (24, 24) starts at byte (24 * 64 + 24) * 4 =
        // 6240.
        auto const* p = pixels.data() + (std::size_t(y) * 64 + std::size_t(x)) * 4;
        return {p[0], p[1], p[2], p[3]};
    }

    std::unique_ptr<varmo::platform::egl::EglHost> host_;
    device::GraphicsDeviceInfo info_;
    std::shared_ptr<device::GraphicsDevice> device_;
    varmo::test::TestRenderView view_;
};

TEST_F(PrimitiveShapeIntegration, MakeShapeAsksForPowerOfTwoCapacities) {
    struct Case {
        std::uint32_t vertices, indices, vertexCapacity, indexCapacity;
    };
    // Capacities are rounded up to a power of two and capped at 65535: 6 becomes 8 and 1000
    // becomes 1024, while 100000 and 70000 hit the cap, which is no power of two itself. Exact
    // powers such as 1 and 1024 stay as they are, but a request for 0 gives 2.
    for (auto c : {Case{4, 6, 4, 8}, Case{0, 0, 2, 2}, Case{1, 3, 1, 4}, Case{1000, 1024, 1024, 1024},
                   Case{100000, 70000, 65535, 65535}}) {
        SCOPED_TRACE(c.vertices);
        auto shape = PrimitiveData::MakeShape(&view_, 2, buffer::VertexComponentPreset::GetPT(), c.vertices,
                                              c.indices, 3, PrimitiveType::Lines, 2, 0, 0, 2);
        ASSERT_EQ(shape->getMeshes().size(), 2u);
        for (auto const& mesh : shape->getMeshes()) {
            EXPECT_EQ(mesh->getVertices(kPosition)->getCount(), c.vertexCapacity);
            // Compares pointers, so the buffer must hold the preset object itself and not an equal
            // copy.
            EXPECT_EQ(mesh->getVertices(kPosition)->getVertexComponent(), buffer::VertexComponentPreset::GetPT());
            EXPECT_EQ(mesh->getVertices(kPosition)->getUsageType(), BufferUsageType::StaticDraw);
            EXPECT_EQ(mesh->getIndices()->getCount(), c.indexCapacity);
            EXPECT_EQ(mesh->getIndices()->getDataType(), DataType::UInt16);
            ASSERT_EQ(mesh->getRenderables().size(), 3u);
            for (auto const& renderable : mesh->getRenderables()) {
                EXPECT_EQ(renderable->getPrimitiveType(), PrimitiveType::Lines);
                // Reserved capacity draws nothing by itself: the index ranges start empty until
                // someone sets them.
                EXPECT_EQ(renderable->getIndexLength(), 0u);
            }
            EXPECT_EQ(mesh->getChunks().size(), 2u);
            ASSERT_NE(mesh->getPhysicsModel(), nullptr);
            EXPECT_NE(mesh->getPhysicsModel()->getRoot(), nullptr);
            // The model points back to its mesh, so two meshes cannot share one.
            EXPECT_EQ(mesh->getPhysicsModel()->getMesh(), mesh.get());
        }
        EXPECT_NE(shape->getMeshes()[0]->getIndices(), shape->getMeshes()[1]->getIndices());
    }
}

TEST(PrimitiveShape, MakeShapeWithoutMeshesAsksTheDeviceForNothing) {
    varmo::test::TestRenderView bare;  // no device: any buffer request would fail
    auto shape = PrimitiveData::MakeShape(&bare, 0, buffer::VertexComponentPreset::GetPT(), 4, 6, 1,
                                          PrimitiveType::Triangles, 1, 0, 0, 2);
    ASSERT_NE(shape, nullptr);
    EXPECT_TRUE(shape->getMeshes().empty());
}

TEST_F(PrimitiveShapeIntegration, TexturedUnitPlaneDrawsItsImage) {
    // With an image for the filled plane and no outline, the shape has a single renderable that
    // covers both triangles.
    auto shape = PrimitiveData::MakeXYUnitPlaneShape_PT(&view_, 2, PrimitiveData::Vector2(0, 0), fourColours(), 0,
                                                        nullptr);
    ASSERT_EQ(shape->getMeshes().size(), 1u);
    auto const& mesh = *shape->getMeshes().front();
    ASSERT_EQ(mesh.getRenderables().size(), 1u);
    EXPECT_EQ(mesh.getRenderables()[0]->getIndexLength(), 6u);
    EXPECT_EQ(mesh.getRenderables()[0]->getPrimitiveType(), PrimitiveType::Triangles);
    ASSERT_EQ(mesh.getChunks().size(), 1u);
    EXPECT_EQ(mesh.getChunks()[0]->getIndexOffset(), 0u);
    EXPECT_EQ(mesh.getChunks()[0]->getIndexLength(), 6u);

    auto const pixels = draw(mesh);
    // The plane covers the middle half; v = 1 (image row 1) is at the bottom.
    // The texture filters linearly, so texel centres are met within a few
    // levels.
    auto const near = [](Rgba got, Rgba want) {
        for (int i = 0; i < 4; ++i) {
            if (std::abs(got[i] - want[i]) > 24) return false;
        }
        return true;
    };
    // Rows are read from the bottom up, so y = 24 shows image row 1, blue and white, and y = 39
    // shows row 0, red and green. An upside-down image would swap the pairs.
    EXPECT_PRED2(near, at(pixels, 24, 24), (Rgba{0, 0, 255, 255}));
    EXPECT_PRED2(near, at(pixels, 39, 24), (Rgba{255, 255, 255, 255}));
    EXPECT_PRED2(near, at(pixels, 24, 39), (Rgba{255, 0, 0, 255}));
    EXPECT_PRED2(near, at(pixels, 39, 39), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(at(pixels, 8, 8), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(at(pixels, 56, 56), (Rgba{0, 0, 0, 0}));
    // The plane's left edge is at pixel (-0.5 + 1) * 32 = 16: column 15 must stay clear and column
    // 16 must be drawn.
    EXPECT_EQ(at(pixels, 15, 32), (Rgba{0, 0, 0, 0}));
    EXPECT_NE(at(pixels, 16, 32), (Rgba{0, 0, 0, 0}));
}

TEST_F(PrimitiveShapeIntegration, UnitPlaneOutlineIsASecondRenderableOfLines) {
    // The outline exists with or without its image; the image only decides whether its material
    // has a diffuse texture.
    for (bool withImage : {false, true}) {
        auto shape = PrimitiveData::MakeXYUnitPlaneShape_P4T2(&view_, 2, PrimitiveData::Vector2(3, 4), nullptr, 7,
                                                              withImage ? fourColours() : nullptr);
        auto const& mesh = *shape->getMeshes().front();
        EXPECT_EQ(mesh.getVertices(kPosition)->getVertexComponent(), buffer::VertexComponentPreset::GetP4T());
        // Six triangle indices and eight for the edges make 14, rounded up to 16.
        EXPECT_EQ(mesh.getIndices()->getCount(), 16u);
        ASSERT_EQ(mesh.getRenderables().size(), 2u);
        EXPECT_TRUE(mesh.getRenderables()[0]->getMaterial()->getTextures().empty());
        auto const& edges = mesh.getRenderables()[1];
        // The edges share the index buffer with the triangles and start right after them, with two
        // indices for each of the four sides.
        EXPECT_EQ(edges->getIndexOffset(), 6u);
        EXPECT_EQ(edges->getIndexLength(), 8u);
        EXPECT_EQ(edges->getPrimitiveType(), PrimitiveType::Lines);
        EXPECT_EQ(edges->getMaterial()->getTextures().count(kDiffuse), withImage ? 1u : 0u);
        EXPECT_EQ(edges->getMaterial()->getParameter(material::MaterialType::DiffuseColor), Vector4f(1, 1, 1, 1));
    }
}

TEST_F(PrimitiveShapeIntegration, ResourceSharedShapeSharesTheBuffersAndCopiesTheRest) {
    auto source = PrimitiveData::MakeShape(&view_, 2, buffer::VertexComponentPreset::GetPT(), 4, 6, 2,
                                           PrimitiveType::Triangles, 2, 0, 0, 2);
    auto plane = PrimitiveData::MakeXYUnitPlaneShape_PT(&view_, 2, PrimitiveData::Vector2(0, 0), fourColours(), 1,
                                                        nullptr);
    auto const& first = source->getMeshes()[0];
    // These ranges, the line type, the texture and the colour differ from what MakeShape was asked
    // for or leaves empty, so a copy that merely rebuilt the defaults would fail. Entry 0 stays
    // unchanged for contrast.
    first->getRenderables()[1]->setIndexOffset(3);
    first->getRenderables()[1]->setIndexLength(3);
    first->getRenderables()[1]->setPrimitiveType(PrimitiveType::Lines);
    auto const texture = plane->getMeshes()[0]->getRenderables()[0]->getMaterial()->getTexture(texture::TextureLayer::Diffuse);
    first->getRenderables()[1]->getMaterial()->addTexture(texture::TextureLayer::Diffuse, texture);
    first->getRenderables()[1]->getMaterial()->setParameter(material::MaterialType::DiffuseColor,
                                                            Vector4f(0.5f, 0.25f, 1, 1));
    first->getChunks()[1]->setIndexOffset(2);
    first->getChunks()[1]->setIndexLength(4);

    auto shared = PrimitiveData::MakeResourceSharedShape(&view_, source, 0, 0, 2);
    ASSERT_EQ(shared->getMeshes().size(), 2u);
    for (std::size_t m = 0; m < 2; ++m) {
        auto const& from = source->getMeshes()[m];
        auto const& to = shared->getMeshes()[m];
        EXPECT_NE(to, from);
        // The same buffer objects, not equal copies: new data uploaded through one shape shows in
        // both.
        EXPECT_EQ(to->getVertices(kPosition), from->getVertices(kPosition));
        EXPECT_EQ(to->getIndices(), from->getIndices());
        ASSERT_EQ(to->getRenderables().size(), 2u);
        ASSERT_EQ(to->getChunks().size(), 2u);
        for (std::size_t r = 0; r < 2; ++r) {
            // Renderables and chunks are separate objects with equal values, so changing a range
            // in one shape leaves the other alone.
            EXPECT_NE(to->getRenderables()[r], from->getRenderables()[r]);
            EXPECT_EQ(to->getRenderables()[r]->getIndexOffset(), from->getRenderables()[r]->getIndexOffset());
            EXPECT_EQ(to->getRenderables()[r]->getIndexLength(), from->getRenderables()[r]->getIndexLength());
            EXPECT_EQ(to->getRenderables()[r]->getPrimitiveType(), from->getRenderables()[r]->getPrimitiveType());
            EXPECT_NE(to->getChunks()[r], from->getChunks()[r]);
            EXPECT_EQ(to->getChunks()[r]->getIndexOffset(), from->getChunks()[r]->getIndexOffset());
            EXPECT_EQ(to->getChunks()[r]->getIndexLength(), from->getChunks()[r]->getIndexLength());
        }
        ASSERT_NE(to->getPhysicsModel(), nullptr);
        EXPECT_NE(to->getPhysicsModel(), from->getPhysicsModel());
    }
    auto const& copied = shared->getMeshes()[0]->getRenderables()[1]->getMaterial();
    // The material is new to the shared shape, but its texture is the same object as in the
    // source; the colour is compared by value.
    EXPECT_EQ(copied->getTexture(texture::TextureLayer::Diffuse), texture);
    EXPECT_EQ(copied->getParameter(material::MaterialType::DiffuseColor), Vector4f(0.5f, 0.25f, 1, 1));
    EXPECT_EQ(shared->getMeshes()[0]->getRenderables()[1]->getPrimitiveType(), PrimitiveType::Lines);
}

}  // namespace
