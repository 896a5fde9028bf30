#pragma once

#include <cstdint>
#include <memory>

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
    MetalClearColorBufferCommand(view::IRenderView const& view, std::uint32_t attachmentIndex, image::Color color,
                                 std::uint32_t renderPassIndex);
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

}  // namespace varmo::graphics::effect
