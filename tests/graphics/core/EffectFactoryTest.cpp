// What the effect factory makes for each device type, and what clones of the
// OpenGL ES passes and commands carry over.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "GraphicsDoubles.h"
#include "support/LogCapture.h"
#include "varmo/graphics/factory/EffectFactory.h"
#include "varmo/graphics/gles/EffectTechnique.h"
#include "varmo/graphics/gles/GraphicsCommands.h"
#include "varmo/graphics/gles/ScreenPasses.h"
#include "varmo/graphics/metal/MetalEffectTechnique.h"
#include "varmo/graphics/vulkan/VulkanClearCommands.h"
#include "varmo/graphics/vulkan/VulkanEffectTechnique.h"
#include "varmo/graphics/vulkan/VulkanPolygonOffsetCommand.h"

namespace {

using namespace varmo::test::graphics;
using namespace varmo::graphics::effect;
using varmo::graphics::factory::EffectFactory;
using varmo::image::Color;
using varmo::test::LogCapture;

// Casts a factory product to the class a test expects. The result is null when the object is of
// another class, so EXPECT_TRUE(as<T>(x)) is a type check, and it shares ownership with the
// argument when the cast succeeds.
template <class T>
std::shared_ptr<T> as(std::shared_ptr<varmo::base::object::IObject> const& object) {
    return std::dynamic_pointer_cast<T>(object);
}

TEST(EffectFactory, EveryTypeButVulkanGetsTheOpenGlEsProducts) {
    Color const orange(0xFF8000FFu);
    for (std::uint32_t type : {0u, 1u, 3u}) {
        SCOPED_TRACE(type);
        FakeRenderView view;
        // The type is set before the first product is made, because the factory gets nothing but
        // the view to choose by. A fresh view for each type keeps the turns of the loop
        // independent.
        view.device->info.deviceType = type;

        auto technique = as<EffectTechnique>(EffectFactory::CreateEffectTechnique(&view));
        ASSERT_TRUE(technique);
        // The technique comes back bare: the view it was made for is not yet its renderer, and it
        // has no render pass to put an operation in.
        EXPECT_EQ(technique->getRenderer(), nullptr);
        EXPECT_EQ(technique->getRenderPassCount(), 0u);

        // The depths in this test, 0.25, 0.5 and 0.75, are exact in binary, so they can be
        // compared with EXPECT_EQ instead of a tolerance.
        auto all =
            as<ClearAllBufferCommand>(EffectFactory::CreateClearAllBufferCommand(&view, orange, 0.25f, 3));
        ASSERT_TRUE(all);
        EXPECT_EQ(all->getName(), "clear_all_buffer");
        EXPECT_EQ(all->getColor(), orange);
        EXPECT_EQ(all->getDepth(), 0.25f);
        EXPECT_EQ(all->getStencil(), 3u);

        // The attachment index means nothing to the OpenGL ES clear.
        auto color =
            as<ClearColorBufferCommand>(EffectFactory::CreateClearColorBufferCommand(&view, orange, 2));
        ASSERT_TRUE(color);
        EXPECT_EQ(color->getName(), "clear_color");
        EXPECT_EQ(color->getColor(), orange);

        auto depth = as<ClearDepthBufferCommand>(EffectFactory::CreateClearDepthBufferCommand(&view, 0.5f));
        ASSERT_TRUE(depth);
        EXPECT_EQ(depth->getName(), "clear_depth");
        EXPECT_EQ(depth->getDepth(), 0.5f);

        auto stencil =
            as<ClearStencilBufferCommand>(EffectFactory::CreateClearStencilBufferCommand(&view, 7));
        ASSERT_TRUE(stencil);
        EXPECT_EQ(stencil->getName(), "clear_stencil");
        EXPECT_EQ(stencil->getStencil(), 7u);

        auto both = as<ClearDepthStencilBufferCommand>(
            EffectFactory::CreateClearDepthStencilBufferCommand(&view, 0.75f, 9));
        ASSERT_TRUE(both);
        EXPECT_EQ(both->getName(), "clear_depth_stencil");
        EXPECT_EQ(both->getDepth(), 0.75f);
        EXPECT_EQ(both->getStencil(), 9u);

        // Factor and units are given different values, 1 and 2, so a product that swapped them
        // would fail the checks below.
        auto offset =
            as<PolygonOffsetCommand>(EffectFactory::CreatePolygonOffsetCommand(&view, 1.0f, 2.0f, 4, 5));
        ASSERT_TRUE(offset);
        EXPECT_EQ(offset->getName(), "polygon_offset");
        EXPECT_EQ(offset->getFactor(), 1.0f);
        EXPECT_EQ(offset->getUnits(), 2.0f);

        for (auto const& command :
             std::vector<std::shared_ptr<IGraphicsCommand>>{all, color, depth, stencil, both, offset}) {
            EXPECT_TRUE(command->isCommand());
            // So the technique never prepares a command.
            EXPECT_EQ(command->getRenderableCount(), 0);
        }

        // A new pass reports zero renderables just as a command does, so the count cannot tell the
        // two apart; isCommand can.
        auto pass = EffectFactory::CreateEffectPass(&view, "road", "v", "f");
        EXPECT_TRUE(as<ScreenPass>(pass));
        EXPECT_EQ(pass->getName(), "road");
        EXPECT_FALSE(pass->isCommand());
        EXPECT_EQ(pass->getRenderableCount(), 0);
        EXPECT_EQ(EffectFactory::CreateRenderTargetArrayEffectPass(&view, "labels", "v", "f")->getName(),
                  "labels");
    }
}

// The view's device is a fake that only carries deviceType 2, so these casts show that the number
// alone selects the Vulkan classes. Whether the product can work on the device is a separate
// matter, as the technique below shows.
TEST(EffectFactory, VulkanDevicesGetTheVulkanProducts) {
    FakeRenderView view;
    view.device->info.deviceType = 2;
    Color const orange(0xFF8000FFu);
    {
        // A technique needs a real Vulkan device; on any other one it is
        // empty, with a log line, and never null.
        LogCapture log;
        EXPECT_TRUE(as<VulkanEffectTechnique>(EffectFactory::CreateEffectTechnique(&view)));
        EXPECT_TRUE(log.contains("A Vulkan technique needs a view on a Vulkan device."));
    }
    EXPECT_TRUE(as<VulkanClearColorBufferCommand>(EffectFactory::CreateClearColorBufferCommand(&view, orange, 1)));
    EXPECT_TRUE(as<VulkanClearDepthBufferCommand>(EffectFactory::CreateClearDepthBufferCommand(&view, 1.0f)));
    EXPECT_TRUE(as<VulkanClearStencilBufferCommand>(EffectFactory::CreateClearStencilBufferCommand(&view, 0)));
    EXPECT_TRUE(as<VulkanClearDepthStencilBufferCommand>(
        EffectFactory::CreateClearDepthStencilBufferCommand(&view, 1.0f, 0)));
    EXPECT_TRUE(
        as<VulkanPolygonOffsetCommand>(EffectFactory::CreatePolygonOffsetCommand(&view, 1.0f, 1.0f, 0, 0)));
    // The clear-all has no Vulkan form: every device type gets this one.
    EXPECT_TRUE(
        as<ClearAllBufferCommand>(EffectFactory::CreateClearAllBufferCommand(&view, Color(), 1.0f, 0)));
}

// A view's first technique is its back end's own: the generic one would hand
// a Metal device an OpenGL ES technique that never draws there.
TEST(EffectFactory, ViewTechniqueIsTheBackEndsOwn) {
    // One view serves all the cases. Changing deviceType between calls is enough to change the
    // product, so the type has to be read at each call and not remembered from an earlier one.
    FakeRenderView view;
    view.device->info.deviceType = 0;
    EXPECT_TRUE(as<EffectTechnique>(EffectFactory::CreateViewTechnique(&view)));
    // Type 3 is where the two factory calls part: CreateEffectTechnique returns the OpenGL ES
    // technique for it, CreateViewTechnique the Metal one.
    view.device->info.deviceType = 3;
    {
        // The fake device is no Metal device: the technique is made, empty.
        LogCapture log;
        EXPECT_TRUE(as<MetalEffectTechnique>(EffectFactory::CreateViewTechnique(&view)));
    }
    view.device->info.deviceType = 2;
    {
        LogCapture log;
        EXPECT_TRUE(as<VulkanEffectTechnique>(EffectFactory::CreateViewTechnique(&view)));
    }
    // Only the Vulkan device remakes targets when the viewport changes, and
    // only the targets it made for the view: the fake view has none.
    EXPECT_FALSE(EffectFactory::ApplyViewport(view, {0, 0, 64, 32}));
    view.device->info.deviceType = 0;
    EXPECT_FALSE(EffectFactory::ApplyViewport(view, {0, 0, 64, 32}));
}

// A cloned command has the same class, name and values as its source but starts at z-order 0. Code
// that adds a clone to a technique has to set the z-order again, or the clone sorts as 0 and not
// at the place of its source.
TEST(EffectFactory, CommandClonesKeepTheirValuesButNotTheirZOrder) {
    FakeRenderView view;
    view.device->info.deviceType = 0;
    Color const teal(0x008080FFu);
    std::vector<std::shared_ptr<IGraphicsCommand>> const commands{
        EffectFactory::CreateClearAllBufferCommand(&view, teal, 0.5f, 2),
        EffectFactory::CreateClearColorBufferCommand(&view, teal, 0),
        EffectFactory::CreateClearDepthBufferCommand(&view, 0.5f),
        EffectFactory::CreateClearStencilBufferCommand(&view, 2),
        EffectFactory::CreateClearDepthStencilBufferCommand(&view, 0.5f, 2),
        EffectFactory::CreatePolygonOffsetCommand(&view, 1.5f, 3.0f, 0, 0),
    };
    for (auto const& command : commands) {
        SCOPED_TRACE(command->getName());
        // 30 differs from the initial 0, so a clone that copied the z-order would be noticed.
        command->setZOrder(30);
        auto clone = as<IGraphicsCommand>(command->memberwiseClone());
        ASSERT_TRUE(clone);
        EXPECT_NE(clone, command);
        // typeid on a reference to a polymorphic object gives the class of the object itself, so a
        // clone made as a base class would fail here. Binding the references first keeps the
        // pointer dereference out of the typeid operand.
        IGraphicsCommand const& cloned = *clone;
        IGraphicsCommand const& original = *command;
        EXPECT_EQ(typeid(cloned), typeid(original));
        EXPECT_EQ(clone->getName(), command->getName());
        EXPECT_EQ(clone->getZOrder(), 0);
    }
    // back() and front() rely on the order of the list above: the polygon offset is last and the
    // clear-all first. With another command in either place the cast gives null and the next line
    // dereferences it, so keep these two at the ends when extending the list.
    auto offset = as<PolygonOffsetCommand>(commands.back()->memberwiseClone());
    EXPECT_EQ(offset->getFactor(), 1.5f);
    EXPECT_EQ(offset->getUnits(), 3.0f);
    auto all = as<ClearAllBufferCommand>(commands.front()->memberwiseClone());
    EXPECT_EQ(all->getColor(), teal);
    EXPECT_EQ(all->getDepth(), 0.5f);
    EXPECT_EQ(all->getStencil(), 2u);
}

// A pass clone takes over the layer infos, culling, depth test, blend colour and layers by target.
// Z-order, read render targets and clear values start afresh, and the name gains "_cloned", so a
// search for the source's exact name does not find the clone.
TEST(EffectFactory, PassClonesCarryStatesAndLayersButNotTheirOwnExtras) {
    FakeRenderView view;
    view.device->info.deviceType = 0;
    auto source = EffectFactory::CreateRenderTargetArrayEffectPass(&view, "labels", "v", "f");
    // Where a reset is expected, the source gets a value other than the initial one: z-order 12
    // against 0, and further down a clear depth of 0.25 against 1.0. Without that difference a
    // copied value would look like a reset one.
    source->setZOrder(12);
    source->addLayerInfo({"poi", 3});
    source->setCulling(varmo::graphics::CullFaceType::CullNone);
    source->setDepthTest({varmo::graphics::CompareMode::Less, true});
    source->setBlendColor({0.5f, 0.5f, 0.5f, 1.0f});
    source->setTexture(varmo::graphics::texture::TextureLayer::Diffuse, std::make_shared<FakeTexture>(4));
    source->setReadRenderTarget(varmo::graphics::texture::TextureLayer::Screen,
                                std::make_shared<FakeRenderTarget>());
    source->addLayer(2, {"a", "b"});
    varmo::graphics::view::ClearBufferElements clear;
    clear.depth = 0.25f;
    source->setClearBufferElements(clear);

    auto clone = as<RenderTargetArrayScreenPass>(source->memberwiseClone());
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->getName(), "labels_cloned");
    EXPECT_EQ(clone->getZOrder(), 0);
    // ASSERT rather than EXPECT, since the next line indexes the vector and element 0 of an empty
    // one is undefined.
    ASSERT_EQ(clone->getLayerInfos().size(), 1u);
    EXPECT_EQ(clone->getLayerInfos()[0].layerName, "poi");
    EXPECT_EQ(clone->getCulling(), varmo::graphics::CullFaceType::CullNone);
    EXPECT_EQ(clone->getDepthTest().compareMode, varmo::graphics::CompareMode::Less);
    EXPECT_TRUE(clone->getDepthTest().depthWrite);
    EXPECT_EQ(clone->getBlendColor().x, 0.5f);
    // The source reads a render target on the Screen layer, but its clone does not. Whoever uses
    // the clone has to attach a target again.
    EXPECT_FALSE(clone->getReadRenderTarget(varmo::graphics::texture::TextureLayer::Screen));
    // The key 2 is the one given to addLayer. If the clone had lost the entry, at would throw and
    // fail the test.
    EXPECT_EQ(clone->getLayersByTarget().at(2), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(clone->getClearBufferElements().depth, 1.0f);

    // The plain screen pass follows the same naming rule as the array pass: "road" becomes
    // "road_cloned".
    auto scene = EffectFactory::CreateEffectPass(&view, "road", "v", "f");
    scene->setZOrder(4);
    auto sceneClone = as<ScreenPass>(scene->memberwiseClone());
    ASSERT_TRUE(sceneClone);
    EXPECT_EQ(sceneClone->getName(), "road_cloned");
}

// The layer is given a texture, then a render target, then a texture again. The last setTexture
// has to drop the render target; otherwise the pass would hold two sources for one layer.
TEST(EffectFactory, PassesKeepOneSourcePerTextureLayer) {
    FakeRenderView view;
    view.device->info.deviceType = 0;
    auto pass = std::dynamic_pointer_cast<PassBase>(EffectFactory::CreateEffectPass(&view, "p", "v", "f"));
    auto const layer = varmo::graphics::texture::TextureLayer::Depth;
    auto target = std::make_shared<FakeRenderTarget>();
    pass->setTexture(layer, std::make_shared<FakeTexture>(1));
    pass->setReadRenderTarget(layer, target);
    EXPECT_EQ(pass->getReadRenderTarget(layer), target);
    pass->setTexture(layer, std::make_shared<FakeTexture>(2));
    EXPECT_FALSE(pass->getReadRenderTarget(layer));
}

TEST(ScreenQuadPass, QuadVerticesFollowTheLayout) {
    using Quad = ScreenQuadPass::QuadVertices;
    // Corners (x0, y0) - (x1, y1) per layout, the texture coordinates
    // following the positions.
    struct Row {
        ScreenLayout layout;
        float x0, y0, x1, y1;
    };
    // The last row passes 42, which is none of the nine layouts named before it, and expects the
    // same corners as FullScreen: an unknown layout falls back to the whole screen.
    std::array<Row, 10> const rows{{
        {ScreenLayout::FullScreen, -1, -1, 1, 1},
        {ScreenLayout::Left, -1, -1, 0, 1},
        {ScreenLayout::Right, 0, -1, 1, 1},
        {ScreenLayout::Top, -1, 0, 1, 1},
        {ScreenLayout::Bottom, -1, -1, 1, 0},
        {ScreenLayout::TopLeft, -1, 0, 0, 1},
        {ScreenLayout::TopRight, 0, 0, 1, 1},
        {ScreenLayout::BottomLeft, -1, -1, 0, 0},
        {ScreenLayout::BottomRight, 0, -1, 1, 0},
        {static_cast<ScreenLayout>(42), -1, -1, 1, 1},
    }};
    // Maps a position in -1..1 to a texture coordinate in 0..1. For Right, x runs from 0 to 1 and
    // u from 0.5 to 1, so a partial quad shows the matching part of the texture and not the whole
    // of it squeezed in.
    auto const uv = [](float x) { return (x + 1) / 2; };
    for (auto const& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.layout));
        // Four vertices of five floats each: x, y, z = 0, u, v. They start at (x0, y0) and go
        // counter-clockwise with y pointing up, so both the order of the corners and the order
        // within a vertex are fixed by this comparison.
        Quad const expected{row.x0, row.y0, 0, uv(row.x0), uv(row.y0),  //
                            row.x1, row.y0, 0, uv(row.x1), uv(row.y0),  //
                            row.x1, row.y1, 0, uv(row.x1), uv(row.y1),  //
                            row.x0, row.y1, 0, uv(row.x0), uv(row.y1)};
        // Exact comparison holds because the only inputs are -1, 0 and 1, which give the
        // coordinates 0, 0.5 and 1 without rounding.
        EXPECT_EQ(ScreenQuadPass::_makeScreenQuad(row.layout), expected);
    }
}

}  // namespace
