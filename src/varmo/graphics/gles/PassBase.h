#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/graphics/buffer/VertexSemantic.h"
#include "varmo/graphics/effect/EffectParameterResolver.h"
#include "varmo/graphics/effect/IEffectPass.h"
#include "varmo/graphics/renderable/IRenderableCollection.h"
#include "varmo/math/algebra/Matrix4T.h"
#include "varmo/math/algebra/Vector4T.h"

namespace varmo::graphics::view {
class IGraphicsView;
}

namespace varmo::graphics::device {
class IRenderingContext;
}

namespace varmo::graphics::renderable {
class IRenderable;
}

namespace varmo::graphics::effect {

class IEffectParameter;
class ShaderProgram;

// The base of the OpenGL ES effect passes: one shader program (and, for
// solid-only renderables, optionally a second one), the render states, the
// layer list, and the textures and read render targets the pass imposes on
// what it draws. A concrete pass draws inside _doExecute with the steps
// below: enter (states, program, samplers, view parameters), per renderable
// (program, textures, parameters, vertex attributes, draw) and leave.
// Render thread only.
class PassBase : public base::object::ObjectBase<IEffectPass> {
public:
    using Matrix4d = math::algebra::Matrix4T<double, double>;
    using Matrix4f = math::algebra::Matrix4T<float, float>;
    using Vector4f = math::algebra::Vector4T<float, float>;
    using RenderablePtr = std::shared_ptr<renderable::IRenderable const>;

    // Takes the rendering context of the view's graphics device.
    PassBase(std::string name, view::IGraphicsView const* view, std::shared_ptr<ShaderProgram> program);
    ~PassBase() override;

    std::string const& getName() const override { return name; }
    std::int32_t getZOrder() const override { return zOrder; }
    void setZOrder(std::int32_t value) override { zOrder = value; }
    // Scene passes prepare nothing, so the technique never calls prepareExecute.
    std::int32_t getRenderableCount() const override { return 0; }
    void prepareExecute() override {}
    // Sorts the layer list when it changed, refreshes the pass's own
    // renderable, then draws. A released pass draws nothing.
    std::int32_t execute() override;
    // Drops the program and the context and forgets the view.
    void release() override;
    bool isCommand() override { return false; }

    // States are stored now and applied at the next enter. The colour mask is
    // kept with the pass but not applied.
    void setColorMasks(ColorMask const& mask) override { colorMask = mask; }
    void setCulling(CullFaceType value) override {
        cullFace = value;
        ++stateRevision;
    }
    void setBlendState(BlendState const& state) override {
        blendState = state;
        ++stateRevision;
    }
    void setDepthTest(DepthTest const& test) override {
        depthTest = test;
        ++stateRevision;
    }
    void setStencilState(device::StencilState const& state) override {
        stencilState = state;
        ++stateRevision;
    }
    virtual void setBlendColor(Vector4f const& color) {
        blendColor = color;
        ++stateRevision;
    }
    void addLayerInfo(LayerInfo const& info) override;
    void removeLayerInfo(std::string const& layerName) override;
    std::vector<LayerInfo> const& getLayerInfos() const override { return layerInfos; }
    // A texture layer is either a read render target or a fixed texture:
    // setting one removes the layer from the other.
    void setReadRenderTarget(texture::TextureLayer layer,
                             std::shared_ptr<device::IRenderTarget> target) override;
    void setTexture(texture::TextureLayer layer, std::shared_ptr<texture::ITexture> texture) override;
    std::shared_ptr<device::IRenderTarget> getReadRenderTarget(texture::TextureLayer layer) override;

    ColorMask const& getColorMask() const { return colorMask; }
    CullFaceType getCulling() const { return cullFace; }
    BlendState const& getBlendState() const { return blendState; }
    DepthTest const& getDepthTest() const { return depthTest; }
    device::StencilState const& getStencilState() const { return stencilState; }
    Vector4f const& getBlendColor() const { return blendColor; }
    std::shared_ptr<ShaderProgram> const& getProgram() const { return program; }
    // The program solid-only renderables (IRenderable::isSolidOnly) are
    // drawn with, in their place among the others; null, or the pass's own
    // program, draws everything with the pass's program. It must draw such
    // renderables as the pass's program would.
    void setSolidProgram(std::shared_ptr<ShaderProgram> solid);
    std::shared_ptr<ShaderProgram> const& getSolidProgram() const { return solidProgram; }
    view::IGraphicsView const* getRenderView() const { return renderView; }
    std::array<bool, 16> const& getEnabledVertexAttributes() const { return enabledVertexAttributes; }

    static Matrix4f convertDoubleMatrixToFloatMatrix(Matrix4d const& matrix) {
        return EffectParameterResolver::convertDoubleMatrixToFloatMatrix(matrix);
    }

    // Applies the states, binds the program and its samplers, and uploads the
    // view-dependent parameters once. The solid program gets its samplers
    // and view values at its first draw of the execution.
    void _enter();
    // Disables the vertex attributes the pass enabled since its enter.
    void _leave();
    // Resolves and uploads the renderable's and its model transform's
    // parameters into the bound program (the view's were uploaded when it
    // was readied).
    void _bindParameters(RenderablePtr const& renderable);
    // Enables the bound program's vertex inputs the renderable has buffers
    // for and binds its index buffer.
    void _bindVertexAttributes(RenderablePtr const& renderable);
    // Writes the pass's fixed textures into the renderable's material.
    void updateTextures(RenderablePtr const& renderable);
    // Writes the first colour texture of each read render target into the
    // renderable's material.
    void updateReadRenderTargets(RenderablePtr const& renderable);
    // Ascending z-order when the list changed since the last sort.
    void _sortLayerInfo();
    bool _getReservedParameterValue(EffectParameterType kind, void* out, std::uint32_t* size);
    bool _getViewDependentParameterValue(EffectParameterType kind, void* out, std::uint32_t* size) const;

protected:
    // The concrete pass's drawing; returns the number of renderables drawn.
    virtual std::int32_t _doExecute() = 0;
    // Draws every layer of the list in order; returns the number drawn.
    std::int32_t _drawLayers();
    // Writes into `out` everything that decides the pixels the layers would
    // draw now (the renderables' buffers and textures by name and contents
    // revision, index ranges, every shader value, the states and the
    // viewport), into `count` how many renderables that is and into
    // `indices` how many indices they draw: two frames that write the same
    // draw the same image. False when something of it cannot be vouched for
    // (a buffer or texture whose contents are not tracked, renderables drawn
    // clipped); `out` is then of no use.
    bool _describeLayers(std::vector<std::uint64_t>& out, std::int32_t& count, std::uint64_t& indices);
    // One layer of the scene drawing loop: the renderables of the view's
    // shape collector of that name get their textures refreshed, then the
    // pass enters (once per execution, tracked by `entered`) and binds and
    // draws each. A layer with no renderables touches no state. Returns the
    // number drawn; the caller leaves when `entered` is set.
    std::int32_t _drawLayer(std::string const& layerName, bool& entered);
    // Binds the program the renderable is drawn with, then its values and
    // buffers, and draws it (the pass has entered).
    void _drawRenderable(RenderablePtr const& renderable);
    // Draws the first `count` renderables only inside `rects`: the
    // rectangles' bit is set in the stencil, the renderables drawn where it
    // is set, and the bit cleared again. The pass's own stencil test does
    // not apply to them.
    void _drawClipped(renderable::IRenderableCollection::RenderableList const& renderables, std::size_t count,
                      renderable::IRenderableCollection::GroundRects const& rects);
    // The pass's states and the program drawing now (at enter the pass's).
    void _applyStates();
    // The stencil bit of clipped renderables: one the dimmed screen's
    // highlights (the top bit) leave alone, and clear again after each use.
    static constexpr std::uint32_t kClipStencilBit = 0x40u;
    // Copies what a clone shares with its source.
    void _copyTo(PassBase& clone) const;

    RenderablePtr passRenderable;
    std::vector<LayerInfo> layerInfos;
    Matrix4d modelMatrix = Matrix4d::Identity();
    Matrix4d projectionMatrix = Matrix4d::Identity();
    std::array<bool, 16> enabledVertexAttributes{};
    ColorMask colorMask;
    CullFaceType cullFace = CullFaceType::CullBack;
    DepthTest depthTest{CompareMode::Always, false};
    device::StencilState stencilState{false,
                                      0xFFFFFFFFu,
                                      CompareMode::Always,
                                      0,
                                      0xFFFFFFFFu,
                                      StencilOperation::Keep,
                                      StencilOperation::Keep,
                                      StencilOperation::Keep};
    BlendState blendState{BlendFactor::One,  BlendFactor::Zero, BlendFactor::One,
                          BlendFactor::Zero, BlendMode::Add,    BlendMode::Add};
    Vector4f blendColor{0.0f, 0.0f, 0.0f, 0.0f};
    std::shared_ptr<ShaderProgram> program;
    std::shared_ptr<ShaderProgram> solidProgram;
    std::shared_ptr<device::IRenderingContext> renderingContext;
    std::map<texture::TextureLayer, std::shared_ptr<device::IRenderTarget>> readRenderTargets;
    std::map<texture::TextureLayer, std::shared_ptr<texture::ITexture>> textures;
    view::IGraphicsView const* renderView;
    std::string name;
    std::int32_t zOrder = 0;
    bool needsSortingLayerInfo = false;
    // Counts changes of the render states, for _describeLayers.
    std::uint64_t stateRevision = 0;
    // Scratch of _drawClipped, kept for its storage.
    std::vector<float> clipPositions;

private:
    // Uploads one value; a parameter of a type the program cannot upload is
    // logged once and skipped, so one bad shader does not end the frame.
    void _upload(std::shared_ptr<IEffectParameter> const& parameter, const void* data, std::uint32_t size);
    // Puts `texture` at `layer` of the renderable's material unless it is
    // there already.
    void _impose(RenderablePtr const& renderable, texture::TextureLayer layer,
                 std::shared_ptr<texture::ITexture> const& texture);

    // What the driver was last given since this pass entered, so that a draw
    // repeating the draw before it (the same colour, palette, texture or
    // buffer, as shapes of one style do) makes no call for it. Uniforms are
    // each program's own state and bindings the context's (vertex inputs
    // are bound to the location of their semantic in every program, so the
    // attribute bindings hold across a change of program), and other passes
    // change both between executions: everything is forgotten at each enter.
    // Only the pass's own draws run between enter and leave, so nothing else
    // changes what is remembered meanwhile.
    struct UploadedValue {
        std::uint32_t size = 0;
        alignas(16) unsigned char bytes[64];
    };
    struct BoundAttribute {
        std::uint32_t buffer = 0;
        std::uint32_t componentCount = 0;
        std::uint32_t stride = 0;
        std::uint32_t offset = 0;
        std::int32_t dataType = -1;
    };
    static constexpr std::uint32_t kUnknownName = 0xFFFFFFFFu;
    std::array<std::uint32_t, 32> boundTextures{};
    std::array<BoundAttribute, 16> boundAttributes{};
    std::uint32_t boundIndexBuffer = kUnknownName;
    // The context's binding count after the pass's own last binding call: a
    // texture or buffer made, filled or bound by anyone else in between
    // (a texture made on its first use, say) leaves the bindings unknown.
    std::uint64_t bindingEpoch = 0;
    void _checkBindings();
    // What a draw resolves, made as a program is readied, in its order: the
    // parameters of the model transform and of the renderable. The view's
    // own values (its matrices, lens, viewport and view vectors) hold for
    // the whole execution, so readying uploads them and draws never look at
    // them again.
    struct DrawParameter {
        std::size_t slot = 0;
        EffectParameterType kind{};
        // Into the program's list, which outlives the execution.
        std::shared_ptr<IEffectParameter> const* parameter = nullptr;
        bool sampler = false;
    };
    // One program as the pass uses it in an execution, readied when it is
    // first bound: the values its slots hold (indexed by a parameter's place
    // in the program's active list), what a draw resolves, and its vertex
    // inputs in its order.
    struct ProgramState {
        bool ready = false;
        std::vector<UploadedValue> uploaded;
        std::vector<DrawParameter> drawParameters;
        std::vector<buffer::VertexSemantic> drawInputs;
    };
    ProgramState fullState;
    ProgramState solidState;
    // The solid program is bound, not the pass's own.
    bool drawingSolid = false;
    ProgramState& _state() { return drawingSolid ? solidState : fullState; }
    ShaderProgram& _boundProgram() const { return drawingSolid ? *solidProgram : *program; }
    // Gives the bound program its samplers and the view's values, and makes
    // its draw lists.
    void _ready(ProgramState& state);
    // Binds the program `renderable` is drawn with, readying it at its first
    // use in the execution.
    void _selectProgram(RenderablePtr const& renderable);
    // Resolves one parameter for the current renderable and hands its value
    // to the driver unless the driver has it; a sampler without a texture
    // empties its unit. False when it has no value.
    bool _bindParameter(std::size_t slot, EffectParameterType kind,
                        std::shared_ptr<IEffectParameter> const& parameter, bool sampler, void* scratch);
    // Uploads `data` unless the bound program's slot already holds those
    // bytes.
    void _uploadChanged(std::size_t slot, std::shared_ptr<IEffectParameter> const& parameter,
                        const void* data, std::uint32_t size);
    void _bindTexture(unsigned unit, std::uint32_t texture);
    void _forgetBindings();

    EffectParameterResolver resolver;
};

}  // namespace varmo::graphics::effect
