// The Metal technique reader on a view of the Metal engine, over description
// files written per test and the packaged Metal shaders: which elements make
// passes and at which z-orders, the pipelines they get as the layer recorded
// them, render targets and their reuse, render passes naming no target, and
// a frame drawn with the technique.

#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "app/metal/MetalAppTestSupport.h"
#include "support/LogCapture.h"
#include "varmo/app/config/reader/JsonTypeReaderToMetalMapViewResult.h"
#include "varmo/graphics/effect/IEffectPass.h"
#include "varmo/graphics/metal/MetalEffectTechnique.h"
#include "varmo/graphics/metal/MetalGraphicsCommands.h"
#include "varmo/graphics/metal/MetalPassBase.h"
#include "varmo/graphics/metal/MetalPipeline.h"
#include "varmo/graphics/metal/MetalRenderTarget.h"
#include "varmo/platform/metal/MTLCommandBuffer.h"

namespace varmo::test::metal_app {
namespace {

namespace mtl = platform::metal;
using graphics::effect::MetalEffectTechnique;
using graphics::effect::MetalPassBase;
using graphics::effect::MetalPipeline;

// Opens the reader's technique maker to the tests.
class MetalTechniqueReader : public app::config::reader::JsonTypeReaderToMetalMapViewResult {
public:
    using JsonTypeReaderToMetalMapViewResult::_makeTechnique;
    using JsonTypeReaderToMetalMapViewResult::JsonTypeReaderToMetalMapViewResult;
};

class MetalTechniqueReaderTest : public MetalViewTest {
protected:
    void SetUp() override {
        MetalViewTest::SetUp();
        reader = std::make_shared<MetalTechniqueReader>(view.get(), "ViewManager_map");
    }
    void TearDown() override {
        if (reader) {
            reader->release();
            reader.reset();
        }
        MetalViewTest::TearDown();
    }

    // The technique of the description written here. The asset manager
    // keeps what it read, so every description gets a file of its own.
    std::shared_ptr<MetalEffectTechnique> build(std::string const& technique) {
        std::string const name = "t" + std::to_string(++files);
        writeAsset("svc/config/techniques/" + name, technique);
        auto made = std::dynamic_pointer_cast<MetalEffectTechnique>(reader->_makeTechnique(name));
        EXPECT_TRUE(made);
        return made;
    }
    // One render pass into the drawable running an effect with `elements`
    // as the operation "fx".
    std::shared_ptr<MetalEffectTechnique> buildEffect(std::string const& elements) {
        std::string const effect = "fx" + std::to_string(++files);
        writeAsset("svc/config/effects/" + effect + "/effect", elements);
        return build(R"({"render_pass": [{"render_target": 0, "clear_color": "#102030FF",
            "operations": [{"type": "effect", "name": "fx", "effect": ")" + effect + R"(", "z_order": 0}]}]})");
    }


    std::shared_ptr<MetalTechniqueReader> reader;
    int files = 0;
};

TEST_F(MetalTechniqueReaderTest, ElementsWithoutAShaderMakeNoPassAndKeepTheZOrder) {
    auto const technique = buildEffect(R"([
        {"type": "pass", "suffix_name": "a", "metal": "vector/df.metal"},
        {"type": "pass", "suffix_name": "none"},
        {"type": "pass", "suffix_name": "missing", "metal": "vector/missing.metal"},
        {"type": "pass", "suffix_name": "outside", "metal": "../../../../etc/hostname"},
        {"type": "pass", "suffix_name": "b", "metal": "vector/df.metal"}])");
    ASSERT_TRUE(technique);
    auto const passes = passesOf(*technique, 0);
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[0]->getName(), "fx_a");
    EXPECT_EQ(passes[0]->getZOrder(), 10);
    EXPECT_EQ(passes[1]->getName(), "fx_b");
    EXPECT_EQ(passes[1]->getZOrder(), 11);
}

TEST_F(MetalTechniqueReaderTest, PrimitiveWordPicksPrimitiveTypeAndTopology) {
    struct Case {
        const char* keys;
        mtl::MTLPrimitiveType primitive;
        mtl::MTLPrimitiveTopologyClass topology;
    };
    for (auto const& c : std::vector<Case>{
             {R"("primitive": "lines", "vertex_preset": "DFVertex")", mtl::MTLPrimitiveTypeLine,
              mtl::MTLPrimitiveTopologyClassLine},
             {R"("primitive": "triangles", "vertex_preset": "DFVertex")", mtl::MTLPrimitiveTypeTriangle,
              mtl::MTLPrimitiveTopologyClassTriangle},
             {R"("primitive": "Lines", "vertex_preset": "DFVertex")", mtl::MTLPrimitiveTypeTriangle,
              mtl::MTLPrimitiveTopologyClassTriangle},
             {R"("vertex_preset": "DFVertex")", mtl::MTLPrimitiveTypeTriangle, mtl::MTLPrimitiveTopologyClassTriangle},
             // A name outside the layout table sets no topology.
             {R"("primitive": "lines", "vertex_preset": "NoSuchLayout")", mtl::MTLPrimitiveTypeLine,
              mtl::MTLPrimitiveTopologyClassUnspecified},
         }) {
        SCOPED_TRACE(c.keys);
        auto const technique =
            buildEffect(std::string(R"([{"type": "pass", "metal": "vector/df.metal", )") + c.keys + "}]");
        ASSERT_TRUE(technique);
        auto const passes = passesOf(*technique, 0);
        ASSERT_EQ(passes.size(), 1u);
        auto const& pipeline = passes[0]->getPipeline();
        ASSERT_TRUE(pipeline);
        EXPECT_TRUE(pipeline->hasRenderPipelineState());
        EXPECT_EQ(pipeline->getPrimitiveType(), c.primitive);
        EXPECT_EQ(pipeline->getRenderPipelineDescriptor().inputPrimitiveTopology, c.topology);
    }
}

// Rasteriser, depth and stencil and colour attachment options per element,
// read back from the pipeline descriptors the layer recorded.
TEST_F(MetalTechniqueReaderTest, ElementStatesBecomeThePipelineOptions) {
    struct Stencil {
        std::uint32_t readMask, writeMask, reference;
        mtl::MTLCompareFunction compare;
        mtl::MTLStencilOperation operation;
    };
    struct Blend {
        mtl::MTLBlendFactor source, destination;
        mtl::MTLBlendOperation rgb;
        mtl::MTLBlendFactor sourceAlpha, destinationAlpha;
        mtl::MTLBlendOperation alpha;
    };
    struct Case {
        const char* keys;
        mtl::MTLCullMode cull;
        bool depthWrite;
        mtl::MTLCompareFunction depthCompare;
        Stencil stencil;
        Blend blend;
    };
    Stencil const noStencil{0, 0, 1, mtl::MTLCompareFunctionAlways, mtl::MTLStencilOperationKeep};
    Blend const sourceOver{mtl::MTLBlendFactorSourceAlpha, mtl::MTLBlendFactorOneMinusSourceAlpha,
                           mtl::MTLBlendOperationAdd,      mtl::MTLBlendFactorSourceAlpha,
                           mtl::MTLBlendFactorOneMinusSourceAlpha, mtl::MTLBlendOperationAdd};
    for (auto const& c : std::vector<Case>{
             {"", mtl::MTLCullModeBack, false, mtl::MTLCompareFunctionAlways, noStencil, sourceOver},
             {R"(, "cull": "none", "stencil": null, "depth": null, "blend": null)", mtl::MTLCullModeNone, false,
              mtl::MTLCompareFunctionAlways, noStencil, sourceOver},
             {R"(, "cull": "front", "stencil": {})", mtl::MTLCullModeFront, false, mtl::MTLCompareFunctionAlways,
              {0, 0, 0, mtl::MTLCompareFunctionNotEqual, mtl::MTLStencilOperationReplace}, sourceOver},
             {R"(, "cull": "frontAndBack", "stencil": {"mask": 255, "write": 128, "ref": 3})", mtl::MTLCullModeNone,
              false, mtl::MTLCompareFunctionAlways,
              {255, 128, 3, mtl::MTLCompareFunctionNotEqual, mtl::MTLStencilOperationReplace}, sourceOver},
             {R"(, "depth": {"write": true, "compare": "less_equal"})", mtl::MTLCullModeBack, true,
              mtl::MTLCompareFunctionLessEqual, noStencil, sourceOver},
             {R"(, "depth": {}, "blend": {"source": "one", "dest": "zero", "source_alpha": "one",
                 "dest_alpha": "zero", "mode_rgb": "max", "mode_alpha": "subtract"})",
              mtl::MTLCullModeBack, false, mtl::MTLCompareFunctionLessEqual, noStencil,
              {mtl::MTLBlendFactorOne, mtl::MTLBlendFactorZero, mtl::MTLBlendOperationMax, mtl::MTLBlendFactorOne,
               mtl::MTLBlendFactorZero, mtl::MTLBlendOperationSubtract}},
             // Every key of a present blend object is read: missing ones take the words' fallbacks.
             {R"(, "blend": {"source": "one"})", mtl::MTLCullModeBack, false, mtl::MTLCompareFunctionAlways, noStencil,
              {mtl::MTLBlendFactorOne, mtl::MTLBlendFactorDestinationAlpha, mtl::MTLBlendOperationAdd,
               mtl::MTLBlendFactorDestinationAlpha, mtl::MTLBlendFactorDestinationAlpha, mtl::MTLBlendOperationAdd}},
         }) {
        SCOPED_TRACE(c.keys);
        auto const technique =
            buildEffect(std::string(R"([{"type": "pass", "metal": "vector/df.metal")") + c.keys + "}]");
        ASSERT_TRUE(technique);
        auto const passes = passesOf(*technique, 0);
        ASSERT_EQ(passes.size(), 1u);
        auto const& pipeline = *passes[0]->getPipeline();
        ASSERT_TRUE(pipeline.hasRenderPipelineState());

        EXPECT_EQ(pipeline.getFrontFacingWinding(), mtl::MTLWindingCounterClockwise);
        EXPECT_EQ(pipeline.getCullMode(), c.cull);
        EXPECT_EQ(pipeline.getTriangleFillMode(), mtl::MTLTriangleFillModeFill);

        auto const& descriptor = pipeline.getRenderPipelineDescriptor();
        auto const depthFormat = manager().getRenderTarget(view.get(), 0)->getMTLDepthStencilTexture()->pixelFormat();
        EXPECT_EQ(descriptor.depthAttachmentPixelFormat, depthFormat);
        EXPECT_EQ(descriptor.stencilAttachmentPixelFormat, depthFormat);
        EXPECT_EQ(pipeline.getStencilReferenceValue(), c.stencil.reference);
        auto const& depthStencil = pipeline.getDepthStencilDescriptor();
        EXPECT_EQ(depthStencil.depthWriteEnabled, c.depthWrite);
        EXPECT_EQ(depthStencil.depthCompareFunction, c.depthCompare);
        for (auto const* face : {&depthStencil.frontFaceStencil, &depthStencil.backFaceStencil}) {
            EXPECT_EQ(face->readMask, c.stencil.readMask);
            EXPECT_EQ(face->writeMask, c.stencil.writeMask);
            EXPECT_EQ(face->stencilCompareFunction, c.stencil.compare);
            EXPECT_EQ(face->stencilFailureOperation, c.stencil.operation);
            EXPECT_EQ(face->depthFailureOperation, c.stencil.operation);
            EXPECT_EQ(face->depthStencilPassOperation, c.stencil.operation);
        }

        auto const& colour = descriptor.colorAttachments[0];
        EXPECT_EQ(colour.pixelFormat, manager().getLayerFormat());
        EXPECT_EQ(colour.writeMask, mtl::MTLColorWriteMaskAll);
        EXPECT_TRUE(colour.blendingEnabled);
        EXPECT_EQ(pipeline.getBlendColor().getRGBAColor(), 0xFFFFFFFFu);
        EXPECT_EQ(colour.sourceRGBBlendFactor, c.blend.source);
        EXPECT_EQ(colour.destinationRGBBlendFactor, c.blend.destination);
        EXPECT_EQ(colour.rgbBlendOperation, c.blend.rgb);
        EXPECT_EQ(colour.sourceAlphaBlendFactor, c.blend.sourceAlpha);
        EXPECT_EQ(colour.destinationAlphaBlendFactor, c.blend.destinationAlpha);
        EXPECT_EQ(colour.alphaBlendOperation, c.blend.alpha);
    }
}

// Targets are numbered by their place in the list but addressed in creation
// order; building the technique again draws into the same target.
TEST_F(MetalTechniqueReaderTest, TextureTargetsAreRecordedByPositionAndReusedByLaterBuilds) {
    writeAsset("svc/config/effects/fx/effect", R"([{"type": "pass", "metal": "vector/df.metal"}])");
    std::string const description = R"({
        "render_targets": [{"type": "depth"},
                           {"type": "texture", "minFilter": "Linear", "magFilter": "Nearest", "wrapS": "Repeat"}],
        "render_pass": [
            {"render_target": 1, "clear_color": "00000000", "clear_stencil": 2, "clear_depth": 0.5,
             "operations": [{"type": "effect", "name": "offscreen", "effect": "fx"}]},
            {"render_target": 0, "clear_color": "#F2EFE9FF",
             "operations": [{"type": "effect", "name": "screen", "effect": "fx"}]}]})";
    auto const first = build(description);
    ASSERT_TRUE(first);
    auto const& records = manager().getRenderTargetCreateInfos(view.get());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].targetIndex, 1u);
    EXPECT_EQ(records[0].colorTextureCount, 1u);
    EXPECT_EQ(records[0].size.width, kWidth);
    EXPECT_EQ(records[0].size.height, kHeight);
    EXPECT_EQ(records[0].colorFormat, manager().getLayerFormat());
    EXPECT_EQ(records[0].minFilter, graphics::SamplerFilterType::Linear);
    EXPECT_EQ(records[0].magFilter, graphics::SamplerFilterType::Nearest);
    EXPECT_EQ(records[0].wrapS, graphics::SamplerWrapType::Repeat);
    EXPECT_EQ(records[0].wrapT, graphics::SamplerWrapType::ClampToEdge);
    EXPECT_EQ(records[0].depth.pixelFormat, mtl::MTLPixelFormatDepth32Float_Stencil8);
    auto const target = manager().getRenderTarget(view.get(), 1);
    ASSERT_TRUE(target);

    auto const& offscreen = first->getRenderPass(0);
    EXPECT_EQ(offscreen->getRenderTargetIndex(), 1u);
    EXPECT_EQ(offscreen->getClearStencil(), 2u);
    EXPECT_EQ(offscreen->getClearDepth(), 0.5);
    EXPECT_EQ(first->getRenderPass(1)->getRenderTargetIndex(), 0u);
    // The offscreen pass's pipeline draws into the target's formats.
    auto const passes = passesOf(*first, 0);
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0]->getPipeline()->getRenderPipelineDescriptor().depthAttachmentPixelFormat,
              target->getMTLDepthStencilTexture()->pixelFormat());

    auto const again = build(description);
    ASSERT_TRUE(again);
    EXPECT_EQ(manager().getRenderTargetCreateInfos(view.get()).size(), 1u);
    EXPECT_EQ(manager().getRenderTarget(view.get(), 1), target);
    EXPECT_THROW(manager().getRenderTarget(view.get(), 2), std::out_of_range);

    // Other sampler settings at the same place: a new target in the old one's place.
    std::string changed = description;
    changed.replace(changed.find("\"Repeat\""), 8, "\"Clamp\"");
    ASSERT_TRUE(build(changed));
    EXPECT_EQ(manager().getRenderTargetCreateInfos(view.get()).size(), 1u);
    EXPECT_NE(manager().getRenderTarget(view.get(), 1), target);
    EXPECT_THROW(manager().getRenderTarget(view.get(), 2), std::out_of_range);
}

// A render pass into a target the description does not create is logged and
// left without operations; the rest of the technique is built and draws.
TEST_F(MetalTechniqueReaderTest, RenderPassIntoAMissingTargetIsLoggedAndLeftEmpty) {
    writeAsset("svc/config/effects/fx/effect", R"([{"type": "pass", "metal": "vector/df.metal"}])");
    LogCapture log;
    std::shared_ptr<MetalEffectTechnique> technique;
    ASSERT_NO_THROW(technique = build(R"({"render_pass": [
        {"render_target": 2, "operations": [{"type": "effect", "name": "lost", "effect": "fx"},
                                            {"type": "command", "command": "polygon_offset"}]},
        {"render_target": 0, "clear_color": "FF0000FF",
         "operations": [{"type": "effect", "name": "kept", "effect": "fx"}]}]})"));
    ASSERT_TRUE(technique);
    EXPECT_EQ(log.count("render pass 0 draws into render target 2"), 1u);
    ASSERT_EQ(technique->getRenderPassCount(), 2u);
    EXPECT_TRUE(technique->getRenderPass(0)->getOperations().empty());
    auto const kept = passesOf(*technique, 1);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]->getName(), "kept");
    EXPECT_EQ(kept[0]->getRenderPassIndex(), 1u);

    // The view draws with it; the frame records the kept render pass only.
    view->setEffectTechnique(technique);
    engine->needDrawing();
    auto* manager = engine->getRenderingManager();
    auto const buffer = manager->getRenderCommandBuffer();
    // No view manager reports a built view here: draw the view as the frame would.
    manager->waitRenderingSemaphore();
    manager->clearRenderCommandEncoders();
    manager->setNeedClear(true);
    view->draw(true);
    manager->endRenderCommandEncoding();
    manager->swap();
    EXPECT_EQ(buffer->countOf(mtl::CommandKind::BeginRenderPass), 1u);
}

TEST_F(MetalTechniqueReaderTest, RenderPassesCountZFromTenAndTheTechniqueEndsWithItsClear) {
    writeAsset("svc/config/effects/fx/effect", R"([
        {"type": "command", "command": "polygon_offset", "offset": 1, "unit": 1},
        {"type": "pass", "metal": "vector/df.metal"}])");
    auto const technique = build(R"({"render_pass": [
        {"render_target": 0, "clear_color": "#336699CC", "clear_depth": 1.0,
         "operations": [{"type": "command", "command": "clear_depth_buffer", "depth": 1,
                         "metal": "clear_color_buffer/clear_color_buffer.metal"},
                        {"type": "command", "command": "clear_all_buffer"},
                        {"type": "effect", "name": "low", "effect": "fx", "z_order": 5},
                        {"type": "effect", "name": "high", "effect": "fx", "z_order": 100}]},
        {"render_target": 0, "operations": [{"type": "effect", "name": "second", "effect": "fx"}]}]})");
    ASSERT_TRUE(technique);
    struct Z {
        const char* name;
        std::int32_t z;
    };
    // Render pass 0: the clear at 10, the offset and "low" from 11 (5 is lower), "high" from 100.
    std::vector<std::int32_t> zs;
    for (auto const& operation : technique->getRenderPass(0)->getOperations()) {
        zs.push_back(operation->getZOrder());
    }
    EXPECT_EQ(zs, (std::vector<std::int32_t>{10, 11, 12, 100, 101}));
    for (auto const& c : std::vector<Z>{{"low", 12}, {"high", 101}, {"second", 11}}) {
        auto const& passes = technique->getPasses(c.name);
        ASSERT_EQ(passes.size(), 1u) << c.name;
        EXPECT_EQ(passes[0]->getZOrder(), c.z) << c.name;
    }
    // The built-in clear in the first drawable pass's colour, with its pipeline.
    auto const clear = std::dynamic_pointer_cast<graphics::effect::MetalClearColorBufferCommand>(
        technique->getClearCommand());
    ASSERT_TRUE(clear);
    EXPECT_EQ(clear->getColor().getRGBAColor(), 0x336699CCu);
    ASSERT_TRUE(clear->getPipeline());
    EXPECT_TRUE(clear->getPipeline()->hasRenderPipelineState());
    auto const& clearColor = technique->getRenderPass(0)->getClearColor();
    EXPECT_DOUBLE_EQ(clearColor.red, 0x33 / 255.0);
    EXPECT_DOUBLE_EQ(clearColor.alpha, 0xCC / 255.0);
}

TEST_F(MetalTechniqueReaderTest, AShaderThatDoesNotCompileIsLoggedAndItsPassStillMade) {
    writeAsset("svc/config/effects/fx/broken.metal", "this is not a shader {");
    LogCapture log;
    auto const technique = buildEffect(R"([{"type": "pass", "metal": "fx/broken.metal"}])");
    ASSERT_TRUE(technique);
    EXPECT_GE(log.count("Shader compile error["), 1u);
    auto const passes = passesOf(*technique, 0);
    ASSERT_EQ(passes.size(), 1u);
    ASSERT_TRUE(passes[0]->getPipeline());
    EXPECT_FALSE(passes[0]->getPipeline()->hasRenderPipelineState());
}

TEST_F(MetalTechniqueReaderTest, WithoutTheDescriptionTheTechniqueHasNoRenderPass) {
    auto const technique = std::dynamic_pointer_cast<MetalEffectTechnique>(reader->_makeTechnique("absent"));
    ASSERT_TRUE(technique);
    EXPECT_EQ(technique->getRenderPassCount(), 0u);
    EXPECT_TRUE(technique->getClearCommand());
}

}  // namespace
}  // namespace varmo::test::metal_app
