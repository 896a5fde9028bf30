// Passes and commands made from description entries on a real OpenGL ES
// device: names, shader registration, pass kinds, render states as the entry
// gives them (and the converted null values of keys it leaves out), read
// render targets and the command words.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ConfigTestSupport.h"
#include "varmo/app/config/builder/RenderingInfoMaker.h"
#include "varmo/graphics/factory/EffectFactory.h"
#include "varmo/graphics/gles/GraphicsCommands.h"
#include "varmo/graphics/gles/ScreenPasses.h"
#include "varmo/graphics/view/RenderTargetManager.h"

namespace {

using namespace varmo::graphics;
using namespace varmo::graphics::effect;
using varmo::app::config::builder::RenderingInfoMaker;
using varmo::graphics::device::StencilState;
using varmo::graphics::texture::TextureLayer;
using varmo::test::config::json;

// The folder handed to the maker with each entry. Shader names in the entries are written without
// it, and the device also registers them without it, as in "stencil_test/flat_vs".
constexpr const char* kEffects = "svc/config/effects/";

// Builds passes and commands from JSON text. The view, the device and its info come from the base
// fixture, so what a test registers on the device can be inspected through the same members.
class RenderingInfoMakerIntegration : public varmo::test::config::ConfigEffectFixture {
protected:
    // The defaults describe an ordinary pass called "building", so a test names only what it
    // varies. The maker's result is cast to PassBase because the getters the tests read are
    // reached through that class.
    std::shared_ptr<PassBase> pass(std::string const& entry, std::string const& type = "scene_pass",
                                   std::string const& base = "building") {
        auto made = RenderingInfoMaker::MakePass(view_.get(), json(entry), type, kEffects, base);
        EXPECT_NE(made, nullptr);
        return std::dynamic_pointer_cast<PassBase>(made);
    }
    // Returns the maker's result unchecked, since for some words an empty pointer is the expected
    // answer. The last two arguments stay 0 for all commands made here.
    std::shared_ptr<IGraphicsCommand> command(std::string const& entry) {
        return RenderingInfoMaker::MakeGraphicsCommand(view_.get(), json(entry), 0, 0);
    }
};

// The name is the base, an underscore and the suffix: "building" and "outline" give
// "building_outline". An empty suffix and an absent one both leave the base alone, with no
// trailing underscore.
TEST_F(RenderingInfoMakerIntegration, PassNameTakesTheSuffixAfterAnUnderscore) {
    EXPECT_EQ(pass(R"({"suffix_name": "outline"})")->getName(), "building_outline");
    EXPECT_EQ(pass(R"({"suffix_name": ""})")->getName(), "building");
    EXPECT_EQ(pass("{}")->getName(), "building");
}

TEST_F(RenderingInfoMakerIntegration, ShaderFilesAreRegisteredAndMissingOnesSkipped) {
    // Making the pass is what registers its shaders; no test step loads them beforehand.
    auto made = pass(R"({"vp": "stencil_test/flat_vs", "fp": "stencil_test/flat_fs"})");
    auto const& vertex = device_->getVertexShaderSources();
    auto const& fragment = device_->getFragmentShaderSources();
    // These are fatal checks because the lookup with at() below would throw if the name were not
    // registered.
    ASSERT_EQ(vertex.count("stencil_test/flat_vs"), 1u);
    ASSERT_EQ(fragment.count("stencil_test/flat_fs"), 1u);
    // Looks for a line of the shader's text, which shows that the file's content was read and not
    // merely its name recorded.
    EXPECT_NE(vertex.at("stencil_test/flat_vs").find("uniform mat4 u_mvp;"), std::string::npos);
    EXPECT_NE(made->getProgram(), nullptr);

    // No file of that name: nothing registered, the pass is made all the same.
    auto missing = pass(R"({"vp": "stencil_test/absent_vs", "fp": "absent_fs"})");
    ASSERT_NE(missing, nullptr);
    // The names must stay unregistered. An entry under either name would mean that a failed read
    // had been stored as if it were a source.
    EXPECT_EQ(vertex.count("stencil_test/absent_vs"), 0u);
    EXPECT_EQ(fragment.count("absent_fs"), 0u);
}

// An ordinary pass whose entry names a macro gets a second program for
// solid-only renderables: the same files, the fragment shader compiled with
// the macro defined on a line of its own after the device's prefix. Without
// the key, without the file, or for a screen quad pass, there is none.
TEST_F(RenderingInfoMakerIntegration, SolidDefineGivesAnOrdinaryPassTheFragmentShaderCompiledWithIt) {
    // The macro name is only the word itself; the maker writes the "#define" line around it.
    auto made = pass(R"({"vp": "stencil_test/flat_vs", "fp": "stencil_test/flat_fs", "fp_solid_define": "SOLID"})");
    auto const& sources = device_->getFragmentShaderSources();
    auto const& shaders = device_->getFragmentShaders();
    // The second shader is registered under the file's name, a "#" and the macro, so it does not
    // replace the plain one and both can be looked up.
    ASSERT_EQ(sources.count("stencil_test/flat_fs#SOLID"), 1u);
    // A registered source is the device's prefix followed by the file's text. Cutting off the
    // prefix recovers the text, from which the expected second source is put together.
    std::string const file = sources.at("stencil_test/flat_fs").substr(info_.shaderPrefix.size());
    // The order matters: prefix first, then the define, then the file. The define has to come
    // before the file's text for the preprocessor conditions in it to see the macro.
    EXPECT_EQ(sources.at("stencil_test/flat_fs#SOLID"), info_.shaderPrefix + "\n#define SOLID\n" + file);
    // Compiled, not left to the built-in shader a failed compile falls back on.
    EXPECT_NE(shaders.at("stencil_test/flat_fs#SOLID"), shaders.at(varmo::graphics::device::DefaultShaderName));
    // The solid program must exist and also differ from the ordinary one; sharing a single program
    // would mean the macro had no effect on what is drawn.
    ASSERT_NE(made->getSolidProgram(), nullptr);
    EXPECT_NE(made->getSolidProgram(), made->getProgram());

    EXPECT_EQ(pass(R"({"vp": "stencil_test/flat_vs", "fp": "stencil_test/flat_fs"})")->getSolidProgram(), nullptr);
    // The macro is named here but its fragment file does not exist, so there is no text to compile
    // a second time and the pass keeps only its ordinary program.
    EXPECT_EQ(pass(R"({"vp": "stencil_test/flat_vs", "fp": "absent_fs", "fp_solid_define": "SOLID"})")
                  ->getSolidProgram(),
              nullptr);
    EXPECT_EQ(pass(R"({"vp": "stencil_test/flat_vs", "fp": "stencil_test/flat_fs", "fp_solid_define": "SOLID"})",
                   "screen_quad_pass")
                  ->getSolidProgram(),
              nullptr);
}

// The type word is matched exactly, and the layout key matters only for a quad pass. A quad entry
// without a layout covers the full screen, which is the layout table's answer for an empty word.
TEST_F(RenderingInfoMakerIntegration, PassTypeWordPicksTheKind) {
    auto quad = std::dynamic_pointer_cast<ScreenQuadPass>(pass(R"({"layout": "top_left"})", "screen_quad_pass"));
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(quad->getLayout(), ScreenLayout::TopLeft);
    auto whole = std::dynamic_pointer_cast<ScreenQuadPass>(pass("{}", "screen_quad_pass"));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->getLayout(), ScreenLayout::FullScreen);

    // A wrong capital, another word and an empty one all end in the ordinary screen pass. No type
    // word makes the maker fail.
    for (std::string const type : {"Screen_quad_pass", "scene_pass", ""}) {
        auto plain = pass(R"({"layout": "left"})", type);
        EXPECT_NE(std::dynamic_pointer_cast<ScreenPass>(plain), nullptr) << type;
    }
}

// Covers both halves of the entry: the clear values, and the lists of layer names filed under the
// number of their render target.
TEST_F(RenderingInfoMakerIntegration, RenderTargetArrayGetsClearValuesAndLayersInOrder) {
    auto empty = std::dynamic_pointer_cast<RenderTargetArrayScreenPass>(pass(
        R"({"clear_color": "#ff000080", "clear_depth": 0.25, "clear_stencil": 3.0,
            "render_target_layer_assignment": []})",
        "render_target_array_pass"));
    ASSERT_NE(empty, nullptr);
    auto const& clear = empty->getClearBufferElements();
    // The colour text is read as red, green, blue, alpha: "#ff000080" is full red, no green or
    // blue, and alpha 0x80, which is 128 of 255 or about 0.502 in the vector form.
    EXPECT_EQ(clear.color.getRGBAColor(), 0xff000080u);
    EXPECT_FLOAT_EQ(clear.colorVector.x, 1.0f);
    EXPECT_FLOAT_EQ(clear.colorVector.y, 0.0f);
    EXPECT_NEAR(clear.colorVector.w, 128.0f / 255.0f, 1e-6);
    EXPECT_FLOAT_EQ(clear.depth, 0.25f);
    // The stencil value is given as 3.0 and kept as a float in this record, unlike in the clear
    // commands, where it becomes an unsigned integer.
    EXPECT_FLOAT_EQ(clear.stencil, 3.0f);
    // An empty assignment array gives an empty map, not a map with an empty list in it.
    EXPECT_TRUE(empty->getLayersByTarget().empty());

    auto assigned = std::dynamic_pointer_cast<RenderTargetArrayScreenPass>(pass(
        R"({"render_target_layer_assignment": [
              {"render_target": 2, "layer": ["road", "building", "area"]},
              {"render_target": 1, "layer": ["label"]}]})",
        "render_target_array_pass"));
    ASSERT_NE(assigned, nullptr);
    auto const& layers = assigned->getLayersByTarget();
    // The size is checked first because at() throws for a target that was not assigned.
    ASSERT_EQ(layers.size(), 2u);
    // The names keep the order they have in the entry, "road" before "building" before "area", and
    // are not sorted. The targets are found by number, so it makes no difference that 2 is listed
    // before 1.
    EXPECT_EQ(layers.at(2), (std::vector<std::string>{"road", "building", "area"}));
    EXPECT_EQ(layers.at(1), (std::vector<std::string>{"label"}));
    // No clear keys: the converted null values, not the record's defaults.
    EXPECT_EQ(assigned->getClearBufferElements().color.getRGBAColor(), 0u);
    EXPECT_FLOAT_EQ(assigned->getClearBufferElements().depth, 0.0f);
}

TEST_F(RenderingInfoMakerIntegration, AbsentStatesKeepThePassDefaultsAndCullBack) {
    auto plain = pass("{}");
    // This pass comes straight from the factory with no entry applied. Comparing with it, not with
    // written-out values, keeps the test valid when the factory's defaults change.
    auto reference = std::dynamic_pointer_cast<PassBase>(
        varmo::graphics::factory::EffectFactory::CreateEffectPass(view_.get(), "reference", "", ""));
    // Culling is the exception among the states: an absent key still has a definite result, since
    // it reads as an empty word and the cull table answers that with back faces.
    EXPECT_EQ(plain->getCulling(), CullFaceType::CullBack);
    EXPECT_EQ(plain->getStencilState(), reference->getStencilState());
    EXPECT_EQ(plain->getDepthTest().compareMode, reference->getDepthTest().compareMode);
    EXPECT_EQ(plain->getDepthTest().depthWrite, reference->getDepthTest().depthWrite);
    EXPECT_EQ(plain->getBlendState().sourceFactor, reference->getBlendState().sourceFactor);
    EXPECT_EQ(plain->getBlendState().destinationFactor, reference->getBlendState().destinationFactor);

    EXPECT_EQ(pass(R"({"cull": "none"})")->getCulling(), CullFaceType::CullNone);
    EXPECT_EQ(pass(R"({"cull": "frontAndBack"})")->getCulling(), CullFaceType::CullFrontAndBack);
    EXPECT_EQ(pass(R"({"cull": "front"})")->getCulling(), CullFaceType::CullFront);
}

// The depth object is what decides. With it, both of its values are set, even those it leaves out;
// without it, the pass keeps the defaults checked in the test above.
TEST_F(RenderingInfoMakerIntegration, DepthStateIsReadWhenPresent) {
    auto const depth = pass(R"({"depth": {"write": true, "compare": "greater"}})")->getDepthTest();
    EXPECT_EQ(depth.compareMode, CompareMode::Greater);
    EXPECT_TRUE(depth.depthWrite);
    // Present but empty: the compare table's fallback and no writing.
    auto const empty = pass(R"({"depth": {}})")->getDepthTest();
    EXPECT_EQ(empty.compareMode, CompareMode::LessEqual);
    EXPECT_FALSE(empty.depthWrite);
}

// Once the stencil object is present, nothing of the pass's default stencil state survives. A key
// it lacks counts as null: numbers become 0, the compare word falls back to LessEqual and the
// three operations to Replace.
TEST_F(RenderingInfoMakerIntegration, StencilKeysMissingInsideTheObjectTakeConvertedNullValues) {
    EXPECT_EQ(pass(R"({"stencil": {"enable": true}})")->getStencilState(),
              StencilState(true, 0, CompareMode::LessEqual, 0, 0, StencilOperation::Replace,
                           StencilOperation::Replace, StencilOperation::Replace));
    // All eight keys are given with values that differ from their fallbacks, so a key that was
    // ignored or swapped with another would show. The reference value may be negative: -2 arrives
    // as -2.
    EXPECT_EQ(pass(R"({"stencil": {"enable": true, "write": 255, "compare": "not_equal", "ref": -2,
                                   "mask": 15, "s_fail": "invert", "z_fail": "zero",
                                   "z_pass": "increment_wrap"}})")
                  ->getStencilState(),
              StencilState(true, 255, CompareMode::NotEqual, -2, 15, StencilOperation::Invert,
                           StencilOperation::Zero, StencilOperation::IncrementWrap));
}

// Separate alpha factors need both "source_alpha" and "dest_alpha". The modes follow another rule:
// each is read on its own, and an absent one becomes Add without copying the other.
TEST_F(RenderingInfoMakerIntegration, BlendAlphaFactorsCopyTheColourOnesUnlessBothAreGiven) {
    struct Case {
        const char* blend;
        IEffectPass::BlendState expected;
    };
    using F = BlendFactor;
    using M = BlendMode;
    // Expected values stand in the order source, destination, source alpha, destination alpha,
    // colour mode, alpha mode. In the second row the lone "source_alpha" of zero is dropped and
    // the alpha source copies One from the colour source.
    std::vector<Case> const cases{
        {R"({"source": "source_alpha", "dest": "one_minus_source_alpha"})",
         {F::SourceAlpha, F::OneMinusSourceAlpha, F::SourceAlpha, F::OneMinusSourceAlpha, M::Add, M::Add}},
        // One alpha key alone is not enough.
        {R"({"source": "one", "dest": "zero", "source_alpha": "zero"})",
         {F::One, F::Zero, F::One, F::Zero, M::Add, M::Add}},
        {R"({"source": "one", "dest": "one", "source_alpha": "zero", "dest_alpha": "destination_color",
             "mode_rgb": "max", "mode_alpha": "reverse_subtract"})",
         {F::One, F::One, F::Zero, F::DestinationColor, M::Max, M::ReverseSubtract}},
        // Source and destination are always read: absent words fall back.
        {R"({"mode_alpha": "min"})",
         {F::DestinationAlpha, F::DestinationAlpha, F::DestinationAlpha, F::DestinationAlpha, M::Add, M::Min}},
    };
    for (auto const& c : cases) {
        // The row holds only the inner object, so it is wrapped under the "blend" key here to form
        // a whole entry.
        auto const state = pass(std::string(R"({"blend": )") + c.blend + "}")->getBlendState();
        EXPECT_EQ(state.sourceFactor, c.expected.sourceFactor) << c.blend;
        EXPECT_EQ(state.destinationFactor, c.expected.destinationFactor) << c.blend;
        EXPECT_EQ(state.sourceAlphaFactor, c.expected.sourceAlphaFactor) << c.blend;
        EXPECT_EQ(state.destinationAlphaFactor, c.expected.destinationAlphaFactor) << c.blend;
        EXPECT_EQ(state.colorMode, c.expected.colorMode) << c.blend;
        EXPECT_EQ(state.alphaMode, c.expected.alphaMode) << c.blend;
    }
}

TEST_F(RenderingInfoMakerIntegration, ReadRenderTargetsBindScreenTargetsByIndex) {
    // The view needs its render target manager before the pass is made, because the indices in the
    // entry are turned into targets while the entry is read.
    view_->renderTargetManager =
        std::make_shared<varmo::graphics::view::RenderTargetManager>("main", device_.get());
    // Makes three screen targets, so the indices 0, 1 and 2 used in the entries below all exist.
    for (int i = 0; i < 3; ++i) {
        view_->renderTargetManager->createScreenRenderTarget(
            view_->getViewport(), {SamplerFilterType::Nearest, SamplerFilterType::Nearest,
                                   SamplerWrapType::ClampToEdge, SamplerWrapType::ClampToEdge});
    }
    auto const& targets = *view_->renderTargetManager;

    auto made = pass(R"({"read_render_targets": {"decal": 2, "screen": 0}})");
    EXPECT_EQ(made->getReadRenderTarget(TextureLayer::Decal), targets.getScreenRenderTarget(2));
    // Index 0 binds nothing: the layer stays without a target although three were created. Only
    // the indices above 0 used here lead to a bound target.
    EXPECT_EQ(made->getReadRenderTarget(TextureLayer::Screen), nullptr);

    // Words outside the texture-layer table bind layer -1.
    auto beyond = pass(R"({"read_render_targets": {"diffuse5": 1, "diffuse2": 1, "unknown": 2}})");
    // Two words compete for layer -1: "diffuse5" with target 1 and "unknown" with target 2. The
    // test fixes the outcome as target 1, so the later word in key order does not replace the
    // earlier one.
    EXPECT_EQ(beyond->getReadRenderTarget(static_cast<TextureLayer>(-1)), targets.getScreenRenderTarget(1));
    EXPECT_EQ(beyond->getReadRenderTarget(TextureLayer::Diffuse2), targets.getScreenRenderTarget(1));
    // A layer the entry does not mention has no target; the bindings of the pass made before this
    // one do not carry over.
    EXPECT_EQ(beyond->getReadRenderTarget(TextureLayer::Decal), nullptr);
}

// Each command word must give its own command class, with the values converted to the types that
// class keeps.
TEST_F(RenderingInfoMakerIntegration, CommandWordsMakeTheirCommands) {
    auto stencil = std::dynamic_pointer_cast<ClearStencilBufferCommand>(
        command(R"({"command": "clear_stencil_buffer", "stencil": 2.9})"));
    ASSERT_NE(stencil, nullptr);
    // The stencil value loses its fraction and is not rounded: 2.9 becomes 2.
    EXPECT_EQ(stencil->getStencil(), 2u);

    // With no other keys, everything is cleared to zero. That includes the depth, which is 0 here
    // and not the 1 that OpenGL ES itself starts with.
    auto all = std::dynamic_pointer_cast<ClearAllBufferCommand>(command(R"({"command": "clear_all_buffer"})"));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->getColor().getRGBAColor(), 0u);
    EXPECT_FLOAT_EQ(all->getDepth(), 0.0f);
    EXPECT_EQ(all->getStencil(), 0u);

    auto full = std::dynamic_pointer_cast<ClearAllBufferCommand>(command(
        R"({"command": "clear_all_buffer", "color": "#FF8000FF", "depth": 0.5, "stencil": 7})"));
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->getColor().getRGBAColor(), 0xFF8000FFu);
    EXPECT_FLOAT_EQ(full->getDepth(), 0.5f);
    EXPECT_EQ(full->getStencil(), 7u);

    // The leading "#" of a colour is optional: "FF0000FF" is read like the "#FF8000FF" above,
    // eight digits in the order red, green, blue, alpha.
    auto color = std::dynamic_pointer_cast<ClearColorBufferCommand>(
        command(R"({"command": "clear_color_buffer", "color": "FF0000FF", "attachment_index": 1})"));
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->getColor().getRGBAColor(), 0xFF0000FFu);

    auto depth =
        std::dynamic_pointer_cast<ClearDepthBufferCommand>(command(R"({"command": "clear_depth_buffer", "depth": 1})"));
    // The depth is written as the integer 1 in the entry and still arrives as the float 1.0.
    ASSERT_NE(depth, nullptr);
    EXPECT_FLOAT_EQ(depth->getDepth(), 1.0f);

    // The entry's "offset" becomes the command's factor and its "unit" the units. The negative
    // factor must keep its sign.
    auto offset = std::dynamic_pointer_cast<PolygonOffsetCommand>(
        command(R"({"command": "polygon_offset", "offset": -1.5, "unit": 2})"));
    ASSERT_NE(offset, nullptr);
    EXPECT_FLOAT_EQ(offset->getFactor(), -1.5f);
    EXPECT_FLOAT_EQ(offset->getUnits(), 2.0f);
}

// Command words have no fallback. Where a table of state words would give a default, here the
// caller gets an empty pointer and has to expect it.
TEST_F(RenderingInfoMakerIntegration, UnknownCommandWordsGiveNoCommand) {
    for (std::string const word : {"Clear_all_buffer", "clear_depth_stencil", "", "clear"}) {
        EXPECT_EQ(command(R"({"command": ")" + word + R"("})"), nullptr) << word;
    }
    // An entry without a command key behaves like one whose word is empty.
    EXPECT_EQ(command("{}"), nullptr);
}

TEST_F(RenderingInfoMakerIntegration, StencilValuesOutsideTheUnsignedRangeAreClamped) {
    // A float outside the target range has no defined conversion.
    auto negative = std::dynamic_pointer_cast<ClearStencilBufferCommand>(
        command(R"({"command": "clear_stencil_buffer", "stencil": -3.5})"));
    ASSERT_NE(negative, nullptr);
    // -3.5 lies below the range and is held at 0; it neither wraps round to a large number nor
    // loses its sign.
    EXPECT_EQ(negative->getStencil(), 0u);
    auto huge = std::dynamic_pointer_cast<ClearAllBufferCommand>(
        command(R"({"command": "clear_all_buffer", "stencil": 1e20})"));
    ASSERT_NE(huge, nullptr);
    // 1e20 is far above the largest 32-bit unsigned value, 4294967295, and is held at exactly
    // that.
    EXPECT_EQ(huge->getStencil(), 0xFFFFFFFFu);
}

}  // namespace
