#pragma once

#include <cstdint>
#include <string>

#include "varmo/platform/metal/MTLTypes.h"

namespace varmo::platform::metal {

class MTLBuffer;
class MTLTexture;
class MTLSamplerState;
class MTLEvent;
class MTLRenderPipelineState;
class MTLDepthStencilState;
class CAMetalDrawable;

// What a command buffer recorded, one entry per encoder or command-buffer
// call, in call order. Object pointers identify the objects the call named;
// the command buffer keeps those objects alive until it has completed, so
// after that the pointers are for comparison only.
enum class CommandKind : std::uint8_t {
    BeginRenderPass,  // renderCommandEncoderWithDescriptor
    BeginBlitPass,    // blitCommandEncoder
    EndEncoding,
    SetRenderPipelineState,
    SetDepthStencilState,
    SetViewport,
    SetScissorRect,
    SetCullMode,
    SetTriangleFillMode,
    SetFrontFacingWinding,
    SetStencilReferenceValue,
    SetBlendColor,
    SetDepthBias,
    SetVertexBuffer,
    SetVertexBufferOffset,
    SetFragmentBuffer,
    SetFragmentBufferOffset,
    SetVertexTexture,
    SetFragmentTexture,
    SetVertexSamplerState,
    SetFragmentSamplerState,
    DrawPrimitives,
    DrawIndexedPrimitives,
    CopyFromBufferToTexture,
    OptimizeContentsForGPUAccess,
    WaitForEvent,
    SignalEvent,
    PresentDrawable,
};

const char* commandKindName(CommandKind kind);

// The argument tables a draw can read.
enum class BindingSlot : std::uint8_t {
    VertexBuffer,
    FragmentBuffer,
    VertexTexture,
    FragmentTexture,
    VertexSampler,
    FragmentSampler,
};

// One entry of a draw's argument tables as they stood when it was encoded.
struct Binding {
    BindingSlot slot;
    std::uint8_t index;
    std::uint64_t offset;  // buffers only
    void const* object;    // MTLBuffer, MTLTexture or MTLSamplerState
};

// The fixed-function state a draw ran with, shared by the draws between two
// changes of it.
struct RenderState {
    MTLViewport viewport;
    bool viewportSet = false;
    MTLScissorRect scissor;
    bool scissorSet = false;
    MTLCullMode cullMode = MTLCullModeNone;
    MTLTriangleFillMode fillMode = MTLTriangleFillModeFill;
    MTLWinding winding = MTLWindingClockwise;
    std::uint32_t stencilReference = 0;
    float blendColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float depthBias = 0.0f;
    float depthBiasSlopeScale = 0.0f;
    float depthBiasClamp = 0.0f;
};

struct CommandRecord {
    struct PassArgs {
        std::uint32_t pass;  // render passes: index into the buffer's render passes
    };
    struct ValueArgs {
        std::uint64_t value;  // cull mode, fill mode, winding, stencil reference
    };
    struct ColorArgs {
        float rgba[4];  // blend colour
    };
    struct DepthBiasArgs {
        float depthBias, slopeScale, clamp;
    };
    struct ObjectArgs {
        void const* object;  // pipeline, depth-stencil state, buffer, texture or sampler
        std::uint64_t offset;
        std::uint32_t index;
    };
    struct DrawArgs {
        MTLPrimitiveType primitiveType;
        std::uint64_t start;  // vertexStart; 0 for indexed draws
        std::uint64_t count;  // vertexCount or indexCount
        std::uint64_t instanceCount;
        MTLIndexType indexType;
        MTLBuffer const* indexBuffer;
        std::uint64_t indexBufferOffset;
        MTLRenderPipelineState const* pipeline;
        MTLDepthStencilState const* depthStencil;
        std::uint32_t state;  // index into the buffer's render states
        std::uint32_t bindingsBegin;
        std::uint32_t bindingsCount;
    };
    struct BlitArgs {
        MTLBuffer const* buffer;
        std::uint64_t sourceOffset;
        std::uint64_t sourceBytesPerRow;
        std::uint64_t sourceBytesPerImage;
        MTLSize sourceSize;
        MTLTexture const* texture;
        std::uint64_t destinationSlice;
        std::uint64_t destinationLevel;
        MTLOrigin destinationOrigin;
    };
    struct EventArgs {
        MTLEvent const* event;
        std::uint64_t value;
    };
    struct PresentArgs {
        CAMetalDrawable const* drawable;
    };

    CommandKind kind;
    // 1-based number of the encoder the call was made on; 0 for calls on the
    // command buffer itself.
    std::uint32_t encoder = 0;
    // False when the call failed validation; the timeline skips such work.
    bool valid = true;
    union {
        PassArgs pass;
        ValueArgs value;
        ColorArgs color;
        DepthBiasArgs depthBias;
        ObjectArgs object;
        DrawArgs draw;
        BlitArgs blit;
        EventArgs event;
        PresentArgs present;
        MTLViewport viewport;
        MTLScissorRect scissor;
    };

    CommandRecord() : kind(CommandKind::EndEncoding), pass{0} {}
};

// One line per record, for failure messages.
std::string describe(CommandRecord const& record);

}  // namespace varmo::platform::metal
