/*
 * Implements the commands a technique runs between its passes: clears drawn as a quad over the
 * viewport, and a depth bias setting. A clear command makes its vertex buffer when constructed and
 * receives its pipeline later, usually from MakeMetalClearPipeline at the end. On execute,
 * beginQuad goes from the view to its technique, from there to the render pass and its target's
 * open encoder, then binds pipeline and quad; the command adds its value and draws. The commands
 * never open an encoder, so the technique must have done so earlier in the frame. The offset
 * command draws nothing and leaves its values in the rendering manager.
 */
#include "varmo/graphics/metal/MetalGraphicsCommands.h"

#include "varmo/base/container/ByteArray.h"
#include "varmo/common/Log.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/metal/MetalBuffers.h"
#include "varmo/graphics/metal/MetalEffectTechnique.h"
#include "varmo/graphics/metal/MetalGraphicsDevice.h"
#include "varmo/graphics/metal/MetalPipeline.h"
#include "varmo/graphics/metal/MetalRenderTarget.h"
#include "varmo/graphics/metal/MetalRenderingManager.h"
#include "varmo/graphics/metal/MetalShaderLibrary.h"
#include "varmo/graphics/view/IGraphicsView.h"
#include "varmo/platform/metal/MTLCommandEncoder.h"
#include "varmo/platform/metal/MTLResources.h"

namespace varmo::graphics::effect {

namespace mtl = platform::metal;

namespace {

using Encoder = std::shared_ptr<mtl::MTLRenderCommandEncoder>;

// The two triangles of the clip-space square.
float kQuad[MetalClearColorBufferCommand::kVertexCount * 2] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f,
                                                               1.0f,  1.0f,  -1.0f, 1.0f, 1.0f,  -1.0f};
// A strip over the same square.
float kStrip[MetalClearDepthBufferCommand::kVertexCount * 2] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};

// Null when the view has no device or one of another back end. Constructors accept that null: the
// helpers below then make no buffers, and execute does nothing.
MetalGraphicsDevice* metalDevice(view::IGraphicsView const& view) {
    return dynamic_cast<MetalGraphicsDevice*>(view.getGraphicsDevice());
}

// A static P2 vertex buffer holding `count` positions.
std::shared_ptr<buffer::IVertexBuffer> makeQuad(MetalGraphicsDevice* device, float* positions, std::uint32_t count) {
    // A null buffer is an accepted result: beginQuad casts it, gets null and reports that nothing
    // can be drawn.
    if (device == nullptr) {
        return nullptr;
    }
    auto quad = device->createVertexBuffer(buffer::VertexComponentPreset::GetP2(), BufferUsageType::StaticDraw, count,
                                           true);
    if (quad) {
        // Two floats per position: the six corners of the triangle list take 48 bytes, the four of
        // the strip 32.
        auto bytes = std::make_shared<base::container::ByteArray>(positions, count * 2u * sizeof(float), true);
        quad->upload(bytes, 0, count);
    }
    return quad;
}

std::shared_ptr<buffer::MetalUniformBuffer> makeBlock(MetalGraphicsDevice* device) {
    if (device == nullptr) {
        return nullptr;
    }
    // Sixteen bytes hold the four floats each clear writes: a colour, or a depth followed by three
    // zeros.
    return std::make_shared<buffer::MetalUniformBuffer>(device, buffer::UniformBlockType::Fixed, 16u, 1u);
}

// The frame's encoder of the command's render pass, with the pipeline state
// set and the quad at vertex buffer 0; empty when the frame has no encoder
// for the render pass's target or the command cannot draw. A render-pass
// index past the technique's throws std::out_of_range("vector").
Encoder beginQuad(MetalGraphicsDevice* device, view::IGraphicsView const* view, std::uint32_t renderPassIndex,
                  std::shared_ptr<MetalPipeline> const& pipeline,
                  std::shared_ptr<buffer::IVertexBuffer> const& quad, std::string const& name) {
    auto* manager = device != nullptr ? device->getRenderingManager() : nullptr;
    if (manager == nullptr || view == nullptr) {
        return nullptr;
    }
    // Looked up through the view at each execute, so a command follows the view when its technique
    // is replaced.
    auto const technique = std::dynamic_pointer_cast<MetalEffectTechnique>(view->getEffectTechnique());
    if (!technique) {
        return nullptr;
    }
    // The render-pass index selects a pass of the technique, and that pass names the target. The
    // two numbers can differ: render pass 2 may draw into target 0.
    auto const& renderPass = technique->getRenderPass(renderPassIndex);
    auto encoder = manager->getRenderCommandEncoder(renderPass->getRenderTargetIndex());
    if (!encoder) {
        return nullptr;
    }
    // All checks come before the first encoder call, so a command that cannot draw leaves the
    // encoder's state as it was. A missing encoder is passed over quietly, a missing pipeline
    // state is logged.
    if (!pipeline || !pipeline->hasRenderPipelineState()) {
        common::logErrorOnce((name + " command has no pipeline state: nothing drawn").c_str());
        return nullptr;
    }
    auto const* vertices = dynamic_cast<buffer::IMTLVertexBuffer const*>(quad.get());
    if (vertices == nullptr) {
        return nullptr;
    }
    pipeline->setRenderPipelineState(encoder);
    encoder->setVertexBuffer(vertices->getMtlBuffer(), 0, 0);
    return encoder;
}

}  // namespace

MetalClearColorBufferCommand::MetalClearColorBufferCommand(view::IGraphicsView const& view,
                                                           std::uint32_t attachmentIndex_,
                                                           image::Color color_,
                                                           std::uint32_t renderPassIndex_)
    : GraphicsCommandBase(view),
      device(metalDevice(view)),
      attachmentIndex(attachmentIndex_),
      renderPassIndex(renderPassIndex_),
      color(color_) {
    // Used as the prefix of the log message in beginQuad.
    name = "clear_color";
    uniformBuffer = makeBlock(device);
    vertexBuffer = makeQuad(device, kQuad, kVertexCount);
}

MetalClearColorBufferCommand::~MetalClearColorBufferCommand() {
    uniformBuffer.reset();
    vertexBuffer.reset();
    pipeline.reset();
}

// Builds a new command with buffers of its own. The pipeline is not carried over, so the clone
// draws nothing until it is given one.
std::shared_ptr<base::object::IObject> MetalClearColorBufferCommand::memberwiseClone() const {
    return std::make_shared<MetalClearColorBufferCommand>(*renderView, attachmentIndex, color, renderPassIndex);
}

// Takes effect at the next execute, which writes the uniform block anew; nothing is uploaded here.
void MetalClearColorBufferCommand::setClearColor(mtl::MTLClearColor value) {
    color = image::Color(static_cast<float>(value.red), static_cast<float>(value.green),
                         static_cast<float>(value.blue), static_cast<float>(value.alpha));
}

std::int32_t MetalClearColorBufferCommand::execute() {
    auto const encoder = beginQuad(device, renderView, renderPassIndex, pipeline, vertexBuffer, name);
    if (!encoder || !uniformBuffer) {
        return 0;
    }
    // Colour components run from 0 to 255 and the shader block takes 0 to 1: 255 becomes 1.0 and
    // 51 becomes 0.2.
    float const floats[4] = {static_cast<float>(color.getRed()) / 255.0f, static_cast<float>(color.getGreen()) / 255.0f,
                             static_cast<float>(color.getBlue()) / 255.0f,
                             static_cast<float>(color.getAlpha()) / 255.0f};
    // The update must come before the draw is encoded, and getBuffer is asked afterwards so that
    // the buffer bound is the one just written.
    uniformBuffer->update(0, sizeof(floats), floats);
    encoder->setFragmentBuffer(uniformBuffer->getBuffer(), 0, 0);
    // A triangle list, matching the six corners of kQuad; the depth and stencil clears draw strips
    // of four.
    encoder->drawPrimitives(mtl::MTLPrimitiveTypeTriangle, 0, kVertexCount);
    return 0;
}

// ---- depth

MetalClearDepthBufferCommand::MetalClearDepthBufferCommand(view::IGraphicsView const& view,
                                                           double clearDepth_, std::uint32_t renderPassIndex_)
    : GraphicsCommandBase(view),
      clearDepth(clearDepth_),
      renderPassIndex(renderPassIndex_),
      device(metalDevice(view)) {
    name = "clear_depth";
    uniformBuffer = makeBlock(device);
    // Without a Metal device there is no block to fill.
    if (uniformBuffer) {
        float const block[4] = {static_cast<float>(clearDepth), 0.0f, 0.0f, 0.0f};
        uniformBuffer->update(0, sizeof(block), block);
    }
    vertexBuffer = makeQuad(device, kStrip, kVertexCount);
}

MetalClearDepthBufferCommand::~MetalClearDepthBufferCommand() {
    uniformBuffer.reset();
    vertexBuffer.reset();
    pipeline.reset();
}

// As with the colour clear, the clone gets its own buffers and still needs a pipeline.
std::shared_ptr<base::object::IObject> MetalClearDepthBufferCommand::memberwiseClone() const {
    return std::make_shared<MetalClearDepthBufferCommand>(*renderView, clearDepth, renderPassIndex);
}

std::int32_t MetalClearDepthBufferCommand::execute() {
    auto const encoder = beginQuad(device, renderView, renderPassIndex, pipeline, vertexBuffer, name);
    if (!encoder || !uniformBuffer) {
        return 0;
    }
    // Written again each time: the buffer of the frame being encoded is one
    // of several swap-chain copies.
    float const block[4] = {static_cast<float>(clearDepth), 0.0f, 0.0f, 0.0f};
    // Only the first float carries the depth: a clear to 0.5 writes 0.5, 0, 0, 0.
    uniformBuffer->update(0, sizeof(block), block);
    encoder->setFragmentBuffer(uniformBuffer->getBuffer(), 0, 0);
    encoder->drawPrimitives(mtl::MTLPrimitiveTypeTriangleStrip, 0, kVertexCount);
    return 0;
}

// ---- stencil

MetalClearStencilBufferCommand::MetalClearStencilBufferCommand(view::IGraphicsView const& view,
                                                               std::uint32_t clearStencil_,
                                                               std::uint32_t renderPassIndex_)
    : GraphicsCommandBase(view),
      clearStencil(clearStencil_),
      renderPassIndex(renderPassIndex_),
      device(metalDevice(view)) {
    // Shares the depth command's name.
    name = "clear_depth";
    // No uniform block is made, because the stencil value reaches the GPU through the pipeline's
    // depth-stencil options and not through the shader.
    vertexBuffer = makeQuad(device, kStrip, kVertexCount);
}

MetalClearStencilBufferCommand::~MetalClearStencilBufferCommand() {
    vertexBuffer.reset();
    pipeline.reset();
}

// The clone keeps the stencil value but not the pipeline, which has to be made for that same
// value.
std::shared_ptr<base::object::IObject> MetalClearStencilBufferCommand::memberwiseClone() const {
    return std::make_shared<MetalClearStencilBufferCommand>(*renderView, clearStencil, renderPassIndex);
}

std::int32_t MetalClearStencilBufferCommand::execute() {
    auto const encoder = beginQuad(device, renderView, renderPassIndex, pipeline, vertexBuffer, name);
    if (!encoder) {
        return 0;
    }
    // The clear value is not passed here. What gets written is the reference value given to
    // MakeMetalClearPipeline, so the pipeline must be made with this command's stencil value.
    encoder->drawPrimitives(mtl::MTLPrimitiveTypeTriangleStrip, 0, kVertexCount);
    return 0;
}

// ---- depth and stencil

MetalClearDepthStencilBufferCommand::MetalClearDepthStencilBufferCommand(view::IGraphicsView const& view,
                                                                         double clearDepth_,
                                                                         std::uint32_t clearStencil_,
                                                                         std::uint32_t renderPassIndex_)
    : GraphicsCommandBase(view),
      clearDepth(clearDepth_),
      clearStencil(clearStencil_),
      renderPassIndex(renderPassIndex_),
      device(metalDevice(view)) {
    // The same name as the depth and the stencil command, so the name alone does not tell the
    // three apart.
    name = "clear_depth";
}

// Depth goes before stencil here, the reverse of MetalRenderPass::setDefaultClearValues.
std::shared_ptr<base::object::IObject> MetalClearDepthStencilBufferCommand::memberwiseClone() const {
    return std::make_shared<MetalClearDepthStencilBufferCommand>(*renderView, clearDepth, clearStencil,
                                                                 renderPassIndex);
}

// ---- polygon offset

MetalPolygonOffsetCommand::MetalPolygonOffsetCommand(view::IGraphicsView const& view, float factor_,
                                                     float units_, std::uint32_t renderPassIndex_)
    : GraphicsCommandBase(view),
      factor(factor_),
      units(units_),
      renderPassIndex(renderPassIndex_),
      device(metalDevice(view)) {
    name = "polygon_offset";
}

std::shared_ptr<base::object::IObject> MetalPolygonOffsetCommand::memberwiseClone() const {
    return std::make_shared<MetalPolygonOffsetCommand>(*renderView, factor, units, renderPassIndex);
}

// Stores the bias and touches no encoder; MetalEffectTechnique::render applies it before each pass
// it runs. The position among the operations therefore matters: passes before this command do not
// see the new values. The render-pass index is not consulted, and a second command with factor 0
// and units 0 takes the offset away again.
std::int32_t MetalPolygonOffsetCommand::execute() {
    if (auto* manager = device != nullptr ? device->getRenderingManager() : nullptr) {
        manager->setDepthBias(factor, units);
    }
    return 0;
}

// ---- pipelines

std::shared_ptr<MetalPipeline> MakeMetalClearPipeline(view::IGraphicsView const& view,
                                                      std::string const& source, MetalClearKind kind,
                                                      std::uint32_t stencil) {
    auto* device = metalDevice(view);
    // Callers can get null here; a command holding a null pipeline logs and draws nothing.
    if (device == nullptr || source.empty()) {
        common::logErrorOnce("clear command pipeline needs a Metal device and a shader source: none made");
        return nullptr;
    }
    auto library = std::make_shared<MetalShaderLibrary>(device->getDevice(), source, device->getInfo().fastMathEnabled);

    ColorAttachmentOptions colorOptions;
    DepthStencilOptions depthOptions;
    // Metal requires a pipeline's pixel formats to match the attachments of the encoder it is used
    // with. They are taken from the layer and from target 0 of the view, so the pipeline suits
    // render passes into targets with those formats. Without a depth texture the default depth
    // format stays.
    if (auto* manager = device->getRenderingManager()) {
        colorOptions.pixelFormat = manager->getLayerFormat();
        auto const& target = manager->getRenderTarget(&view, 0);
        auto const depthTexture = target ? target->getMTLDepthStencilTexture() : nullptr;
        if (depthTexture) {
            depthOptions.pixelFormat = depthTexture->pixelFormat();
        }
    }
    RasterizeOptions rasterize;
    rasterize.frontFacingWinding = mtl::MTLWindingCounterClockwise;
    // With culling off, the winding of the quad's triangles cannot make part of the clear
    // disappear.
    rasterize.cullMode = mtl::MTLCullModeNone;
    rasterize.reserved = 0;
    rasterize.triangleFillMode = mtl::MTLTriangleFillModeFill;
    rasterize.primitiveType = mtl::MTLPrimitiveTypeTriangleStrip;

    // Metal writes depth only where the depth test passes, so a clear has to pass against whatever
    // is stored already.
    depthOptions.depthCompareFunction = mtl::MTLCompareFunctionAlways;
    depthOptions.readMask = 0xFF;
    depthOptions.writeMask = 0xFF;
    depthOptions.stencilCompareFunction = mtl::MTLCompareFunctionAlways;
    if (kind == MetalClearKind::Stencil) {
        // The same operation is used for all three outcomes, so the stencil is written whether or
        // not a test fails. A value of 5 is written by Replace with reference 5; for 0 the Zero
        // operation needs no reference.
        auto const operation = stencil != 0 ? mtl::MTLStencilOperationReplace : mtl::MTLStencilOperationZero;
        // A stencil clear must leave the depth already drawn untouched.
        depthOptions.depthWriteEnabled = false;
        depthOptions.stencilReferenceValue = stencil;
        depthOptions.stencilFailureOperation = operation;
        depthOptions.depthFailureOperation = operation;
        depthOptions.depthStencilPassOperation = operation;
    } else {
        // Taken for colour clears as well, so painting a view's area also writes the quad's depth
        // there. The Keep operations preserve the stencil, which makes the reference value
        // irrelevant.
        depthOptions.depthWriteEnabled = true;
        depthOptions.stencilReferenceValue = 1;
        depthOptions.stencilFailureOperation = mtl::MTLStencilOperationKeep;
        depthOptions.depthFailureOperation = mtl::MTLStencilOperationKeep;
        depthOptions.depthStencilPassOperation = mtl::MTLStencilOperationKeep;
    }

    colorOptions.writeMask = mtl::MTLColorWriteMaskAll;
    // A clear colour with alpha 1 replaces what is there, while alpha 0.5 mixes half of it with
    // half of the old picture. Alpha is blended with the same factors: 0.5 over 1.0 gives 0.25 +
    // 0.5 = 0.75.
    colorOptions.blendingEnabled = true;
    colorOptions.blendColor = image::Color(0xFFFFFFFFu);
    colorOptions.sourceRGBBlendFactor = mtl::MTLBlendFactorSourceAlpha;
    colorOptions.destinationRGBBlendFactor = mtl::MTLBlendFactorOneMinusSourceAlpha;
    colorOptions.rgbBlendOperation = mtl::MTLBlendOperationAdd;
    colorOptions.sourceAlphaBlendFactor = mtl::MTLBlendFactorSourceAlpha;
    colorOptions.destinationAlphaBlendFactor = mtl::MTLBlendFactorOneMinusSourceAlpha;
    colorOptions.alphaBlendOperation = mtl::MTLBlendOperationAdd;

    auto pipeline = std::make_shared<MetalPipeline>(device->getDevice(), library);
    pipeline->setRasterizeOptions(rasterize);
    pipeline->setDepthStencilOptions(depthOptions);
    pipeline->setColorAttachmentOptions(colorOptions);
    // Comes after the three option calls, since the pipeline state is made from them. Users check
    // hasRenderPipelineState before drawing, as beginQuad does.
    pipeline->makePipeline();
    return pipeline;
}

}  // namespace varmo::graphics::effect
