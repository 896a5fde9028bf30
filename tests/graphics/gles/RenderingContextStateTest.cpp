// The rendering context over a recording table with no driver behind it:
// which OpenGL ES calls each operation issues, and which it filters out.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "RecordingGl.h"
#include "support/LogCapture.h"
#include "varmo/base/object/ObjectBase.h"
#include "varmo/graphics/buffer/VertexComponent.h"
#include "varmo/graphics/device/IRenderTarget.h"
#include "varmo/graphics/gles/RenderingContextGLES2.h"
#include "varmo/graphics/renderable/RenderableCustomMesh.h"
#include "varmo/image/ImageData.h"

#include "GlesTestSupport.h"

namespace {

using namespace varmo::graphics;
using namespace varmo::graphics::device;
using varmo::test::gles::GlCall;
using varmo::test::gles::RecordingGl;
using Rect = varmo::base::toolkit::RectangleT<int>;
using Size = varmo::base::toolkit::SizeT<unsigned int>;

// Every bit set, which is how OpenGL ES starts its stencil masks.
constexpr unsigned kAll = 0xFFFFFFFFu;

StencilState stencil(bool enabled, unsigned writeMask, CompareMode compare, int reference, unsigned readMask,
                     StencilOperation fail, StencilOperation depthFail, StencilOperation pass) {
    return StencilState(enabled, writeMask, compare, reference, readMask, fail, depthFail, pass);
}

// Passes everywhere and replaces the stored value with the reference 1, so whatever is drawn with
// it marks its pixels.
StencilState const kMarkStencil = stencil(true, 0xFF, CompareMode::Always, 1, 0xFF, StencilOperation::Keep,
                                          StencilOperation::Keep, StencilOperation::Replace);

// A render target reduced to its framebuffer handle, the one value that differs between instances.
// Sizes are 0 and the textures null, so a test can bind it without creating anything on the
// device.
class FakeTarget : public varmo::base::object::ObjectBase<IRenderTarget> {
public:
    explicit FakeTarget(std::uint32_t handle) : handle_(handle) {}
    std::uint32_t getTarget() const override { return GL_TEXTURE_2D; }
    std::uint32_t getHandle() const override { return handle_; }
    void setSize(int, int) override {}
    std::int32_t getWidth() const override { return 0; }
    std::int32_t getHeight() const override { return 0; }
    // The interface returns a reference to a pointer, so a null member has to stand behind it; a
    // temporary would be gone on return.
    std::shared_ptr<texture::ITexture> const& getColorTexture(unsigned) const override { return none_; }
    std::shared_ptr<texture::ITexture> const& getDepthTexture() const override { return none_; }
    std::shared_ptr<texture::ITexture> const& getStencilTexture() const override { return none_; }
    void resizeTarget(std::shared_ptr<texture::ITexture>) override {}
    void release() override {}
    void setName(std::string const&) override {}
    std::string getName() const override { return {}; }
    void setRenderTargetScale(float) override {}
    float getRenderTargetScale() const override { return 1.0f; }

private:
    std::uint32_t handle_;
    std::shared_ptr<texture::ITexture> none_;
};

// Gives each test a recorder without a driver and a context working on its table. The members
// depend on their order: the context is built from gl_, so gl_ comes first and is destroyed last.
class RenderingContextState : public ::testing::Test {
protected:
    RecordingGl gl_;
    RenderingContextGLES2 context_{gl_.table()};
};

// One operation or sequence run on a new context, with the complete list of calls it must issue.
// The lists are compared whole, so an extra call fails a case just as a missing or misplaced one
// does.
struct StateCase {
    const char* name;
    std::function<void(RenderingContextGLES2&)> act;
    std::vector<GlCall> expected;
};

// The contexts here are not initialised first. Each case therefore starts from the state the
// context assumes of a new driver, and setting something to that state is expected to issue
// nothing.
TEST(RenderingContextStateCache, FiltersRepeatedStateAndIssuesTheRest) {
    std::vector<StateCase> const cases = {
        {"depth test enabled twice issues one enable",
         [](auto& c) {
             // The second call asks for what the first one recorded, so nothing more goes out.
             c.setDepthTest(CompareMode::Less);
             c.setDepthTest(CompareMode::Less);
         },
         {{"Enable", {GL_DEPTH_TEST}}, {"DepthFunc", {GL_LESS}}}},
        {"depth test off is one disable",
         [](auto& c) { c.setDepthTest(CompareMode::Always); },
         {{"Disable", {GL_DEPTH_TEST}}}},
        {"depth function change",
         [](auto& c) {
             // A new compare function on an enabled test issues the enable again together with the
             // function, not the function alone.
             c.setDepthTest(CompareMode::Less);
             c.setDepthTest(CompareMode::LessEqual);
         },
         {{"Enable", {GL_DEPTH_TEST}},
          {"DepthFunc", {GL_LESS}},
          {"Enable", {GL_DEPTH_TEST}},
          {"DepthFunc", {GL_LEQUAL}}}},
        {"depth mask equal to the driver's starting one",
         [](auto& c) {
             // Depth writes are on when a context starts, so `true` is filtered. The first `false`
             // goes out and the second is filtered as a repeat.
             c.setDepthMask(true);
             c.setDepthMask(false);
             c.setDepthMask(false);
         },
         {{"DepthMask", {GL_FALSE}}}},
        {"the blend-disable quadruple disables blending without equations",
         [](auto& c) {
             // Factors One, Zero, One, Zero leave the source colour as it is, so blending is
             // switched off and the equations Subtract and Max do not reach the driver.
             c.setBlendFactors(BlendFactor::One, BlendFactor::Zero, BlendFactor::One, BlendFactor::Zero,
                               BlendMode::Subtract, BlendMode::Max);
         },
         {{"Disable", {GL_BLEND}}}},
        {"no blending is what the driver starts with",
         [](auto& c) {
             // The same factors as in the case above, but with both equations Add the state equals
             // the recorded starting one, so not even the disable is issued. The equations do
             // count in the comparison, then.
             c.setBlendFactors(BlendFactor::One, BlendFactor::Zero, BlendFactor::One, BlendFactor::Zero,
                               BlendMode::Add, BlendMode::Add);
         },
         {}},
        {"alpha blending set twice",
         [](auto& c) {
             // The first round issues the switch, the equations and the factors. The second finds
             // all six values recorded and issues none.
             for (int i = 0; i < 2; ++i) {
                 c.setBlendFactors(BlendFactor::SourceAlpha, BlendFactor::OneMinusSourceAlpha,
                                   BlendFactor::One, BlendFactor::OneMinusSourceAlpha, BlendMode::Add,
                                   BlendMode::Max);
             }
         },
         {{"Enable", {GL_BLEND}},
          {"BlendEquationSeparate", {GL_FUNC_ADD, GL_MAX_EXT}},
          {"BlendFuncSeparate", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA}}}},
        {"stencil mask equal to the stencil state's write mask is a no-op",
         [](auto& c) {
             // setStencilTest also records its write mask, so the separate setStencilMask(0xFF)
             // finds nothing to change. The last call shows that the mask call has not disturbed
             // the record of the whole state.
             c.setStencilTest(kMarkStencil);
             c.setStencilMask(0xFF);
             c.setStencilTest(kMarkStencil);
         },
         {{"Enable", {GL_STENCIL_TEST}},
          {"StencilMask", {0xFF}},
          {"StencilOp", {GL_KEEP, GL_KEEP, GL_REPLACE}},
          {"StencilFunc", {GL_ALWAYS, 1, 0xFF}}}},
        {"stencil mask change",
         [](auto& c) {
             // Set on its own, without any stencil test, the mask goes out once and its repeat is
             // filtered.
             c.setStencilMask(0x0F);
             c.setStencilMask(0x0F);
         },
         {{"StencilMask", {0x0F}}}},
        {"disabled stencil state sets nothing but the switch",
         [](auto& c) {
             // The second state differs from the first in every value, but with the test off these
             // have no effect, so only the disable follows the four calls of the first state.
             c.setStencilTest(kMarkStencil);
             c.setStencilTest(stencil(false, 0x3, CompareMode::Equal, 4, 0x7, StencilOperation::Zero,
                                      StencilOperation::Zero, StencilOperation::Zero));
         },
         {{"Enable", {GL_STENCIL_TEST}},
          {"StencilMask", {0xFF}},
          {"StencilOp", {GL_KEEP, GL_KEEP, GL_REPLACE}},
          {"StencilFunc", {GL_ALWAYS, 1, 0xFF}},
          {"Disable", {GL_STENCIL_TEST}}}},
        {"polygon offset (0, 0) still sets the offset before disabling it",
         [](auto& c) {
             // Offsets are not filtered: (1, 2) is issued twice in full. Whether the fill offset
             // is enabled or disabled follows from the values, with (0, 0) meaning off.
             c.setPolygonOffset(0.0f, 0.0f);
             c.setPolygonOffset(1.0f, 2.0f);
             c.setPolygonOffset(1.0f, 2.0f);
         },
         {{"PolygonOffset", {0, 0}},
          {"Disable", {GL_POLYGON_OFFSET_FILL}},
          {"PolygonOffset", {1, 2}},
          {"Enable", {GL_POLYGON_OFFSET_FILL}},
          {"PolygonOffset", {1, 2}},
          {"Enable", {GL_POLYGON_OFFSET_FILL}}}},
        {"viewport with y and width 0 is skipped",
         [](auto& c) { c.setViewport(Size(100u, 100u), Rect(0, 0, 0, 100)); },
         {}},
        {"viewport with width 0 but y set is applied",
         [](auto& c) { c.setViewport(Size(100u, 100u), Rect(0, 10, 0, 100)); },
         {{"Scissor", {0, -10, 0, 100}}, {"Viewport", {0, -10, 0, 100}}}},
        {"viewport is flipped to the bottom-left origin and issued every time",
         [](auto& c) {
             // Callers count y from the top and OpenGL ES from the bottom, so y becomes 100 - 10 -
             // 20 = 70. The scissor box is set to the same rectangle, before the viewport, and the
             // repeat is not filtered.
             c.setViewport(Size(200u, 100u), Rect(0, 10, 50, 20));
             c.setViewport(Size(200u, 100u), Rect(0, 10, 50, 20));
         },
         {{"Scissor", {0, 70, 50, 20}},
          {"Viewport", {0, 70, 50, 20}},
          {"Scissor", {0, 70, 50, 20}},
          {"Viewport", {0, 70, 50, 20}}}},
        {"scissor covers the view with the viewport and flips the rect",
         [](auto& c) {
             // The viewport is set to the whole 200 x 100 view and only the scissor box narrows
             // the drawing. Its y is flipped as for a viewport: 100 - 10 - 20 = 70.
             c.setScissor(Size(200u, 100u), Rect(10, 10, 50, 20));
             c.disableScissor();
         },
         {{"Viewport", {0, 0, 200, 100}},
          {"Enable", {GL_SCISSOR_TEST}},
          {"Scissor", {10, 70, 50, 20}},
          {"Disable", {GL_SCISSOR_TEST}}}},
        {"stencil clear opens 24 bits and restores the recorded mask",
         [](auto& c) {
             // Clearing obeys the stencil write mask, so with 0x0F in place the upper bits would
             // survive. The mask is opened for the clear and the recorded 0x0F put back
             // afterwards.
             c.setStencilMask(0x0F);
             c.clearBuffers(ClearMaskType::ClearStencil);
         },
         {{"StencilMask", {0x0F}},
          {"StencilMask", {0x00FFFFFF}},
          {"Clear", {GL_STENCIL_BUFFER_BIT}},
          {"StencilMask", {0x0F}}}},
        {"colour and depth clear open and restore their masks",
         [](auto& c) {
             // With depth writes off a depth clear would change nothing, so the mask is opened
             // first. One Clear then covers both buffers, and the depth mask goes back to the
             // recorded `false`.
             c.setDepthMask(false);
             c.clearBuffers(ClearMaskType::ClearColor | ClearMaskType::ClearDepth);
         },
         {{"DepthMask", {GL_FALSE}},
          {"ColorMask", {1, 1, 1, 1}},
          {"DepthMask", {GL_TRUE}},
          {"Clear", {GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT}},
          {"ColorMask", {1, 1, 1, 1}},
          {"DepthMask", {GL_FALSE}}}},
        {"clear without bits still clears",
         [](auto& c) { c.clearBuffers(static_cast<ClearMaskType>(0)); },
         {{"Clear", {0}}}},
        {"culling is issued every time",
         [](auto& c) {
             // Asking twice for back-face culling issues both calls twice, unlike the depth and
             // blend state. CullNone is a disable without a face.
             c.setCulling(CullFaceType::CullBack);
             c.setCulling(CullFaceType::CullBack);
             c.setCulling(CullFaceType::CullNone);
         },
         {{"Enable", {GL_CULL_FACE}},
          {"CullFace", {GL_BACK}},
          {"Enable", {GL_CULL_FACE}},
          {"CullFace", {GL_BACK}},
          {"Disable", {GL_CULL_FACE}}}},
        {"framebuffer binding is filtered",
         [](auto& c) {
             // The filter compares handles, not target objects. Default framebuffer 5 is bound
             // once, then 7 once; another target with handle 5 needs a bind, and after it the
             // default framebuffer counts as bound already.
             auto const target = std::make_shared<FakeTarget>(7);
             c.setDefaultFrameBuffer(5);
             c.bindDefaultRenderTarget();
             c.bindDefaultRenderTarget();
             c.bindRenderTarget(target);
             c.bindRenderTarget(target);
             c.bindRenderTarget(std::make_shared<FakeTarget>(5));
             c.bindDefaultRenderTarget();
         },
         {{"BindFramebuffer", {GL_FRAMEBUFFER, 5}},
          {"BindFramebuffer", {GL_FRAMEBUFFER, 7}},
          {"BindFramebuffer", {GL_FRAMEBUFFER, 5}}}},
        {"a zero shader or program deletes or detaches nothing",
         [](auto& c) {
             // In detachShader either argument being 0 is enough for nothing to be issued, so both
             // orders are tried.
             c.deleteShader(0);
             c.detachShader(0, 3);
             c.detachShader(3, 0);
         },
         {}},
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        // Recorder and context are made anew for each case, so no recorded state or call carries
        // over. The recorder of the previous round is gone by now, which matters because a second
        // one alive would throw.
        RecordingGl gl;
        RenderingContextGLES2 context(gl.table());
        test.act(context);
        EXPECT_EQ(gl.calls(), test.expected);
    }
}

// Initialising reads the four driver strings, sets the mipmap hint and a zero blend colour, and
// does so in this order.
TEST_F(RenderingContextState, InitializeReadsTheDriverAndSetsItsDefaults) {
    // The extensions must be in place before initialize(), which reads them. This list leaves out
    // the depth texture extension, so that query must answer false below.
    gl_.extensions = "GL_EXT_blend_minmax GL_OES_vertex_array_object";
    context_.initialize();
    std::vector<GlCall> const expected = {
        {"GetString", {GL_EXTENSIONS}},
        {"GetString", {GL_VENDOR}},
        {"GetString", {GL_RENDERER}},
        {"GetString", {GL_VERSION}},
        {"Hint", {GL_GENERATE_MIPMAP_HINT, GL_FASTEST}},
        {"BlendColor", {0, 0, 0, 0}},
    };
    EXPECT_EQ(gl_.calls(), expected);
    // Vendor, renderer and version are joined in this order with nothing between them.
    EXPECT_EQ(context_.getDriverDescription(), "Recorderrecording tableOpenGL ES 2.0");
    EXPECT_TRUE(context_.isVertexArrayObjectSupported());
    EXPECT_FALSE(context_.isDepthTextureSupported());
}

TEST_F(RenderingContextState, VertexArrayObjectsNeedTheExtension) {
    gl_.extensions = "GL_EXT_blend_minmax";
    context_.initialize();
    gl_.clear();
    // Without the extension the answer is name 0, reached without touching the driver.
    EXPECT_EQ(context_.makeVertexArrayObject(), 0u);
    EXPECT_TRUE(gl_.calls().empty());

    gl_.extensions = "GL_OES_vertex_array_object";
    // A second initialize() reads the strings again, so the same context now finds the extension.
    context_.initialize();
    // Drops the calls of initialize(), so the list below starts with the vertex array object.
    gl_.clear();
    unsigned const name = context_.makeVertexArrayObject();
    EXPECT_NE(name, 0u);
    // The arguments of the first call include the address the name was written to, which a test
    // cannot predict, so they are taken from the record itself. The bind shows that the new object
    // is current on return.
    EXPECT_EQ(gl_.calls(), (std::vector<GlCall>{{"GenVertexArraysOES", gl_.calls().at(0).args},
                                                {"BindVertexArrayOES", {double(name)}}}));
}

// Tile meshes draw one after another from interleaved buffers of one
// layout: each buffer is bound once for all its attributes, and a location
// is enabled once until it is disabled. Whatever else binds an array buffer
// or changes the enabled arrays makes the next attribute ask again.
TEST(RenderingContextStateCache, VertexArraysBindEachBufferOnceAndEnableEachLocationOnce) {
    // Both attributes have a stride of 16 bytes and start at offsets 0 and 8. These numbers come
    // back as the last two arguments of the pointer calls expected below.
    buffer::VertexAttribute const position(buffer::VertexSemantic::Position, 4, 16, 0, DataType::Float32);
    buffer::VertexAttribute const normal(buffer::VertexSemantic::Normal, 2, 16, 8, DataType::Float32);
    auto const component =
        std::make_shared<buffer::VertexComponent const>(16, std::vector{position, normal});
    // The two buffers differ in their handles, 3 and 4, and share one layout.
    auto const first = std::make_shared<varmo::test::gles::GpuVertexBuffer>(3, component, 1);
    auto const second = std::make_shared<varmo::test::gles::GpuVertexBuffer>(4, component, 1);
    auto const pointAll = [&](RenderingContextGLES2& c, std::shared_ptr<buffer::IVertexBuffer> const& from) {
        c.enableVertexAttribute(position, from);
        c.enableVertexAttribute(normal, from);
    };
    // The attribute location is the number of the semantic, which is 0 for Position.
    GlCall const pointPosition{"VertexAttribPointer", {0, 4, GL_FLOAT, GL_FALSE, 16, 0}};
    GlCall const pointNormal{"VertexAttribPointer",
                             {double(buffer::VertexSemantic::Normal), 2, GL_FLOAT, GL_FALSE, 16, 8}};
    GlCall const enableNormal{"EnableVertexAttribArray", {double(buffer::VertexSemantic::Normal)}};
    std::vector<StateCase> const cases = {
        {"one buffer for both attributes, then the next buffer",
         [&](auto& c) {
             // Moving to the second buffer costs one bind and both pointers, since a pointer
             // refers to the buffer bound when it is set. The locations stay enabled and are not
             // asked for again.
             pointAll(c, first);
             pointAll(c, second);
         },
         {{"BindBuffer", {GL_ARRAY_BUFFER, 3}},
          {"EnableVertexAttribArray", {0}},
          pointPosition,
          enableNormal,
          pointNormal,
          {"BindBuffer", {GL_ARRAY_BUFFER, 4}},
          pointPosition,
          pointNormal}},
        {"a disabled location is enabled again",
         [&](auto& c) {
             // Buffer 3 is still bound, so there is no second bind. Both pointers are set again,
             // but only the location that was disabled gets an enable.
             pointAll(c, first);
             c.disableVertexAttribute(buffer::VertexSemantic::Normal);
             pointAll(c, first);
         },
         {{"BindBuffer", {GL_ARRAY_BUFFER, 3}},
          {"EnableVertexAttribArray", {0}},
          pointPosition,
          enableNormal,
          pointNormal,
          {"DisableVertexAttribArray", {double(buffer::VertexSemantic::Normal)}},
          pointPosition,
          enableNormal,
          pointNormal}},
        {"an upload into another array buffer binds that one",
         [&](auto& c) {
             // The upload leaves buffer 9 at the array binding, so 3 must be bound again before
             // the pointer is set. Buffer 8 goes to the element array binding and has no part in
             // that. The location is still enabled.
             c.enableVertexAttribute(position, first);
             c.updateBufferObject(9, BufferObjectType::ArrayBuffer, nullptr, 0, 0);
             c.updateBufferObject(8, BufferObjectType::ElementArrayBuffer, nullptr, 0, 0);
             c.enableVertexAttribute(position, first);
         },
         {{"BindBuffer", {GL_ARRAY_BUFFER, 3}},
          {"EnableVertexAttribArray", {0}},
          pointPosition,
          {"BindBuffer", {GL_ARRAY_BUFFER, 9}},
          {"BufferSubData", {GL_ARRAY_BUFFER, 0, 0, 0}},
          {"BindBuffer", {GL_ELEMENT_ARRAY_BUFFER, 8}},
          {"BufferSubData", {GL_ELEMENT_ARRAY_BUFFER, 0, 0, 0}},
          {"BindBuffer", {GL_ARRAY_BUFFER, 3}},
          pointPosition}},
        {"a deleted buffer's name is bound again when it comes back",
         [&](auto& c) {
             // Deleting a bound buffer resets the binding to 0 in the driver, and the name 3 may
             // be given out again. A filter that still remembered 3 would leave out a bind that is
             // needed.
             c.enableVertexAttribute(position, first);
             c.deleteBufferObject(BufferObjectType::ArrayBuffer, 3);
             c.enableVertexAttribute(position, first);
         },
         {{"BindBuffer", {GL_ARRAY_BUFFER, 3}},
          {"EnableVertexAttribArray", {0}},
          pointPosition,
          {"DeleteBuffers", {1}},
          {"BindBuffer", {GL_ARRAY_BUFFER, 3}},
          pointPosition}},
        {"a vertex array object brings its own enabled arrays",
         [&](auto& c) {
             // Enabled arrays belong to the vertex array object, so after binding one the location
             // has to be enabled again. The array buffer binding does not belong to it, so buffer
             // 3 is not bound a second time.
             c.enableVertexAttribute(position, first);
             c.bindVertexArrayObject(0);
             c.enableVertexAttribute(position, first);
         },
         {{"BindBuffer", {GL_ARRAY_BUFFER, 3}},
          {"EnableVertexAttribArray", {0}},
          pointPosition,
          {"BindVertexArrayOES", {0}},
          {"EnableVertexAttribArray", {0}},
          pointPosition}},
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        RecordingGl gl;
        RenderingContextGLES2 context(gl.table());
        test.act(context);
        // A copy, because the recorder hands out its list as const and the loop below changes it.
        auto calls = gl.calls();
        for (auto& call : calls) {
            // The address of the names deleted is nothing to compare.
            if (call.name == "DeleteBuffers") {
                // Keeps the number of deleted names, 1, and drops the pointer after it.
                call.args.resize(1);
            }
        }
        EXPECT_EQ(calls, test.expected);
    }
}

// A value outside a translation table is refused before any call, and the
// recorded state stays what the driver has.
TEST_F(RenderingContextState, ValuesOutsideTheTranslationTablesAreInvalidEnums) {
    context_.initialize();
    buffer::VertexAttribute badAttribute(buffer::VertexSemantic::Position, 3, 12, 0, DataType::Float32);
    // The attribute is built with a valid type and the bad one put in afterwards, so the value 17
    // is first met when the attribute is used.
    badAttribute.dataType = static_cast<DataType>(17);
    auto const component = std::make_shared<buffer::VertexComponent const>(12, std::vector{badAttribute});
    auto const vertexBuffer = std::make_shared<varmo::test::gles::GpuVertexBuffer>(1, component, 1);
    auto const indexBuffer = std::make_shared<varmo::test::gles::GpuIndexBuffer>(2, DataType::UInt16, 3);
    auto const mesh = std::make_shared<renderable::RenderableCustomMesh>(
        std::make_shared<renderable::IRenderable::Matrix4d>(), vertexBuffer, indexBuffer);
    // This mesh has a bad primitive type and good indices; badIndexMesh is the other way round.
    // Each draw thus fails for one reason.
    mesh->setPrimitiveType(static_cast<PrimitiveType>(7));
    auto const badIndexMesh = std::make_shared<renderable::RenderableCustomMesh>(
        std::make_shared<renderable::IRenderable::Matrix4d>(), vertexBuffer,
        std::make_shared<varmo::test::gles::GpuIndexBuffer>(2, static_cast<DataType>(-1), 3));

    // Each case makes a single call with one value out of range among valid ones, so the exception
    // can be traced to that value.
    std::vector<std::pair<const char*, std::function<void()>>> const cases = {
        {"blend factor past the end",
         [&] {
             context_.setBlendFactors(static_cast<BlendFactor>(14), BlendFactor::Zero, BlendFactor::One,
                                      BlendFactor::Zero, BlendMode::Add, BlendMode::Add);
         }},
        {"negative blend factor",
         [&] {
             // The bad value sits in the last factor, while the case before has it in the first. A
             // negative number must be caught as well as one past the end.
             context_.setBlendFactors(BlendFactor::One, BlendFactor::Zero, BlendFactor::One,
                                      static_cast<BlendFactor>(-1), BlendMode::Add, BlendMode::Add);
         }},
        {"blend mode past the end",
         [&] {
             // With SourceAlpha as the first factor this is real blending, so the equations are
             // translated rather than passed over.
             context_.setBlendFactors(BlendFactor::SourceAlpha, BlendFactor::Zero, BlendFactor::One,
                                      BlendFactor::Zero, BlendMode::Add, static_cast<BlendMode>(5));
         }},
        {"depth compare mode", [&] { context_.setDepthTest(static_cast<CompareMode>(8)); }},
        {"stencil compare mode",
         [&] {
             // The state is enabled, since a disabled one sets only the switch.
             context_.setStencilTest(stencil(true, 1, static_cast<CompareMode>(9), 0, 1,
                                             StencilOperation::Keep, StencilOperation::Keep,
                                             StencilOperation::Keep));
         }},
        {"stencil operation",
         [&] {
             context_.setStencilTest(stencil(true, 1, CompareMode::Always, 0, 1, StencilOperation::Keep,
                                             static_cast<StencilOperation>(8), StencilOperation::Keep));
         }},
        {"texture target", [&] { context_.bindTexture(static_cast<TextureTargetType>(10), 0, 1); }},
        {"sampler filter",
         [&] { context_.updateTextureParameters(TextureTargetType::Target2D, 6, 0, 0, 0); }},
        {"sampler wrap", [&] { context_.updateTextureParameters(TextureTargetType::Target2D, 0, 0, 0, 2); }},
        {"pixel format 0",
         [&] {
             context_.makeTexture(TextureTargetType::Target2D, varmo::image::PixelFormat::Unknown, 2, 2);
         }},
        {"pixel format 9",
         [&] {
             context_.makeTexture(TextureTargetType::Target2D, varmo::image::PixelFormat::Depth24Stencil8, 2,
                                  2);
         }},
        {"pixel format in an update",
         [&] {
             context_.updateTexture(1, TextureTargetType::Target2D,
                                    static_cast<varmo::image::PixelFormat>(11), 0, 0, 1, 1, nullptr, false);
         }},
        {"vertex data type", [&] { context_.enableVertexAttribute(badAttribute, vertexBuffer); }},
        {"primitive type", [&] { context_.draw(mesh); }},
        {"index data type", [&] { context_.draw(badIndexMesh); }},
    };
    for (auto const& [name, act] : cases) {
        SCOPED_TRACE(name);
        gl_.clear();
        // Caught by hand rather than with EXPECT_THROW, because the message is checked too.
        // Without the ADD_FAILURE a call that does not throw would go unnoticed.
        try {
            act();
            ADD_FAILURE() << "no exception";
        } catch (std::logic_error const& error) {
            EXPECT_STREQ(error.what(), "invalid enum");
        }
        // An empty list shows that all values are translated before the first call, so no
        // half-applied state is left in the driver.
        EXPECT_TRUE(gl_.calls().empty());
    }
    // The refused values were not recorded: the driver's starting state
    // still filters.
    gl_.clear();
    // This equals the starting blend state. Had any refused factor or mode been recorded above, it
    // would count as a change and issue a call.
    context_.setBlendFactors(BlendFactor::One, BlendFactor::Zero, BlendFactor::One, BlendFactor::Zero,
                             BlendMode::Add, BlendMode::Add);
    // The same check for the stencil: disabled, both masks full, Always with reference 0 and Keep
    // throughout is the starting state.
    context_.setStencilTest(stencil(false, kAll, CompareMode::Always, 0, kAll, StencilOperation::Keep,
                                    StencilOperation::Keep, StencilOperation::Keep));
    EXPECT_TRUE(gl_.calls().empty());
}

TEST_F(RenderingContextState, TexturesOtherThan2DAreRefused) {
    context_.initialize();
    gl_.clear();
    using varmo::image::PixelFormat;
    struct Case {
        TextureTargetType target;
        const char* message;
    };
    // The targets fall into three groups, each with its own message. The last value, 42, is no
    // enumerator at all and is treated like the 1D and empty targets.
    for (auto const& [target, message] : std::vector<Case>{
             {TextureTargetType::CubePositiveX, "cubemap texture is not implemented."},
             {TextureTargetType::CubeNegativeZ, "cubemap texture is not implemented."},
             {TextureTargetType::Target3D, "3d texture is not unsupported."},
             {TextureTargetType::Target1D, "unreachable code"},
             {TextureTargetType::TargetNone, "unreachable code"},
             {static_cast<TextureTargetType>(42), "unreachable code"},
         }) {
        SCOPED_TRACE(message);
        try {
            context_.makeTexture(target, PixelFormat::RGBA8888, 4, 4);
            ADD_FAILURE() << "no exception";
        } catch (std::logic_error const& error) {
            EXPECT_STREQ(error.what(), message);
        }
    }
    // Updating refuses a cube face with a runtime_error, whereas making one throws a logic_error.
    // Code that catches these has to tell them apart.
    EXPECT_THROW(context_.updateTexture(1, TextureTargetType::CubePositiveX, PixelFormat::RGBA8888, 0, 0, 1,
                                        1, nullptr, false),
                 std::runtime_error);
    EXPECT_TRUE(gl_.calls().empty());
}

TEST_F(RenderingContextState, SingleChannelFormatsUseTexturesTheDriverCanStore) {
    using varmo::image::PixelFormat;
    // Only depth textures are offered here, with no packed depth and stencil, which is enough for
    // the 16-bit format.
    gl_.extensions = "GL_OES_depth_texture";
    context_.initialize();
    gl_.clear();
    context_.makeTexture(TextureTargetType::Target2D, PixelFormat::Depth16, 8, 4);
    context_.makeTexture(TextureTargetType::Target2D, PixelFormat::Stencil8, 8, 4);
    // Stops the test if an upload is missing, since images[0] and images[1] are taken below.
    ASSERT_EQ(gl_.count("TexImage2D"), 2u);
    std::vector<GlCall> images;
    for (auto const& call : gl_.calls()) {
        // Making a texture involves other calls as well; only those that define the storage are
        // compared.
        if (call.name == "TexImage2D") {
            images.push_back(call);
        }
    }
    // 16-bit depth is stored as a depth component of unsigned shorts. The final 0 is a null pixel
    // pointer: storage is reserved and nothing uploaded.
    EXPECT_EQ(
        images[0],
        (GlCall{"TexImage2D",
                {GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, 8, 4, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 0}}));
    // OpenGL ES 2.0 has no stencil texture format, so the 8-bit stencil format is stored as
    // luminance, one byte per pixel as well.
    EXPECT_EQ(
        images[1],
        (GlCall{"TexImage2D", {GL_TEXTURE_2D, 0, GL_LUMINANCE, 8, 4, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, 0}}));

    // Without depth textures the 16-bit format is refused before any call.
    gl_.extensions = "GL_OES_packed_depth_stencil";
    // Reads the changed extensions, so the context now knows of no depth textures.
    context_.initialize();
    gl_.clear();
    try {
        context_.makeTexture(TextureTargetType::Target2D, PixelFormat::Depth16, 8, 4);
        ADD_FAILURE() << "no exception";
    } catch (std::logic_error const& error) {
        EXPECT_STREQ(error.what(), "depth texture is not supported");
    }
    EXPECT_TRUE(gl_.calls().empty());
}

TEST_F(RenderingContextState, ReadPixelsChecksTheImageBeforeTheDriverWrites) {
    using varmo::image::ImageData;
    using varmo::image::PixelFormat;
    Rect const view(0, 0, 8, 8);
    struct Case {
        const char* name;
        std::shared_ptr<ImageData> image;
        Rect rect;
    };
    // Each entry breaks one rule: there must be an image, it must be RGBA8888, and it must have
    // room for the rectangle. The grey image has 256 bytes, more than the 64 needed, and is still
    // refused for its format. A 4 x 4 image holds 16 pixels where 5 x 4 needs 20, and 8 x 1 holds
    // 8 where 3 x 3 needs 9.
    std::vector<Case> const refused = {
        {"no image", nullptr, Rect(0, 0, 4, 4)},
        {"RGB image", std::make_shared<ImageData>(4u, 4u, PixelFormat::RGB888), Rect(0, 0, 4, 4)},
        {"grey image", std::make_shared<ImageData>(16u, 16u, PixelFormat::Gray), Rect(0, 0, 4, 4)},
        {"one pixel short", std::make_shared<ImageData>(4u, 4u, PixelFormat::RGBA8888), Rect(0, 0, 5, 4)},
        {"too tall", std::make_shared<ImageData>(8u, 1u, PixelFormat::RGBA8888), Rect(0, 0, 3, 3)},
    };
    for (auto const& test : refused) {
        SCOPED_TRACE(test.name);
        gl_.clear();
        EXPECT_THROW(context_.readPixels(view, test.rect, test.image), std::logic_error);
        // The refusal has to come before glReadPixels, which is given only an address and cannot
        // know how much room lies behind it.
        EXPECT_TRUE(gl_.calls().empty());
    }

    // A rect with y and width 0 reads nothing and needs no image.
    gl_.clear();
    // The same rule as for the viewport, where y and width both 0 mean there is nothing to do. It
    // is applied before the image is looked at.
    context_.readPixels(view, Rect(0, 0, 0, 4), nullptr);
    EXPECT_TRUE(gl_.calls().empty());

    // Room for the rect is enough: a wider image takes the packed rows.
    varmo::test::LogCapture log;
    // 8 x 2 holds 16 pixels and the rectangle needs 4 x 3 = 12. It is accepted although it has
    // more rows than the image, because the total decides.
    auto const image = std::make_shared<ImageData>(8u, 2u, PixelFormat::RGBA8888);
    context_.readPixels(view, Rect(1, 2, 4, 3), image);
    // The rectangle is flipped to the bottom-left origin: y becomes 8 - 2 - 3 = 3. The pixels go
    // straight into the image's own buffer.
    std::vector<GlCall> const expected = {
        {"PixelStorei", {GL_PACK_ALIGNMENT, 4}},
        {"ReadPixels",
         {1, 3, 4, 3, GL_RGBA, GL_UNSIGNED_BYTE,
          double(reinterpret_cast<std::uintptr_t>(image->getBuffer()))}},
    };
    EXPECT_EQ(gl_.calls(), expected);
    EXPECT_TRUE(log.contains("readPixels : "));
}

TEST_F(RenderingContextState, CheckGLErrorNamesThePendingError) {
    struct Case {
        GLenum error;
        const char* message;  // nullptr: no exception
    };
    // Four errors become exceptions carrying their name. An invalid framebuffer operation passes
    // without one, just like no error.
    for (auto const& [error, message] : std::vector<Case>{
             {GL_INVALID_ENUM, "GL_INVALID_ENUM"},
             {GL_INVALID_VALUE, "GL_INVALID_VALUE"},
             {GL_INVALID_OPERATION, "GL_INVALID_OPERATION"},
             {GL_OUT_OF_MEMORY, "GL_OUT_OF_MEMORY"},
             {GL_INVALID_FRAMEBUFFER_OPERATION, nullptr},
             {GL_NO_ERROR, nullptr},
         }) {
        SCOPED_TRACE(error);
        // Assigning the queue replaces whatever an earlier case left, so each case sees exactly
        // one answer.
        gl_.errors = {error};
        if (message == nullptr) {
            EXPECT_NO_THROW(context_.checkGLError());
            continue;
        }
        try {
            context_.checkGLError();
            ADD_FAILURE() << "no exception";
        } catch (std::runtime_error const& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

// Depth and stencil are asked for as render buffers in two separate formats, so they cannot share
// one buffer. The colour comes from a texture that exists already.
TEST_F(RenderingContextState, FramebufferWithSeparateStencilMakesTwoRenderBuffers) {
    RenderTargetDescriptor descriptor;
    descriptor.colorAttachment = kTextureAttachment;
    descriptor.depthAttachment = kRenderBufferAttachment;
    descriptor.depthFormat = DevicePixelFormat::Depth16;
    descriptor.stencilAttachment = kRenderBufferAttachment;
    descriptor.stencilFormat = DevicePixelFormat::Stencil8;
    // The attachment record works in both directions: the caller fills in the colour texture, and
    // making the framebuffer fills in the depth and stencil buffers. The later resize needs those
    // handles.
    RenderTargetAttachment attachment;
    attachment.colorKind = GL_TEXTURE_2D;
    attachment.colorHandle = 99;
    unsigned const framebuffer =
        context_.makeFrameBufferObject(RenderTargetType::Texture2D, 16, 8, descriptor, &attachment);
    EXPECT_EQ(gl_.count("GenRenderbuffers"), 2u);
    EXPECT_NE(attachment.depthHandle, attachment.stencilHandle);
    EXPECT_EQ(attachment.depthKind, GLenum(GL_RENDERBUFFER));
    EXPECT_EQ(attachment.stencilKind, GLenum(GL_RENDERBUFFER));
    // A new framebuffer is left bound, and the context knows it.
    EXPECT_EQ(context_.getCurrentFramebuffer(), framebuffer);

    // A resize gives both buffers new storage and makes nothing.
    gl_.clear();
    EXPECT_EQ(context_.resizeFrameBufferObject(framebuffer, 32, 16, descriptor, &attachment), framebuffer);
    // The framebuffer is bound again although it is current, and the colour texture is attached
    // again. Each render buffer is then bound, resized and attached, depth before stencil, and the
    // status is checked last. No Gen call appears, which shows that both buffers are reused.
    std::vector<GlCall> const expected = {
        {"BindFramebuffer", {GL_FRAMEBUFFER, double(framebuffer)}},
        {"FramebufferTexture2D", {GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 99, 0}},
        {"BindRenderbuffer", {GL_RENDERBUFFER, double(attachment.depthHandle)}},
        {"RenderbufferStorage", {GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, 32, 16}},
        {"FramebufferRenderbuffer",
         {GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, double(attachment.depthHandle)}},
        {"BindRenderbuffer", {GL_RENDERBUFFER, double(attachment.stencilHandle)}},
        {"RenderbufferStorage", {GL_RENDERBUFFER, GL_STENCIL_INDEX8, 32, 16}},
        {"FramebufferRenderbuffer",
         {GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, double(attachment.stencilHandle)}},
        {"CheckFramebufferStatus", {GL_FRAMEBUFFER}},
    };
    EXPECT_EQ(gl_.calls(), expected);

    // The recorder answers the next status check with this, as a driver would for an unusable
    // attachment.
    gl_.framebufferStatus = GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
    try {
        context_.resizeFrameBufferObject(framebuffer, 32, 16, descriptor, &attachment);
        ADD_FAILURE() << "no exception";
    } catch (std::logic_error const& error) {
        EXPECT_STREQ(error.what(), "invalid fbo");
    }
}

// The driver reuses a deleted framebuffer's name; the record must not
// mistake the new framebuffer for the deleted one.
TEST_F(RenderingContextState, DeletingTheBoundFramebufferForgetsItsBinding) {
    context_.setDefaultFrameBuffer(5);
    RenderTargetDescriptor descriptor;
    descriptor.colorAttachment = kTextureAttachment;
    RenderTargetAttachment attachment;
    // Making the framebuffer binds it, so the deletion below hits the current one.
    unsigned const framebuffer =
        context_.makeFrameBufferObject(RenderTargetType::Texture2D, 4, 4, descriptor, &attachment);
    context_.deleteFrameBufferObject(framebuffer);
    // Deleting the bound framebuffer makes the driver fall back to 0, and the record has to
    // follow.
    EXPECT_EQ(context_.getCurrentFramebuffer(), 0u);
    gl_.clear();
    // A target with the same handle plays the new framebuffer that was given the old name. Its
    // bind must go out and not be filtered.
    context_.bindRenderTarget(std::make_shared<FakeTarget>(framebuffer));
    context_.bindDefaultRenderTarget();
    EXPECT_EQ(gl_.calls(), (std::vector<GlCall>{{"BindFramebuffer", {GL_FRAMEBUFFER, double(framebuffer)}},
                                                {"BindFramebuffer", {GL_FRAMEBUFFER, 5}}}));

    // Deleting another framebuffer leaves the binding alone.
    gl_.clear();
    // This name is not the bound one. Framebuffer 5 stays recorded as bound, so the default bind
    // after it is filtered and the deletion is the only call.
    context_.deleteFrameBufferObject(framebuffer + 100);
    context_.bindDefaultRenderTarget();
    EXPECT_EQ(gl_.calls(), (std::vector<GlCall>{{"DeleteFramebuffers", gl_.calls().at(0).args}}));
}

// Unlike a zero shader, which is passed over silently, a zero program is refused with an
// exception, and no call is made.
TEST_F(RenderingContextState, ProgramDeletionNeedsAProgram) {
    try {
        context_.deleteProgram(0);
        ADD_FAILURE() << "no exception";
    } catch (std::runtime_error const& error) {
        EXPECT_STREQ(error.what(), "invalid param");
    }
    EXPECT_TRUE(gl_.calls().empty());
}

TEST(GraphicsErrorDetector, ReportsOnlyBindingsOfDeletedHandles) {
    varmo::test::LogCapture log;
    GraphicsErrorDetector detector;
    // The detector starts with a map for each of five handle types, before any handle is recorded.
    EXPECT_EQ(detector.getHandles().size(), 5u);

    // A handle the detector has not been told of is not reported, and neither is one recorded as
    // allocated. Only the step from allocated to deallocated makes a binding wrong.
    detector.bindHandle(GL_TEXTURE_2D, 3);  // never recorded
    detector.allocHandle(GL_TEXTURE_2D, 3);
    detector.bindHandle(GL_TEXTURE_2D, 3);
    EXPECT_FALSE(log.contains("invalid handle binding"));

    detector.deallocHandle(GL_TEXTURE_2D, 3);
    detector.bindHandle(GL_TEXTURE_2D, 3);
    // Handles are kept per type, so texture 3 being deleted says nothing about buffer 3.
    detector.bindHandle(GL_ARRAY_BUFFER, 3);  // another type's name 3
    // The type is written in hexadecimal: GL_TEXTURE_2D is 0x0DE1, hence "de1".
    EXPECT_EQ(log.count("invalid handle binding[type: de1, handle: 3]"), 1u);
    // The shorter text matches any report, so a count of 1 rules out one for the array buffer.
    EXPECT_EQ(log.count("invalid handle binding"), 1u);

    detector.deallocHandle(GL_TEXTURE_CUBE_MAP, 9);  // a new type gets its own map
    EXPECT_EQ(detector.getHandles().size(), 6u);
    detector.reset();
    // reset() empties the maps but keeps their types, including the cube map type added above.
    EXPECT_EQ(detector.getHandles().size(), 6u);
    for (auto const& [type, handles] : detector.getHandles()) {
        EXPECT_TRUE(handles.empty()) << type;
    }
    // After the reset texture 3 is unknown rather than deleted, so binding it adds no report and
    // the count stays at 1.
    detector.bindHandle(GL_TEXTURE_2D, 3);
    EXPECT_EQ(log.count("invalid handle binding"), 1u);
}

}  // namespace
