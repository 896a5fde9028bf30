#include "varmo/platform/metal/CommandRecord.h"

#include <cstdio>

namespace varmo::platform::metal {

const char* commandKindName(CommandKind kind) {
    switch (kind) {
        case CommandKind::BeginRenderPass:
            return "BeginRenderPass";
        case CommandKind::BeginBlitPass:
            return "BeginBlitPass";
        case CommandKind::EndEncoding:
            return "EndEncoding";
        case CommandKind::SetRenderPipelineState:
            return "SetRenderPipelineState";
        case CommandKind::SetDepthStencilState:
            return "SetDepthStencilState";
        case CommandKind::SetViewport:
            return "SetViewport";
        case CommandKind::SetScissorRect:
            return "SetScissorRect";
        case CommandKind::SetCullMode:
            return "SetCullMode";
        case CommandKind::SetTriangleFillMode:
            return "SetTriangleFillMode";
        case CommandKind::SetFrontFacingWinding:
            return "SetFrontFacingWinding";
        case CommandKind::SetStencilReferenceValue:
            return "SetStencilReferenceValue";
        case CommandKind::SetBlendColor:
            return "SetBlendColor";
        case CommandKind::SetDepthBias:
            return "SetDepthBias";
        case CommandKind::SetVertexBuffer:
            return "SetVertexBuffer";
        case CommandKind::SetVertexBufferOffset:
            return "SetVertexBufferOffset";
        case CommandKind::SetFragmentBuffer:
            return "SetFragmentBuffer";
        case CommandKind::SetFragmentBufferOffset:
            return "SetFragmentBufferOffset";
        case CommandKind::SetVertexTexture:
            return "SetVertexTexture";
        case CommandKind::SetFragmentTexture:
            return "SetFragmentTexture";
        case CommandKind::SetVertexSamplerState:
            return "SetVertexSamplerState";
        case CommandKind::SetFragmentSamplerState:
            return "SetFragmentSamplerState";
        case CommandKind::DrawPrimitives:
            return "DrawPrimitives";
        case CommandKind::DrawIndexedPrimitives:
            return "DrawIndexedPrimitives";
        case CommandKind::CopyFromBufferToTexture:
            return "CopyFromBufferToTexture";
        case CommandKind::OptimizeContentsForGPUAccess:
            return "OptimizeContentsForGPUAccess";
        case CommandKind::WaitForEvent:
            return "WaitForEvent";
        case CommandKind::SignalEvent:
            return "SignalEvent";
        case CommandKind::PresentDrawable:
            return "PresentDrawable";
    }
    return "Unknown";
}

std::string describe(CommandRecord const& r) {
    char text[256];
    auto u = [](std::uint64_t v) { return static_cast<unsigned long long>(v); };
    switch (r.kind) {
        case CommandKind::BeginRenderPass:
        case CommandKind::EndEncoding:
            std::snprintf(text, sizeof text, "pass %u", r.pass.pass);
            break;
        case CommandKind::SetViewport:
            std::snprintf(text, sizeof text, "(%g, %g, %g, %g, %g, %g)", r.viewport.originX,
                          r.viewport.originY, r.viewport.width, r.viewport.height, r.viewport.znear,
                          r.viewport.zfar);
            break;
        case CommandKind::SetScissorRect:
            std::snprintf(text, sizeof text, "(%llu, %llu, %llu, %llu)", u(r.scissor.x), u(r.scissor.y),
                          u(r.scissor.width), u(r.scissor.height));
            break;
        case CommandKind::SetCullMode:
        case CommandKind::SetTriangleFillMode:
        case CommandKind::SetFrontFacingWinding:
        case CommandKind::SetStencilReferenceValue:
            std::snprintf(text, sizeof text, "%llu", u(r.value.value));
            break;
        case CommandKind::SetBlendColor:
            std::snprintf(text, sizeof text, "(%g, %g, %g, %g)", r.color.rgba[0], r.color.rgba[1],
                          r.color.rgba[2], r.color.rgba[3]);
            break;
        case CommandKind::SetDepthBias:
            std::snprintf(text, sizeof text, "bias %g slope %g clamp %g", r.depthBias.depthBias,
                          r.depthBias.slopeScale, r.depthBias.clamp);
            break;
        case CommandKind::SetRenderPipelineState:
        case CommandKind::SetDepthStencilState:
        case CommandKind::SetVertexBuffer:
        case CommandKind::SetVertexBufferOffset:
        case CommandKind::SetFragmentBuffer:
        case CommandKind::SetFragmentBufferOffset:
        case CommandKind::SetVertexTexture:
        case CommandKind::SetFragmentTexture:
        case CommandKind::SetVertexSamplerState:
        case CommandKind::SetFragmentSamplerState:
        case CommandKind::OptimizeContentsForGPUAccess:
            std::snprintf(text, sizeof text, "%p offset %llu index %u", r.object.object, u(r.object.offset),
                          r.object.index);
            break;
        case CommandKind::DrawPrimitives:
            std::snprintf(text, sizeof text, "type %llu start %llu count %llu instances %llu",
                          u(r.draw.primitiveType), u(r.draw.start), u(r.draw.count), u(r.draw.instanceCount));
            break;
        case CommandKind::DrawIndexedPrimitives:
            std::snprintf(text, sizeof text,
                          "type %llu count %llu index type %llu offset %llu instances %llu",
                          u(r.draw.primitiveType), u(r.draw.count), u(r.draw.indexType),
                          u(r.draw.indexBufferOffset), u(r.draw.instanceCount));
            break;
        case CommandKind::CopyFromBufferToTexture:
            std::snprintf(text, sizeof text,
                          "offset %llu pitch %llu size %llux%llu to (%llu, %llu) level %llu",
                          u(r.blit.sourceOffset), u(r.blit.sourceBytesPerRow), u(r.blit.sourceSize.width),
                          u(r.blit.sourceSize.height), u(r.blit.destinationOrigin.x),
                          u(r.blit.destinationOrigin.y), u(r.blit.destinationLevel));
            break;
        case CommandKind::WaitForEvent:
        case CommandKind::SignalEvent:
            std::snprintf(text, sizeof text, "%p value %llu", static_cast<void const*>(r.event.event),
                          u(r.event.value));
            break;
        case CommandKind::PresentDrawable:
            std::snprintf(text, sizeof text, "%p", static_cast<void const*>(r.present.drawable));
            break;
        case CommandKind::BeginBlitPass:
            text[0] = '\0';
            break;
    }
    std::string out = std::string(commandKindName(r.kind)) + " #" + std::to_string(r.encoder) + " " + text;
    if (!r.valid) {
        out += " (invalid)";
    }
    return out;
}

}  // namespace varmo::platform::metal
