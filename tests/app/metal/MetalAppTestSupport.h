#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/engine/EngineTestSupport.h"
#include "support/ScopedTempDir.h"
#include "varmo/app/MTLAppEngine.h"
#include "varmo/content/ContentManagerOption.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/content/asset/FileAssetAccessor.h"
#include "varmo/graphics/metal/MetalEffectTechnique.h"
#include "varmo/graphics/metal/MetalGraphicsDevice.h"
#include "varmo/graphics/metal/MetalPassBase.h"
#include "varmo/graphics/metal/MetalRenderingManager.h"
#include "varmo/platform/metal/Metal.h"
#include "varmo/view/IRenderView.h"
#include "DataPaths.h"

namespace varmo::test::metal_app {

using MetalProbeEngine = engine::ProbeEngineT<app::MTLAppEngine>;

// The passes of render pass `index` of a Metal technique, in the order they
// were added.
inline std::vector<graphics::effect::MetalPassBase*> passesOf(graphics::effect::MetalEffectTechnique& technique,
                                                              std::uint32_t index) {
    std::vector<graphics::effect::MetalPassBase*> passes;
    for (auto const& operation : technique.getRenderPass(index)->getOperations()) {
        if (auto* pass = dynamic_cast<graphics::effect::MetalPassBase*>(operation.get())) {
            passes.push_back(pass);
        }
    }
    return passes;
}

inline content::ContentManagerOption const kViewOption{2, 1, 1, 16, 0, 0, 0, 1};

// The Metal engine on the project's Metal layer, with an asset root of the
// test's own: description files written by the test and, where a test needs
// them, the packaged shader sources copied in. The validation listener fails
// every test that leaves Metal validation errors behind.
class MetalAppTest : public ::testing::Test {
protected:
    static constexpr unsigned kWidth = 320;
    static constexpr unsigned kHeight = 240;

    void SetUp() override {
        mtlDevice = platform::metal::createSystemDefaultDevice();
        layer = std::make_shared<platform::metal::CAMetalLayer>();
        layer->setDevice(mtlDevice);
        info.assetManager = std::make_shared<content::asset::AssetManager>();
        info.assetManager->setAssetAccessor(std::make_shared<content::asset::FileAssetAccessor>());
        info.paths.assetPath = dir.path();
        info.paths.documentPath = dir.path();
        info.paths.cachePath = dir.path();
        info.graphicsDeviceInfo.deviceType = 3;
        info.graphicsDeviceInfo.metalDevice = mtlDevice;
        info.graphicsDeviceInfo.metalLayer = layer;
        info.graphicsDeviceInfo.viewSize = {kWidth, kHeight};
    }

    void TearDown() override {
        if (engine) {
            engine->stop();
            engine->release();
            engine.reset();
        }
        // Completion handlers of frames still on the timeline run before the
        // Metal device goes.
        mtlDevice->resumeTimeline();
        mtlDevice->drainTimeline();
    }

    // Initialised (and started and resumed when `run`), real render views.
    MetalProbeEngine& makeEngine(bool run = true) {
        engine = std::make_unique<MetalProbeEngine>(info);
        engine->initialize();
        if (run) {
            engine->start();
            engine->resume();
        }
        return *engine;
    }

    graphics::MetalGraphicsDevice& device() const {
        return dynamic_cast<graphics::MetalGraphicsDevice&>(*engine->_getGraphicsDevice());
    }
    graphics::MetalRenderingManager& manager() const { return *engine->getRenderingManager(); }

    std::shared_ptr<view::IRenderView> makeView(std::string const& name,
                                                app::IAppEngine::Rectangle rectangle = {0, 0, int(kWidth),
                                                                                        int(kHeight)}) {
        return engine->createRenderView(name, rectangle, kViewOption);
    }

    // Writes `text` as the asset `relative` of the test's root.
    void writeAsset(std::string const& relative, std::string const& text) const {
        std::filesystem::path const path = std::filesystem::path(dir.path()) / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // Copies the packaged asset `relative` into the test's root.
    void copyAsset(std::string const& relative) const {
        std::filesystem::path const to = std::filesystem::path(dir.path()) / relative;
        std::filesystem::create_directories(to.parent_path());
        std::filesystem::copy_file(std::filesystem::path(VARMO_ASSET_ROOT) / relative, to,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // The clear shaders, the ground clip and the map and panorama shaders.
    void copyShaders() const {
        for (const char* shader :
             {"clear_color_buffer/clear_color_buffer.metal", "vector/df.metal", "building/building.metal",
              "building/building_outline.metal", "textured/textured.metal", "label/label.metal",
              "sprite/sprite.metal", "dim/dim_rect.metal", "sphere/sphere.metal", "clear/clear_depth.metal",
              "clear/clear_stencil.metal", "clip/ground_clip.metal"}) {
            copyAsset(std::string("svc/config/effects/") + shader);
        }
    }

    ScopedTempDir dir{"varmo-metal-app"};
    app::AppInfo info;
    std::shared_ptr<platform::metal::MTLDevice> mtlDevice;
    std::shared_ptr<platform::metal::CAMetalLayer> layer;
    std::unique_ptr<MetalProbeEngine> engine;
};

// A running engine with the packaged shaders and one view over the whole
// drawable.
class MetalViewTest : public MetalAppTest {
protected:
    void SetUp() override {
        MetalAppTest::SetUp();
        copyShaders();
        makeEngine();
        view = makeView("map");
        ASSERT_TRUE(view);
    }
    void TearDown() override {
        view.reset();
        MetalAppTest::TearDown();
    }

    std::shared_ptr<view::IRenderView> view;
};

}  // namespace varmo::test::metal_app
