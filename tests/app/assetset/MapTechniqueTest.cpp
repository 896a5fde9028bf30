// The map technique built from the assembled description files through the
// OpenGL ES rendering description builder on a real device on Mesa: its
// passes, z-orders, render states and linked programs against a table, each
// program's attributes against the vertex layout its pass draws, and the
// raster and label passes drawing like the passes their shaders were checked
// with.

#include <GLES2/gl2.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/config/ConfigTestSupport.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/graphics/buffer/VertexComponent.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/buffer/VertexSemantic.h"
#include "varmo/graphics/gles/GraphicsCommands.h"
#include "varmo/graphics/gles/PassBase.h"
#include "varmo/graphics/gles/ShaderProgram.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/material/MaterialType.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/graphics/texture/TextureLayer.h"
#include "varmo/image/ImageData.h"

namespace {

using namespace varmo::graphics;
using namespace varmo::graphics::effect;
using varmo::graphics::factory::EffectFactory;
using varmo::image::Color;
using Layout = std::shared_ptr<buffer::VertexComponent const>;

// The naming table: each pass of the map technique, where it sits and how it
// draws.
struct PassRow {
    const char* name;
    std::int32_t z;
    const char* vp;
    const char* fp;
    IEffectPass::DepthTest depth;
    bool translucent;
    Layout layout;
};

std::vector<PassRow> passTable() {
    IEffectPass::DepthTest const flat{CompareMode::Always, false};
    auto const df = buffer::VertexComponentPreset::GetDFVertex();
    auto const label = buffer::VertexComponentPreset::GetP4Cb4();
    return {
        {"raster", 100, "textured/textured_vs", "textured/textured_fs", flat, true,
         buffer::VertexComponentPreset::GetPT()},
        {"vector", 200, "vector/df_vs", "vector/df_fs", flat, true, df},
        {"vector_overlay", 300, "vector/df_vs", "vector/df_fs", flat, true, df},
        {"building",
         1000,
         "building/building_vs",
         "building/building_fs",
         {CompareMode::LessEqual, true},
         false,
         buffer::VertexComponentPreset::GetVMVertex()},
        {"building_outline",
         1001,
         "building/building_outline_vs",
         "building/building_outline_fs",
         {CompareMode::LessEqual, false},
         false,
         buffer::VertexComponentPreset::GetVMOVertex()},
        {"label_bg", 2500, "label/label_vs", "label/label_fs", flat, true, label},
        {"label", 3000, "label/label_vs", "label/label_fs", flat, true, label},
        {"label_fg", 3001, "label/label_vs", "label/label_fs", flat, true, label},
    };
}

// What the shader tests drew with: colour by source alpha, destination alpha
// kept by one over one minus source alpha; opaque passes replace.
IEffectPass::BlendState blendOf(bool translucent) {
    if (translucent) {
        return {BlendFactor::SourceAlpha, BlendFactor::OneMinusSourceAlpha,
                BlendFactor::One,         BlendFactor::OneMinusSourceAlpha,
                BlendMode::Add,           BlendMode::Add};
    }
    return {BlendFactor::One,  BlendFactor::Zero, BlendFactor::One,
            BlendFactor::Zero, BlendMode::Add,    BlendMode::Add};
}

std::set<unsigned> attachedShaders(unsigned program) {
    GLuint shaders[4] = {};
    GLsizei count = 0;
    glGetAttachedShaders(program, 4, &count, shaders);
    return {shaders, shaders + count};
}

class MapTechniqueIntegration : public varmo::test::config::ConfigEffectFixture {
protected:
    std::shared_ptr<EffectTechnique> build() {
        return varmo::test::config::buildTechnique(view_.get(), *assets_, "map");
    }

    // The grid image of the assembled root, nearest and repeating.
    std::shared_ptr<texture::ITexture> gridTexture() {
        if (!grid_) {
            auto const image = assets_->getImageDataResource("svc/images/grid_32x32.png", false);
            grid_ = device_->createTexture2D(int(image->getWidth()), int(image->getHeight()),
                                             image->getPixelFormat(), SamplerFilterType::Nearest,
                                             SamplerFilterType::Nearest, SamplerWrapType::Repeat,
                                             SamplerWrapType::Repeat, false, true, false);
            grid_->upload(image);
        }
        return grid_;
    }

    // A quad of the grid texture over clip (x0, y0) - (x1, y1), its diffuse
    // colour's alpha `alpha`.
    std::shared_ptr<renderable::RenderableCustomMesh> gridQuad(float x0, float y0, float x1, float y1,
                                                               float alpha) {
        float const vertices[] = {x0, y0, 0.0f, 0.0f, 0.0f, x1, y0, 0.0f, 2.0f, 0.0f,
                                  x1, y1, 0.0f, 2.0f, 2.0f, x0, y1, 0.0f, 0.0f, 2.0f};
        auto vb = device_->createVertexBuffer(buffer::VertexComponentPreset::GetPT(),
                                              BufferUsageType::StaticDraw, 4, true);
        auto bytes = std::make_shared<varmo::base::container::ByteArray>(vb->getByteLength());
        bytes->writeBuffer(vertices, sizeof(vertices));
        vb->upload(bytes, 0, 4);
        auto ib = device_->createIndexBuffer(DataType::UInt16, BufferUsageType::StaticDraw, 6, true);
        auto indexBytes = std::make_shared<varmo::base::container::ByteArray>(ib->getByteLength());
        for (std::uint16_t i : {0, 1, 2, 0, 2, 3}) {
            indexBytes->writeUint16(i);
        }
        ib->upload(indexBytes, 0, 6);
        auto quad = std::make_shared<renderable::RenderableCustomMesh>(
            std::make_shared<varmo::test::graphics::Matrix4d>(varmo::test::graphics::Matrix4d::Identity()),
            vb, ib);
        quad->getMaterial()->setParameter(material::MaterialType::DiffuseColor, {1.0f, 1.0f, 1.0f, alpha});
        quad->getMaterial()->addTexture(texture::TextureLayer::Diffuse, gridTexture());
        return quad;
    }

    // A label quad over screen pixels (x0, y0) - (x1, y1), y downwards, of a
    // 2 x 2 page of opaque red, its alpha byte `alpha`.
    std::shared_ptr<renderable::RenderableCustomMesh> labelQuad(float x0, float y0, float x1, float y1,
                                                                std::uint8_t alpha) {
        if (!page_) {
            auto image =
                std::make_shared<varmo::image::ImageData>(2u, 2u, varmo::image::PixelFormat::RGBA8888);
            image->fillColor(Color(0xFF0000FFu));
            page_ = device_->createTexture2D(2, 2, varmo::image::PixelFormat::RGBA8888,
                                             SamplerFilterType::Nearest, SamplerFilterType::Nearest,
                                             SamplerWrapType::ClampToEdge, SamplerWrapType::ClampToEdge,
                                             false, false, true);
            page_->upload(image);
        }
        struct Vertex {
            float position[4];
            std::uint8_t color[4];
        };
        static_assert(sizeof(Vertex) == 20);
        Vertex const vertices[] = {{{x0, y1, 0.25f, 0.75f}, {0, 255, 255, alpha}},
                                   {{x0, y0, 0.25f, 0.25f}, {0, 255, 255, alpha}},
                                   {{x1, y0, 0.75f, 0.25f}, {0, 255, 255, alpha}},
                                   {{x1, y1, 0.75f, 0.75f}, {0, 255, 255, alpha}}};
        auto vb = device_->createVertexBuffer(buffer::VertexComponentPreset::GetP4Cb4(),
                                              BufferUsageType::StaticDraw, 4, true);
        auto bytes = std::make_shared<varmo::base::container::ByteArray>(vb->getByteLength());
        bytes->writeBuffer(vertices, sizeof(vertices));
        vb->upload(bytes, 0, 4);
        auto ib = device_->createIndexBuffer(DataType::UInt16, BufferUsageType::StaticDraw, 6, true);
        auto indexBytes = std::make_shared<varmo::base::container::ByteArray>(ib->getByteLength());
        for (std::uint16_t i : {0, 1, 2, 0, 2, 3}) {
            indexBytes->writeUint16(i);
        }
        ib->upload(indexBytes, 0, 6);
        auto quad = std::make_shared<renderable::RenderableCustomMesh>(
            std::make_shared<varmo::test::graphics::Matrix4d>(varmo::test::graphics::Matrix4d::Identity()),
            vb, ib);
        quad->getMaterial()->addTexture(texture::TextureLayer::Diffuse, page_);
        return quad;
    }

    std::shared_ptr<texture::ITexture> grid_;
    std::shared_ptr<texture::ITexture> page_;
};

TEST_F(MapTechniqueIntegration, PassesStatesAndProgramsFollowTheTable) {
    auto const started = std::chrono::steady_clock::now();
    auto technique = build();
    // Every program is made when the technique gets its renderer; the time
    // covers reading, compiling and linking (noted, never asserted).
    RecordProperty("build_microseconds",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now() - started)
                                        .count()));
    ASSERT_EQ(technique->getRenderPassCount(), 1u);
    auto const rows = passTable();
    auto const& operations = technique->getOperations(0);
    ASSERT_EQ(operations.size(), rows.size() + 1);

    // The clear first, with depth 1.0: a bare one clears depth to 0.0, and
    // then nothing passes less-equal.
    auto const clear = std::dynamic_pointer_cast<ClearAllBufferCommand>(operations.front());
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->getZOrder(), 10);
    EXPECT_FLOAT_EQ(clear->getDepth(), 1.0f);
    EXPECT_EQ(clear->getStencil(), 0u);
    EXPECT_EQ(clear->getColor().getRGBAColor(), 0xF2EFE9FFu);

    unsigned const builtInVertex = device_->getVertexShaders().at("default");
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        auto const& passes = technique->getPasses(row.name);
        ASSERT_EQ(passes.size(), 1u);
        auto const& pass = dynamic_cast<PassBase const&>(*passes.front());
        EXPECT_EQ(pass.getZOrder(), row.z);
        EXPECT_EQ(pass.getCulling(), CullFaceType::CullNone);
        EXPECT_EQ(pass.getDepthTest().compareMode, row.depth.compareMode);
        EXPECT_EQ(pass.getDepthTest().depthWrite, row.depth.depthWrite);
        auto const blend = blendOf(row.translucent);
        EXPECT_EQ(pass.getBlendState().sourceFactor, blend.sourceFactor);
        EXPECT_EQ(pass.getBlendState().destinationFactor, blend.destinationFactor);
        EXPECT_EQ(pass.getBlendState().sourceAlphaFactor, blend.sourceAlphaFactor);
        EXPECT_EQ(pass.getBlendState().destinationAlphaFactor, blend.destinationAlphaFactor);
        EXPECT_EQ(pass.getBlendState().colorMode, BlendMode::Add);
        EXPECT_EQ(pass.getBlendState().alphaMode, BlendMode::Add);
        EXPECT_FALSE(pass.getStencilState().enabled);

        // The program links the pass's own shaders, not the built-in
        // fall-back of a shader that failed or was never registered.
        ASSERT_NE(pass.getProgram(), nullptr);
        unsigned const program = pass.getProgram()->getHandle();
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE);
        unsigned const vertex = device_->getVertexShaders().at(row.vp);
        EXPECT_NE(vertex, builtInVertex);
        EXPECT_EQ(attachedShaders(program),
                  (std::set<unsigned>{vertex, device_->getFragmentShaders().at(row.fp)}));

        // One pass draws one vertex layout: the program reads only its
        // attributes.
        std::set<buffer::VertexSemantic> semantics;
        for (auto const& attribute : row.layout->getVertexAttributes()) {
            semantics.insert(attribute.semantic);
        }
        GLint count = 0;
        glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &count);
        EXPECT_GT(count, 0);
        for (GLint i = 0; i < count; ++i) {
            char name[128];
            GLint size = 0;
            GLenum type = 0;
            glGetActiveAttrib(program, static_cast<GLuint>(i), sizeof(name), nullptr, &size, &type, name);
            ASSERT_TRUE(buffer::StringToVertexSemantic.contains(name)) << name;
            EXPECT_EQ(semantics.count(buffer::StringToVertexSemantic.at(name)), 1u)
                << name << " is not in the layout of the pass";
        }
    }
    technique->release();
}

TEST_F(MapTechniqueIntegration,
       RasterAndLabelPassesFromTheFilesDrawLikeThePassesTheirShadersWereCheckedWith) {
    // Left: an opaque grid; right: the grid at half alpha over the clear;
    // over both, a label quad of a translucent page.
    view_->addRenderable("raster", gridQuad(-1.0f, -1.0f, 0.0f, 1.0f, 1.0f));
    view_->addRenderable("raster", gridQuad(0.0f, -1.0f, 1.0f, 1.0f, 0.5f));
    view_->addRenderable("label", labelQuad(16.0f, 8.0f, 48.0f, 40.0f, 200));

    auto fromFiles = build();
    fromFiles->getPasses("raster").front()->addLayerInfo({"raster", 0});
    fromFiles->getPasses("label").front()->addLayerInfo({"label", 0});
    fromFiles->render(false);
    auto const filed = readFrame("files");
    fromFiles->release();

    // The passes as the shader tests built them in code.
    auto inCode =
        std::dynamic_pointer_cast<EffectTechnique>(EffectFactory::CreateEffectTechnique(view_.get()));
    auto renderPass = std::make_shared<RenderPass>();
    renderPass->setRenderTargetIndex(0);
    inCode->addRenderPass(renderPass);
    inCode->setRenderer(view_.get());
    struct CodePass {
        const char* layer;
        const char* vp;
        const char* fp;
        std::int32_t z;
    } const codePasses[] = {{"raster", "textured/textured_vs", "textured/textured_fs", 100},
                            {"label", "label/label_vs", "label/label_fs", 3000}};
    for (auto const& spec : codePasses) {
        auto pass =
            EffectFactory::CreateEffectPass(view_.get(), std::string("code_") + spec.layer, spec.vp, spec.fp);
        pass->addLayerInfo({spec.layer, 0});
        pass->setCulling(CullFaceType::CullNone);
        pass->setDepthTest({CompareMode::Always, false});
        pass->setBlendState(blendOf(true));
        pass->setZOrder(spec.z);
        inCode->addPass(pass, 0);
    }
    auto clear = EffectFactory::CreateClearAllBufferCommand(view_.get(), Color(0xF2EFE9FFu), 1.0f, 0);
    clear->setZOrder(10);
    inCode->addCommand(clear, 0);
    inCode->render(false);
    auto const coded = readFrame("code");
    inCode->release();

    ASSERT_EQ(filed->getLength(), coded->getLength());
    EXPECT_EQ(0, std::memcmp(filed->getConstBuffer(), coded->getConstBuffer(), filed->getLength()));
    // And it drew: grid ground on the left, half of it over the clear on the
    // right, the label's red over both.
    auto const left = varmo::test::gles::pixelAt(*filed, 4, 60);
    auto const right = varmo::test::gles::pixelAt(*filed, 60, 60);
    auto const label = varmo::test::gles::pixelAt(*filed, 30, 20);
    EXPECT_NEAR(left[0], 240, 1);
    EXPECT_NEAR(right[0], (240 + 0xF2) / 2, 2);
    EXPECT_GT(label[0], 200);
    EXPECT_LT(label[1], 150);
}

}  // namespace
