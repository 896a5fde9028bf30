// The Metal panorama view document reader on a view of the Metal engine
// (the project's Metal layer records and validates, it does not rasterise):
// texture render targets and the render passes drawing into them, the
// pipeline states of effect elements, line primitives, missing shaders,
// render passes naming no target, hostile Metal keys and the packaged
// technique "pano". A small technique, effect and Metal source are written
// into the test's asset root.

#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "app/metal/MetalAppTestSupport.h"
#include "support/LogCapture.h"
#include "varmo/app/config/builder/PanoramaViewResult.h"
#include "varmo/app/config/factory/PanoramaViewReaderFactory.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/content/reader/ITypeReader.h"
#include "varmo/graphics/effect/IEffectPass.h"
#include "varmo/graphics/metal/MetalEffectTechnique.h"
#include "varmo/graphics/metal/MetalPassBase.h"
#include "varmo/graphics/metal/MetalPipeline.h"
#include "varmo/graphics/metal/MetalRenderTarget.h"
#include "varmo/platform/metal/MTLCommandBuffer.h"
#include "varmo/scene/terrain/ITerrain.h"

namespace varmo::test::metal_app {
namespace {

namespace mtl = platform::metal;
using app::config::builder::PanoramaViewResult;
using graphics::effect::MetalEffectTechnique;
using graphics::effect::MetalPassBase;

// Flat white over positions of the PT layout.
constexpr const char* kFlatShader = R"(#include <metal_stdlib>
using namespace metal;

struct PTVertex {
    packed_float3 a_position;
    packed_float2 a_uv;
};

struct FlatVaryings {
    float4 clip [[position]];
};

vertex FlatVaryings vertexFunc(const device PTVertex* vertex_in [[buffer(0)]], uint vid [[vertex_id]])
{
    FlatVaryings out;
    out.clip = float4(float3(vertex_in[vid].a_position), 1.0);
    return out;
}

fragment float4 fragmentFunc(FlatVaryings in [[stage_in]])
{
    return float4(1.0, 1.0, 1.0, 1.0);
}
)";

// Written as the asset "sphere_t", the terrain system that every document put together by read()
// names.
constexpr const char* kTerrain = R"({"type": "panorama_sphere", "tile_system": "panorama_sphere",
    "origin": [0.0, 0.0], "max_level": 2, "root_size": 32.0, "root_scale": 1.0,
    "visible_tile_resolution": 512, "unvisible_tile_resolution": 2048, "base_level": 0})";

// Each helper rests on the one before: buildEffect() writes an effect and wraps it in a technique
// for build(), which writes that technique and has read() run a panorama document naming it. An
// empty pointer comes back through the whole chain, so a test can expect nullptr from any of the
// three when the document is refused.
class MetalPanoramaReaderTest : public MetalViewTest {
protected:
    void SetUp() override {
        MetalViewTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so without
        // this check the lines below would go on to use a view that may not exist.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        writeAsset("svc/config/terrains/sphere_t", kTerrain);
        writeAsset("svc/config/effects/flat/flat.metal", kFlatShader);
        // The reader is given the view as a raw pointer, so it must be let go while the view is
        // still there; TearDown keeps that order.
        reader =
            app::config::factory::PanoramaViewReaderFactory::CreateJsonTypeReaderToMetalPanoramaViewResult(
                view.get(), "wayscope");
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a skipped or failed SetUp, and then no reader was
        // made.
        if (reader) {
            reader->release();
            reader.reset();
        }
        MetalViewTest::TearDown();
    }

    // The result of a document naming the technique, or an empty pointer
    // for the null result.
    std::shared_ptr<PanoramaViewResult> read(std::string const& technique) {
        // The name is spliced in unescaped, so it must hold no quote or backslash. The terrain and
        // the panorama part stay the same for every test; only the technique varies.
        std::string const text = R"({"terrain": {"system": "sphere_t"}, "technique": ")" + technique + R"(",
            "panorama": {"basepanorama": {"name": "base", "layers": [{"name": "tile", "layer": "pano_tile"}]}}})";
        auto bytes = std::make_shared<base::container::ByteArray>(static_cast<unsigned>(text.size()));
        bytes->writeBuffer(text.data(), static_cast<unsigned>(text.size()));
        // Back to the first byte, so that the reader starts at the head of the document and not
        // where the writing stopped.
        bytes->setPosition(0);
        // The callback fills this local by reference and the count is checked straight after
        // read(), so the result has to be delivered before read() returns.
        std::vector<std::shared_ptr<base::object::IObject>> delivered;
        auto callback = std::make_shared<content::reader::ITypeReader::Callback>(
            [&delivered](std::shared_ptr<base::object::IObject> object) { delivered.push_back(std::move(object)); });
        reader->read(bytes, nullptr, callback);
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. Two deliveries, or none, are a test failure here even though the helper
        // still returns.
        EXPECT_EQ(delivered.size(), 1u);
        // The null result is one particular object, known by identity, so it is compared with
        // getNullData() and turned into an empty pointer. A refused document therefore still
        // counts as one delivery.
        if (delivered.empty() || delivered.front() == reader->getNullData()) {
            return nullptr;
        }
        return std::dynamic_pointer_cast<PanoramaViewResult>(delivered.front());
    }
    // The technique of the description written here, under a name of its
    // own (the asset manager keeps what it read).
    std::shared_ptr<MetalEffectTechnique> build(std::string const& technique) {
        // The counter is raised before use and shared with buildEffect(), so a first buildEffect()
        // call writes effect "fx1" and then technique "t2".
        std::string const name = "t" + std::to_string(++files);
        writeAsset("svc/config/techniques/" + name, technique);
        auto const result = read(name);
        // Empty both for the null result and for a technique that is not a Metal one.
        return result ? std::dynamic_pointer_cast<MetalEffectTechnique>(result->technique) : nullptr;
    }
    // One render pass into the drawable running an effect of `elements`.
    std::shared_ptr<MetalEffectTechnique> buildEffect(std::string const& elements) {
        std::string const effect = "fx" + std::to_string(++files);
        // `elements` is the whole effect file, so callers pass a complete JSON array, brackets
        // included.
        writeAsset("svc/config/effects/" + effect + "/effect", elements);
        return build(R"({"render_pass": [{"render_target": 0, "clear_color": "#102030FF",
            "operations": [{"type": "effect", "name": "fx", "effect": ")" + effect + R"(", "z_order": 0}]}]})");
    }

    // Made in SetUp for the test's own view; it needs release() before the pointer is dropped.
    std::shared_ptr<content::reader::ITypeReader> reader;
    // Starts again at 0 for each test, since GoogleTest makes a new fixture object for every one.
    int files = 0;
};

TEST_F(MetalPanoramaReaderTest, TextureTargetsTakeTheirListPlacesAndAPassDrawsIntoTheSecond) {
    auto const technique = build(R"({"clear_depth": 0.25, "clear_stencil": 3,
        "render_targets": [{"type": "screen", "name": "screen"},
                           {"type": "texture", "name": "first", "minFilter": "Linear", "magFilter": "Linear"},
                           {"type": "texture", "name": "second", "minFilter": "Nearest", "magFilter": "Nearest"}],
        "render_pass": [
            {"render_target": 2, "clear_color": "00000000", "clear_depth": 0.5, "clear_stencil": 9,
             "operations": [{"type": "effect", "name": "offscreen", "effect": "fx"}]},
            {"render_target": 0, "clear_color": "#F2EFE9FF", "operations": []}]})");
    ASSERT_TRUE(technique);
    auto const& records = manager().getRenderTargetCreateInfos(view.get());
    // Three targets are listed but two are recorded: the screen at place 0 gets no record, and the
    // textures keep their list places 1 and 2 instead of being renumbered from 0.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].targetIndex, 1u);
    EXPECT_EQ(records[1].targetIndex, 2u);
    EXPECT_EQ(records[1].minFilter, graphics::SamplerFilterType::Nearest);
    auto const second = manager().getRenderTarget(view.get(), 2);
    ASSERT_TRUE(second);
    // Two list places must not share one texture target.
    EXPECT_NE(second, manager().getRenderTarget(view.get(), 1));
    ASSERT_EQ(technique->getRenderPassCount(), 2u);
    EXPECT_EQ(technique->getRenderPass(0)->getRenderTargetIndex(), 2u);
    EXPECT_EQ(technique->getRenderPass(1)->getRenderTargetIndex(), 0u);
    // Depth and stencil from the top of the description, for every render pass.
    for (std::uint32_t index : {0u, 1u}) {
        // Render pass 0 asks for 0.5 and 9 of its own and render pass 1 asks for nothing; both
        // must come out as 0.25 and 3.
        EXPECT_DOUBLE_EQ(technique->getRenderPass(index)->getClearDepth(), 0.25);
        EXPECT_EQ(technique->getRenderPass(index)->getClearStencil(), 3u);
    }
}

// Render states of an effect element, read back from the pipeline
// descriptors the layer recorded: the defaults without "stencil", "depth"
// and "blend", and the three objects through the word tables.
TEST_F(MetalPanoramaReaderTest, ElementStatesBecomePipelineStatesWithSourceAlphaDefaults) {
    // One row: the JSON added to the element, then the state expected from it. `stencilOperation`
    // stands for the stencil fail, depth fail and pass operations alike, and the stencil values
    // are expected on both faces.
    struct Case {
        const char* keys;
        bool depthWrite;
        mtl::MTLCompareFunction depthCompare;
        std::uint32_t readMask, writeMask, reference;
        mtl::MTLCompareFunction stencilCompare;
        mtl::MTLStencilOperation stencilOperation;
        mtl::MTLBlendFactor source, destination, sourceAlpha, destinationAlpha;
        mtl::MTLBlendOperation rgb, alpha;
    };
    // The first row adds no keys and pins the defaults, where the reference is 1 although both
    // masks are 0. In the second, "mask" 255 becomes the read mask, "write" 15 the write mask and
    // "ref" 4 the reference; its stencil object names no comparison or operation, yet NotEqual and
    // Replace are expected.
    for (auto const& c : std::vector<Case>{
             {"", false, mtl::MTLCompareFunctionAlways, 0, 0, 1, mtl::MTLCompareFunctionAlways,
              mtl::MTLStencilOperationKeep, mtl::MTLBlendFactorSourceAlpha, mtl::MTLBlendFactorOneMinusSourceAlpha,
              mtl::MTLBlendFactorSourceAlpha, mtl::MTLBlendFactorOneMinusSourceAlpha, mtl::MTLBlendOperationAdd,
              mtl::MTLBlendOperationAdd},
             {R"(, "stencil": {"mask": 255, "write": 15, "ref": 4}, "depth": {"write": true, "compare": "less"},
                 "blend": {"source": "one", "dest": "zero", "source_alpha": "zero", "dest_alpha": "one",
                           "mode_rgb": "subtract", "mode_alpha": "max"})",
              true, mtl::MTLCompareFunctionLess, 255, 15, 4, mtl::MTLCompareFunctionNotEqual,
              mtl::MTLStencilOperationReplace, mtl::MTLBlendFactorOne, mtl::MTLBlendFactorZero,
              mtl::MTLBlendFactorZero, mtl::MTLBlendFactorOne, mtl::MTLBlendOperationSubtract,
              mtl::MTLBlendOperationMax},
         }) {
        SCOPED_TRACE(c.keys);
        // The element is left open after "cull", so `keys` must be empty or begin with a comma;
        // the text added last closes the object and the array.
        auto const technique = buildEffect(std::string(R"([{"type": "pass", "metal": "flat/flat.metal",
            "vertex_preset": "PT", "cull": "none")") + c.keys + "}]");
        ASSERT_TRUE(technique);
        auto const passes = passesOf(*technique, 0);
        ASSERT_EQ(passes.size(), 1u);
        auto const& pipeline = *passes[0]->getPipeline();
        ASSERT_TRUE(pipeline.hasRenderPipelineState());
        // Winding, cull mode, fill mode and primitive type do not depend on the row: the added
        // keys must leave them alone.
        EXPECT_EQ(pipeline.getFrontFacingWinding(), mtl::MTLWindingCounterClockwise);
        EXPECT_EQ(pipeline.getCullMode(), mtl::MTLCullModeNone);
        EXPECT_EQ(pipeline.getTriangleFillMode(), mtl::MTLTriangleFillModeFill);
        EXPECT_EQ(pipeline.getPrimitiveType(), mtl::MTLPrimitiveTypeTriangle);
        EXPECT_EQ(pipeline.getRenderPipelineDescriptor().inputPrimitiveTopology,
                  mtl::MTLPrimitiveTopologyClassTriangle);

        auto const& depthStencil = pipeline.getDepthStencilDescriptor();
        EXPECT_EQ(depthStencil.depthWriteEnabled, c.depthWrite);
        EXPECT_EQ(depthStencil.depthCompareFunction, c.depthCompare);
        EXPECT_EQ(pipeline.getStencilReferenceValue(), c.reference);
        // The description has one stencil object and no separate faces, so front and back have to
        // carry the same state.
        for (auto const* face : {&depthStencil.frontFaceStencil, &depthStencil.backFaceStencil}) {
            EXPECT_EQ(face->readMask, c.readMask);
            EXPECT_EQ(face->writeMask, c.writeMask);
            EXPECT_EQ(face->stencilCompareFunction, c.stencilCompare);
            EXPECT_EQ(face->stencilFailureOperation, c.stencilOperation);
            EXPECT_EQ(face->depthFailureOperation, c.stencilOperation);
            EXPECT_EQ(face->depthStencilPassOperation, c.stencilOperation);
        }
        auto const& colour = pipeline.getRenderPipelineDescriptor().colorAttachments[0];
        // Metal requires a pipeline's colour format to match the attachment it draws into, here
        // the layer's.
        EXPECT_EQ(colour.pixelFormat, manager().getLayerFormat());
        EXPECT_EQ(colour.writeMask, mtl::MTLColorWriteMaskAll);
        // Blending is on even in the first row, which has no "blend" key; the factors there are
        // source alpha and one minus source alpha, for colour and alpha alike.
        EXPECT_TRUE(colour.blendingEnabled);
        EXPECT_EQ(pipeline.getBlendColor().getRGBAColor(), 0xFFFFFFFFu);
        EXPECT_EQ(colour.sourceRGBBlendFactor, c.source);
        EXPECT_EQ(colour.destinationRGBBlendFactor, c.destination);
        EXPECT_EQ(colour.sourceAlphaBlendFactor, c.sourceAlpha);
        EXPECT_EQ(colour.destinationAlphaBlendFactor, c.destinationAlpha);
        EXPECT_EQ(colour.rgbBlendOperation, c.rgb);
        EXPECT_EQ(colour.alphaBlendOperation, c.alpha);
    }
}

TEST_F(MetalPanoramaReaderTest, LinesPickLinePrimitivesAndAMissingShaderSkipsItsPassWithoutAZOrder) {
    // Of the four elements only "a" and "b" name the shader written in SetUp. "missing" names a
    // file the test never writes, and "outside" a path climbing up out of its folder; both should
    // drop out without costing the technique its other passes.
    auto const technique = buildEffect(R"([
        {"type": "pass", "suffix_name": "a", "metal": "flat/flat.metal", "vertex_preset": "PT",
         "primitive": "lines"},
        {"type": "pass", "suffix_name": "missing", "metal": "flat/missing.metal"},
        {"type": "pass", "suffix_name": "outside", "metal": "../../../outside.metal"},
        {"type": "pass", "suffix_name": "b", "metal": "flat/flat.metal", "vertex_preset": "PT"}])");
    ASSERT_TRUE(technique);
    auto const passes = passesOf(*technique, 0);
    ASSERT_EQ(passes.size(), 2u);
    // A pass is named after its operation and its suffix: "fx" and "a" give "fx_a".
    EXPECT_EQ(passes[0]->getName(), "fx_a");
    EXPECT_EQ(passes[0]->getZOrder(), 10);
    EXPECT_EQ(passes[0]->getPipeline()->getPrimitiveType(), mtl::MTLPrimitiveTypeLine);
    EXPECT_EQ(passes[0]->getPipeline()->getRenderPipelineDescriptor().inputPrimitiveTopology,
              mtl::MTLPrimitiveTopologyClassLine);
    EXPECT_EQ(passes[1]->getName(), "fx_b");
    // "b" is the fourth element but the second pass built, so it follows "a" at 11; had the two
    // skipped elements used up numbers it would be 13.
    EXPECT_EQ(passes[1]->getZOrder(), 11);
    // Without a "primitive" key the pass falls back to triangles, whatever an earlier element
    // chose.
    EXPECT_EQ(passes[1]->getPipeline()->getPrimitiveType(), mtl::MTLPrimitiveTypeTriangle);
}

// A render pass naming a target the description does not create makes the
// document unusable instead of an exception out of read.
TEST_F(MetalPanoramaReaderTest, ARenderPassIntoNoTargetGivesTheNullResult) {
    // The effect exists and has a valid shader, so the render target is the only thing left for
    // the reader to refuse.
    writeAsset("svc/config/effects/fx/effect", R"([{"type": "pass", "metal": "flat/flat.metal"}])");
    // Has to be in place before read(), or the message counted below would go by unseen.
    LogCapture log;
    // Two targets are listed, so 0 and 1 are the valid places and 5 lies past them. The first
    // render pass is sound, which shows that one bad pass refuses the whole document.
    std::string const into = R"({"render_targets": [{"type": "screen"}, {"type": "texture"}],
        "render_pass": [{"render_target": 0, "operations": []},
                        {"render_target": 5, "operations": [{"type": "effect", "name": "lost", "effect": "fx"}]}]})";
    writeAsset("svc/config/techniques/into_nothing", into);
    EXPECT_EQ(read("into_nothing"), nullptr);
    // Render passes are counted from 0 in the message, so the second one is "render pass 1".
    EXPECT_EQ(log.count("render pass 1 draws into render target 5"), 1u);
}

TEST_F(MetalPanoramaReaderTest, MetalKeysOfTheWrongJsonTypeGiveTheNullResult) {
    // Each fragment is valid JSON with a value of the wrong kind. The last repeats the key "metal"
    // after a good path, so it tests the object only if the later of two equal keys counts.
    for (const char* keys : {R"("depth": {"write": "yes"})", R"("primitive": ["lines"])", R"("blend": "none")",
                             R"("metal": {"file": "flat/flat.metal"})"}) {
        SCOPED_TRACE(keys);
        // Unlike a missing shader, which costs only its own pass, a key of the wrong type makes
        // the whole result null.
        EXPECT_EQ(buildEffect(std::string(R"([{"type": "pass", "metal": "flat/flat.metal", )") + keys + "}]"),
                  nullptr);
    }
}

// The packaged technique "pano" and its three effects.
TEST_F(MetalPanoramaReaderTest, PackagedPanoClearsWithTheTopLevelValuesAndHoldsItsThreeEffects) {
    for (const char* asset : {"svc/config/techniques/pano", "svc/config/effects/sphere/effect",
                              "svc/config/effects/textured/effect", "svc/config/effects/sprite/effect"}) {
        copyAsset(asset);
    }
    // Read under its own name and not through build(), which would write a new technique.
    auto const result = read("pano");
    ASSERT_TRUE(result);
    auto const technique = std::dynamic_pointer_cast<MetalEffectTechnique>(result->technique);
    ASSERT_TRUE(technique);
    ASSERT_EQ(technique->getRenderPassCount(), 1u);
    auto const& renderPass = *technique->getRenderPass(0);
    auto const clear = renderPass.getClearColor();
    EXPECT_DOUBLE_EQ(clear.red, 0.0);
    EXPECT_DOUBLE_EQ(clear.alpha, 1.0);
    EXPECT_DOUBLE_EQ(renderPass.getClearDepth(), 1.0);
    EXPECT_EQ(renderPass.getClearStencil(), 0u);
    // Passes are looked up by operation name, which need not match the effect's: the copied effect
    // folders are "sphere", "textured" and "sprite", while the names here are "sphere", "shape"
    // and "sprite".
    for (auto const& [name, z] : std::vector<std::pair<std::string, std::int32_t>>{
             {"sphere", 100}, {"shape", 200}, {"sprite", 300}}) {
        auto const& passes = technique->getPasses(name);
        ASSERT_EQ(passes.size(), 1u) << name;
        EXPECT_EQ(passes[0]->getZOrder(), z) << name;
        auto const* metal = dynamic_cast<MetalPassBase*>(passes[0].get());
        ASSERT_NE(metal, nullptr);
        EXPECT_TRUE(metal->getPipeline()->hasRenderPipelineState()) << name;
    }

    // A frame drawn with it opens its render pass with those clear values.
    view->setEffectTechnique(technique);
    auto* rendering = engine->getRenderingManager();
    // Taken before the frame and held on to, because its log is read only after swap().
    auto const buffer = rendering->getRenderCommandBuffer();
    rendering->waitRenderingSemaphore();
    rendering->clearRenderCommandEncoders();
    // Asks for the clear whose load action and values are checked below.
    rendering->setNeedClear(true);
    view->draw(true);
    // Metal wants encoding ended before a command buffer is committed, so this comes ahead of
    // swap().
    rendering->endRenderCommandEncoding();
    rendering->swap();
    std::size_t begun = 0;
    for (auto const& record : buffer->commandLog()) {
        if (record.kind != mtl::CommandKind::BeginRenderPass) {
            continue;
        }
        ++begun;
        auto const& pass = buffer->renderPassOf(record);
        EXPECT_EQ(pass.colorAttachments()[0].loadAction(), mtl::MTLLoadActionClear);
        EXPECT_DOUBLE_EQ(pass.colorAttachments()[0].clearColor().red, 0.0);
        EXPECT_DOUBLE_EQ(pass.colorAttachments()[0].clearColor().alpha, 1.0);
        EXPECT_DOUBLE_EQ(pass.depthAttachment().clearDepth(), 1.0);
        EXPECT_EQ(pass.stencilAttachment().clearStencil(), 0u);
    }
    // Without this count the checks in the loop would pass unnoticed on a frame that opened no
    // render pass; the technique has one, so exactly one must begin.
    EXPECT_EQ(begun, 1u);
}

}  // namespace
}  // namespace varmo::test::metal_app
