/*
 * Times whole engine frames in which two views each render 2000 quads through their own technique
 * with one screen pass. Everything is built before the timed loop: the shared geometry first, then
 * for each view a technique, render pass, pipeline, pass and meshes. The frame views handed to the
 * engine hold a pointer to a view and a callback into its technique, so views and techniques must
 * outlive the loop. Afterwards the timeline is drained, the validation errors are checked and the
 * techniques are released while the engine still exists.
 */
#include <benchmark/benchmark.h>

#include <array>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/metal/MetalEngineHarness.h"
// After the harness, whose unqualified names it would shadow.
#include "graphics/metal/MetalEffectDoubles.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/material/MaterialType.h"
#include "varmo/graphics/metal/MetalEffectFactory.h"
#include "varmo/graphics/metal/MetalPipeline.h"
#include "varmo/graphics/metal/MetalScreenPasses.h"
#include "varmo/graphics/metal/MetalShaderLibrary.h"
#include "varmo/graphics/renderable/RenderableCustomMesh.h"
#include "DataPaths.h"

// - BM_MetalFrameTwoViews2x1000: one engine frame in which two views each
//   draw one scene pass over two layers of 1000 small quads (per-draw block
//   filling, offset moves, index draws) through the layer, with the GPU
//   timeline running. The frame budget at 60 frames per second is 16.7 ms;
//   the OpenGL ES technique on the same content is BM_GlesFrameTwoViews2x1000
//   (varmo_graphics_effect_bench).

namespace {

namespace vg = ::varmo::graphics;
using varmo::test::metal::MetalEffectView;
using varmo::test::metal::MetalEngineHarness;
using vg::effect::MetalEffectTechnique;

// One frame issues 2 x 2 x 1000 = 4000 quads; the item count at the end is built from these same
// constants.
constexpr int kViews = 2;
constexpr int kLayers = 2;
constexpr int kPerLayer = 1000;
constexpr int kSide = 512;

// Reports no failure of its own: a file that cannot be opened yields an empty string, which goes
// on to the shader library.
std::string readAsset(std::string const& name) {
    std::ifstream in(std::string(VARMO_METAL_TEST_ASSETS) + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void BM_MetalFrameTwoViews2x1000(benchmark::State& state) {
    MetalEngineHarness engine({unsigned(kSide), unsigned(kSide)});
    engine.start();
    auto library = std::make_shared<vg::effect::MetalShaderLibrary>(engine.mtlDevice, readAsset("pass.metal"), true);

    // Unit square, corners in order around the edge, two floats each. The model matrix of each
    // mesh scales and places it.
    float const corners[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    auto vertices = engine.device->createVertexBuffer(vg::buffer::VertexComponentPreset::GetP2(),
                                                      vg::BufferUsageType::StaticDraw, 4, true);
    auto vertexBytes = std::make_shared<varmo::base::container::ByteArray>(vertices->getByteLength());
    vertexBytes->writeBuffer(corners, sizeof(corners));
    vertices->upload(vertexBytes, 0, 4);
    auto indices = engine.device->createIndexBuffer(vg::DataType::UInt16, vg::BufferUsageType::StaticDraw, 6, true);
    auto indexBytes = std::make_shared<varmo::base::container::ByteArray>(indices->getByteLength());
    // Two triangles sharing the diagonal from corner 0 to corner 2: (0,1,2) and (0,2,3).
    for (unsigned short i : {0, 1, 2, 0, 2, 3}) {
        indexBytes->writeUint16(i);
    }
    indices->upload(indexBytes, 0, 6);

    // Fixed arrays keep the addresses of the views stable, which matters because techniques,
    // passes and frame views are given plain pointers to them.
    std::array<MetalEffectView, kViews> views;
    std::array<std::shared_ptr<MetalEffectTechnique>, kViews> techniques;
    std::vector<MetalEngineHarness::FrameView> frameViews;
    for (int v = 0; v < kViews; ++v) {
        auto& view = views[v];
        view.metalDevice = engine.device.get();
        // The first view covers the whole 512 x 512 area, the second the rectangle from y = 256
        // with height 256, so the two overlap in that half.
        view.viewport.setRectangle(v == 0 ? MetalEffectTechnique::Rectangle{0, 0, kSide, kSide}
                                         : MetalEffectTechnique::Rectangle{0, kSide / 2, kSide, kSide / 2});
        // The kinds are cast from consecutive integers, so this loop depends on the numeric values
        // of the enum.
        for (int kind = 4001; kind <= 4005; ++kind) {
            view.effectParameters[varmo::graphics::view::ViewEffectParameterType(kind)] = {1.0f, 1.0f, 1.0f,
                                                                                           1.0f};
        }
        techniques[v] = vg::effect::MetalEffectFactory::CreateEffectTechnique(&view);
        techniques[v]->setRenderer(&view);
        view.technique = techniques[v];
        auto renderPass = std::make_shared<vg::effect::MetalRenderPass>(engine.device.get());
        renderPass->setDefaultClearValues({0.0, 0.0, 0.0, 1.0}, 0, 1.0);
        techniques[v]->addRenderPass(renderPass);

        auto pipeline = std::make_shared<vg::effect::MetalPipeline>(engine.mtlDevice, library);
        vg::effect::ColorAttachmentOptions color;
        // Metal requires a pipeline's colour format to match the attachment it draws into, so the
        // format is taken from the layer and set before makePipeline().
        color.pixelFormat = engine.manager().getLayerFormat();
        pipeline->setColorAttachmentOptions(color);
        pipeline->makePipeline();
        auto pass = std::make_shared<vg::effect::MetalScreenPass>("bench", &view, 0u);
        pass->setPipeline(pipeline);
        double const cell = 2.0 / 100.0;
        for (int l = 0; l < kLayers; ++l) {
            // The name is what ties meshes to the pass: addLayerInfo() and view.add() must be
            // given the same string.
            std::string const layer = "layer" + std::to_string(l);
            pass->addLayerInfo({layer, l});
            for (int i = 0; i < kPerLayer; ++i) {
                using Matrix4d = vg::renderable::RenderableCustomMesh::Matrix4d;
                auto model = std::make_shared<Matrix4d>(Matrix4d::Identity());
                // Numbers the quads across both layers, 0 to 1999, on a grid 100 columns wide.
                // Layer 0 fills rows 0 to 9 and layer 1 rows 10 to 19, so no two quads share a
                // cell.
                int const n = l * kPerLayer + i;
                // Scale goes in elements 0 and 5, translation in 12 and 13. A quad is 0.02 x 0.4 =
                // 0.008 wide in a cell of 0.02, leaving a gap. For n = 1234 the column is 34 and
                // the row 12, giving x = -0.32 and y = -0.76.
                model->m[0] = model->m[5] = cell * 0.4;
                model->m[12] = -1.0 + cell * (n % 100);
                model->m[13] = -1.0 + cell * (n / 100);
                auto mesh = std::make_shared<vg::renderable::RenderableCustomMesh>(model, vertices, indices);
                mesh->getMaterial()->addTexture(vg::texture::TextureLayer::Decal, engine.device->getDefaultTexture());
                // The moduli 7, 11 and 13 give neighbouring quads different colours; n = 10 gives
                // 3/7, 10/11 and 10/13.
                mesh->getMaterial()->setParameter(vg::material::MaterialType::DiffuseColor,
                                                  {(n % 7) / 7.0f, (n % 11) / 11.0f, (n % 13) / 13.0f, 1.0f});
                view.add(layer, mesh);
            }
        }
        techniques[v]->addPass(pass, 0);

        MetalEngineHarness::FrameView frameView;
        frameView.view = &view;
        // Captures a plain pointer; the techniques array keeps the object alive for as long as the
        // frames run.
        frameView.draw = [technique = techniques[v].get()](bool first) { technique->render(first); };
        frameViews.push_back(frameView);
    }

    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.render(frameViews));
    }
    // Drained before the errors are read, so that the check follows the work of the last frames.
    engine.mtlDevice->drainTimeline();
    if (!engine.mtlDevice->validationErrors().empty()) {
        state.SkipWithError("the frames left validation errors");
    }
    for (int v = 0; v < kViews; ++v) {
        // The view lets go of its technique first, then the technique is released, with the
        // engine's device still alive because the engine was declared first.
        views[v].technique.reset();
        techniques[v]->release();
    }
    state.SetItemsProcessed(state.iterations() * kViews * kLayers * kPerLayer);
}
BENCHMARK(BM_MetalFrameTwoViews2x1000)->Unit(benchmark::kMillisecond);

}  // namespace
