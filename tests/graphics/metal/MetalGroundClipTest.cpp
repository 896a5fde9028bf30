#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/metal/MetalEffectTestSupport.h"
#include "support/LogCapture.h"
#include "varmo/graphics/metal/MetalGroundClip.h"
#include "varmo/graphics/metal/MetalScreenPasses.h"

namespace varmo::test::metal {
namespace {

using ::varmo::graphics::effect::MetalGroundClip;
using ::varmo::graphics::effect::MetalScreenPass;
using ::varmo::graphics::renderable::GroundRect;
using Mesh = ::varmo::graphics::renderable::RenderableCustomMesh;
using Matrix4d = varmo::test::graphics::Matrix4d;

constexpr std::uint32_t kBit = MetalGroundClip::kStencilBit;

// The screen pass with its ground clip in view.
class ClipPass : public MetalScreenPass {
public:
    using MetalScreenPass::groundClip;
    using MetalScreenPass::MetalScreenPass;
};

// What a draw was encoded as: the clip's rectangles setting (reference
// 0x40) or clearing (0) the bit, a stand-in tested against the bit, or a
// renderable in the pass's own states.
enum class Role { Set, Clear, StandIn, Own };

const char* nameOf(Role role) {
    switch (role) {
        case Role::Set:
            return "set";
        case Role::Clear:
            return "clear";
        case Role::StandIn:
            return "stand-in";
        case Role::Own:
            return "own";
    }
    return "?";
}

class MetalGroundClipTest : public MetalEffectTest {
protected:
    MTLCommandBuffer const& frameBuffer() { return *manager().getRenderCommandBuffer(); }

    // A new technique on the view, without render passes or layers.
    void startOver() {
        technique = std::make_shared<MetalEffectTechnique>(engine->device.get());
        technique->setRenderer(&view);
        view.technique = technique;
        view.collectors.clear();
    }

    std::shared_ptr<ClipPass> clipPass(std::vector<std::string> const& layers) {
        addRenderPass();
        auto p = std::make_shared<ClipPass>("scene", &view, 0u);
        p->setPipeline(pipeline("pass.metal"));
        std::int32_t z = 0;
        for (auto const& layer : layers) {
            p->addLayerInfo({layer, z++});
            view.collectors[layer] = std::make_shared<LayerCollector>();
        }
        technique->addPass(p, 0);
        return p;
    }

    // A renderable whose model puts its origin at the rectangle's low corner,
    // as a tile's does: its ground runs from there by the rectangle's size.
    std::shared_ptr<Mesh> tileOn(std::string const& layer, GroundRect const& ground) {
        auto const made = renderable(nullptr);
        auto model = std::make_shared<Matrix4d>(Matrix4d::Identity());
        model->m[12] = ground.minX;
        model->m[13] = ground.minY;
        auto tile = std::make_shared<Mesh>(model, made->getVertexBuffer(buffer::VertexSemantic{0}),
                                           made->getIndexBuffer());
        tile->setMaterial(made->getMaterial());
        view.add(layer, tile);
        return tile;
    }

    void clip(std::string const& layer, int standIns, std::vector<GroundRect> const& rects) {
        view.collectors.at(layer)->setClip(0, standIns, rects);
    }

    // The floats bound at `index` of the vertex buffer table when the draw ran.
    std::vector<float> vertexBytes(CommandRecord const& draw, std::uint8_t index, std::size_t count) {
        for (auto const& b : frameBuffer().bindingsOf(draw)) {
            if (b.slot == BindingSlot::VertexBuffer && b.index == index) {
                auto const* buffer = static_cast<MTLBuffer const*>(b.object);
                EXPECT_LE(b.offset + count * sizeof(float), buffer->length());
                std::vector<float> out(count);
                std::memcpy(out.data(), buffer->bytes() + b.offset, count * sizeof(float));
                return out;
            }
        }
        ADD_FAILURE() << "nothing bound at vertex buffer " << int(index);
        return std::vector<float>(count, 0.0f);
    }

    // The role each draw of the frame played, judged from its pipeline,
    // depth-stencil state and stencil reference; Role::Own only for draws
    // in exactly the pass's own states.
    std::vector<Role> roles(ClipPass const& p) {
        std::vector<Role> out;
        auto const* own = p.getPipeline()->getRenderPipelineState().get();
        auto const* ownStencil = p.getPipeline()->getDepthStencilState().get();
        for (auto const& r : frameBuffer().commandLog()) {
            if (r.kind != CommandKind::DrawPrimitives && r.kind != CommandKind::DrawIndexedPrimitives) {
                continue;
            }
            EXPECT_TRUE(r.valid) << describe(r);
            auto const reference = frameBuffer().renderStateOf(r).stencilReference;
            auto const& clipPipeline = p.groundClip.getPipeline();
            if (clipPipeline && r.draw.pipeline == clipPipeline->getRenderPipelineState().get()) {
                EXPECT_EQ(r.kind, CommandKind::DrawPrimitives);
                EXPECT_EQ(r.draw.depthStencil, clipPipeline->getDepthStencilState().get());
                EXPECT_TRUE(reference == kBit || reference == 0u) << reference;
                out.push_back(reference == kBit ? Role::Set : Role::Clear);
            } else if (r.draw.pipeline == own && r.draw.depthStencil == p.groundClip.getStandInState().get() &&
                       p.groundClip.getStandInState()) {
                EXPECT_EQ(reference, kBit);
                out.push_back(Role::StandIn);
            } else {
                EXPECT_EQ(r.draw.pipeline, own);
                EXPECT_EQ(r.draw.depthStencil, ownStencil);
                EXPECT_EQ(reference, p.getPipeline()->getStencilReferenceValue());
                out.push_back(Role::Own);
            }
        }
        return out;
    }

    static std::string spell(std::vector<Role> const& list) {
        std::string out;
        for (auto role : list) {
            out += out.empty() ? "" : " ";
            out += nameOf(role);
        }
        return out;
    }
};

// A camera looking at the ground from 3 units, turned about z by `heading`
// and tilted about x by `tilt` (degrees), through a perspective lens, with
// the reference centre far from the origin.
void aim(MetalEffectView& view, double heading, double tilt) {
    constexpr double kDegree = 3.14159265358979323846 / 180.0;
    double const ch = std::cos(heading * kDegree), sh = std::sin(heading * kDegree);
    double const ct = std::cos(tilt * kDegree), st = std::sin(tilt * kDegree);
    auto& v = view.referenceViewMatrix;
    v = Matrix4d::Identity();
    v.m[0] = ch, v.m[1] = ct * sh, v.m[2] = st * sh;
    v.m[4] = -sh, v.m[5] = ct * ch, v.m[6] = st * ch;
    v.m[8] = 0, v.m[9] = -st, v.m[10] = ct;
    v.m[14] = -3.0;
    double const n = 0.1, f = 100.0, focal = 1.0 / std::tan(0.4);
    auto& p = view.lens().projection;
    p = Matrix4d::Identity();
    p.m[0] = focal * 600.0 / 800.0;
    p.m[5] = focal;
    p.m[10] = (f + n) / (n - f);
    p.m[11] = -1.0;
    p.m[14] = 2.0 * f * n / (n - f);
    p.m[15] = 0.0;
    view.referenceCenter = {4.0e5, -2.5e5, 0.0};
}

// A layer's first renderables stand in for ground not theirs: the clip's
// rectangles set the bit, the stand-ins draw where it is set, the
// rectangles clear it, and only then do the layer's own renderables draw,
// in the pass's own states. Each layer's rectangles are its own, and their
// corners are the tiles' corners through the tiles' own matrices whatever
// the turn and tilt of the view. The clip's objects are made once.
TEST_F(MetalGroundClipTest, StandInsDrawBetweenSettingAndClearingTheBitOverTheirGround) {
    struct Camera {
        const char* name;
        double heading;
        double tilt;
    };
    double const cx = 4.0e5, cy = -2.5e5;
    GroundRect const a{cx - 0.6, cy - 0.6, cx - 0.1, cy - 0.1};
    GroundRect const b{cx - 0.1, cy - 0.6, cx + 0.4, cy - 0.1};
    GroundRect const c{cx + 0.4, cy - 0.6, cx + 0.8, cy - 0.2};

    for (Camera const camera : {Camera{"straight down", 0.0, 0.0}, Camera{"turned and tilted", 30.0, 50.0}}) {
        SCOPED_TRACE(camera.name);
        startOver();
        aim(view, camera.heading, camera.tilt);
        auto p = clipPass({"tiles", "later"});
        tileOn("tiles", a);
        tileOn("tiles", b);
        tileOn("tiles", {cx, cy, cx + 1.0, cy + 1.0});
        clip("tiles", 2, {a, b});
        tileOn("later", c);
        tileOn("later", {cx - 1.0, cy, cx, cy + 1.0});
        clip("later", 1, {c});

        struct {
            void const* pipeline = nullptr;
            void const* standIn = nullptr;
        } made;
        for (std::uint32_t n = 0; n <= manager().getSwapChainImageCount(); ++n) {
            SCOPED_TRACE(n);
            frame([&] { technique->render(true); });
            EXPECT_EQ(spell(roles(*p)), "set stand-in stand-in clear own set stand-in clear own");
            if (n == 0) {
                made = {p->groundClip.getPipeline().get(), p->groundClip.getStandInState().get()};
            }
            EXPECT_EQ(p->groundClip.getPipeline().get(), made.pipeline);
            EXPECT_EQ(p->groundClip.getStandInState().get(), made.standIn);
        }

        // The pass draws into an attachment with a stencil plane, which the
        // clip pipeline was built for; it writes no colour.
        auto const begins = recordsOf(frameBuffer(), CommandKind::BeginRenderPass);
        ASSERT_EQ(begins.size(), 1u);
        auto const& stencil = frameBuffer().renderPassOf(begins[0]).stencilAttachment().texture();
        ASSERT_TRUE(stencil);
        EXPECT_TRUE(pixelFormatInfo(stencil->pixelFormat()).stencil);
        auto const& clipPipeline = *p->groundClip.getPipeline();
        EXPECT_EQ(clipPipeline.getRenderPipelineDescriptor().stencilAttachmentPixelFormat, stencil->pixelFormat());
        EXPECT_EQ(clipPipeline.getRenderPipelineDescriptor().colorAttachments[0].writeMask, MTLColorWriteMaskNone);

        // Setting writes the bit alone wherever the rectangles lie; the
        // stand-ins keep the pass's depth test and pass only where the bit is set.
        auto const& write = clipPipeline.getDepthStencilState()->testDescriptor();
        auto const& standIn = p->groundClip.getStandInState()->testDescriptor();
        auto const& own = p->getPipeline()->getDepthStencilDescriptor();
        EXPECT_EQ(write.depthCompareFunction, MTLCompareFunctionAlways);
        EXPECT_FALSE(write.depthWriteEnabled);
        EXPECT_EQ(standIn.depthCompareFunction, own.depthCompareFunction);
        EXPECT_EQ(standIn.depthWriteEnabled, own.depthWriteEnabled);
        for (auto const* face : {&write.frontFaceStencil, &write.backFaceStencil}) {
            EXPECT_EQ(face->stencilCompareFunction, MTLCompareFunctionAlways);
            EXPECT_EQ(face->writeMask, kBit);
            EXPECT_EQ(face->depthStencilPassOperation, MTLStencilOperationReplace);
        }
        for (auto const* face : {&standIn.frontFaceStencil, &standIn.backFaceStencil}) {
            EXPECT_EQ(face->stencilCompareFunction, MTLCompareFunctionEqual);
            EXPECT_EQ(face->readMask, kBit);
            EXPECT_EQ(face->writeMask, 0u);
            EXPECT_EQ(face->depthStencilPassOperation, MTLStencilOperationKeep);
        }

        // The rectangles' corners, two triangles each, against the corners
        // of the tiles on that ground through the tiles' own matrices.
        std::vector<CommandRecord> draws;
        for (auto const& r : frameBuffer().commandLog()) {
            if (r.kind == CommandKind::DrawPrimitives || r.kind == CommandKind::DrawIndexedPrimitives) {
                draws.push_back(r);
            }
        }
        ASSERT_EQ(draws.size(), 9u);
        struct Clip {
            std::size_t write;
            std::size_t clear;
            std::vector<std::pair<std::size_t, GroundRect>> tiles;  // draw, its ground
        };
        for (Clip const& layer : {Clip{0, 3, {{1, a}, {2, b}}}, Clip{5, 7, {{6, c}}}}) {
            std::size_t const vertices = 6 * layer.tiles.size();
            EXPECT_EQ(draws[layer.write].draw.count, vertices);
            EXPECT_EQ(draws[layer.clear].draw.count, vertices);
            auto const written = vertexBytes(draws[layer.write], 0, 4 * vertices);
            EXPECT_EQ(vertexBytes(draws[layer.clear], 0, 4 * vertices), written) << "clears what it set";
            for (std::size_t t = 0; t < layer.tiles.size(); ++t) {
                auto const [drawn, ground] = layer.tiles[t];
                auto const mvp = vertexBytes(draws[drawn], 1, 16);
                double const w = ground.maxX - ground.minX, h = ground.maxY - ground.minY;
                std::pair<double, double> const corners[6] = {{0, 0}, {w, 0}, {w, h}, {0, 0}, {w, h}, {0, h}};
                for (std::size_t k = 0; k < 6; ++k) {
                    for (int row = 0; row < 4; ++row) {
                        double const expected = mvp[row] * corners[k].first + mvp[4 + row] * corners[k].second +
                                                mvp[12 + row];
                        EXPECT_NEAR(written[(6 * t + k) * 4 + row], expected, 1e-4)
                            << "rectangle " << t << ", corner " << k << ", row " << row;
                    }
                }
            }
        }
    }
}

// A layer that has no stand-ins this frame, whichever half of the clip it
// lacks, records exactly what a layer that never had a clip records: no
// clip draw, no depth-stencil state or reference beyond the pass's own.
TEST_F(MetalGroundClipTest, LayersWithoutStandInsRecordWhatTheyAlwaysDid) {
    struct Case {
        const char* name;
        int standIns;
        std::vector<GroundRect> rects;
        bool empty;  // the clipped layer has no renderables
    };
    GroundRect const ground{-0.5, -0.5, 0.5, 0.5};
    std::vector<Case> const cases{
        {"no clip", 0, {}, false},
        {"rectangles, no stand-ins", 0, {ground}, false},
        {"stand-ins, no rectangles", 2, {}, false},
        {"a clip on an empty layer", 1, {ground}, true},
    };
    auto recordOf = [&](Case const& c) {
        startOver();
        auto p = clipPass({"tiles", "later"});
        if (!c.empty) {
            tileOn("tiles", ground);
            tileOn("tiles", {0.5, -0.5, 1.5, 0.5});
        }
        tileOn("later", ground);
        clip("tiles", c.standIns, c.rects);
        frame([&] { technique->render(true); });
        std::vector<std::string> lines;
        for (auto const& r : frameBuffer().commandLog()) {
            // Objects differ between frames; their places in the order do not.
            lines.push_back(commandKindName(r.kind));
            if (r.kind == CommandKind::SetStencilReferenceValue) {
                lines.back() += " " + std::to_string(r.value.value);
            }
        }
        EXPECT_EQ(spell(roles(*p)), c.empty ? "own" : "own own own") << c.name;
        EXPECT_FALSE(p->groundClip.getPipeline()) << c.name << ": nothing to clip, nothing made";
        return lines;
    };
    auto const plain = recordOf(cases[0]);
    EXPECT_EQ(std::count(plain.begin(), plain.end(), "SetDepthStencilState"), 1);
    EXPECT_EQ(std::count(plain.begin(), plain.end(), "SetStencilReferenceValue 0"), 1);
    for (std::size_t i = 1; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        auto const lines = recordOf(cases[i]);
        if (cases[i].empty) {
            // One draw fewer, and its bindings.
            EXPECT_EQ(std::count(lines.begin(), lines.end(), "SetDepthStencilState"), 1);
            EXPECT_EQ(std::count(lines.begin(), lines.end(), "DrawPrimitives"), 0);
        } else {
            EXPECT_EQ(lines, plain);
        }
    }
}

// A mirrored or turned view may wind a rectangle clockwise: under a pass that
// culls, the rectangles are drawn unculled, so they still mark their ground,
// and the stand-ins and the layer's own renderables are culled as the pass says.
TEST_F(MetalGroundClipTest, RectanglesAreNotCulledUnderACullingPass) {
    auto p = clipPass({"tiles"});
    ::varmo::graphics::effect::RasterizeOptions culling;
    culling.cullMode = MTLCullModeBack;
    p->setPipeline(pipeline("pass.metal", culling));
    GroundRect const ground{-0.5, -0.5, 0.5, 0.5};
    tileOn("tiles", ground);
    tileOn("tiles", {0.5, -0.5, 1.5, 0.5});
    clip("tiles", 1, {ground});
    frame([&] { technique->render(true); });

    ASSERT_EQ(spell(roles(*p)), "set stand-in clear own");
    std::vector<MTLCullMode> culled;
    for (auto const& r : frameBuffer().commandLog()) {
        if (r.kind == CommandKind::DrawPrimitives || r.kind == CommandKind::DrawIndexedPrimitives) {
            culled.push_back(frameBuffer().renderStateOf(r).cullMode);
        }
    }
    EXPECT_EQ(culled, (std::vector<MTLCullMode>{MTLCullModeNone, MTLCullModeBack, MTLCullModeNone, MTLCullModeBack}));
}

// Without the clip shader the stand-ins cannot be clipped: they are drawn as
// the layer's other renderables, as before there was a clip, and the reason
// is logged once however many frames pass.
TEST_F(MetalGroundClipTest, WithoutItsShaderTheStandInsAreDrawnWholeAndThatIsSaidOnce) {
    LogCapture log;
    view.assets->setRootPath("/nonexistent/varmo-assets");
    auto p = clipPass({"tiles"});
    GroundRect const ground{-0.5, -0.5, 0.5, 0.5};
    tileOn("tiles", ground);
    tileOn("tiles", {0.5, -0.5, 1.5, 0.5});
    clip("tiles", 1, {ground});
    for (int n = 0; n < 3; ++n) {
        frame([&] { technique->render(true); });
        EXPECT_EQ(spell(roles(*p)), "own own");
    }
    EXPECT_EQ(log.count(std::string("scene pass: no ground clip shader ") + MetalGroundClip::kShaderPath +
                        "; stand-ins are drawn whole"),
              1u);
}

}  // namespace
}  // namespace varmo::test::metal
