#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "varmo/platform/metal/CommandRecord.h"
#include "varmo/platform/metal/MTLResources.h"
#include "varmo/platform/metal/Validation.h"

namespace varmo::platform::metal {

class MTLCommandBuffer;

// What both encoders share: they record into their command buffer until
// `endEncoding`; a command buffer has at most one open encoder at a time.
class MTLCommandEncoder {
public:
    virtual ~MTLCommandEncoder();
    MTLCommandEncoder(MTLCommandEncoder const&) = delete;
    MTLCommandEncoder& operator=(MTLCommandEncoder const&) = delete;

    void endEncoding();

    std::string const& label() const { return label_; }
    void setLabel(std::string label) { label_ = std::move(label); }

protected:
    static constexpr std::uint32_t kNoPass = ~std::uint32_t(0);

    MTLCommandEncoder(std::shared_ptr<MTLCommandBuffer> buffer, std::uint32_t ordinal, std::uint32_t pass);

    // False, with a validation error, once the encoder has ended.
    bool _usable(const char* call);
    CommandRecord& _record(CommandKind kind);
    void _report(ValidationCode code, std::string description);

    std::shared_ptr<MTLCommandBuffer> buffer_;
    std::uint32_t ordinal_;

    std::uint32_t _passIndex() const { return pass_; }

private:
    friend class MTLCommandBuffer;
    // Appends the EndEncoding record (also when the buffer ends it for the caller).
    void _end();

    std::uint32_t pass_;
    bool ended_ = false;
    std::string label_;
};

// Records a render pass: fixed-function state, argument tables and draws.
// Every call is checked against the attachments and the argument-table
// limits; draws are recorded with the bindings they would read.
class MTLRenderCommandEncoder : public MTLCommandEncoder {
public:
    // Use MTLCommandBuffer::renderCommandEncoderWithDescriptor.
    MTLRenderCommandEncoder(std::shared_ptr<MTLCommandBuffer> buffer, std::uint32_t ordinal,
                            std::uint32_t pass, std::uint64_t width, std::uint64_t height);

    void setRenderPipelineState(std::shared_ptr<MTLRenderPipelineState> const& state);
    void setDepthStencilState(std::shared_ptr<MTLDepthStencilState> const& state);
    void setViewport(MTLViewport const& viewport);
    void setScissorRect(MTLScissorRect const& rect);
    void setCullMode(MTLCullMode mode);
    void setTriangleFillMode(MTLTriangleFillMode mode);
    void setFrontFacingWinding(MTLWinding winding);
    void setStencilReferenceValue(std::uint32_t value);
    void setBlendColor(float red, float green, float blue, float alpha);
    void setDepthBias(float depthBias, float slopeScale, float clamp);

    void setVertexBuffer(std::shared_ptr<MTLBuffer> const& buffer, std::uint64_t offset, std::uint64_t index);
    void setVertexBufferOffset(std::uint64_t offset, std::uint64_t index);
    void setFragmentBuffer(std::shared_ptr<MTLBuffer> const& buffer, std::uint64_t offset,
                           std::uint64_t index);
    void setFragmentBufferOffset(std::uint64_t offset, std::uint64_t index);
    void setVertexTexture(std::shared_ptr<MTLTexture> const& texture, std::uint64_t index);
    void setFragmentTexture(std::shared_ptr<MTLTexture> const& texture, std::uint64_t index);
    void setVertexSamplerState(std::shared_ptr<MTLSamplerState> const& sampler, std::uint64_t index);
    void setFragmentSamplerState(std::shared_ptr<MTLSamplerState> const& sampler, std::uint64_t index);

    void drawPrimitives(MTLPrimitiveType primitiveType, std::uint64_t vertexStart, std::uint64_t vertexCount,
                        std::uint64_t instanceCount = 1);
    void drawIndexedPrimitives(MTLPrimitiveType primitiveType, std::uint64_t indexCount,
                               MTLIndexType indexType, std::shared_ptr<MTLBuffer> const& indexBuffer,
                               std::uint64_t indexBufferOffset, std::uint64_t instanceCount = 1);

    // The size of the render pass's attachments.
    std::uint64_t renderTargetWidth() const { return width_; }
    std::uint64_t renderTargetHeight() const { return height_; }

private:
    struct BufferSlot {
        MTLBuffer const* buffer = nullptr;
        std::uint64_t offset = 0;
    };
    struct StageTables {
        std::array<BufferSlot, kMaxBufferArgumentEntries> buffers{};
        std::array<MTLTexture const*, kMaxTextureArgumentEntries> textures{};
        std::array<MTLSamplerState const*, kMaxSamplerArgumentEntries> samplers{};
        std::uint32_t bufferMask = 0;
        std::uint32_t textureMask = 0;
        std::uint32_t samplerMask = 0;
    };

    // The steps every fixed-function setter takes: nothing on an ended
    // encoder; otherwise `apply(record, state)` fills the command's record
    // and the pass state, and the next draw takes a new copy of the state.
    template <class Apply>
    void _setState(CommandKind kind, const char* call, Apply&& apply);
    // The steps of setting a pipeline or depth-stencil state object: nothing
    // on an ended encoder; otherwise `current` becomes the object, held
    // by the command buffer when it changes, and the setting is recorded.
    template <class T>
    void _setStateObject(CommandKind kind, const char* call, std::shared_ptr<T> const& object,
                         T const*& current);
    // True when the index lies inside an argument table of `entries`;
    // otherwise the record is marked invalid and the reason reported.
    bool _inArgumentTable(CommandRecord& record, const char* call, const char* what, std::uint64_t index,
                          std::uint64_t entries);
    void _setBuffer(StageTables& tables, CommandKind kind, const char* call,
                    std::shared_ptr<MTLBuffer> const& buffer, std::uint64_t offset, std::uint64_t index);
    void _setBufferOffset(StageTables& tables, CommandKind kind, const char* call, std::uint64_t offset,
                          std::uint64_t index);
    void _setTexture(StageTables& tables, CommandKind kind, const char* call,
                     std::shared_ptr<MTLTexture> const& texture, std::uint64_t index);
    void _setSampler(StageTables& tables, CommandKind kind, const char* call,
                     std::shared_ptr<MTLSamplerState> const& sampler, std::uint64_t index);
    CommandRecord& _draw(CommandKind kind, const char* call);
    void _snapshotBindings();
    // Checks a draw against its pipeline state's formats and arguments (in
    // MTLDrawValidation.cpp).
    void _validatePipelineUse(CommandRecord& draw, const char* call);
    void _stateChanged() { stateDirty_ = true; }

    std::uint64_t width_;
    std::uint64_t height_;
    MTLRenderPipelineState const* pipeline_ = nullptr;
    MTLDepthStencilState const* depthStencil_ = nullptr;
    // The last pipeline whose formats were checked against the pass.
    MTLRenderPipelineState const* formatsChecked_ = nullptr;
    bool formatsMatch_ = true;
    // Draws usually share one index buffer: retained once, not per draw.
    MTLBuffer const* lastIndexBuffer_ = nullptr;
    RenderState state_;
    bool stateDirty_ = true;
    std::uint32_t stateIndex_ = 0;
    StageTables vertex_;
    StageTables fragment_;
    bool bindingsDirty_ = true;
    std::uint32_t bindingsBegin_ = 0;
    std::uint32_t bindingsCount_ = 0;
};

// Records copies into textures.
class MTLBlitCommandEncoder : public MTLCommandEncoder {
public:
    // Use MTLCommandBuffer::blitCommandEncoder.
    MTLBlitCommandEncoder(std::shared_ptr<MTLCommandBuffer> buffer, std::uint32_t ordinal);

    // Rows of `sourceSize.width` pixels, `sourceBytesPerRow` apart, from the
    // buffer at `sourceOffset` into the texture's level at the origin. Both
    // ranges are checked when recorded; a copy that fails is not run.
    void copyFromBuffer(std::shared_ptr<MTLBuffer> const& sourceBuffer, std::uint64_t sourceOffset,
                        std::uint64_t sourceBytesPerRow, std::uint64_t sourceBytesPerImage,
                        MTLSize sourceSize, std::shared_ptr<MTLTexture> const& destinationTexture,
                        std::uint64_t destinationSlice, std::uint64_t destinationLevel,
                        MTLOrigin destinationOrigin);
    // Recorded; changes nothing here.
    void optimizeContentsForGPUAccess(std::shared_ptr<MTLTexture> const& texture);
};

}  // namespace varmo::platform::metal
