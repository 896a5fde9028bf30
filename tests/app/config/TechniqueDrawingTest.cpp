// A technique made from the description files under tests/assets draws on
// Mesa with the stencil, blend and depth states the files name.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "ConfigTestSupport.h"
#include "varmo/app/config/builder/RenderingInfoMaker.h"
#include "varmo/common/StringUtils.h"
#include "varmo/graphics/effect/RenderPass.h"
#include "varmo/graphics/factory/EffectFactory.h"
#include "varmo/graphics/gles/EffectTechnique.h"
#include "varmo/graphics/gles/PassBase.h"

namespace {

using namespace varmo::graphics::effect;
using varmo::app::config::builder::RenderingInfoMaker;
using varmo::test::config::json;
using varmo::test::gles::Rgba;

constexpr const char* kEffects = "svc/config/effects/";

class TechniqueDrawingIntegration : public varmo::test::config::ConfigEffectFixture {
protected:
    Json::Value asset(std::string const& path) { return json(*assets_->getStringResource(path, true)); }

    // Walks a technique description the way the technique reader does:
    // render passes in order, commands and effect entries through the
    // builder, z-orders counted up from 10 (or an effect's higher start).
    std::shared_ptr<EffectTechnique> build(std::string const& name) {
        auto technique = std::dynamic_pointer_cast<EffectTechnique>(
            varmo::graphics::factory::EffectFactory::CreateEffectTechnique(view_.get()));
        Json::Value const root = asset("svc/config/techniques/" + name);
        std::uint32_t index = 0;
        for (auto const& entry : root["render_pass"]) {
            auto renderPass = std::make_shared<RenderPass>();
            renderPass->setRenderTargetIndex(entry["render_target"].asUInt());
            varmo::view::ClearBufferElements clear;
            clear.color = varmo::image::Color(
                varmo::common::StringUtils::ToHexaUInt(entry["clear_color"].asString()));
            clear.colorVector = clear.color.getNRGBAColor();
            clear.depth = entry["clear_depth"].asFloat();
            clear.stencil = entry["clear_stencil"].asFloat();
            renderPass->setClearBufferElements(clear);
            technique->addRenderPass(renderPass);

            std::int32_t z = 10;
            auto add = [&](std::shared_ptr<IGraphicsCommand> const& operation, bool isPass) {
                if (!operation) {
                    return;
                }
                if (isPass) {
                    technique->addPass(std::static_pointer_cast<IEffectPass>(operation), index);
                } else {
                    technique->addCommand(operation, index);
                }
                operation->setZOrder(z++);
            };
            for (auto const& operation : entry["operations"]) {
                std::string const type = operation["type"].asString();
                if (type == "command") {
                    add(RenderingInfoMaker::MakeGraphicsCommand(view_.get(), operation, 0, 0), false);
                } else if (type == "effect") {
                    z = std::max(z, operation["z_order"].asInt());
                    for (auto const& element : asset(kEffects + operation["effect"].asString() + "/effect")) {
                        std::string const kind = element["type"].asString();
                        if (kind == "command") {
                            add(RenderingInfoMaker::MakeGraphicsCommand(view_.get(), element, 0, 0), false);
                        } else {
                            add(RenderingInfoMaker::MakePass(view_.get(), element, kind, kEffects,
                                                             operation["name"].asString()),
                                true);
                        }
                    }
                }
            }
            ++index;
        }
        technique->setRenderer(view_.get());
        return technique;
    }

    void drawOn(std::shared_ptr<EffectTechnique> const& technique, std::string const& passName,
                std::string const& layer) {
        auto const& passes = technique->getPasses(passName);
        ASSERT_EQ(passes.size(), 1u) << passName;
        passes.front()->addLayerInfo({layer, 0});
    }
};

TEST_F(TechniqueDrawingIntegration, StencilBlendAndDepthStatesFromTheFilesDecideThePixels) {
    auto technique = build("stencil_test");
    ASSERT_EQ(technique->getRenderPassCount(), 1u);
    ASSERT_EQ(technique->getOperations(0).size(), 4u);
    auto const& mask = dynamic_cast<PassBase const&>(*technique->getPasses("layers_mask").front());
    EXPECT_EQ(mask.getZOrder(), 20);
    EXPECT_EQ(technique->getPasses("layers_ground").front()->getZOrder(), 22);
    EXPECT_NE(mask.getProgram(), nullptr);

    drawOn(technique, "layers_mask", "mask");
    drawOn(technique, "layers_overlay", "overlay");
    drawOn(technique, "layers_ground", "ground");
    // The mask covers the left half; the translucent red overlay and the
    // green ground cover everything, the ground behind the overlay.
    view_->addRenderable("mask", quad(-1.0f, -1.0f, 0.0f, 1.0f, {255, 255, 255, 255}));
    view_->addRenderable("overlay", quad(-1.0f, -1.0f, 1.0f, 1.0f, {255, 0, 0, 128}, 0.0f));
    view_->addRenderable("ground", quad(-1.0f, -1.0f, 1.0f, 1.0f, {0, 255, 0, 255}, 0.5f));

    technique->render(false);
    auto const frame = readFrame();

    // Left: the mask wrote stencil 1 and no colour; the overlay passed the
    // stencil test and blended over the blue clear (colour by source alpha,
    // alpha by one); its depth kept the ground out.
    EXPECT_TRUE(pixelIs(*frame, px(-0.5f), py(0.0f), Rgba{128, 0, 127, 255}));
    // Right: no stencil, so no overlay and no depth; the ground is drawn.
    EXPECT_TRUE(pixelIs(*frame, px(0.5f), py(0.0f), Rgba{0, 255, 0, 255}));
    technique->release();
}

}  // namespace
