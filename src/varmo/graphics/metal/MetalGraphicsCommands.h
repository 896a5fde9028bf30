#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "varmo/graphics/effect/GraphicsCommandBase.h"
#include "varmo/image/Color.h"
#include "varmo/platform/metal/MTLTypes.h"

namespace varmo::graphics {
class MetalGraphicsDevice;
}

namespace varmo::graphics::buffer {
class IVertexBuffer;
class MetalUniformBuffer;
}  // namespace varmo::graphics::buffer

namespace varmo::graphics::effect {

class MetalPipeline;

// Paints the whole viewport in one colour with a quad drawn through a
// blending pipeline, so that a colour clear can sit between passes (Metal
// clears attachments only when an encoder opens). The quad's two-float
// positions go to vertex buffer 0 and the colour, as four floats, to
// fragment buffer 0. Render thread only.
class MetalClearColorBufferCommand : public GraphicsCommandBase {
public:
    static constexpr std::uint32_t kVertexCount = 6;

    // Makes the quad and the 16-byte colour block at once.
    MetalClearColorBufferCommand(view::IGraphicsView const& view, std::uint32_t attachmentIndex,
                                 image::Color color, std::uint32_t renderPassIndex);
    ~MetalClearColorBufferCommand() override;

    // The same view and values, new buffers, no pipeline, z-order 0.
    std::shared_ptr<base::object::IObject> memberwiseClone() const override;
    // Draws the quad on the encoder of its render pass's target. Nothing
    // without an encoder or a usable pipeline. A render-pass index past the
    // technique's throws std::out_of_range("vector").
    std::int32_t execute() override;

    void setPipeline(std::shared_ptr<MetalPipeline> value) { pipeline = std::move(value); }
    std::shared_ptr<MetalPipeline> const& getPipeline() const { return pipeline; }
    // Each channel times 255, truncated.
    void setClearColor(platform::metal::MTLClearColor color);
    image::Color getColor() const { return color; }
    std::uint32_t getAttachmentIndex() const { return attachmentIndex; }
    std::uint32_t getRenderPassIndex() const { return renderPassIndex; }
    std::shared_ptr<buffer::IVertexBuffer> const& getVertexBuffer() const { return vertexBuffer; }
    std::shared_ptr<buffer::MetalUniformBuffer> const& getUniformBuffer() const { return uniformBuffer; }

private:
    MetalGraphicsDevice* device;
    std::uint32_t attachmentIndex;
    std::uint32_t renderPassIndex;
    image::Color color;
    std::shared_ptr<MetalPipeline> pipeline;
    std::shared_ptr<buffer::IVertexBuffer> vertexBuffer;
    std::shared_ptr<buffer::MetalUniformBuffer> uniformBuffer;
};

// Writes the depth into the depth attachment over the whole viewport between
// passes: a 4-vertex strip through a pipeline that writes depth and always
// passes. The depth, as the first of four floats, goes to fragment buffer 0.
class MetalClearDepthBufferCommand : public GraphicsCommandBase {
public:
    static constexpr std::uint32_t kVertexCount = 4;

    MetalClearDepthBufferCommand(view::IGraphicsView const& view, double clearDepth,
                                 std::uint32_t renderPassIndex);
    ~MetalClearDepthBufferCommand() override;

    // The same view and values, new buffers, no pipeline, z-order 0.
    std::shared_ptr<base::object::IObject> memberwiseClone() const override;
    // As the colour clear, with the depth block in place of the colour.
    std::int32_t execute() override;

    void setPipeline(std::shared_ptr<MetalPipeline> value) { pipeline = std::move(value); }
    std::shared_ptr<MetalPipeline> const& getPipeline() const { return pipeline; }
    double getClearDepth() const { return clearDepth; }
    std::uint32_t getRenderPassIndex() const { return renderPassIndex; }
    std::shared_ptr<buffer::IVertexBuffer> const& getVertexBuffer() const { return vertexBuffer; }
    std::shared_ptr<buffer::MetalUniformBuffer> const& getUniformBuffer() const { return uniformBuffer; }

private:
    double clearDepth;
    std::uint32_t renderPassIndex;
    MetalGraphicsDevice* device;
    std::shared_ptr<MetalPipeline> pipeline;
    std::shared_ptr<buffer::IVertexBuffer> vertexBuffer;
    std::shared_ptr<buffer::MetalUniformBuffer> uniformBuffer;
};

// Writes a stencil value over the whole viewport between passes. The value
// is not sent to the shaders: the pipeline's stencil reference carries it,
// with Replace (Zero for 0) as every stencil operation.
class MetalClearStencilBufferCommand : public GraphicsCommandBase {
public:
    static constexpr std::uint32_t kVertexCount = 4;

    MetalClearStencilBufferCommand(view::IGraphicsView const& view, std::uint32_t clearStencil,
                                   std::uint32_t renderPassIndex);
    ~MetalClearStencilBufferCommand() override;

    std::shared_ptr<base::object::IObject> memberwiseClone() const override;
    std::int32_t execute() override;

    void setPipeline(std::shared_ptr<MetalPipeline> value) { pipeline = std::move(value); }
    std::shared_ptr<MetalPipeline> const& getPipeline() const { return pipeline; }
    std::uint32_t getClearStencil() const { return clearStencil; }
    std::uint32_t getRenderPassIndex() const { return renderPassIndex; }
    std::shared_ptr<buffer::IVertexBuffer> const& getVertexBuffer() const { return vertexBuffer; }

private:
    std::uint32_t clearStencil;
    std::uint32_t renderPassIndex;
    MetalGraphicsDevice* device;
    std::shared_ptr<MetalPipeline> pipeline;
    std::shared_ptr<buffer::IVertexBuffer> vertexBuffer;
};

// Keeps a depth, a stencil value and a render-pass index and encodes
// nothing: no builder makes it, and the depth and stencil commands cover
// both clears.
class MetalClearDepthStencilBufferCommand : public GraphicsCommandBase {
public:
    MetalClearDepthStencilBufferCommand(view::IGraphicsView const& view, double clearDepth,
                                        std::uint32_t clearStencil, std::uint32_t renderPassIndex);

    std::shared_ptr<base::object::IObject> memberwiseClone() const override;
    std::int32_t execute() override { return 0; }

    double getClearDepth() const { return clearDepth; }
    std::uint32_t getClearStencil() const { return clearStencil; }
    std::uint32_t getRenderPassIndex() const { return renderPassIndex; }

private:
    double clearDepth;
    std::uint32_t clearStencil;
    std::uint32_t renderPassIndex;
    MetalGraphicsDevice* device;
};

// Stores a depth bias in the rendering manager; the technique applies it to
// every pass it draws afterwards, of any view and in later frames too, until
// another polygon-offset command runs. Commands are never biased.
class MetalPolygonOffsetCommand : public GraphicsCommandBase {
public:
    MetalPolygonOffsetCommand(view::IGraphicsView const& view, float factor, float units,
                              std::uint32_t renderPassIndex);

    std::shared_ptr<base::object::IObject> memberwiseClone() const override;
    std::int32_t execute() override;

    float getFactor() const { return factor; }
    float getUnits() const { return units; }
    std::uint32_t getRenderPassIndex() const { return renderPassIndex; }

private:
    float factor;
    float units;
    std::uint32_t renderPassIndex;
    MetalGraphicsDevice* device;
};

// The configured clear commands a technique description can ask for.
enum class MetalClearKind : std::uint32_t { Color, Depth, Stencil };

// The pipeline of a clear command, compiled from `source` (a shader with the
// clear commands' entry points): triangle strips, no culling, blending by
// source alpha, colour in the layer's format and depth and stencil in the
// format of render target 0's depth-stencil texture. Colour and depth clears
// write depth and keep the stencil (reference 1); a stencil clear writes no
// depth and sets the stencil to `stencil` (Replace, or Zero for 0). Depth
// and stencil tests always pass. Null, with a log line, for an empty source
// or a view without a Metal device.
std::shared_ptr<MetalPipeline> MakeMetalClearPipeline(view::IGraphicsView const& view,
                                                      std::string const& source, MetalClearKind kind,
                                                      std::uint32_t stencil = 0);

}  // namespace varmo::graphics::effect
