#include "varmo/graphics/metal/MetalGraphicsCommands.h"

#include "varmo/base/container/ByteArray.h"
#include "varmo/common/Log.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/metal/MetalBuffers.h"
#include "varmo/graphics/metal/MetalEffectTechnique.h"
#include "varmo/graphics/metal/MetalGraphicsDevice.h"
#include "varmo/graphics/metal/MetalPipeline.h"
#include "varmo/graphics/metal/MetalRenderingManager.h"
#include "varmo/platform/metal/MTLCommandEncoder.h"
#include "varmo/view/IRenderView.h"

namespace varmo::graphics::effect {

namespace mtl = platform::metal;

namespace {

// The two triangles of the clip-space square.
float kQuad[MetalClearColorBufferCommand::kVertexCount * 2] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f,
                                                               1.0f,  1.0f,  -1.0f, 1.0f, 1.0f,  -1.0f};

}  // namespace

MetalClearColorBufferCommand::MetalClearColorBufferCommand(view::IRenderView const& view,
                                                           std::uint32_t attachmentIndex_, image::Color color_,
                                                           std::uint32_t renderPassIndex_)
    : GraphicsCommandBase(view),
      device(dynamic_cast<MetalGraphicsDevice*>(view.getGraphicsDevice())),
      attachmentIndex(attachmentIndex_),
      renderPassIndex(renderPassIndex_),
      color(color_) {
    name = "clear_color";
    if (device == nullptr) {
        return;
    }
    uniformBuffer = std::make_shared<buffer::MetalUniformBuffer>(device, buffer::UniformBlockType::Fixed, 16u, 1u);
    vertexBuffer = device->createVertexBuffer(buffer::VertexComponentPreset::GetP2(), BufferUsageType::StaticDraw,
                                              kVertexCount, true);
    if (vertexBuffer) {
        auto bytes = std::make_shared<base::container::ByteArray>(kQuad, static_cast<unsigned>(sizeof(kQuad)), true);
        vertexBuffer->upload(bytes, 0, kVertexCount);
    }
}

MetalClearColorBufferCommand::~MetalClearColorBufferCommand() {
    uniformBuffer.reset();
    vertexBuffer.reset();
    pipeline.reset();
}

std::shared_ptr<base::object::IObject> MetalClearColorBufferCommand::memberwiseClone() const {
    return std::make_shared<MetalClearColorBufferCommand>(*renderView, attachmentIndex, color, renderPassIndex);
}

void MetalClearColorBufferCommand::setClearColor(mtl::MTLClearColor value) {
    color = image::Color(static_cast<float>(value.red), static_cast<float>(value.green),
                         static_cast<float>(value.blue), static_cast<float>(value.alpha));
}

std::int32_t MetalClearColorBufferCommand::execute() {
    auto* manager = device != nullptr ? device->getRenderingManager() : nullptr;
    if (manager == nullptr || renderView == nullptr) {
        return 0;
    }
    auto const technique = std::dynamic_pointer_cast<MetalEffectTechnique>(renderView->getEffectTechnique());
    if (!technique) {
        return 0;
    }
    auto const& renderPass = technique->getRenderPass(renderPassIndex);
    auto const encoder = manager->getRenderCommandEncoder(renderPass->getRenderTargetIndex());
    if (!encoder) {
        return 0;
    }
    if (!pipeline || !pipeline->hasRenderPipelineState()) {
        common::logErrorOnce("clear_color command has no pipeline state: nothing drawn");
        return 0;
    }
    auto const* vertices = dynamic_cast<buffer::IMTLVertexBuffer const*>(vertexBuffer.get());
    if (vertices == nullptr || !uniformBuffer) {
        return 0;
    }
    pipeline->setRenderPipelineState(encoder);
    encoder->setVertexBuffer(vertices->getMtlBuffer(), 0, 0);
    float const floats[4] = {static_cast<float>(color.getRed()) / 255.0f, static_cast<float>(color.getGreen()) / 255.0f,
                             static_cast<float>(color.getBlue()) / 255.0f,
                             static_cast<float>(color.getAlpha()) / 255.0f};
    uniformBuffer->update(0, sizeof(floats), floats);
    encoder->setFragmentBuffer(uniformBuffer->getBuffer(), 0, 0);
    encoder->drawPrimitives(mtl::MTLPrimitiveTypeTriangle, 0, kVertexCount);
    return 0;
}

}  // namespace varmo::graphics::effect
