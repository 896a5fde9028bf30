/*
 * Times an engine frame that draws 10,000 meshes through three passes, next to a plain memory copy
 * of the same volume of uniform data as a lower bound. The drawing is started by the engine's
 * afterViews hook, which calls the technique, and not by a callback in the frame view. Meshes are
 * filed in the view under layer names, and each pass is given the layer with its own number. All
 * building happens before the timed loop, and the hook is cleared before the technique is
 * released.
 */
#include <benchmark/benchmark.h>

#include <cstring>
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
#include "varmo/graphics/metal/MetalPipeline.h"
#include "varmo/graphics/metal/MetalShaderLibrary.h"
#include "varmo/graphics/renderable/RenderableCustomMesh.h"
#include "DataPaths.h"

// - BM_MetalPassFrame10k: one engine frame whose view's technique draws 10k
//   renderables through three passes (prepareExecute fills every per-draw
//   block, execute binds and encodes every draw). Compare with the OpenGL ES
//   pass base's BM_PassBase10k (varmo_graphics_effect_bench) on the same count.
// - BM_UniformMemcpy10k: the floor, copying the same per-draw uniform bytes.

namespace {

namespace vg = ::varmo::graphics;
using varmo::test::metal::MetalEffectView;
using varmo::test::metal::MetalEngineHarness;
using varmo::test::metal::TestPass;
using vg::effect::MetalEffectTechnique;

// The total over all passes, not the count for each one.
constexpr int kRenderables = 10000;
constexpr int kPasses = 3;
// Per draw of pass.metal: the vertex block (96), the material block (64)
// and the tint (16).
constexpr std::size_t kBytesPerDraw = 96 + 64 + 16;

// A file that cannot be opened gives an empty string and no error here.
std::string readAsset(std::string const& name) {
    std::ifstream in(std::string(VARMO_METAL_TEST_ASSETS) + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Only engine.render() is inside the timed loop, so creating the meshes, pipelines and passes does
// not count towards the result.
void BM_MetalPassFrame10k(benchmark::State& state) {
    MetalEngineHarness engine;
    engine.start();
    MetalEffectView view;
    view.metalDevice = engine.device.get();
    view.viewport.setRectangle({0, 0, 800, 600});
    for (int kind = 4001; kind <= 4005; ++kind) {
        view.effectParameters[varmo::graphics::view::ViewEffectParameterType(kind)] = {1.0f, 1.0f, 1.0f,
                                                                                       1.0f};
    }
    auto technique = std::make_shared<MetalEffectTechnique>(engine.device.get());
    technique->setRenderer(&view);
    view.technique = technique;
    auto renderPass = std::make_shared<vg::effect::MetalRenderPass>(engine.device.get());
    renderPass->setDefaultClearValues({0.0, 0.0, 1.0, 1.0}, 0, 1.0);
    technique->addRenderPass(renderPass);

    auto library = std::make_shared<vg::effect::MetalShaderLibrary>(engine.mtlDevice, readAsset("pass.metal"), true);
    for (int p = 0; p < kPasses; ++p) {
        auto pipeline = std::make_shared<vg::effect::MetalPipeline>(engine.mtlDevice, library);
        vg::effect::ColorAttachmentOptions color;
        // Must equal the format of the layer's drawable, as Metal checks a pipeline's attachment
        // formats against the render pass.
        color.pixelFormat = engine.manager().getLayerFormat();
        pipeline->setColorAttachmentOptions(color);
        pipeline->makePipeline();
        auto pass = std::make_shared<TestPass>("bench" + std::to_string(p), &view, 0u);
        pass->setPipeline(pipeline);
        // Gives each pass a distinct order, 0 to 2, and the next line gives it exactly one layer,
        // so no mesh is drawn by two passes.
        pass->setZOrder(p);
        pass->addLayerInfo({"layer" + std::to_string(p), 0});
        technique->addPass(pass, 0);
    }
    // A single triangle, three corners of two floats: 24 bytes in all.
    float corners[6] = {0, 0, 1, 0, 0, 1};
    auto vertices = engine.device->createVertexBuffer(vg::buffer::VertexComponentPreset::GetP2(),
                                                      vg::BufferUsageType::StaticDraw, 3, true);
    vertices->upload(std::make_shared<varmo::base::container::ByteArray>(corners, sizeof(corners), true), 0, 3);
    auto indices = engine.device->createIndexBuffer(vg::DataType::UInt16, vg::BufferUsageType::StaticDraw, 3, true);
    for (int i = 0; i < kRenderables; ++i) {
        auto model = std::make_shared<vg::renderable::RenderableCustomMesh::Matrix4d>(
            vg::renderable::RenderableCustomMesh::Matrix4d::Identity());
        // Vertices and indices are shared by all meshes, while the matrix and the material
        // settings are made for each one, so the per-draw blocks have to be filled separately.
        auto mesh = std::make_shared<vg::renderable::RenderableCustomMesh>(model, vertices, indices);
        mesh->getMaterial()->addTexture(vg::texture::TextureLayer::Decal, engine.device->getDefaultTexture());
        mesh->getMaterial()->setParameter(vg::material::MaterialType::DiffuseColor, {1.0f, 1.0f, 1.0f, 1.0f});
        mesh->getMaterial()->setParameter(vg::material::MaterialType::AmbientColor, {1.0f, 1.0f, 1.0f, 1.0f});
        mesh->getMaterial()->setParameter(vg::material::MaterialType::SpecularColor, {1.0f, 1.0f, 1.0f, 1.0f});
        // Deals the meshes out in turn: i = 0, 3, 6 go to layer0, i = 1, 4, 7 to layer1. With
        // 10,000 meshes layer0 gets 3334 and the other two 3333 each.
        view.add("layer" + std::to_string(i % kPasses), mesh);
    }

    // Captures the local technique by reference, so the hook must not be called once this function
    // has ended; it is cleared below for that reason.
    engine.afterViews = [&] { technique->render(true); };
    MetalEngineHarness::FrameView frameView;
    frameView.rectangle = {0, 0, 800, 600};
    // No targets and no draw callback: this entry only supplies a rectangle, and the technique
    // does its rendering from the hook.
    frameView.targets = {};
    std::vector<MetalEngineHarness::FrameView> const views{frameView};
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.render(views));
    }
    // Waits for the timeline before reading the errors, so the last frames are covered too.
    engine.mtlDevice->drainTimeline();
    if (!engine.mtlDevice->validationErrors().empty()) {
        state.SkipWithError("the frames left validation errors");
    }
    // Order matters: first the engine drops the hook that refers to the technique, then the view
    // drops its handle, and only then is the technique released.
    engine.afterViews = nullptr;
    view.technique.reset();
    technique->release();
}
// Real time makes the benchmark go by the wall clock, which includes time spent waiting and not
// just this thread's CPU time.
BENCHMARK(BM_MetalPassFrame10k)->Unit(benchmark::kMillisecond)->UseRealTime();

// Copies one 176-byte block into 10,000 separate slots, 1,760,000 bytes per iteration. Slot 2, for
// example, starts at byte 352.
void BM_UniformMemcpy10k(benchmark::State& state) {
    std::vector<unsigned char> source(kBytesPerDraw, 1);
    std::vector<unsigned char> target(kBytesPerDraw * kRenderables);
    for (auto _ : state) {
        for (int i = 0; i < kRenderables; ++i) {
            std::memcpy(target.data() + kBytesPerDraw * i, source.data(), kBytesPerDraw);
        }
        // Together these two calls make the compiler treat the copied bytes as used, so it cannot
        // drop the copies.
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_UniformMemcpy10k)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
