/*
 * Compiles small Metal shader assets and checks what a pipeline makes of them, in three steps. A
 * shader library turns source text into vertex and fragment functions, the pipeline's constructor
 * and option setters fill its descriptors, and makePipeline builds the state objects and reflects
 * the shader arguments into parameter maps. Options have to be set before makePipeline, because
 * the state objects are built from the descriptors as they stand then. The later tests bind a
 * built pipeline to a command encoder and read the recorded commands back, or size their buffers
 * from the reflected parameters.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/metal/MetalTestSupport.h"
#include "support/LogCapture.h"
#include "varmo/graphics/metal/MetalPipeline.h"
#include "varmo/graphics/metal/MetalShaderLibrary.h"
#include "DataPaths.h"

namespace varmo::graphics::effect {
namespace {

using namespace varmo::platform::metal;
using buffer::VertexSemantic;

// Streams do not throw by default, so an asset that cannot be opened comes back as an empty string
// and nothing is reported here.
std::string readAsset(std::string const& name) {
    std::ifstream in(std::string(VARMO_METAL_TEST_ASSETS) + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Opens the protected helpers for hand-made argument records.
class PipelinePeer : public MetalPipeline {
public:
    using MetalPipeline::_fillParameterInfo;
};

// Turns an asset name into a library or a finished pipeline on the device that the base fixture
// supplies.
class MetalPipelineTest : public test::metal::MetalTest {
public:
    // Reads and compiles the asset anew on each call, so two calls with one name give independent
    // libraries, as the fast-math test needs.
    std::shared_ptr<MetalShaderLibrary> library(std::string const& asset, bool fastMath = true) {
        return std::make_shared<MetalShaderLibrary>(device, readAsset(asset), fastMath);
    }

    // Uses EXPECT and not ASSERT because gtest's fatal assertions need a function returning void.
    // A failed build is therefore recorded as a failure, but the pipeline is still returned and
    // the calling test goes on with it.
    std::shared_ptr<MetalPipeline> built(std::string const& asset) {
        auto p = std::make_shared<MetalPipeline>(device, library(asset));
        p->makePipeline();
        EXPECT_TRUE(p->hasRenderPipelineState());
        return p;
    }
};

// --- Library -------------------------------------------------------------------

TEST_F(MetalPipelineTest, LibrariesCompileAtLanguageVersion22WithFastMathOffOnlyWhenAsked) {
    auto fast = library("reflect.metal", true);
    auto precise = library("reflect.metal", false);
    ASSERT_TRUE(fast->getLibrary());
    ASSERT_TRUE(precise->getLibrary());
    // Metal packs a language version as major * 65536 + minor, so 2.2 is 2 * 65536 + 2 = 131074.
    EXPECT_EQ(fast->getLibrary()->testCompileOptions().languageVersion(), 131074u);
    EXPECT_EQ(precise->getLibrary()->testCompileOptions().languageVersion(), 131074u);
    EXPECT_TRUE(fast->getLibrary()->testCompileOptions().fastMathEnabled());
    EXPECT_FALSE(precise->getLibrary()->testCompileOptions().fastMathEnabled());
    EXPECT_TRUE(fast->vertexFunction());
    EXPECT_TRUE(fast->fragmentFunction());
}

// The capture has to exist before the library, because compiling happens while the library is made
// and the message is written then.
TEST_F(MetalPipelineTest, CompileErrorsAndWarningsAreLogged) {
    test::LogCapture log;
    auto broken = library("broken.metal");
    EXPECT_FALSE(broken->getLibrary());
    EXPECT_FALSE(broken->vertexFunction());
    EXPECT_FALSE(broken->fragmentFunction());
    // The number in brackets tells the two outcomes apart: 3 for source that failed to compile, 4
    // below for source that compiled with a warning.
    EXPECT_TRUE(log.contains("Shader compile error[3]!!\nDesc : 6:1: error: expected ';'"));

    auto warned = library("redefined_macro.metal");
    // A warning is logged with the same "Shader compile error" prefix as a failure, yet the
    // library and its functions exist. Whether compiling worked must be read from getLibrary, not
    // from the log.
    EXPECT_TRUE(warned->getLibrary());
    EXPECT_TRUE(warned->vertexFunction());
    EXPECT_TRUE(log.contains("Shader compile error[4]!!\nDesc : 5:9: warning: 'SCALE' macro redefined"));

    // Without this the two messages above would still match, and the check that a source without
    // diagnostics logs nothing could not pass.
    log.clear();
    library("reflect.metal");
    EXPECT_FALSE(log.contains("Shader compile error"));
}

TEST_F(MetalPipelineTest, AMissingFragmentFunctionLeavesTheDescriptorWithoutOne) {
    auto lib = library("vertex_only.metal");
    EXPECT_TRUE(lib->vertexFunction());
    EXPECT_FALSE(lib->fragmentFunction());
    // makePipeline is not called: the constructor alone copies the library's functions into the
    // descriptor, and a null fragment function is carried over as null.
    MetalPipeline pipeline(device, lib);
    EXPECT_TRUE(pipeline.getRenderPipelineDescriptor().vertexFunction);
    EXPECT_FALSE(pipeline.getRenderPipelineDescriptor().fragmentFunction);
}

// --- Reflection -------------------------------------------------------------------

TEST_F(MetalPipelineTest, ReflectedArgumentsBecomeParameterInfos) {
    // The reflection is filled in by makePipeline, which built() has already called. Each argument
    // type has its own map from binding index to parameter info, so the keys below are the
    // shader's buffer, texture and sampler indices.
    auto p = built("reflect.metal");
    auto& vertexBuffers = p->getVertexParameters(MTLArgumentTypeBuffer);
    // Buffer 4 is never used by the function: no entry.
    ASSERT_EQ(vertexBuffers.size(), 4u);
    EXPECT_EQ(vertexBuffers.count(4), 0u);

    ParameterInfo const& vertices = *vertexBuffers.at(0);
    // A buffer is described in one of two ways: vertex input fills vertexAttributeInfo and leaves
    // bufferStructInfo empty, while uniform and constant blocks list their members in
    // bufferStructInfo.
    EXPECT_EQ(vertices.kind, ParameterInfo::kVertexInput);
    EXPECT_EQ(vertices.size, 16u);
    EXPECT_TRUE(vertices.bufferStructInfo.elements.empty());
    // a_position_s, an unknown name, a_uv_b: two attributes, locations 0 and 2.
    auto const& attributes = vertices.vertexAttributeInfo.attributes;
    // Skipping the unknown name does not close the gap it leaves. The short4 position takes bytes
    // 0 to 8, yet the uv keeps location 2 and offset 12, so both values come from the shader's own
    // layout and not from a running count.
    ASSERT_EQ(attributes.size(), 2u);
    EXPECT_EQ(attributes[0].first, VertexSemantic::Position);
    EXPECT_EQ(attributes[0].second.location, 0u);
    EXPECT_EQ(attributes[0].second.offset, 0u);
    EXPECT_EQ(attributes[0].second.format, MTLDataTypeShort4);
    EXPECT_EQ(attributes[1].first, VertexSemantic::Uv);
    EXPECT_EQ(attributes[1].second.location, 2u);
    EXPECT_EQ(attributes[1].second.offset, 12u);
    EXPECT_EQ(attributes[1].second.format, MTLDataTypeUChar2);

    ParameterInfo const& draw = *vertexBuffers.at(1);
    EXPECT_EQ(draw.kind, ParameterInfo::kPerDrawUniforms);
    EXPECT_EQ(draw.index, 1u);
    EXPECT_EQ(draw.alignment, 16u);
    // The size includes the padding at the end: the last member is a float at 96 that ends at 100,
    // and the next multiple of the alignment of 16 is 112.
    EXPECT_EQ(draw.size, 112u);
    // The member that is no parameter name is skipped.
    auto const& e = draw.bufferStructInfo.elements;
    // The skipped member lies between the first two: the 4x4 float matrix ends at byte 64 and the
    // colour starts at 80. Offsets must therefore be taken from the elements and never added up
    // from the sizes of the members listed.
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].type, EffectParameterType::Mvp);
    EXPECT_EQ(e[0].offset, 0u);
    EXPECT_EQ(e[0].dataType, MTLDataTypeFloat4x4);
    EXPECT_EQ(e[1].type, EffectParameterType::DiffuseColor);
    EXPECT_EQ(e[1].offset, 80u);
    EXPECT_EQ(e[1].dataType, MTLDataTypeFloat4);
    EXPECT_EQ(e[2].type, EffectParameterType::ExtrudeWeight);
    EXPECT_EQ(e[2].offset, 96u);
    EXPECT_EQ(e[2].dataType, MTLDataTypeFloat);

    ParameterInfo const& view = *vertexBuffers.at(2);
    EXPECT_EQ(view.kind, ParameterInfo::kPerViewConstants);
    EXPECT_EQ(view.size, 32u);
    ASSERT_EQ(view.bufferStructInfo.elements.size(), 2u);
    EXPECT_EQ(view.bufferStructInfo.elements[1].type, EffectParameterType::Viewport);
    EXPECT_EQ(view.bufferStructInfo.elements[1].offset, 16u);

    // A buffer whose type is no struct: an info, but no elements.
    ParameterInfo const& tint = *vertexBuffers.at(3);
    EXPECT_EQ(tint.kind, ParameterInfo::kPerDrawUniforms);
    // With no members to measure, the size still comes from the argument itself, so a buffer for
    // it can be allocated like the others.
    EXPECT_EQ(tint.size, 16u);
    EXPECT_TRUE(tint.bufferStructInfo.elements.empty());

    auto& textures = p->getFragmentParameters(MTLArgumentTypeTexture);
    auto& samplers = p->getFragmentParameters(MTLArgumentTypeSampler);
    ASSERT_EQ(textures.size(), 2u);
    ASSERT_EQ(samplers.size(), 2u);
    EXPECT_EQ(textures.at(0)->kind, ParameterInfo::kTexture);
    EXPECT_EQ(textures.at(0)->type, EffectParameterType::DecalTexture);
    // The casts pin the numeric values of the enum as well as its names. For the decal pair the
    // sampler's value is the texture's plus 200, 1 and 201, and 0 stands for a name that was not
    // recognised.
    EXPECT_EQ(static_cast<int>(textures.at(0)->type), 1);
    EXPECT_EQ(samplers.at(0)->kind, ParameterInfo::kSampler);
    EXPECT_EQ(static_cast<int>(samplers.at(0)->type), 201);
    // Names outside the table.
    EXPECT_EQ(static_cast<int>(textures.at(1)->type), 0);
    EXPECT_EQ(static_cast<int>(samplers.at(1)->type), 0);
    EXPECT_EQ(p->getFragmentParameters(MTLArgumentTypeBuffer).at(1)->kind, ParameterInfo::kPerDrawUniforms);

    // Types with no arguments answer an empty map.
    EXPECT_TRUE(p->getVertexParameters(MTLArgumentTypeTexture).empty());
    EXPECT_TRUE(p->getVertexParameters(MTLArgumentTypeThreadgroupMemory).empty());
}

// The kind is chosen by searching the buffer's name for a word, at the start, middle or end alike.
// "vertex" is tried first, then "const", and a name with neither falls through to per-draw
// uniforms.
TEST_F(MetalPipelineTest, BufferNamesDecideTheKind) {
    auto p = built("kinds.metal");
    auto& buffers = p->getVertexParameters(MTLArgumentTypeBuffer);
    // The name is not compared with the reflection. It only labels the row in a failure message,
    // which is why some entries carry a remark.
    struct Row {
        std::uint32_t index;
        const char* name;
        std::uint32_t kind;
    };
    Row const rows[] = {
        {0, "vertex_const: \"vertex\" is tested first", ParameterInfo::kVertexInput},
        {1, "const_first", ParameterInfo::kPerViewConstants},
        {2, "in_const_middle", ParameterInfo::kPerViewConstants},
        {3, "at_last_const", ParameterInfo::kPerViewConstants},
        {4, "neither", ParameterInfo::kPerDrawUniforms},
        {5, "Const_capital: the test is case-sensitive", ParameterInfo::kPerDrawUniforms},
        {6, "Vertex_capital", ParameterInfo::kPerDrawUniforms},
    };
    // Checked before the loop because the loop only looks up expected indices and would not notice
    // an extra entry.
    ASSERT_EQ(buffers.size(), std::size(rows));
    for (Row const& r : rows) {
        // A missing index stops the test here with the row's label. Without this check at() would
        // throw and the label would be lost.
        ASSERT_EQ(buffers.count(r.index), 1u) << r.name;
        EXPECT_EQ(buffers.at(r.index)->kind, r.kind) << r.name;
    }
}

// Calls the static helper directly on argument records filled in by hand, so sizes and names can
// be tried without a shader that produces them.
TEST_F(MetalPipelineTest, HandMadeArgumentRecords) {
    MTLArgument uniforms;
    uniforms.setName("u_block");
    uniforms.setType(MTLArgumentTypeBuffer);
    uniforms.setIndex(5);
    uniforms.setBufferAlignment(16);
    uniforms.setBufferDataSize(52);
    auto info = PipelinePeer::_fillParameterInfo(uniforms);
    EXPECT_EQ(info->index, 5u);
    EXPECT_EQ(info->alignment, 16u);
    // The data size is rounded up to the buffer's alignment: 52 bytes at an alignment of 16 become
    // 64. Blocks placed one after another at multiples of this size thus all start on an aligned
    // offset.
    EXPECT_EQ(info->size, 64u);
    EXPECT_EQ(info->kind, ParameterInfo::kPerDrawUniforms);
    EXPECT_TRUE(info->bufferStructInfo.elements.empty());

    // A texture and a sampler get a type only from their own range.
    struct Row {
        MTLArgumentType type;
        const char* name;
        int expected;
    };
    // The rows pair each argument type with a name that fits it and with names that do not: a
    // sampler name on a texture, a texture name on a sampler, a uniform's name, and an upper-case
    // spelling. All but the fitting ones give 0, so the lookup depends on type, name and case
    // together.
    Row const rows[] = {
        {MTLArgumentTypeTexture, "u_diffuse_texture4", 6},
        {MTLArgumentTypeTexture, "u_decal_sampler", 0},
        {MTLArgumentTypeTexture, "u_mvp", 0},
        {MTLArgumentTypeSampler, "u_screen_sampler", 200},
        {MTLArgumentTypeSampler, "u_decal_texture", 0},
        {MTLArgumentTypeSampler, "U_DECAL_SAMPLER", 0},
    };
    for (Row const& r : rows) {
        MTLArgument a;
        a.setName(r.name);
        a.setType(r.type);
        EXPECT_EQ(static_cast<int>(PipelinePeer::_fillParameterInfo(a)->type), r.expected) << r.name;
    }
    MTLArgument threadgroup;
    threadgroup.setType(MTLArgumentTypeThreadgroupMemory);
    threadgroup.setName("u_decal_texture");
    auto other = PipelinePeer::_fillParameterInfo(threadgroup);
    // An argument that is no buffer, texture or sampler keeps kind 0 and type 0, although its name
    // reads like a texture's.
    EXPECT_EQ(other->kind, 0u);
    EXPECT_EQ(static_cast<int>(other->type), 0);
}

// --- States ------------------------------------------------------------------------

TEST_F(MetalPipelineTest, DefaultsDrawAlphaBlendedTrianglesWithoutDepthTest) {
    MetalPipeline p(device, library("reflect.metal"));
    MTLRenderPipelineDescriptor const& d = p.getRenderPipelineDescriptor();
    MTLRenderPipelineColorAttachmentDescriptor const& c = d.colorAttachments[0];
    // The defaults are compared with Metal's raw values: 80 is BGRA8Unorm, and a write mask of 15
    // is 8 + 4 + 2 + 1, all four channels.
    EXPECT_EQ(c.pixelFormat, 80u);
    EXPECT_EQ(c.writeMask, 15u);
    EXPECT_TRUE(c.blendingEnabled);
    EXPECT_EQ(c.sourceRGBBlendFactor, MTLBlendFactorSourceAlpha);
    EXPECT_EQ(c.destinationRGBBlendFactor, MTLBlendFactorOneMinusSourceAlpha);
    EXPECT_EQ(c.rgbBlendOperation, MTLBlendOperationAdd);
    EXPECT_EQ(c.sourceAlphaBlendFactor, MTLBlendFactorSourceAlpha);
    EXPECT_EQ(c.destinationAlphaBlendFactor, MTLBlendFactorOneMinusSourceAlpha);
    EXPECT_EQ(c.alphaBlendOperation, MTLBlendOperationAdd);
    // 260 is Depth32Float_Stencil8. Depth and stencil name the same format because one packed
    // texture holds both.
    EXPECT_EQ(d.depthAttachmentPixelFormat, 260u);
    EXPECT_EQ(d.stencilAttachmentPixelFormat, 260u);
    EXPECT_EQ(d.inputPrimitiveTopology, MTLPrimitiveTopologyClassUnspecified);

    MTLDepthStencilDescriptor const& ds = p.getDepthStencilDescriptor();
    EXPECT_FALSE(ds.depthWriteEnabled);
    // A comparison that always passes, together with writes switched off, means depth neither
    // rejects a fragment nor records one.
    EXPECT_EQ(ds.depthCompareFunction, MTLCompareFunctionAlways);
    for (MTLStencilDescriptor const* face : {&ds.frontFaceStencil, &ds.backFaceStencil}) {
        // With both masks at 0 the stencil buffer is neither read nor changed, so the face
        // settings have no effect until options are set.
        EXPECT_EQ(face->readMask, 0u);
        EXPECT_EQ(face->writeMask, 0u);
        EXPECT_EQ(face->stencilCompareFunction, MTLCompareFunctionAlways);
        EXPECT_EQ(face->depthFailureOperation, MTLStencilOperationKeep);
        EXPECT_EQ(face->stencilFailureOperation, MTLStencilOperationKeep);
        EXPECT_EQ(face->depthStencilPassOperation, MTLStencilOperationKeep);
    }

    // From here on the values belong to neither descriptor. Metal takes them on the command
    // encoder, so the pipeline stores them itself and sets them each time it is bound.
    EXPECT_EQ(p.getFrontFacingWinding(), MTLWindingCounterClockwise);
    EXPECT_EQ(p.getCullMode(), MTLCullModeNone);
    EXPECT_EQ(p.getTriangleFillMode(), MTLTriangleFillModeFill);
    EXPECT_EQ(p.getPrimitiveType(), MTLPrimitiveTypeTriangle);
    EXPECT_EQ(p.getStencilReferenceValue(), 0u);
    EXPECT_EQ(p.getBlendColor(), image::Color(0xFFFFFFFFu));
    // Nothing is built before makePipeline.
    EXPECT_FALSE(p.hasRenderPipelineState());
    EXPECT_FALSE(p.getDepthStencilState());
}

TEST_F(MetalPipelineTest, OptionsReachTheDescriptors) {
    MetalPipeline p(device, library("reflect.metal"));
    DepthStencilOptions ds;
    ds.pixelFormat = MTLPixelFormatDepth32Float_Stencil8;
    ds.stencilReferenceValue = 3;
    ds.depthWriteEnabled = true;
    ds.depthCompareFunction = MTLCompareFunctionLessEqual;
    ds.readMask = 0xF0;
    ds.writeMask = 0x0F;
    ds.stencilCompareFunction = MTLCompareFunctionNotEqual;
    // The three operations differ from one another so that a setter which mixed up two of them
    // would fail the comparison below.
    ds.stencilFailureOperation = MTLStencilOperationZero;
    ds.depthFailureOperation = MTLStencilOperationInvert;
    ds.depthStencilPassOperation = MTLStencilOperationReplace;
    p.setDepthStencilOptions(ds);
    MTLStencilDescriptor expected;
    expected.readMask = 0xF0;
    expected.writeMask = 0x0F;
    expected.stencilCompareFunction = MTLCompareFunctionNotEqual;
    expected.stencilFailureOperation = MTLStencilOperationZero;
    expected.depthFailureOperation = MTLStencilOperationInvert;
    expected.depthStencilPassOperation = MTLStencilOperationReplace;
    // One set of settings, on both faces.
    EXPECT_EQ(p.getDepthStencilDescriptor().frontFaceStencil, expected);
    EXPECT_EQ(p.getDepthStencilDescriptor().backFaceStencil, expected);
    EXPECT_TRUE(p.getDepthStencilDescriptor().depthWriteEnabled);
    EXPECT_EQ(p.getDepthStencilDescriptor().depthCompareFunction, MTLCompareFunctionLessEqual);
    // The reference value has no field in Metal's depth-stencil descriptor, so it is read back
    // from the pipeline. The blend colour further down is kept apart from its descriptor in the
    // same way.
    EXPECT_EQ(p.getStencilReferenceValue(), 3u);

    ColorAttachmentOptions c;
    c.pixelFormat = MTLPixelFormatRGBA8Unorm;
    // In Metal's mask red is 8 and alpha is 1, which gives the 9 expected in the descriptor below.
    c.writeMask = MTLColorWriteMaskRed | MTLColorWriteMaskAlpha;
    c.blendingEnabled = false;
    c.blendColor = image::Color(0x01020304u);
    c.sourceRGBBlendFactor = MTLBlendFactorOne;
    c.destinationRGBBlendFactor = MTLBlendFactorZero;
    c.rgbBlendOperation = MTLBlendOperationMax;
    c.sourceAlphaBlendFactor = MTLBlendFactorDestinationAlpha;
    c.destinationAlphaBlendFactor = MTLBlendFactorBlendColor;
    c.alphaBlendOperation = MTLBlendOperationMin;
    p.setColorAttachmentOptions(c);
    MTLRenderPipelineColorAttachmentDescriptor const& a = p.getRenderPipelineDescriptor().colorAttachments[0];
    // Compares the whole attachment at once, so a field that the setter forgot or swapped shows up
    // without a line of its own.
    EXPECT_EQ(a, (MTLRenderPipelineColorAttachmentDescriptor{
                     MTLPixelFormatRGBA8Unorm, 9, false, MTLBlendFactorOne, MTLBlendFactorZero,
                     MTLBlendOperationMax, MTLBlendFactorDestinationAlpha, MTLBlendFactorBlendColor,
                     MTLBlendOperationMin}));
    EXPECT_EQ(p.getBlendColor(), image::Color(0x01020304u));

    // The fields are given by position: winding, cull mode, a value left at 0, fill mode,
    // primitive type. Reordering the struct would change what this line means.
    RasterizeOptions r{MTLWindingClockwise, MTLCullModeBack, 0, MTLTriangleFillModeLines,
                       MTLPrimitiveTypeLine};
    p.setRasterizeOptions(r);
    EXPECT_EQ(p.getPrimitiveType(), MTLPrimitiveTypeLine);
    EXPECT_EQ(p.getCullMode(), MTLCullModeBack);

    // The layout is not used: only the topology changes.
    MTLRenderPipelineDescriptor before = p.getRenderPipelineDescriptor();
    p.makeVertexDescriptor(buffer::VertexComponentPresets::PT, MTLPrimitiveTopologyClassLine);
    // "before" is a copy by value. Changing this one field in it and comparing the whole
    // descriptor also catches any other field that makeVertexDescriptor might touch.
    before.inputPrimitiveTopology = MTLPrimitiveTopologyClassLine;
    EXPECT_EQ(p.getRenderPipelineDescriptor(), before);

    // Comes after every setter, since the depth-stencil state is created from the descriptor at
    // this moment.
    p.makePipeline();
    ASSERT_TRUE(p.getDepthStencilState());
    EXPECT_EQ(p.getDepthStencilState()->testDescriptor(), p.getDepthStencilDescriptor());
}

TEST_F(MetalPipelineTest, BindingSetsTheRenderStatesInOrder) {
    MetalPipeline p(device, library("reflect.metal"));
    p.setRasterizeOptions(
        {MTLWindingClockwise, MTLCullModeFront, 0, MTLTriangleFillModeLines, MTLPrimitiveTypeTriangle});
    DepthStencilOptions ds;
    ds.stencilReferenceValue = 7;
    p.setDepthStencilOptions(ds);
    ColorAttachmentOptions c;
    // The colour is packed as red, green, blue, alpha from the highest byte down: FF, 00, 00, 80.
    // The encoder receives floats, so alpha arrives as 128 / 255.
    c.blendColor = image::Color(0xFF000080u);
    p.setColorAttachmentOptions(c);
    p.makePipeline();

    MTLRenderPassDescriptor pass;
    // Only a colour texture is attached, as this test encodes the settings and no draw.
    pass.colorAttachments()[0].setTexture(texture(MTLPixelFormatBGRA8Unorm, 4, 4));
    auto cb = renderQueue->commandBuffer();
    auto e = cb->renderCommandEncoderWithDescriptor(pass);
    p.setRenderPipelineState(e);
    e->endEncoding();

    auto const& log = cb->commandLog();
    // Fatal on purpose: the fixed indices used below are valid only if the log has exactly this
    // length.
    ASSERT_EQ(log.size(), 9u);  // begin, seven settings, end
    CommandKind const order[] = {CommandKind::SetCullMode,           CommandKind::SetTriangleFillMode,
                                 CommandKind::SetFrontFacingWinding, CommandKind::SetStencilReferenceValue,
                                 CommandKind::SetBlendColor,         CommandKind::SetRenderPipelineState,
                                 CommandKind::SetDepthStencilState};
    // Record 0 is the start of the pass, so setting i is found at i + 1. The last setting,
    // order[6], is log[7], and log[8] ends the encoding.
    for (std::size_t i = 0; i < std::size(order); ++i) {
        EXPECT_EQ(log[i + 1].kind, order[i]) << i;
    }
    EXPECT_EQ(log[1].value.value, MTLCullModeFront);
    EXPECT_EQ(log[2].value.value, MTLTriangleFillModeLines);
    EXPECT_EQ(log[3].value.value, MTLWindingClockwise);
    EXPECT_EQ(log[4].value.value, 7u);
    EXPECT_FLOAT_EQ(log[5].color.rgba[0], 1.0f);
    EXPECT_FLOAT_EQ(log[5].color.rgba[1], 0.0f);
    EXPECT_FLOAT_EQ(log[5].color.rgba[2], 0.0f);
    EXPECT_FLOAT_EQ(log[5].color.rgba[3], 128.0f / 255.0f);
    // Compares object addresses: the encoder must be given the very state objects that the
    // pipeline holds, not equal ones.
    EXPECT_EQ(log[6].object.object, p.getRenderPipelineState().get());
    EXPECT_EQ(log[7].object.object, p.getDepthStencilState().get());
    run(cb);
}

TEST_F(MetalPipelineTest, APipelineThatCannotBeMadeIsLoggedOnceAndStaysEmpty) {
    test::LogCapture log;
    auto lib = library("broken.metal");
    MetalPipeline p(device, lib);
    // Failing to build is reported through the log and the missing state, not by an exception, so
    // callers have to ask hasRenderPipelineState.
    p.makePipeline();
    EXPECT_FALSE(p.hasRenderPipelineState());
    // After a failed build the maps are empty instead of missing, so code that loops over them
    // simply does nothing.
    EXPECT_TRUE(p.getVertexParameters(MTLArgumentTypeBuffer).empty());
    EXPECT_TRUE(p.getFragmentParameters(MTLArgumentTypeTexture).empty());
    EXPECT_EQ(log.count("fail to make render pipeline state: No vertex function was set."), 1u);

    // A colour format that cannot be rendered to.
    MetalPipeline wrongFormat(device, library("reflect.metal"));
    ColorAttachmentOptions c;
    c.pixelFormat = MTLPixelFormatDepth32Float_Stencil8;
    wrongFormat.setColorAttachmentOptions(c);
    wrongFormat.makePipeline();
    EXPECT_FALSE(wrongFormat.hasRenderPipelineState());
    // The log need not be cleared between the two cases, because the text after the common prefix
    // differs and each count matches just one of them.
    EXPECT_EQ(log.count("fail to make render pipeline state: colorAttachments[0]"), 1u);
}

TEST_F(MetalPipelineTest, BuffersSizedFromTheReflectionDrawCleanly) {
    auto p = built("reflect.metal");
    MTLRenderPassDescriptor pass;
    auto depth = texture(MTLPixelFormatDepth32Float_Stencil8, 4, 4);
    pass.colorAttachments()[0].setTexture(texture(MTLPixelFormatBGRA8Unorm, 4, 4));
    // The packed texture is attached twice, once for depth and once for stencil, to match the
    // pipeline's two equal attachment formats.
    pass.depthAttachment().setTexture(depth);
    pass.stencilAttachment().setTexture(depth);
    auto cb = renderQueue->commandBuffer();
    auto e = cb->renderCommandEncoderWithDescriptor(pass);
    p->setRenderPipelineState(e);
    // Two draws' blocks in each per-draw buffer, as a pass lays them out.
    for (auto const& [index, info] : p->getVertexParameters(MTLArgumentTypeBuffer)) {
        // Binds the second block by using the size as the offset. For the 112-byte block the
        // buffer has 224 bytes and is bound at 112, which leaves exactly one block for the shader.
        // The offset is aligned because sizes are rounded up to the alignment.
        auto b = device->newBufferWithLength(info->size * 2, MTLResourceStorageModeShared);
        e->setVertexBuffer(b, info->size, index);
    }
    for (auto const& [index, info] : p->getFragmentParameters(MTLArgumentTypeBuffer)) {
        e->setFragmentBuffer(device->newBufferWithLength(info->size, MTLResourceStorageModeShared), 0, index);
    }
    auto sampled = texture(MTLPixelFormatRGBA8Unorm, 2, 2, MTLTextureUsageShaderRead);
    for (auto const& [index, info] : p->getFragmentParameters(MTLArgumentTypeTexture)) {
        e->setFragmentTexture(sampled, index);
        // Samplers are bound under the texture indices. That is enough for this shader, whose two
        // textures and two samplers both use indices 0 and 1.
        e->setFragmentSamplerState(device->newSamplerStateWithDescriptor(MTLSamplerDescriptor()), index);
    }
    e->drawPrimitives(p->getPrimitiveType(), 0, 3);
    e->endEncoding();
    // Asked for after encoding has ended, so errors from the binding calls and the draw are both
    // covered, and before the buffer runs.
    EXPECT_TRUE(takeErrors().empty());
    run(cb);
}

}  // namespace
}  // namespace varmo::graphics::effect
