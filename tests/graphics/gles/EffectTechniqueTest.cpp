// The OpenGL ES technique, passes and commands drawing real pixels on Mesa:
// quads through "u_mvp" and "u_diffuse_color", clears, idle views, screen
// quads, render-target arrays and depth clears, checked at chosen pixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "EffectTestSupport.h"
#include "support/LogCapture.h"
#include "varmo/graphics/buffer/VertexSemantic.h"
#include "varmo/graphics/device/IRenderTarget.h"
#include "varmo/graphics/device/IRenderingContext.h"
#include "varmo/graphics/factory/EffectFactory.h"
#include "varmo/graphics/gles/EffectTechnique.h"
#include "varmo/graphics/gles/GraphicsCommands.h"
#include "varmo/graphics/gles/ScreenPasses.h"
#include "varmo/graphics/gles/ShaderProgram.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/material/MaterialType.h"
#include "varmo/graphics/renderable/IRenderableCollection.h"
#include "varmo/graphics/renderable/RenderableCustomMesh.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/image/ImageData.h"

namespace {

using namespace varmo::graphics;
using namespace varmo::graphics::effect;
using varmo::graphics::factory::EffectFactory;
using varmo::image::Color;
using varmo::test::LogCapture;
using varmo::test::gles::EffectFixture;
using varmo::test::gles::EffectView;
using varmo::test::gles::Rgba;

Rgba const kRed{255, 0, 0, 255};
Rgba const kGreen{0, 255, 0, 255};
Rgba const kBlue{0, 0, 255, 255};
Rgba const kYellow{255, 255, 0, 255};

Color colorOf(Rgba c) {
    return Color(static_cast<unsigned char>(c[0]), static_cast<unsigned char>(c[1]),
                 static_cast<unsigned char>(c[2]), static_cast<unsigned char>(c[3]));
}

class EffectIntegration : public EffectFixture {
protected:
    // A technique for the view with render passes of these target indices.
    std::shared_ptr<EffectTechnique> technique(std::vector<std::uint32_t> const& indices,
                                               EffectView* view = nullptr) {
        view = view ? view : view_.get();
        auto made = std::dynamic_pointer_cast<EffectTechnique>(EffectFactory::CreateEffectTechnique(view));
        for (auto index : indices) {
            auto renderPass = std::make_shared<RenderPass>();
            renderPass->setRenderTargetIndex(index);
            made->addRenderPass(renderPass);
        }
        made->setRenderer(view);
        return made;
    }
    std::shared_ptr<IEffectPass> flatPass(std::string const& name, std::string const& layer) {
        auto pass = EffectFactory::CreateEffectPass(view_.get(), name, "flat", "flat");
        pass->addLayerInfo({layer, 0});
        return pass;
    }
    std::shared_ptr<IGraphicsCommand> clearAll(Rgba color, float depth = 1.0f) {
        return EffectFactory::CreateClearAllBufferCommand(view_.get(), colorOf(color), depth, 0);
    }
    void useTargets(int count) {
        view_->renderTargetManager =
            std::make_shared<varmo::graphics::view::RenderTargetManager>("main", device_.get());
        for (int i = 0; i < count; ++i) {
            view_->renderTargetManager->createScreenRenderTarget(
                view_->getViewport(), {SamplerFilterType::Nearest, SamplerFilterType::Nearest,
                                       SamplerWrapType::ClampToEdge, SamplerWrapType::ClampToEdge});
        }
    }
};

TEST_F(EffectIntegration, TwoQuadsOverAClearAll) {
    view_->addRenderable("quads", quad(-0.75f, -0.75f, -0.25f, -0.25f, kRed));
    view_->addRenderable("quads", quad(0.25f, 0.25f, 0.75f, 0.75f, kGreen));
    auto tech = technique({0});
    // Added out of order: the z-order, not the insertion, decides.
    auto pass = flatPass("scene", "quads");
    pass->setZOrder(10);
    tech->addPass(pass, 0);
    auto clear = clearAll(kBlue);
    clear->setZOrder(-5);
    tech->addCommand(clear, 0);

    tech->render(false);
    auto frame = readFrame();
    EXPECT_TRUE(pixelIs(*frame, px(-0.5f), py(-0.5f), kRed));
    EXPECT_TRUE(pixelIs(*frame, px(0.5f), py(0.5f), kGreen));
    EXPECT_TRUE(pixelIs(*frame, px(0.5f), py(-0.5f), kBlue));
    EXPECT_TRUE(pixelIs(*frame, px(-0.5f), py(0.5f), kBlue));
    // The quad's edges fall where its model transform puts them.
    EXPECT_TRUE(pixelIs(*frame, px(-0.75f) + 1, py(-0.5f), kRed));
    EXPECT_TRUE(pixelIs(*frame, px(-0.75f) - 1, py(-0.5f), kBlue));
}

TEST_F(EffectIntegration, PassesDrawLayersInZOrderAndSkipEmptyOnes) {
    // Overlapping quads on three layers: the highest z-order ends on top.
    view_->addRenderable("top", quad(-0.5f, -0.5f, 0.5f, 0.5f, kGreen));
    view_->addRenderable("bottom", quad(-0.5f, -0.5f, 0.5f, 0.5f, kRed));
    auto tech = technique({0});
    auto pass = EffectFactory::CreateEffectPass(view_.get(), "layered", "flat", "flat");
    pass->addLayerInfo({"top", 5});
    pass->addLayerInfo({"nothing", -2});
    pass->addLayerInfo({"bottom", 3});
    pass->setZOrder(1);
    tech->addCommand(clearAll(kBlue), 0);
    tech->addPass(pass, 0);
    tech->render(false);
    EXPECT_TRUE(pixelIs(*readFrame(), px(0.0f), py(0.0f), kGreen));

    // Moving "bottom" above "top" takes effect at the next execution.
    pass->removeLayerInfo("bottom");
    pass->addLayerInfo({"bottom", 9});
    EXPECT_EQ(pass->execute(), 2);
    EXPECT_TRUE(pixelIs(*readFrame("again"), px(0.0f), py(0.0f), kRed));
}

TEST_F(EffectIntegration, IdleViewClearsOnlyItsRectangle) {
    auto first = technique({0});
    first->addCommand(clearAll(kBlue), 0);
    first->render(false);

    EffectView idle("idle", device_.get(), {kWidth / 2, 0, kWidth / 2, kHeight / 2});
    auto second = technique({1, 0}, &idle);
    varmo::graphics::view::ClearBufferElements clear;
    clear.colorVector = {1.0f, 1.0f, 0.0f, 1.0f};
    second->getRenderPass(1)->setClearBufferElements(clear);
    second->renderEmpty(false);

    auto frame = readFrame();
    // The idle view's rectangle is the top-right quarter.
    EXPECT_TRUE(pixelIs(*frame, px(0.5f), py(0.5f), kYellow));
    EXPECT_TRUE(pixelIs(*frame, kWidth / 2, 0, kYellow));
    EXPECT_TRUE(pixelIs(*frame, kWidth / 2 - 1, 0, kBlue));
    EXPECT_TRUE(pixelIs(*frame, kWidth / 2, kHeight / 2, kBlue));
    EXPECT_TRUE(pixelIs(*frame, px(-0.5f), py(-0.5f), kBlue));
    // The scissor is off again: a clear after it covers the whole target.
    device_->getRenderingContext()->clearBuffers(ClearMaskType::ClearColor);
    EXPECT_TRUE(pixelIs(*readFrame("after"), px(-0.5f), py(-0.5f), kYellow));
}

TEST_F(EffectIntegration, AViewsClearsStayInsideItsViewport) {
    // Two views share the screen: the one drawn second clears its buffers
    // (all, colour, depth and stencil commands alike) only inside its own
    // rectangle, the right half, and leaves the first view's pixels.
    auto first = technique({0});
    first->addCommand(clearAll(kBlue), 0);
    first->render(false);

    EffectView right("right", device_.get(), {kWidth / 2, 0, kWidth / 2, kHeight});
    auto second = technique({0}, &right);
    second->addCommand(EffectFactory::CreateClearAllBufferCommand(&right, colorOf(kYellow), 1.0f, 0), 0);
    second->render(false);

    auto frame = readFrame();
    EXPECT_TRUE(pixelIs(*frame, px(-0.5f), py(0.0f), kBlue));
    EXPECT_TRUE(pixelIs(*frame, kWidth / 2 - 1, kHeight / 2, kBlue));
    EXPECT_TRUE(pixelIs(*frame, kWidth / 2, kHeight / 2, kYellow));
    EXPECT_TRUE(pixelIs(*frame, px(0.5f), py(0.0f), kYellow));

    auto colourOnly = technique({0}, &right);
    colourOnly->addCommand(EffectFactory::CreateClearColorBufferCommand(&right, colorOf(kGreen), 0), 0);
    colourOnly->render(false);
    frame = readFrame("colour");
    EXPECT_TRUE(pixelIs(*frame, px(-0.5f), py(0.0f), kBlue));
    EXPECT_TRUE(pixelIs(*frame, px(0.5f), py(0.0f), kGreen));
    // The scissor is off again: a context clear still covers the screen.
    device_->getRenderingContext()->clearBuffers(ClearMaskType::ClearColor);
    EXPECT_TRUE(pixelIs(*readFrame("after"), px(-0.5f), py(0.0f), kGreen));
}

TEST_F(EffectIntegration, IdleViewWithoutDefaultRenderPassKeepsTheClearColour) {
    auto first = technique({0});
    first->addCommand(clearAll(kBlue), 0);
    first->render(false);
    device_->getRenderingContext()->setColorBuffer({0.0f, 1.0f, 0.0f, 1.0f});

    EffectView idle("idle", device_.get(), {0, 0, kWidth / 2, kHeight});
    technique({1}, &idle)->renderEmpty(false);

    auto frame = readFrame();
    EXPECT_TRUE(pixelIs(*frame, px(-0.5f), py(0.0f), kGreen));
    EXPECT_TRUE(pixelIs(*frame, px(0.5f), py(0.0f), kBlue));
}

TEST_F(EffectIntegration, ScreenQuadCopiesTheOffScreenTargetIntoItsQuarter) {
    useTargets(1);
    // Off screen: green, with red over the upper half of its top-right
    // quarter.
    view_->addRenderable("offscreen", quad(0.0f, 0.5f, 1.0f, 1.0f, kRed));
    auto tech = technique({1, 0});
    auto offscreenClear = clearAll(kGreen);
    tech->addCommand(offscreenClear, 0);
    auto offscreen = flatPass("offscreen", "offscreen");
    offscreen->setZOrder(1);
    tech->addPass(offscreen, 0);
    tech->addCommand(clearAll(kBlue), 1);
    auto copy =
        EffectFactory::CreateScreenQuadPass(view_.get(), "copy", "copy", "copy", ScreenLayout::TopRight);
    copy->setZOrder(1);
    tech->addPass(copy, 1);

    tech->render(false);
    auto frame = readFrame();
    EXPECT_TRUE(pixelIs(*frame, px(0.5f), py(0.75f), kRed));
    EXPECT_TRUE(pixelIs(*frame, px(0.5f), py(0.25f), kGreen));
    EXPECT_TRUE(pixelIs(*frame, px(-0.5f), py(0.5f), kBlue));
    EXPECT_TRUE(pixelIs(*frame, px(0.5f), py(-0.5f), kBlue));
    EXPECT_TRUE(pixelIs(*frame, px(-0.5f), py(-0.5f), kBlue));
    EXPECT_TRUE(copy->isPrepared());
    // The quad keeps the texture object it took on its first frame.
    auto const texture = view_->renderTargetManager->getScreenRenderTarget(0)->getColorTexture(0);
    tech->render(false);
    EXPECT_TRUE(pixelIs(*readFrame("second"), px(0.5f), py(0.75f), kRed));
    EXPECT_EQ(texture, view_->renderTargetManager->getScreenRenderTarget(0)->getColorTexture(0));
}

TEST_F(EffectIntegration, ScreenQuadWaitsForTheViewsTarget) {
    LogCapture log;
    auto tech = technique({0});
    tech->addCommand(clearAll(kBlue), 0);
    auto copy = EffectFactory::CreateScreenQuadPass(view_.get(), "copy-waiting", "copy", "copy",
                                                    ScreenLayout::FullScreen);
    copy->setZOrder(1);
    tech->addPass(copy, 0);

    tech->render(false);
    tech->render(false);
    EXPECT_FALSE(copy->isPrepared());
    EXPECT_EQ(log.count("copy-waiting pass: the view has no screen render target to copy"), 1u);
    EXPECT_TRUE(pixelIs(*readFrame(), px(0.0f), py(0.0f), kBlue));

    // Once the view has its target the quad takes it and copies it.
    useTargets(1);
    device_->getRenderingContext()->bindRenderTarget(view_->renderTargetManager->getScreenRenderTarget(0));
    device_->getRenderingContext()->setColorBuffer({1.0f, 0.0f, 0.0f, 1.0f});
    device_->getRenderingContext()->clearBuffers(ClearMaskType::ClearColor);
    tech->render(false);
    EXPECT_TRUE(copy->isPrepared());
    EXPECT_TRUE(pixelIs(*readFrame("with target"), px(0.0f), py(0.0f), kRed));
}

TEST_F(EffectIntegration, RenderTargetArrayClearsEveryTargetAndRestoresTheViewsClearValues) {
    useTargets(2);
    view_->clearBufferElements.colorVector = {0.0f, 0.0f, 1.0f, 1.0f};
    view_->addRenderable("labels", quad(-0.5f, -0.5f, 0.5f, 0.5f, kRed));
    auto tech = technique({0});
    auto array = EffectFactory::CreateRenderTargetArrayEffectPass(view_.get(), "array", "flat", "flat");
    varmo::graphics::view::ClearBufferElements clear;
    clear.colorVector = {1.0f, 1.0f, 0.0f, 1.0f};
    array->setClearBufferElements(clear);
    array->addLayer(0, {"labels"});
    array->addLayer(1, {"no such layer"});
    tech->addPass(array, 0);

    tech->render(false);
    auto first = readBack(view_->renderTargetManager->getScreenRenderTarget(0), "target0");
    EXPECT_TRUE(pixelIs(*first, px(0.0f), py(0.0f), kRed));
    EXPECT_TRUE(pixelIs(*first, px(-0.75f), py(0.75f), kYellow));
    auto second = readBack(view_->renderTargetManager->getScreenRenderTarget(1), "target1");
    EXPECT_TRUE(pixelIs(*second, px(0.0f), py(0.0f), kYellow));
    EXPECT_TRUE(pixelIs(*second, px(0.75f), py(-0.75f), kYellow));

    // The view's clear colour is set again for what follows.
    device_->getRenderingContext()->clearBuffers(ClearMaskType::ClearColor);
    EXPECT_TRUE(
        pixelIs(*readBack(view_->renderTargetManager->getScreenRenderTarget(1), "after"), 0, 0, kBlue));
}

TEST_F(EffectIntegration, DepthClearAfterClearAllWritesItsOwnDepth) {
    // Two quads behind a depth test "less": the one nearer than 0.5 passes,
    // the one farther does not. With the clear-all's 1.0 both would pass.
    view_->addRenderable("near", quad(-1.0f, -1.0f, 0.0f, 1.0f, kRed, -0.2f));
    view_->addRenderable("far", quad(0.0f, -1.0f, 1.0f, 1.0f, kGreen, 0.2f));
    auto tech = technique({0});
    auto all = clearAll(kBlue, 1.0f);
    all->setZOrder(0);
    auto depth = EffectFactory::CreateClearDepthBufferCommand(view_.get(), 0.5f);
    depth->setZOrder(1);
    auto pass = EffectFactory::CreateEffectPass(view_.get(), "depth", "flat", "flat");
    pass->addLayerInfo({"near", 0});
    pass->addLayerInfo({"far", 1});
    pass->setDepthTest({CompareMode::Less, false});
    pass->setZOrder(2);
    tech->addCommand(all, 0);
    tech->addCommand(depth, 0);
    tech->addPass(pass, 0);

    tech->render(false);
    auto frame = readFrame();
    EXPECT_TRUE(pixelIs(*frame, px(-0.5f), py(0.0f), kRed));
    EXPECT_TRUE(pixelIs(*frame, px(0.5f), py(0.0f), kBlue));
}

TEST_F(EffectIntegration, ColourClearLeavesItsColourForLaterClears) {
    auto tech = technique({0});
    tech->addCommand(EffectFactory::CreateClearColorBufferCommand(view_.get(), colorOf(kYellow), 2), 0);
    tech->render(false);
    device_->getRenderingContext()->setViewport(device_->getViewSize(), view_->getViewport().getRectangle());
    device_->getRenderingContext()->clearBuffers(ClearMaskType::ClearColor);
    EXPECT_TRUE(pixelIs(*readFrame(), 0, 0, kYellow));
}

TEST_F(EffectIntegration, RenderPassWithoutItsTargetIsSkipped) {
    LogCapture log;
    view_->addRenderable("quads", quad(-0.5f, -0.5f, 0.5f, 0.5f, kRed));
    auto tech = technique({0, 3});
    tech->addCommand(clearAll(kBlue), 0);
    // Render pass 1 names screen target 2, which the view does not have:
    // drawn on, it would paint the default target.
    tech->addCommand(clearAll(kGreen), 1);
    auto pass = flatPass("missing-target", "quads");
    pass->setZOrder(1);
    tech->addPass(pass, 1);

    tech->render(false);
    EXPECT_TRUE(pixelIs(*readFrame(), px(0.0f), py(0.0f), kBlue));
    EXPECT_TRUE(log.contains("main view: render target 3 is missing, render pass skipped"));
}

TEST_F(EffectIntegration, RenderTargetArraySkipsATargetTheViewLacks) {
    LogCapture log;
    useTargets(1);
    view_->addRenderable("labels", quad(-0.5f, -0.5f, 0.5f, 0.5f, kRed));
    auto tech = technique({0});
    tech->addCommand(clearAll(kBlue), 0);
    auto array =
        EffectFactory::CreateRenderTargetArrayEffectPass(view_.get(), "array-missing", "flat", "flat");
    array->addLayer(4, {"labels"});
    array->setZOrder(1);
    tech->addPass(array, 0);

    tech->render(false);
    EXPECT_TRUE(log.contains("array-missing pass: screen render target 4 is missing, skipped"));
    // Neither the default target nor the view's one target was drawn into.
    EXPECT_TRUE(pixelIs(*readFrame(), px(0.0f), py(0.0f), kBlue));
}

TEST_F(EffectIntegration, ImposedTexturesSkipARenderableWithoutMaterial) {
    LogCapture log;
    auto bare = quad(-0.5f, -0.5f, 0.5f, 0.5f, kRed);
    bare->setMaterial(nullptr);
    auto dressed = quad(0.6f, 0.6f, 0.9f, 0.9f, kGreen);
    view_->addRenderable("quads", bare);
    view_->addRenderable("quads", dressed);
    auto tech = technique({0});
    tech->addCommand(clearAll(kBlue), 0);
    auto pass = flatPass("imposing", "quads");
    pass->setTexture(texture::TextureLayer::Diffuse, device_->getDefaultTexture());
    pass->setZOrder(1);
    tech->addPass(pass, 0);

    tech->render(false);
    tech->render(false);
    EXPECT_EQ(log.count("imposing pass: a renderable without material cannot take its textures"), 1u);
    EXPECT_EQ(dressed->getMaterial()->getTexture(texture::TextureLayer::Diffuse),
              device_->getDefaultTexture());
    auto frame = readFrame();
    EXPECT_TRUE(pixelIs(*frame, px(0.75f), py(0.75f), kGreen));
}

TEST_F(EffectIntegration, ParametersTheProgramCannotUploadAreLoggedOnce) {
    LogCapture log;
    // An integer colour (per renderable) and a two-float viewport (at enter):
    // neither can be uploaded, neither may end the frame.
    device_->addFragmentShader("odd", R"(uniform ivec4 u_diffuse_color;
uniform vec2 u_viewport;
void main() {
    bool odd = u_diffuse_color.x == 12345 || u_viewport.x == 12345.0;
    gl_FragColor = odd ? vec4(1.0) : vec4(0.0, 1.0, 0.0, 1.0);
}
)");
    view_->addRenderable("quads", quad(-0.5f, -0.5f, 0.5f, 0.5f, kRed));
    auto tech = technique({0});
    tech->addCommand(clearAll(kBlue), 0);
    auto pass = EffectFactory::CreateEffectPass(view_.get(), "odd", "flat", "odd");
    pass->addLayerInfo({"quads", 0});
    pass->setZOrder(1);
    tech->addPass(pass, 0);

    EXPECT_NO_THROW(tech->render(false));
    EXPECT_NO_THROW(tech->render(false));
    EXPECT_TRUE(pixelIs(*readFrame(), px(0.0f), py(0.0f), kGreen));
    EXPECT_EQ(
        log.count("odd pass, parameter u_diffuse_color: integer uniform parameter type is not supported."),
        1u);
    EXPECT_EQ(log.count("odd pass, parameter u_viewport: integer uniform parameter type is not supported."),
              1u);
}

// A pass sends a value only when it differs from the one its program last got
// since the pass entered: shapes of one style repeat colour, texture and
// buffers from draw to draw. What could go wrong is a draw left with the
// value of the draw before it, or of another pass of the same program.
TEST_F(EffectIntegration, EachDrawGetsItsOwnValuesWhenOnlySomeChangeFromTheDrawBefore) {
    // Colours repeated, changed and changed back, along a row of quads.
    std::vector<Rgba> const colours{kRed, kRed, kGreen, kRed, kYellow, kYellow};
    std::vector<float> lefts;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        float const left = -1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(colours.size());
        lefts.push_back(left);
        view_->addRenderable("row", quad(left, 0.25f, left + 0.25f, 0.75f, colours[i]));
    }
    // One vertex and index buffer drawn twice with other transforms and
    // colours: the second draw binds nothing but its values.
    auto const shared = quad(-0.9f, -0.9f, -0.6f, -0.6f, kRed);
    auto placed = std::make_shared<varmo::test::graphics::Matrix4d>(varmo::test::graphics::Matrix4d::Identity());
    placed->m[0] = 0.3;
    placed->m[5] = 0.3;
    placed->m[12] = -0.4;
    placed->m[13] = -0.9;
    auto const again = std::make_shared<renderable::RenderableCustomMesh>(
        placed, shared->getVertexBuffer(buffer::VertexSemantic::Position), shared->getIndexBuffer());
    again->getMaterial()->setParameter(material::MaterialType::DiffuseColor, {1.0f, 1.0f, 0.0f, 1.0f});
    view_->addRenderable("row", shared);
    view_->addRenderable("row", again);
    // Another pass of the same program in between: it leaves its own colour
    // in the program, which the first pass must not take for its own at the
    // next frame.
    view_->addRenderable("other", quad(0.2f, -0.9f, 0.5f, -0.6f, kGreen));
    auto tech = technique({0});
    tech->addCommand(clearAll(kBlue), 0);
    auto first = flatPass("first", "row");
    first->setZOrder(1);
    auto second = flatPass("second", "other");
    second->setZOrder(2);
    tech->addPass(first, 0);
    tech->addPass(second, 0);

    for (int frame = 0; frame < 2; ++frame) {
        tech->render(false);
        auto const image = readFrame("frame " + std::to_string(frame));
        for (std::size_t i = 0; i < colours.size(); ++i) {
            EXPECT_TRUE(pixelIs(*image, px(lefts[i] + 0.125f), py(0.5f), colours[i]))
                << "quad " << i << ", frame " << frame;
        }
        EXPECT_TRUE(pixelIs(*image, px(-0.75f), py(-0.75f), kRed)) << "frame " << frame;
        EXPECT_TRUE(pixelIs(*image, px(-0.25f), py(-0.75f), kYellow)) << "frame " << frame;
        EXPECT_TRUE(pixelIs(*image, px(0.35f), py(-0.75f), kGreen)) << "frame " << frame;
    }
    tech->release();
}

// The same for textures: a unit keeps its texture only while the draws
// want it; a renderable without one samples an emptied unit.
TEST_F(EffectIntegration, EachDrawSamplesItsOwnTextureWhenTheDrawBeforeHadTheSameOrNone) {
    device_->addFragmentShader("sampled", R"(uniform sampler2D u_diffuse_texture;
void main() { gl_FragColor = texture2D(u_diffuse_texture, vec2(0.5, 0.5)); }
)");
    auto const solid = [this](Rgba colour) {
        auto image = std::make_shared<varmo::image::ImageData>(1, 1, varmo::image::PixelFormat::RGBA8888);
        for (int c = 0; c < 4; ++c) {
            image->getBuffer()[c] = static_cast<unsigned char>(colour[static_cast<std::size_t>(c)]);
        }
        auto made = device_->createTexture2D(1, 1, varmo::image::PixelFormat::RGBA8888, SamplerFilterType::Nearest,
                                             SamplerFilterType::Nearest, SamplerWrapType::ClampToEdge,
                                             SamplerWrapType::ClampToEdge, false, false, true);
        made->upload(image);
        return made;
    };
    auto const red = solid(kRed);
    auto const green = solid(kGreen);
    Rgba const kBlack{0, 0, 0, 255};
    struct Step {
        std::shared_ptr<texture::ITexture> texture;
        Rgba expected;
    };
    std::vector<Step> const steps{{red, kRed}, {red, kRed}, {nullptr, kBlack}, {green, kGreen}, {red, kRed}};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        float const left = -1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(steps.size());
        auto made = quad(left, -0.25f, left + 0.25f, 0.25f, kBlue);
        if (steps[i].texture) {
            made->getMaterial()->addTexture(texture::TextureLayer::Diffuse, steps[i].texture);
        }
        view_->addRenderable("sampled", made);
    }
    auto tech = technique({0});
    tech->addCommand(clearAll(kBlue), 0);
    auto pass = EffectFactory::CreateEffectPass(view_.get(), "sampled", "flat", "sampled");
    pass->addLayerInfo({"sampled", 0});
    pass->setZOrder(1);
    tech->addPass(pass, 0);
    for (int frame = 0; frame < 2; ++frame) {
        tech->render(false);
        auto const image = readFrame("frame " + std::to_string(frame));
        for (std::size_t i = 0; i < steps.size(); ++i) {
            float const left = -1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(steps.size());
            EXPECT_TRUE(pixelIs(*image, px(left + 0.125f), py(0.0f), steps[i].expected))
                << "quad " << i << ", frame " << frame;
        }
    }
    tech->release();
}

// The view's own values (its vectors and viewport) are sent once as a pass
// enters and must hold for every draw of that execution, while each draw's
// transform and colour still change; the next frame's enter must send what
// the view holds then, not what the program kept from the frame before.
TEST_F(EffectIntegration, ViewValuesHoldForEveryDrawAndFollowTheViewFromFrameToFrame) {
    device_->addFragmentShader("tinted", R"(uniform vec4 u_diffuse_color;
uniform vec4 u_view_diffuse;
uniform vec4 u_viewport;
void main() {
    // The viewport's width (64) stands in for 1, any other value for 0.
    float sized = u_viewport.z == 64.0 ? 1.0 : 0.0;
    gl_FragColor = vec4(u_diffuse_color.rgb * u_view_diffuse.rgb * sized, 1.0);
}
)");
    Rgba const kWhite{255, 255, 255, 255};
    Rgba const kBlack{0, 0, 0, 255};
    std::vector<Rgba> const colours{kWhite, kYellow, kWhite, kGreen};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        float const left = -1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(colours.size());
        view_->addRenderable("tinted", quad(left, -0.25f, left + 0.25f, 0.25f, colours[i]));
    }
    auto tech = technique({0});
    tech->addCommand(clearAll(kBlue), 0);
    auto pass = EffectFactory::CreateEffectPass(view_.get(), "tinted", "flat", "tinted");
    pass->addLayerInfo({"tinted", 0});
    pass->setZOrder(1);
    tech->addPass(pass, 0);

    using varmo::graphics::view::ViewEffectParameterType;
    struct Frame {
        Rgba tint;
        std::vector<Rgba> expected;
    };
    std::vector<Frame> const frames{
        {kRed, {kRed, kRed, kRed, kBlack}},
        {kGreen, {kGreen, kGreen, kGreen, kGreen}},
        {kGreen, {kGreen, kGreen, kGreen, kGreen}},
        {kYellow, {kYellow, kYellow, kYellow, kGreen}},
    };
    for (std::size_t frame = 0; frame < frames.size(); ++frame) {
        Rgba const tint = frames[frame].tint;
        view_->effectParameters[ViewEffectParameterType::ViewDiffuse] = {
            static_cast<float>(tint[0]) / 255.0f, static_cast<float>(tint[1]) / 255.0f,
            static_cast<float>(tint[2]) / 255.0f, 1.0f};
        tech->render(false);
        auto const image = readFrame("frame " + std::to_string(frame));
        for (std::size_t i = 0; i < colours.size(); ++i) {
            float const left = -1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(colours.size());
            EXPECT_TRUE(pixelIs(*image, px(left + 0.125f), py(0.0f), frames[frame].expected[i]))
                << "quad " << i << ", frame " << frame;
        }
    }
    tech->release();
}

TEST_F(EffectIntegration, ReleasedTechniqueDrawsNothing) {
    auto tech = technique({0});
    auto pass = flatPass("released", "quads");
    view_->addRenderable("quads", quad(-0.5f, -0.5f, 0.5f, 0.5f, kRed));
    tech->addPass(pass, 0);
    tech->release();
    EXPECT_TRUE(tech->getOperations(0).empty());
    EXPECT_EQ(pass->execute(), 0);
    EXPECT_NO_THROW(tech->render(false));
}

}  // namespace

namespace {

TEST_F(EffectIntegration, ScreenTargetsComeFromTheViewsManager) {
    useTargets(2);
    auto const& manager = *view_->renderTargetManager;
    auto const first = manager.getScreenRenderTarget(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getWidth(), kWidth);
    EXPECT_EQ(first->getHeight(), kHeight);
    EXPECT_FALSE(manager.getScreenRenderTarget(2));
    EXPECT_FALSE(manager.screenRenderTargetExists(2));
    // Index 0 of the device means the default target, which has no texture
    // to hand out; n is the manager's entry n - 1.
    EXPECT_FALSE(device_->getRenderTargetTexture(view_.get(), 0));
    EXPECT_EQ(device_->getRenderTargetTexture(view_.get(), 2),
              manager.getScreenRenderTarget(1)->getColorTexture(0));
    EXPECT_FALSE(device_->getRenderTargetTexture(view_.get(), 3));

    useTargets(26);
    EXPECT_EQ(view_->renderTargetManager->getScreenRenderTargetCount(), 25u);
    EXPECT_FALSE(view_->renderTargetManager->createScreenRenderTarget(
        view_->getViewport(), {SamplerFilterType::Linear, SamplerFilterType::Linear,
                               SamplerWrapType::ClampToEdge, SamplerWrapType::ClampToEdge}));
    view_->renderTargetManager->release();
    EXPECT_EQ(view_->renderTargetManager->getScreenRenderTargetCount(), 0u);
}

}  // namespace

namespace {

// A layer's first renderables stand in for ground they do not own and are
// drawn only inside the layer's clip rectangles on the ground, whatever the
// turn and tilt of the view; the next layer's clip starts afresh. A screen
// rectangle around the ground would let a turned view draw beyond it.
TEST_F(EffectIntegration, ClippedRenderablesDrawOnlyOnTheirGroundUnderAnyTurnOfTheView) {
    struct Case {
        char const* name;
        double heading;
        double tilt;
    };
    constexpr double kDegree = 3.14159265358979323846 / 180.0;
    using GroundRect = varmo::graphics::renderable::GroundRect;
    GroundRect const first{-0.6, -0.6, -0.1, -0.1};
    GroundRect const second{0.4, -0.6, 0.8, -0.2};
    for (Case const c : {Case{"straight down", 0.0, 0.0}, Case{"turned and tilted", 30.0, 50.0}}) {
        SCOPED_TRACE(c.name);
        view_->collectors.clear();
        // The view turns the ground about z, then tilts it about x.
        double const ch = std::cos(c.heading * kDegree), sh = std::sin(c.heading * kDegree);
        double const ct = std::cos(c.tilt * kDegree), st = std::sin(c.tilt * kDegree);
        auto& v = view_->referenceViewMatrix;
        v = varmo::test::graphics::Matrix4d::Identity();
        v.m[0] = ch, v.m[1] = ct * sh, v.m[2] = st * sh;
        v.m[4] = -sh, v.m[5] = ct * ch, v.m[6] = st * ch;
        v.m[8] = 0, v.m[9] = -st, v.m[10] = ct;
        auto const screen = [&](double x, double y) {
            return std::pair<int, int>{px(static_cast<float>(v.m[0] * x + v.m[4] * y)),
                                       py(static_cast<float>(v.m[1] * x + v.m[5] * y))};
        };

        view_->addRenderable("tiles", quad(-1.0f, -1.0f, 1.0f, 1.0f, kRed));
        view_->addRenderable("tiles", quad(0.1f, 0.1f, 0.3f, 0.3f, kGreen));
        view_->collectors.at("tiles")->setClip(0, 1, {first});
        view_->addRenderable("later", quad(-1.0f, -1.0f, 1.0f, 1.0f, kYellow));
        view_->collectors.at("later")->setClip(0, 1, {second});

        auto tech = technique({0});
        auto pass = EffectFactory::CreateEffectPass(view_.get(), "scene", "flat", "flat");
        pass->addLayerInfo({"tiles", 1});
        pass->addLayerInfo({"later", 2});
        pass->setCulling(CullFaceType::CullNone);
        pass->setZOrder(1);
        tech->addCommand(clearAll(kBlue), 0);
        tech->addPass(pass, 0);
        tech->render(false);
        auto const frame = readFrame(c.name);

        auto const at = [&](double x, double y, Rgba expected) {
            auto const [sx, sy] = screen(x, y);
            EXPECT_TRUE(pixelIs(*frame, sx, sy, expected)) << "ground (" << x << ", " << y << ")";
        };
        at(-0.35, -0.35, kRed);    // the stand-in on its own ground
        at(0.6, -0.4, kYellow);    // the next layer's, on its ground only
        at(0.2, 0.2, kGreen);      // drawn as ever
        at(-0.35, 0.5, kBlue);     // neither stand-in beside its ground
        at(0.6, 0.5, kBlue);
        // Nor in the corners of the screen box around a turned ground.
        int minX = kWidth, minY = kHeight;
        for (auto [x, y] : {std::pair{first.minX, first.minY}, std::pair{first.maxX, first.minY},
                            std::pair{first.maxX, first.maxY}, std::pair{first.minX, first.maxY}}) {
            auto const [sx, sy] = screen(x, y);
            minX = std::min(minX, sx);
            minY = std::min(minY, sy);
        }
        EXPECT_TRUE(pixelIs(*frame, minX + 1, minY + 1, c.heading == 0.0 ? kRed : kBlue));
        tech->release();
    }
}

}  // namespace
