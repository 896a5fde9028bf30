#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "content/ReaderRig.h"
#include "fixtures/W8q.h"
#include "geometry/serialization/ImporterTestSupport.h"
#include "graphics/gles/GlesTestSupport.h"
#include "scene/TileFixture.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/graphics/effect/IEffectTechnique.h"
#include "varmo/graphics/effect/RenderPass.h"
#include "varmo/graphics/gles/EffectTechnique.h"
#include "varmo/graphics/gles/GraphicsDevice.h"
#include "varmo/graphics/gles/ScreenPasses.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/layer/IW8qLayer.h"

namespace varmo::test {

// The quadtree world on an OpenGL ES device (Mesa), with a technique of two
// "vector" passes and one "label" pass, a w8q layer "roads" and the content
// manager of a ReaderRig. Skips without a display.
class W8qReaderFixture : public ::testing::Test {
protected:
    using Passes = std::vector<std::shared_ptr<graphics::effect::IEffectPass>>;

    void SetUp() override {
        VARMO_REQUIRE_HOST(host);
        host_ = std::move(host);
        info_.deviceType = 0;
        info_.shaderPrefix = "precision highp float;";
        device_ = std::make_shared<graphics::device::GraphicsDevice>(
            info_, std::make_shared<content::asset::AssetManager>());
        device_->setViewSize({64, 64});
        device_->initialize();
        view().setGraphicsDevice(device_.get());
        auto const lense = view().getSceneManager()->getCamera()->getLense();
        lense->setNear(1.0);
        lense->setFar(1e9);
        ground_ = std::make_shared<scene::testing::TileTestTerrain>(
            &view(), scene::testing::TileFixture::WorldOption(), false, nullptr);
        view().getSceneManager()->setTerrain(ground_);
        ground_->initialize();
        view().setViewport({0, 0, 1080, 1920});
        geometry_ = std::make_shared<serialization::StyleOnlyGeometryManager>(view());
        view().setGeometryManager(geometry_);
        geometry_->addSet("roads", true);
        auto technique = std::make_shared<graphics::effect::EffectTechnique>();
        auto renderPass = std::make_shared<graphics::effect::RenderPass>();
        for (char const* name : {"vector", "vector", "label"}) {
            auto pass = std::make_shared<graphics::effect::ScreenPass>(name, &view(), nullptr);
            renderPass->addPass(pass);
            (std::string(name) == "vector" ? vectorPasses : otherPasses).push_back(pass);
        }
        technique->addRenderPass(renderPass);
        view().setEffectTechnique(technique);
    }
    void TearDown() override {
        rig.reset();
        view().getSceneManager()->removeAllLayer();
        view().setGraphicsDevice(nullptr);
        if (device_) {
            device_->release();
            device_.reset();
        }
        if (ground_) {
            ground_->release();
        }
        host_.reset();
    }

    TestRenderView& view() { return view_; }
    // Tiles of a level-5 neighbourhood of the world.
    static scene::terrain::TileKey key(int column = 4) { return {5, 3, column}; }
    static std::shared_ptr<base::container::ByteArray> tileBytes(fixtures::Bytes const& bytes) {
        return serialization::byteArrayOf(bytes);
    }
    // An empty vector tile: it imports to shape data placed on its tile.
    static std::shared_ptr<base::container::ByteArray> emptyVectorTile() {
        return tileBytes(
            fixtures::W8qWriter(fixtures::TileKind::Vector, fixtures::CoordinateType::Int16).bytes());
    }
    static std::vector<std::string> layerNames(std::shared_ptr<graphics::effect::IEffectPass> const& pass) {
        std::vector<std::string> names;
        for (auto const& info : pass->getLayerInfos()) {
            names.push_back(info.layerName + "@" + std::to_string(info.zOrder));
        }
        return names;
    }

    std::unique_ptr<platform::egl::EglHost> host_;
    graphics::device::GraphicsDeviceInfo info_;
    std::shared_ptr<graphics::device::GraphicsDevice> device_;
    TestRenderView view_;
    std::shared_ptr<scene::testing::TileTestTerrain> ground_;
    std::shared_ptr<serialization::StyleOnlyGeometryManager> geometry_;
    std::shared_ptr<scene::layer::ILayer> roads = scene::factory::LayerFactory::CreateW8qLayer("roads");
    Passes vectorPasses;
    Passes otherPasses;
    std::unique_ptr<ReaderRig> rig = std::make_unique<ReaderRig>();
};

}  // namespace varmo::test
