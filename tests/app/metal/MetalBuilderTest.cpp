// The Metal rendering description builder on a view of the Metal engine:
// pass names and kinds, the clear commands' pipelines as the layer recorded
// them, the command words, the Metal cull words and the Metal values of the
// shared render-state words; and the view-information reader the map view
// manager registers per device type.

#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "app/metal/MetalAppTestSupport.h"
#include "varmo/app/config/MapViewManager.h"
#include "varmo/app/config/builder/MetalRenderingInfoMaker.h"
#include "varmo/app/config/builder/RenderingInfoMaker.h"
#include "varmo/app/config/builder/ViewDocument.h"
#include "varmo/app/config/reader/JsonTypeReaderToMetalMapViewResult.h"
#include "varmo/content/IContentManager.h"
#include "varmo/graphics/metal/MetalGraphicsCommands.h"
#include "varmo/graphics/metal/MetalPipeline.h"
#include "varmo/graphics/metal/MetalRenderTarget.h"
#include "varmo/graphics/metal/MetalScreenPasses.h"
#include "varmo/graphics/metal/MetalStateConstants.h"

namespace varmo::test::metal_app {
namespace {

namespace mtl = platform::metal;
using app::config::builder::MetalRenderingInfoMaker;
using app::config::builder::RenderingInfoMaker;
using graphics::effect::MetalClearColorBufferCommand;
using graphics::effect::MetalClearDepthBufferCommand;
using graphics::effect::MetalClearStencilBufferCommand;
using graphics::effect::MetalPipeline;
using graphics::effect::MetalPolygonOffsetCommand;
using graphics::effect::MetalScreenPass;
using graphics::effect::MetalScreenQuadPass;
using graphics::effect::ScreenLayout;

// Feeds small JSON entries and single words to the static functions of MetalRenderingInfoMaker and
// checks the passes, commands and enumeration values that come back. Entries go through json(),
// which uses the builder's own ParseJson and records a failure without ending the test. The
// builder tests need the view and the shaders that MetalViewTest::SetUp prepares, since a clear
// command compiles its pipeline from a shader under the test's asset root. The word tests need no
// engine and are plain TESTs. The last test starts its own engine on the base fixture and looks at
// the reader registered for a map view.
Json::Value json(std::string const& text) {
    Json::Value value;
    EXPECT_TRUE(app::config::builder::detail::ParseJson(text.data(), text.data() + text.size(), value)) << text;
    return value;
}

// Entries name a shader relative to the effects folder: copyShaders puts this one at
// svc/config/effects/ plus the same path. A shader used in an entry here must also be in that
// list, or the builder gives no command.
constexpr const char* kClearShader = "clear_color_buffer/clear_color_buffer.metal";

// Adds nothing to MetalViewTest. GoogleTest takes the suite name from the fixture class, so
// deriving gives these tests a name of their own in reports and filters.
class MetalBuilderTest : public MetalViewTest {};

// The name is the base name, then an underscore and the suffix: "building" with "outline" gives
// "building_outline". A missing or empty suffix leaves "building" without a trailing underscore.
// Only the exact word "screen_quad_pass" gives a quad pass; any other word, even one that differs
// in a capital, gives a plain screen pass.
TEST_F(MetalBuilderTest, PassNamesAndKindsFollowTheEntryAndTheExactTypeWord) {
    struct Case {
        const char* entry;
        const char* type;
        const char* name;
        bool quad;
        // Compared only in rows where quad is true. In the others it is a filler, as a plain
        // screen pass has no layout checked, even when the entry carries one.
        ScreenLayout layout;
    };
    for (auto const& c : std::vector<Case>{
             {R"({"suffix_name": "outline"})", "pass", "building_outline", false, ScreenLayout::FullScreen},
             {R"({})", "pass", "building", false, ScreenLayout::FullScreen},
             {R"({"suffix_name": ""})", "anything", "building", false, ScreenLayout::FullScreen},
             {R"({})", "screen_quad_pass", "building", true, ScreenLayout::FullScreen},
             {R"({"layout": "top_left"})", "screen_quad_pass", "building", true, ScreenLayout::TopLeft},
             {R"({"layout": "top_left"})", "Screen_quad_pass", "building", false, ScreenLayout::FullScreen},
         }) {
        SCOPED_TRACE(std::string(c.entry) + " " + c.type);
        // The render pass index is 2 rather than 0, so a pass that dropped the argument and kept a
        // zero would be noticed.
        auto const pass = MetalRenderingInfoMaker::MakePass(view.get(), json(c.entry), c.type, "building", 2);
        ASSERT_TRUE(pass);
        EXPECT_EQ(pass->getName(), c.name);
        EXPECT_EQ(pass->getRenderPassIndex(), 2u);
        EXPECT_FALSE(pass->getPipeline()) << "the reader gives the pipeline";
        auto const* quad = dynamic_cast<MetalScreenQuadPass*>(pass.get());
        EXPECT_EQ(quad != nullptr, c.quad);
        // Together with the check above this asks for exactly one of the two kinds. It also means
        // the quad pass class must not derive from MetalScreenPass, or the quad rows would fail.
        EXPECT_EQ(dynamic_cast<MetalScreenPass*>(pass.get()) != nullptr, !c.quad);
        if (quad != nullptr) {
            EXPECT_EQ(quad->getLayout(), c.layout);
        }
    }
}

// The clear commands' pipelines against the builder's table, column by
// column, as the layer recorded their descriptors.
TEST_F(MetalBuilderTest, ClearCommandPipelinesFollowTheTableColumnByColumn) {
    struct Case {
        const char* name;
        std::string entry;
        // Checked against the pipeline's stencil reference in every row. The stencil rows also
        // compare it with the command's own clear value; in the depth and colour rows it is only
        // the pipeline's reference.
        std::uint32_t reference;
        // True for the colour row as well as the depth row: the colour clear's pipeline writes
        // depth too. Only the stencil clears leave depth alone.
        bool depthWrite;
        // A stencil clear to 0 uses Zero, while a clear to 3 uses Replace, which writes the
        // reference value. The depth and colour clears use Keep, so they leave the stencil
        // contents as they were.
        mtl::MTLStencilOperation operation;
        std::uint32_t fragmentBlock;  // bytes at fragment buffer 0, 0 for none
    };
    // Closes the JSON object that a row leaves open. The depth row ends at "depth": 1, and this
    // appends the "metal" key with its path and the final brace, so a row without this piece would
    // not parse.
    auto shader = [](const char* path) { return std::string(R"(, "metal": ")") + path + "\"}"; };
    std::string const depthShader = shader("clear/clear_depth.metal");
    std::string const stencilShader = shader("clear/clear_stencil.metal");
    for (auto const& c : std::vector<Case>{
             {"depth", R"({"command": "clear_depth_buffer", "depth": 1)" + depthShader, 1, true,
              mtl::MTLStencilOperationKeep, 16},
             {"stencil 0", R"({"command": "clear_stencil_buffer", "stencil": 0)" + stencilShader, 0, false,
              mtl::MTLStencilOperationZero, 0},
             {"stencil 3", R"({"command": "clear_stencil_buffer", "stencil": 3)" + stencilShader, 3, false,
              mtl::MTLStencilOperationReplace, 0},
             {"colour", R"({"command": "clear_color_buffer", "color": "FF0000FF")" + shader(kClearShader), 1,
              true, mtl::MTLStencilOperationKeep, 16},
         }) {
        SCOPED_TRACE(c.name);
        auto const command = MetalRenderingInfoMaker::MakeGraphicsCommand(view.get(), json(c.entry), 1);
        ASSERT_TRUE(command);
        // Stays null when the command is none of the three types below, and the assertion after
        // the chain then ends the test before anything is read through it.
        std::shared_ptr<MetalPipeline> pipeline;
        if (auto const* depth = dynamic_cast<MetalClearDepthBufferCommand*>(command.get())) {
            EXPECT_EQ(depth->getClearDepth(), 1.0);
            EXPECT_EQ(depth->getRenderPassIndex(), 1u);
            pipeline = depth->getPipeline();
        } else if (auto const* stencil = dynamic_cast<MetalClearStencilBufferCommand*>(command.get())) {
            EXPECT_EQ(stencil->getClearStencil(), c.reference);
            EXPECT_EQ(stencil->getRenderPassIndex(), 1u);
            pipeline = stencil->getPipeline();
        } else if (auto const* colour = dynamic_cast<MetalClearColorBufferCommand*>(command.get())) {
            // The eight hex digits of the colour word come back in the same order as one 32-bit
            // value.
            EXPECT_EQ(colour->getColor().getRGBAColor(), 0xFF0000FFu);
            EXPECT_EQ(colour->getRenderPassIndex(), 1u);
            pipeline = colour->getPipeline();
        }
        ASSERT_TRUE(pipeline);
        ASSERT_TRUE(pipeline->hasRenderPipelineState());
        auto const& fragmentBuffers = pipeline->getFragmentParameters(mtl::MTLArgumentTypeBuffer);
        // Looks the index up with count first because at() throws on a missing key. A missing
        // block counts as size 0, which is what the stencil rows expect.
        EXPECT_EQ(fragmentBuffers.count(0) != 0 ? fragmentBuffers.at(0)->size : 0u, c.fragmentBlock);

        // Rasterise options.
        EXPECT_EQ(pipeline->getFrontFacingWinding(), mtl::MTLWindingCounterClockwise);
        // With culling off the strip is drawn whichever way it winds, so the clear does not depend
        // on the winding checked above.
        EXPECT_EQ(pipeline->getCullMode(), mtl::MTLCullModeNone);
        EXPECT_EQ(pipeline->getTriangleFillMode(), mtl::MTLTriangleFillModeFill);
        EXPECT_EQ(pipeline->getPrimitiveType(), mtl::MTLPrimitiveTypeTriangleStrip);

        // Depth-stencil options: formats from render target 0.
        auto const& descriptor = pipeline->getRenderPipelineDescriptor();
        // The command was made for render pass 1, yet its formats are compared with target 0: the
        // pass index does not choose the target here. One texture holds both depth and stencil, so
        // both attachment formats must equal its single pixel format. Metal needs the pipeline's
        // formats to match those of the attachments it draws to.
        auto const depthFormat = manager().getRenderTarget(view.get(), 0)->getMTLDepthStencilTexture()->pixelFormat();
        EXPECT_EQ(descriptor.depthAttachmentPixelFormat, depthFormat);
        EXPECT_EQ(descriptor.stencilAttachmentPixelFormat, depthFormat);
        EXPECT_EQ(pipeline->getStencilReferenceValue(), c.reference);
        auto const& depthStencil = pipeline->getDepthStencilDescriptor();
        EXPECT_EQ(depthStencil.depthWriteEnabled, c.depthWrite);
        // A clear has to replace whatever depth is stored, so no stored value may reject its
        // fragments.
        EXPECT_EQ(depthStencil.depthCompareFunction, mtl::MTLCompareFunctionAlways);
        // Metal picks the front or back stencil state by the facing of the triangle. As neither
        // face is culled, both must hold the same settings for the clear to give one result.
        for (auto const* face : {&depthStencil.frontFaceStencil, &depthStencil.backFaceStencil}) {
            EXPECT_EQ(face->readMask, 0xFFu);
            EXPECT_EQ(face->writeMask, 0xFFu);
            EXPECT_EQ(face->stencilCompareFunction, mtl::MTLCompareFunctionAlways);
            // Stencil and depth both compare with Always, so only the pass operation can be
            // reached. The two failure operations are still expected to be the same, which keeps
            // the result independent of the comparisons.
            EXPECT_EQ(face->stencilFailureOperation, c.operation);
            EXPECT_EQ(face->depthFailureOperation, c.operation);
            EXPECT_EQ(face->depthStencilPassOperation, c.operation);
        }

        // Colour attachment options: the layer's format and the blend factors.
        auto const& colour = descriptor.colorAttachments[0];
        EXPECT_EQ(colour.pixelFormat, manager().getLayerFormat());
        EXPECT_EQ(colour.writeMask, mtl::MTLColorWriteMaskAll);
        // Blending stays on for clears. A fragment with alpha 1 gets factors 1 and 0 and replaces
        // the target, while one with alpha 0.5 would mix half and half with what is there.
        EXPECT_TRUE(colour.blendingEnabled);
        // This constant matters only to blend factors that refer to the blend colour, and none of
        // the factors checked below does.
        EXPECT_EQ(pipeline->getBlendColor().getRGBAColor(), 0xFFFFFFFFu);
        EXPECT_EQ(colour.sourceRGBBlendFactor, mtl::MTLBlendFactorSourceAlpha);
        EXPECT_EQ(colour.destinationRGBBlendFactor, mtl::MTLBlendFactorOneMinusSourceAlpha);
        EXPECT_EQ(colour.rgbBlendOperation, mtl::MTLBlendOperationAdd);
        EXPECT_EQ(colour.sourceAlphaBlendFactor, mtl::MTLBlendFactorSourceAlpha);
        EXPECT_EQ(colour.destinationAlphaBlendFactor, mtl::MTLBlendFactorOneMinusSourceAlpha);
        EXPECT_EQ(colour.alphaBlendOperation, mtl::MTLBlendOperationAdd);
    }
}

// Each entry lacks one thing: a shader file that can be found, the "metal" key, a known command
// word in the exact case, or the command itself. The result must be an empty pointer, not an
// exception. The two rows with a wrong word name a shader that exists, so only the word can be the
// reason they give nothing.
TEST_F(MetalBuilderTest, CommandsWithoutTheirShaderOrWordGiveNothing) {
    for (const char* entry : {
             R"({"command": "clear_depth_buffer", "depth": 1, "metal": "missing/clear.metal"})",
             R"({"command": "clear_color_buffer", "color": "FF0000FF"})",
             R"({"command": "clear_stencil_buffer", "stencil": 1, "metal": "../../../etc/passwd"})",
             R"({"command": "clear_all_buffer", "metal": "clear_color_buffer/clear_color_buffer.metal"})",
             R"({"command": "Clear_depth_buffer", "metal": "clear_color_buffer/clear_color_buffer.metal"})",
             R"({})",
         }) {
        EXPECT_FALSE(MetalRenderingInfoMaker::MakeGraphicsCommand(view.get(), json(entry), 0)) << entry;
    }
    // A polygon offset needs no shader.
    auto const offset = std::dynamic_pointer_cast<MetalPolygonOffsetCommand>(MetalRenderingInfoMaker::MakeGraphicsCommand(
        view.get(), json(R"({"command": "polygon_offset", "offset": 1.5, "unit": 2})"), 3));
    ASSERT_TRUE(offset);
    // The "offset" key becomes the factor and "unit" becomes the units. Both 1.5 and 2 have exact
    // float values, so plain equality is enough.
    EXPECT_EQ(offset->getFactor(), 1.5f);
    EXPECT_EQ(offset->getUnits(), 2.0f);
    EXPECT_EQ(offset->getRenderPassIndex(), 3u);
}

// JsonCpp throws when a negative number is read as unsigned, so the builder has to deal with the
// sign first. Here -4 must end up as a clear value of 0.
TEST_F(MetalBuilderTest, NegativeStencilValuesClearToZeroInsteadOfThrowing) {
    auto const command = std::dynamic_pointer_cast<MetalClearStencilBufferCommand>(MetalRenderingInfoMaker::MakeGraphicsCommand(
        view.get(), json(std::string(R"({"command": "clear_stencil_buffer", "stencil": -4, "metal": ")") + kClearShader + "\"}"),
        0));
    ASSERT_TRUE(command);
    EXPECT_EQ(command->getClearStencil(), 0u);
    // The operation has to follow the corrected value: -4 becomes 0, which selects Zero just as an
    // entry with 0 does, and not Replace.
    EXPECT_EQ(command->getPipeline()->getDepthStencilDescriptor().frontFaceStencil.depthStencilPassOperation,
              mtl::MTLStencilOperationZero);
}

// Words match exactly, and an unknown, empty or capitalised word falls back to culling back faces.
// Metal has no mode that culls both faces, so "frontAndBack" gives None.
TEST(MetalBuilderWords, CullWordsGiveMetalCullModes) {
    struct Case {
        const char* word;
        mtl::MTLCullMode mode;
    };
    for (auto const& c : std::vector<Case>{{"none", mtl::MTLCullModeNone},
                                           {"front", mtl::MTLCullModeFront},
                                           {"frontAndBack", mtl::MTLCullModeNone},
                                           {"back", mtl::MTLCullModeBack},
                                           {"", mtl::MTLCullModeBack},
                                           {"None", mtl::MTLCullModeBack}}) {
        // The quotes make the empty word visible in a failure message.
        EXPECT_EQ(MetalRenderingInfoMaker::GetCullMode(c.word), c.mode) << '"' << c.word << '"';
    }
}

// One set of tables under both builders' names.
TEST(MetalBuilderWords, SharedWordsGiveTheSameValuesUnderBothBuilders) {
    // Each word goes through all eight functions, also those it does not belong to, so the
    // fallback values are compared as well as the matches. The test asks only that both builders
    // agree, not which value a word gives; that is why unknown words and two spellings of one
    // operation can stand in the list.
    for (const char* word :
         {"left", "bottom_right", "always", "not_equal", "Always", "one", "zero", "source_alpha",
          "one_minus_source_alpha", "max", "reverse_subtract", "dcrement_saturate", "decrement_saturate", "set",
          "keep", "screen", "decal", "diffuse4", "diffuse5", "Repeat", "Linear", "", "junk"}) {
        SCOPED_TRACE(word);
        EXPECT_EQ(MetalRenderingInfoMaker::GetScreenLayout(word), RenderingInfoMaker::GetScreenLayout(word));
        EXPECT_EQ(MetalRenderingInfoMaker::GetCompareMode(word), RenderingInfoMaker::GetCompareMode(word));
        EXPECT_EQ(MetalRenderingInfoMaker::GetBlendFactor(word), RenderingInfoMaker::GetBlendFactor(word));
        EXPECT_EQ(MetalRenderingInfoMaker::GetBlendMode(word), RenderingInfoMaker::GetBlendMode(word));
        EXPECT_EQ(MetalRenderingInfoMaker::GetStencilOperation(word), RenderingInfoMaker::GetStencilOperation(word));
        EXPECT_EQ(MetalRenderingInfoMaker::GetTextureLayer(word), RenderingInfoMaker::GetTextureLayer(word));
        EXPECT_EQ(MetalRenderingInfoMaker::GetSamplerWrapType(word), RenderingInfoMaker::GetSamplerWrapType(word));
        EXPECT_EQ(MetalRenderingInfoMaker::GetSamplerFilterType(word),
                  RenderingInfoMaker::GetSamplerFilterType(word));
    }
}

// The Metal values the words' engine values stand for, by Metal's own names.
TEST(MetalBuilderWords, RenderStateWordsReachMetalAsTheStatesTheyName) {
    // The checks in this test run through two tables: the builder turns the word into an engine
    // value, and the ToMetal functions turn that into Metal's. Comparing only the end result
    // catches a wrong entry in either one.
    struct Compare {
        const char* word;
        mtl::MTLCompareFunction function;
    };
    for (auto const& c : std::vector<Compare>{{"always", mtl::MTLCompareFunctionAlways},
                                              {"equal", mtl::MTLCompareFunctionEqual},
                                              {"greater", mtl::MTLCompareFunctionGreater},
                                              {"greater_equal", mtl::MTLCompareFunctionGreaterEqual},
                                              {"less", mtl::MTLCompareFunctionLess},
                                              {"less_equal", mtl::MTLCompareFunctionLessEqual},
                                              {"never", mtl::MTLCompareFunctionNever},
                                              {"not_equal", mtl::MTLCompareFunctionNotEqual}}) {
        EXPECT_EQ(graphics::ToMetalCompareFunction(MetalRenderingInfoMaker::GetCompareMode(c.word)), c.function)
            << c.word;
    }
    struct Factor {
        const char* word;
        mtl::MTLBlendFactor factor;
    };
    for (auto const& c : std::vector<Factor>{{"destination_alpha", mtl::MTLBlendFactorDestinationAlpha},
                                             {"destination_color", mtl::MTLBlendFactorDestinationColor},
                                             {"one", mtl::MTLBlendFactorOne},
                                             {"one_minus_destination_alpha", mtl::MTLBlendFactorOneMinusDestinationAlpha},
                                             {"one_minus_destination_color", mtl::MTLBlendFactorOneMinusDestinationColor},
                                             {"one_minus_source_alpha", mtl::MTLBlendFactorOneMinusSourceAlpha},
                                             {"one_minus_source_color", mtl::MTLBlendFactorOneMinusSourceColor},
                                             {"source_alpha", mtl::MTLBlendFactorSourceAlpha},
                                             {"source_color", mtl::MTLBlendFactorSourceColor},
                                             {"zero", mtl::MTLBlendFactorZero}}) {
        EXPECT_EQ(graphics::ToMetalBlendFactor(MetalRenderingInfoMaker::GetBlendFactor(c.word)), c.factor) << c.word;
    }
    struct Operation {
        const char* word;
        mtl::MTLBlendOperation operation;
    };
    // Metal's Subtract takes the destination from the source and ReverseSubtract the source from
    // the destination, so swapping these two rows would flip the sign of the result.
    for (auto const& c : std::vector<Operation>{{"add", mtl::MTLBlendOperationAdd},
                                                {"subtract", mtl::MTLBlendOperationSubtract},
                                                {"reverse_subtract", mtl::MTLBlendOperationReverseSubtract},
                                                {"min", mtl::MTLBlendOperationMin},
                                                {"max", mtl::MTLBlendOperationMax}}) {
        EXPECT_EQ(graphics::ToMetalBlendOperation(MetalRenderingInfoMaker::GetBlendMode(c.word)), c.operation)
            << c.word;
    }
    // A value cast from outside an enumeration does not read past a table.
    EXPECT_EQ(graphics::ToMetalCompareFunction(static_cast<graphics::CompareMode>(-1)),
              mtl::MTLCompareFunctionAlways);
}

// A map view on the Metal back end reads its document with the Metal reader
// (the OpenGL ES views keep theirs: the view manager tests).
TEST_F(MetalAppTest, MapViewManagerRegistersTheMetalReaderOnDeviceType3) {
    // The base fixture does not make an engine, so the test does it here. No shaders are copied,
    // as the reader is only looked up and never asked to read a document.
    makeEngine();
    auto const view = makeView("map");
    ASSERT_TRUE(view);
    // The manager gets raw pointers to the engine and the view. Both must outlive it, which holds
    // because it is a local declared after the view, and the engine goes in TearDown.
    auto manager = std::make_shared<app::config::MapViewManager>(engine.get(), view.get());
    manager->initialize();
    // The lookup comes after initialize(), which registers the reader. The key carries the view's
    // name, "map", so renaming the view above means changing this string too.
    auto const& reader = view->getContentManager()->getTypeReader("ViewManager_map");
    EXPECT_TRUE(std::dynamic_pointer_cast<app::config::reader::JsonTypeReaderToMetalMapViewResult>(reader));
    // Released by hand while the view and engine are still alive; TearDown only stops and releases
    // the engine.
    manager->release();
}

}  // namespace
}  // namespace varmo::test::metal_app
