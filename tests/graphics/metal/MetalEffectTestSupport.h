/*
 * Gives Metal effect tests a ready scene on top of the started engine: one view, its technique,
 * and builders for render passes, pipelines, passes and triangle meshes. SetUp links the view and
 * the technique both ways, and the builders then work on that pair and on the engine's device, so
 * they may be used only after SetUp. A test fills the technique through them and draws through
 * frame or the engine's render. The free functions read shader sources and pull floats back out of
 * buffers for comparison.
 */
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/metal/MetalGraphicsTestSupport.h"
// After the harness, whose unqualified names it would shadow.
#include "graphics/metal/MetalEffectDoubles.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/content/asset/FileAssetAccessor.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/material/MaterialType.h"
#include "varmo/graphics/metal/MetalBuffers.h"
#include "varmo/graphics/metal/MetalEffectTechnique.h"
#include "varmo/graphics/metal/MetalGraphicsCommands.h"
#include "varmo/graphics/metal/MetalPassBase.h"
#include "varmo/graphics/metal/MetalPipeline.h"
#include "varmo/graphics/metal/MetalShaderLibrary.h"
#include "varmo/graphics/renderable/RenderableCustomMesh.h"
#include "DataPaths.h"

namespace varmo::test::metal {

using ::varmo::graphics::effect::MetalEffectTechnique;
using ::varmo::graphics::effect::MetalPassBase;
using ::varmo::graphics::effect::MetalPipeline;
using ::varmo::graphics::effect::MetalRenderPass;
using LayerCollector = varmo::test::graphics::LayerCollector;

// Takes unsigned values so that calls can pass plain literals. The casts keep the low eight bits,
// so 256 becomes 0; callers stay within 0 to 255.
inline image::Color rgba(unsigned r, unsigned g, unsigned b, unsigned a) {
    return image::Color(static_cast<unsigned char>(r), static_cast<unsigned char>(g), static_cast<unsigned char>(b),
                        static_cast<unsigned char>(a));
}

// Returns the file's whole text. A name that can't be opened gives an empty string and no error
// here, so a wrong name shows up later, when the source is used.
inline std::string readMetalAsset(std::string const& name) {
    std::ifstream in(std::string(VARMO_METAL_TEST_ASSETS) + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A started engine, one Metal view over the 800 x 600 drawable with a
// technique on the device, and helpers to make pipelines and renderables.
class MetalEffectTest : public MetalGraphicsTest {
protected:
    // The engine starts first, because the view and the technique both take the raw device pointer
    // from it.
    void SetUp() override {
        engine->start();
        view.metalDevice = engine->device.get();
        view.viewport.setRectangle({0, 0, 800, 600});
        view.assets = std::make_shared<content::asset::AssetManager>();
        view.assets->setAssetAccessor(std::make_shared<content::asset::FileAssetAccessor>());
        view.assets->setRootPath(VARMO_ASSET_ROOT);
        // The twelve numbers in these three entries all differ, so a value taken from the wrong
        // entry or component shows in a comparison.
        view.effectParameters[varmo::graphics::view::ViewEffectParameterType(4001)] = {0.1f, 0.2f, 0.3f,
                                                                                       0.4f};
        view.effectParameters[varmo::graphics::view::ViewEffectParameterType(4002)] = {2.0f, 3.0f, 4.0f,
                                                                                       5.0f};
        view.effectParameters[varmo::graphics::view::ViewEffectParameterType(4003)] = {6.0f, 7.0f, 8.0f,
                                                                                       9.0f};
        technique = std::make_shared<MetalEffectTechnique>(engine->device.get());
        // The technique gets a raw pointer to the view while the view refers back to the
        // technique, so neither can be set up completely on its own.
        technique->setRenderer(&view);
        view.technique = technique;
    }

    // Drops both the view's and the fixture's reference, so the technique can go while the view
    // and the engine's device it points to still exist.
    void TearDown() override {
        view.technique.reset();
        technique.reset();
    }

    // The target is the index of the render target drawn into, not the position of the render pass
    // in the technique; that position follows from the order of the calls. Two render passes may
    // name the same target.
    std::shared_ptr<MetalRenderPass> addRenderPass(std::uint32_t target = 0,
                                                   platform::metal::MTLClearColor color = {0.0, 0.0, 1.0, 1.0},
                                                   std::uint32_t stencil = 0, double depth = 1.0) {
        auto renderPass = std::make_shared<MetalRenderPass>(engine->device.get());
        renderPass->setDefaultClearValues(color, stencil, depth);
        renderPass->setRenderTargetIndex(target);
        technique->addRenderPass(renderPass);
        return renderPass;
    }

    std::shared_ptr<MetalPipeline> pipeline(std::string const& asset,
                                            ::varmo::graphics::effect::RasterizeOptions const& rasterize = {}) {
        return pipelineFromSource(readMetalAsset(asset), rasterize);
    }

    // A pipeline with default options, or the given rasterizer options, on
    // the layer's colour format.
    std::shared_ptr<MetalPipeline> pipelineFromSource(
        std::string const& source, ::varmo::graphics::effect::RasterizeOptions const& rasterize = {}) {
        // Builds a new library on every call, so pipelines made from the same source share nothing
        // through this helper.
        auto library =
            std::make_shared<::varmo::graphics::effect::MetalShaderLibrary>(engine->mtlDevice, source, true);
        auto p = std::make_shared<MetalPipeline>(engine->mtlDevice, library);
        ::varmo::graphics::effect::ColorAttachmentOptions color;
        // Taken from the manager rather than fixed, so the pipeline's attachment matches what the
        // layer's drawables use.
        color.pixelFormat = manager().getLayerFormat();
        p->setColorAttachmentOptions(color);
        p->setRasterizeOptions(rasterize);
        // Comes last, since the pipeline is built from the options set above.
        p->makePipeline();
        return p;
    }

    // An empty asset name leaves the pass without a pipeline, for tests of that case. The pass is
    // returned but not added to the technique; the caller does that.
    std::shared_ptr<TestPass> pass(std::string const& name, std::string const& asset, std::uint32_t renderPass = 0) {
        auto p = std::make_shared<TestPass>(name, &view, renderPass);
        if (!asset.empty()) {
            p->setPipeline(pipeline(asset));
        }
        return p;
    }

    // A triangle with a Metal vertex buffer, a material and a diffuse colour.
    std::shared_ptr<::varmo::graphics::renderable::RenderableCustomMesh> renderable(
        std::shared_ptr<::varmo::graphics::texture::ITexture> decal = nullptr, bool withDecalEntry = true) {
        // Three vertices of two floats each: (0, 0), (1, 0) and (0, 1), which makes 24 bytes for
        // the upload below.
        auto vertices = engine->device->createVertexBuffer(::varmo::graphics::buffer::VertexComponentPreset::GetP2(),
                                                           ::varmo::graphics::BufferUsageType::StaticDraw, 3, true);
        float corners[6] = {0, 0, 1, 0, 0, 1};
        vertices->upload(std::make_shared<base::container::ByteArray>(corners, sizeof(corners), true), 0, 3);
        auto model = std::make_shared<varmo::test::graphics::Matrix4d>(varmo::test::graphics::Matrix4d::Identity());
        auto mesh = std::make_shared<::varmo::graphics::renderable::RenderableCustomMesh>(
            model, vertices,
            engine->device->createIndexBuffer(::varmo::graphics::DataType::UInt16,
                                              ::varmo::graphics::BufferUsageType::StaticDraw, 3, true));
        mesh->getMaterial()->setParameter(::varmo::graphics::material::MaterialType::DiffuseColor, {1.0f, 0.5f, 0.25f, 1.0f});
        // Separates two cases: with the defaults the material has a decal entry that holds null,
        // while false leaves it with no decal entry at all.
        if (withDecalEntry) {
            mesh->getMaterial()->addTexture(::varmo::graphics::texture::TextureLayer::Decal, decal);
        }
        return mesh;
    }

    // One frame in the engine's order with `draw` in place of the views.
    void frame(std::function<void()> const& draw) {
        // The harness calls this hook after its loop over the views and before it ends encoding
        // and swaps, so what draw records belongs to this frame. If the manager is not ready or
        // not renderable, render returns early and draw does not run.
        engine->afterViews = draw;
        FrameView v = screenView({});
        engine->render({v});
        // Cleared so that a later render does not call draw again, when the locals it captured may
        // be gone.
        engine->afterViews = nullptr;
    }

    // Declared before the technique, which keeps a raw pointer to it: members are destroyed in
    // reverse order, so the view outlives the fixture's reference.
    MetalEffectView view;
    std::shared_ptr<MetalEffectTechnique> technique;
};

// Reads `count` floats at byte `offset` of a buffer.
inline std::vector<float> floatsAt(std::shared_ptr<platform::metal::MTLBuffer> const& buffer, std::size_t offset,
                                   std::size_t count) {
    // The offset counts bytes but the count is in floats: offset 16 with count 4 reads bytes 16 to
    // 31. Nothing is checked against the buffer's length, so the caller must keep the range inside
    // it.
    std::vector<float> out(count);
    std::memcpy(out.data(), static_cast<unsigned char const*>(buffer->contents()) + offset, count * sizeof(float));
    return out;
}

}  // namespace varmo::test::metal
