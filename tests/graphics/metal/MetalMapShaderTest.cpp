// The map shaders in the Metal shading language, checked through the
// project's Metal layer: they parse, reflect into the layouts and buffers the
// passes fill, and build pipelines. Nothing here rasterises: whether they
// draw what their GLSL twins draw rests on the transcription and on the
// parity checks (the active-kind parity with the linked GLSL programs lives
// with the asset-set tests, which have an OpenGL ES device).

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "graphics/metal/MetalEffectTestSupport.h"
#include "graphics/metal/MetalMapShaderSupport.h"
#include "support/LogCapture.h"
#include "varmo/graphics/metal/MetalGraphicsCommands.h"
#include "varmo/graphics/metal/MetalScreenPasses.h"

namespace varmo::test::metal {
namespace {

using map_shaders::MapShader;
using map_shaders::mapShaders;
using map_shaders::parameterKind;
using ::varmo::graphics::effect::ParameterInfo;

std::filesystem::path effectsDir() {
    return std::filesystem::path(VARMO_ASSET_ROOT) / "svc/config/effects";
}

std::string mapSource(MapShader const& shader) {
    return map_shaders::readShaderText(effectsDir() / shader.metal);
}

// The reflected type of one attribute of a layout, as its packed member
// should declare it.
MTLDataType formatOf(::varmo::graphics::buffer::VertexAttribute const& a) {
    MTLDataType scalar = MTLDataTypeNone;
    switch (a.dataType) {
        case DataType::Int8:
            scalar = MTLDataTypeChar;
            break;
        case DataType::UInt8:
            scalar = MTLDataTypeUChar;
            break;
        case DataType::Int16:
            scalar = MTLDataTypeShort;
            break;
        case DataType::UInt16:
            scalar = MTLDataTypeUShort;
            break;
        case DataType::Float32:
            scalar = MTLDataTypeFloat;
            break;
        default:
            return MTLDataTypeNone;
    }
    return static_cast<MTLDataType>(scalar + a.componentCount - 1);
}

// Kinds a per-frame ("const") block may hold: values of the view, never of
// a renderable.
bool viewDependent(int kind) {
    static std::set<int> const kinds{13, 14, 16, 21, 22, 31, 32, 34};
    return kinds.count(kind) != 0 || (kind >= 4001 && kind <= 5000);
}

// The member type whose size the pass writes for a kind: 64 bytes of a
// matrix, 16 of a vector, 4 of the one float.
MTLDataType memberTypeOf(int kind) {
    static std::set<int> const matrices{10, 11, 12, 13, 14, 15, 16, 21, 22, 3001, 3002, 3003};
    if (matrices.count(kind) != 0) {
        return MTLDataTypeFloat4x4;
    }
    return kind == 5001 ? MTLDataTypeFloat : MTLDataTypeFloat4;
}

std::vector<float> floatsAtRaw(MTLBuffer& buffer, std::size_t offset, std::size_t count) {
    std::vector<float> out(count);
    std::memcpy(out.data(), static_cast<unsigned char const*>(buffer.contents()) + offset,
                count * sizeof(float));
    return out;
}

// The vertex input alone at buffer 0, attribute by attribute the layout's
// semantic, offset and format, and exactly one vertex long.
void expectVertexLayout(MetalPipeline& p, ::varmo::graphics::buffer::VertexComponent const& layout) {
    auto const& buffers = p.getVertexParameters(MTLArgumentTypeBuffer);
    ASSERT_EQ(buffers.count(0), 1u);
    auto const& input = *buffers.at(0);
    EXPECT_EQ(input.kind, ParameterInfo::kVertexInput);
    EXPECT_EQ(input.size, static_cast<std::uint32_t>(layout.getVertexSize()));

    auto const& expected = layout.getVertexAttributes();
    auto const& got = input.vertexAttributeInfo.attributes;
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].first, expected[i].semantic);
        EXPECT_EQ(got[i].second.location, i);
        EXPECT_EQ(got[i].second.offset, expected[i].offset);
        EXPECT_EQ(got[i].second.format, formatOf(expected[i]));
    }
}

class MetalMapShaderTest : public MetalEffectTest {
protected:
    // A pipeline as the technique reader builds one, with default options.
    std::shared_ptr<MetalPipeline> mapPipeline(MapShader const& shader) {
        return pipelineFromSource(mapSource(shader));
    }
};

TEST_F(MetalMapShaderTest, EveryMapShaderParsesWithBothEntryPointsAndBuildsAPipeline) {
    LogCapture log;
    for (MapShader const& shader : mapShaders()) {
        SCOPED_TRACE(shader.metal);
        auto const source = mapSource(shader);
        ASSERT_FALSE(source.empty());
        auto const r = map_shaders::reflectSource(*engine->mtlDevice, source);
        ASSERT_TRUE(r.library);
        // No warning either: a warning comes back as an error object next to the library.
        EXPECT_FALSE(r.libraryError) << r.libraryError->localizedDescription;
        auto const vertex = r.library->newFunctionWithName("vertexFunc");
        auto const fragment = r.library->newFunctionWithName("fragmentFunc");
        ASSERT_TRUE(vertex);
        ASSERT_TRUE(fragment);
        EXPECT_EQ(vertex->functionType(), MTLFunctionTypeVertex);
        EXPECT_EQ(fragment->functionType(), MTLFunctionTypeFragment);
        EXPECT_TRUE(r.state);
        EXPECT_FALSE(r.pipelineError) << r.pipelineError->localizedDescription;

        auto const p = mapPipeline(shader);
        EXPECT_TRUE(p->hasRenderPipelineState());
    }
    EXPECT_EQ(log.count("Shader compile error"), 0u);
    EXPECT_TRUE(engine->mtlDevice->takeValidationErrors().empty());
}

// The vertex function reads the renderable's own bytes: attribute by
// attribute the reflected struct must give the layout's semantic, offset and
// format, and be exactly one vertex long.
TEST_F(MetalMapShaderTest, TheVertexStructIsTheLayoutOfTheRenderables) {
    for (MapShader const& shader : mapShaders()) {
        SCOPED_TRACE(shader.metal);
        auto const p = mapPipeline(shader);
        expectVertexLayout(*p, *shader.layout());
    }
}

// What the passes rely on when they fill and bind: the vertex input alone at
// buffer index 0, every member a parameter of the table with the size the
// pass writes, per-renderable values never in a per-frame block, each
// texture a texture kind with its sampler at its own index.
TEST_F(MetalMapShaderTest, BuffersTexturesAndSamplersFollowTheBindingRules) {
    for (MapShader const& shader : mapShaders()) {
        SCOPED_TRACE(shader.metal);
        auto const r = map_shaders::reflectSource(*engine->mtlDevice, mapSource(shader));
        ASSERT_TRUE(r.reflection);
        bool vertexFunction = true;
        for (auto const* arguments : {&r.reflection->vertexArguments(), &r.reflection->fragmentArguments()}) {
            std::map<std::uint64_t, std::string> textures;
            std::map<std::uint64_t, std::string> samplers;
            for (MTLArgument const& a : *arguments) {
                SCOPED_TRACE(a.name());
                EXPECT_TRUE(a.isActive()) << "declared and never used";
                bool const input = a.name().find("vertex") != std::string::npos;
                switch (a.type()) {
                    case MTLArgumentTypeBuffer: {
                        EXPECT_EQ(input, vertexFunction && a.index() == 0) << "index " << a.index();
                        if (input) {
                            break;
                        }
                        ASSERT_TRUE(a.bufferStructType());
                        bool const perFrame = a.name().find("const") != std::string::npos;
                        for (MTLStructMember const& m : a.bufferStructType()->members()) {
                            SCOPED_TRACE(m.name());
                            int const kind = parameterKind(m.name());
                            ASSERT_GE(kind, 0) << "a member the pass never writes";
                            EXPECT_EQ(m.dataType(), memberTypeOf(kind));
                            if (perFrame) {
                                EXPECT_TRUE(viewDependent(kind))
                                    << "a renderable's value in a per-frame block";
                            }
                        }
                        break;
                    }
                    case MTLArgumentTypeTexture: {
                        int const kind = parameterKind(a.name());
                        EXPECT_TRUE(kind >= 0 && kind <= 6) << "no texture kind";
                        textures[a.index()] = a.name();
                        break;
                    }
                    case MTLArgumentTypeSampler: {
                        int const kind = parameterKind(a.name());
                        EXPECT_TRUE(kind >= 200 && kind <= 206) << "no sampler kind";
                        samplers[a.index()] = a.name();
                        break;
                    }
                    default:
                        ADD_FAILURE() << "an argument of type " << a.type();
                }
            }
            ASSERT_EQ(textures.size(), samplers.size());
            for (auto const& [index, name] : textures) {
                ASSERT_EQ(samplers.count(index), 1u) << name;
                EXPECT_EQ(parameterKind(samplers.at(index)), parameterKind(name) + 200) << name;
            }
            vertexFunction = false;
        }
    }
}

// One screen pass per map pipeline, each over two renderables of its own
// layout with a palette or page texture on the diffuse layer: through three
// frames every member of every draw's per-draw block holds its renderable's
// value at the reflected offset (its matrices and u_scale from its model, the
// rest as the renderable carries them), and its textures and samplers sit at
// the reflected indices.
TEST_F(MetalMapShaderTest, ScreenPassesDrawMapRenderablesWithTheirBlocksAndTextures) {
    using ::varmo::graphics::effect::MetalScreenPass;
    using Mesh = ::varmo::graphics::renderable::RenderableCustomMesh;
    using ::varmo::graphics::effect::EffectParameterType;
    constexpr auto kPaletteInfo = EffectParameterType(2004);
    constexpr auto kMvp = EffectParameterType(10);

    struct Drawn {
        std::shared_ptr<MetalScreenPass> pass;
        std::vector<std::shared_ptr<Mesh>> renderables;
        std::vector<std::shared_ptr<MetalTexture2D>> textures;
    };
    auto sampler = engine->device->findOrCreateSamplerState(
        SamplerFilterType::Nearest, SamplerFilterType::Nearest, SamplerWrapType::ClampToEdge,
        SamplerWrapType::ClampToEdge, false);
    // The view's level (4004) and dimmed colour (4005); its diffuse, scale
    // and info come from the fixture.
    view.effectParameters[varmo::graphics::view::ViewEffectParameterType(4004)] = {12.0f, 0.0f, 0.0f, 0.0f};
    view.effectParameters[varmo::graphics::view::ViewEffectParameterType(4005)] = {1.0f, 1.0f, 1.0f, 1.0f};
    addRenderPass();
    std::vector<Drawn> passes;
    for (MapShader const& shader : mapShaders()) {
        // The outline's line lists are drawn by the same pass kind as the rest.
        std::string const layer = shader.metal;
        Drawn d;
        d.pass = std::make_shared<MetalScreenPass>(layer, &view, 0u);
        d.pass->setPipeline(mapPipeline(shader));
        d.pass->addLayerInfo({layer, 0});
        technique->addPass(d.pass, 0);
        auto const layout = shader.layout();
        for (int i = 0; i < 2; ++i) {
            auto vertices = engine->device->createVertexBuffer(layout, BufferUsageType::StaticDraw, 3, true);
            auto const bytes = std::make_shared<base::container::ByteArray>(3u * layout->getVertexSize());
            vertices->upload(bytes, 0, 3);
            auto model = std::make_shared<varmo::test::graphics::Matrix4d>(
                varmo::test::graphics::Matrix4d::Identity());
            model->setTranslation({double(passes.size()), double(i), 0.5});
            auto mesh = std::make_shared<Mesh>(
                model, vertices,
                engine->device->createIndexBuffer(DataType::UInt16, BufferUsageType::StaticDraw, 3, true));
            mesh->getMaterial()->setParameter(::varmo::graphics::material::MaterialType::DiffuseColor,
                                              {1.0f, 1.0f, 1.0f, 1.0f});
            // Values of their own for every per-renderable kind the set reads.
            float const p = float(passes.size());
            float const r = float(i);
            mesh->setParameter(kPaletteInfo, {1.0f / 16, 1.0f / 8, p, r});
            mesh->setParameter(EffectParameterType::PixelRotation, {0.0f, 0.0f, 0.5f + r, 0.75f});
            mesh->setParameter(EffectParameterType::PixelTranslationScale, {p, r, 2.0f, 3.0f});
            mesh->setParameter(EffectParameterType::PixelAnchor, {r, p, 1.0f, -1.0f});
            mesh->setParameter(EffectParameterType::SpriteSpace, {800.0f, 600.0f + r, 0.0f, p});
            mesh->setParameter(EffectParameterType::DistanceMax, {100.0f + p + r, 0.0f, 0.0f, 0.0f});
            ::varmo::graphics::renderable::IRenderable::Matrix4f sprite;
            for (int k = 0; k < 16; ++k) {
                sprite.m[k] = float(k) + p + 0.5f * r;
            }
            mesh->setMatrix(EffectParameterType::SpriteMatrix, sprite);
            auto palette =
                std::make_shared<MetalTexture2D>(engine->device.get(), colorTexture(), sampler, false);
            mesh->getMaterial()->addTexture(::varmo::graphics::texture::TextureLayer::Diffuse, palette);
            view.add(layer, mesh);
            d.renderables.push_back(mesh);
            d.textures.push_back(palette);
        }
        passes.push_back(std::move(d));
    }

    for (int frameIndex = 0; frameIndex < 3; ++frameIndex) {
        SCOPED_TRACE(frameIndex);
        frame([&] { technique->render(true); });
        auto const& commands = *manager().getRenderCommandBuffer();
        auto const draws = recordsOf(commands, CommandKind::DrawIndexedPrimitives);
        ASSERT_EQ(draws.size(), 2 * passes.size());
        for (std::size_t n = 0; n < draws.size(); ++n) {
            Drawn const& d = passes[n / 2];
            auto const& renderable = *d.renderables[n % 2];
            MetalPipeline& pipeline = *d.pass->getPipeline();
            SCOPED_TRACE(mapShaders()[n / 2].metal);
            EXPECT_EQ(draws[n].draw.indexType, MTLIndexTypeUInt16);
            EXPECT_EQ(draws[n].draw.count, 3u);
            auto const bindings = commands.bindingsOf(draws[n]);
            auto bound = [&](BindingSlot slot, std::uint64_t index) -> Binding const* {
                for (auto const& b : bindings) {
                    if (b.slot == slot && b.index == index) {
                        return &b;
                    }
                }
                return nullptr;
            };
            // Every per-draw value the reflection names, read back from the
            // buffer and offset the draw ran with.
            std::size_t perDrawBlocks = 0;
            for (bool vertexStage : {true, false}) {
                auto stageParameters = [&](MTLArgumentType type) -> MetalPipeline::ParameterMap& {
                    return vertexStage ? pipeline.getVertexParameters(type)
                                       : pipeline.getFragmentParameters(type);
                };
                auto const& buffers = stageParameters(MTLArgumentTypeBuffer);
                for (auto const& [index, info] : buffers) {
                    if (info->kind == ParameterInfo::kVertexInput) {
                        continue;
                    }
                    auto const* b =
                        bound(vertexStage ? BindingSlot::VertexBuffer : BindingSlot::FragmentBuffer, index);
                    ASSERT_NE(b, nullptr) << index;
                    if (info->kind == ParameterInfo::kPerViewConstants) {
                        // The frame's block: the view's vectors as the view gives them.
                        auto* constants = static_cast<MTLBuffer*>(const_cast<void*>(b->object));
                        for (auto const& element : info->bufferStructInfo.elements) {
                            auto const kind = static_cast<int>(element.type);
                            if (kind >= 4001 && kind <= 5000) {
                                auto const& v = view.effectParameters.at(
                                    varmo::graphics::view::ViewEffectParameterType(kind));
                                EXPECT_EQ(floatsAtRaw(*constants, b->offset + element.offset, 4),
                                          (std::vector<float>{v.x, v.y, v.z, v.w}))
                                    << kind;
                            }
                        }
                        continue;
                    }
                    EXPECT_EQ(b->offset, (n % 2) * info->size);
                    ++perDrawBlocks;
                    auto* buffer = static_cast<MTLBuffer*>(const_cast<void*>(b->object));
                    for (auto const& element : info->bufferStructInfo.elements) {
                        SCOPED_TRACE(static_cast<int>(element.type));
                        auto const at = b->offset + element.offset;
                        auto const& m = renderable.getModelTransform();
                        std::vector<float> expected;
                        // The fixture's lens and reference centre leave the model as it is.
                        if (element.type == kMvp || element.type == EffectParameterType::M) {
                            expected.assign(m.m, m.m + 16);
                        } else if (element.type == EffectParameterType::Scale) {
                            expected = {float(m.m[0]), float(m.m[5]), float(m.m[10]), float(m.m[15])};
                        } else {
                            alignas(16) float value[16] = {};
                            std::uint32_t size = 0;
                            ASSERT_TRUE(renderable.tryGetParameter(element.type, value, &size))
                                << "a per-draw member no renderable gives";
                            expected.assign(value, value + size / sizeof(float));
                        }
                        EXPECT_EQ(floatsAtRaw(*buffer, at, expected.size()), expected);
                    }
                }
                for (auto const& [index, info] : stageParameters(MTLArgumentTypeTexture)) {
                    auto const* t =
                        bound(vertexStage ? BindingSlot::VertexTexture : BindingSlot::FragmentTexture, index);
                    ASSERT_NE(t, nullptr) << index;
                    EXPECT_EQ(t->object, d.textures[n % 2]->texture.get());
                    EXPECT_NE(
                        bound(vertexStage ? BindingSlot::VertexSampler : BindingSlot::FragmentSampler, index),
                        nullptr);
                }
            }
            // Only the label pass has no per-draw block: its quads carry their own pixels.
            EXPECT_EQ(perDrawBlocks > 0, std::string(mapShaders()[n / 2].metal) != "label/label.metal");
        }
    }
    EXPECT_TRUE(engine->mtlDevice->takeValidationErrors().empty());
}

// The depth and stencil clears as the commands draw them: the P2 quad at
// vertex buffer 0 and, for the depth, its 16-byte block at fragment buffer
// 0; their pipelines build, and three frames of both commands encode one
// strip each without a validation error.
TEST_F(MetalMapShaderTest, TheDepthAndStencilClearsTakeTheQuadAndTheBlocksTheirCommandsGive) {
    using ::varmo::graphics::effect::MakeMetalClearPipeline;
    using ::varmo::graphics::effect::MetalClearDepthBufferCommand;
    using ::varmo::graphics::effect::MetalClearKind;
    using ::varmo::graphics::effect::MetalClearStencilBufferCommand;
    struct Case {
        const char* metal;
        MetalClearKind kind;
        std::map<std::uint64_t, std::uint32_t> fragmentBlocks;  // index -> bytes
    };
    std::vector<Case> const cases{
        {"clear/clear_depth.metal", MetalClearKind::Depth, {{0u, 16u}}},
        {"clear/clear_stencil.metal", MetalClearKind::Stencil, {}},
    };
    LogCapture log;
    std::map<MetalClearKind, std::shared_ptr<MetalPipeline>> pipelines;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.metal);
        auto const source = map_shaders::readShaderText(effectsDir() / c.metal);
        ASSERT_FALSE(source.empty());
        auto const r = map_shaders::reflectSource(*engine->mtlDevice, source);
        ASSERT_TRUE(r.library);
        EXPECT_FALSE(r.libraryError) << r.libraryError->localizedDescription;
        EXPECT_TRUE(r.state);
        auto const p = MakeMetalClearPipeline(view, source, c.kind, 5);
        ASSERT_TRUE(p);
        ASSERT_TRUE(p->hasRenderPipelineState());
        expectVertexLayout(*p, *::varmo::graphics::buffer::VertexComponentPreset::GetP2());
        std::map<std::uint64_t, std::uint32_t> blocks;
        for (auto const& [index, info] : p->getFragmentParameters(MTLArgumentTypeBuffer)) {
            blocks[index] = info->size;
        }
        EXPECT_EQ(blocks, c.fragmentBlocks);
        EXPECT_TRUE(p->getVertexParameters(MTLArgumentTypeTexture).empty());
        EXPECT_TRUE(p->getFragmentParameters(MTLArgumentTypeTexture).empty());
        pipelines[c.kind] = p;
    }
    EXPECT_EQ(log.count("Shader compile error"), 0u);

    addRenderPass();
    MetalClearDepthBufferCommand depth(view, 0.75, 0);
    depth.setPipeline(pipelines.at(MetalClearKind::Depth));
    MetalClearStencilBufferCommand stencil(view, 5, 0);
    stencil.setPipeline(pipelines.at(MetalClearKind::Stencil));
    for (int frameIndex = 0; frameIndex < 3; ++frameIndex) {
        SCOPED_TRACE(frameIndex);
        frame([&] {
            engine->drawView(screenView(), true);
            depth.execute();
            stencil.execute();
        });
        auto const& commands = *manager().getRenderCommandBuffer();
        auto const draws = recordsOf(commands, CommandKind::DrawPrimitives);
        ASSERT_EQ(draws.size(), 2u);
        for (auto const& draw : draws) {
            EXPECT_EQ(draw.draw.primitiveType, MTLPrimitiveTypeTriangleStrip);
            EXPECT_EQ(draw.draw.count, 4u);
        }
        EXPECT_EQ(commands.renderStateOf(draws[1]).stencilReference, 5u);
    }
    EXPECT_TRUE(engine->mtlDevice->takeValidationErrors().empty());
}

}  // namespace
}  // namespace varmo::test::metal
