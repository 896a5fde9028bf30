// A technique made from the description files under tests/assets draws on
// Mesa with the stencil, blend and depth states the files name.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ConfigTestSupport.h"
#include "varmo/graphics/gles/EffectTechnique.h"
#include "varmo/graphics/gles/PassBase.h"

namespace {

using namespace varmo::graphics::effect;
using varmo::test::gles::Rgba;

class TechniqueDrawingIntegration : public varmo::test::config::ConfigEffectFixture {
protected:
    std::shared_ptr<EffectTechnique> build(std::string const& name) {
        return varmo::test::config::buildTechnique(view_.get(), *assets_, name);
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
