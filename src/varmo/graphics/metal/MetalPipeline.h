#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/buffer/VertexSemantic.h"
#include "varmo/graphics/effect/EffectParameterType.h"
#include "varmo/graphics/metal/MetalShaderLibrary.h"
#include "varmo/image/Color.h"
#include "varmo/platform/metal/MTLCommandEncoder.h"
#include "varmo/platform/metal/MTLDevice.h"
#include "varmo/platform/metal/MTLRenderPipeline.h"

namespace varmo::graphics::effect {

// Written into colour attachment 0.
struct ColorAttachmentOptions {
    platform::metal::MTLPixelFormat pixelFormat = platform::metal::MTLPixelFormatBGRA8Unorm;
    platform::metal::MTLColorWriteMask writeMask = platform::metal::MTLColorWriteMaskAll;
    bool blendingEnabled = true;
    image::Color blendColor;
    platform::metal::MTLBlendFactor sourceRGBBlendFactor = platform::metal::MTLBlendFactorSourceAlpha;
    platform::metal::MTLBlendFactor destinationRGBBlendFactor =
        platform::metal::MTLBlendFactorOneMinusSourceAlpha;
    platform::metal::MTLBlendOperation rgbBlendOperation = platform::metal::MTLBlendOperationAdd;
    platform::metal::MTLBlendFactor sourceAlphaBlendFactor = platform::metal::MTLBlendFactorSourceAlpha;
    platform::metal::MTLBlendFactor destinationAlphaBlendFactor =
        platform::metal::MTLBlendFactorOneMinusSourceAlpha;
    platform::metal::MTLBlendOperation alphaBlendOperation = platform::metal::MTLBlendOperationAdd;
};

// One set of stencil settings, applied to both faces.
struct DepthStencilOptions {
    platform::metal::MTLPixelFormat pixelFormat = platform::metal::MTLPixelFormatDepth32Float_Stencil8;
    std::uint32_t stencilReferenceValue = 0;
    bool depthWriteEnabled = false;
    platform::metal::MTLCompareFunction depthCompareFunction = platform::metal::MTLCompareFunctionAlways;
    std::uint32_t readMask = 0;
    std::uint32_t writeMask = 0;
    platform::metal::MTLCompareFunction stencilCompareFunction = platform::metal::MTLCompareFunctionAlways;
    platform::metal::MTLStencilOperation stencilFailureOperation = platform::metal::MTLStencilOperationKeep;
    platform::metal::MTLStencilOperation depthFailureOperation = platform::metal::MTLStencilOperationKeep;
    platform::metal::MTLStencilOperation depthStencilPassOperation = platform::metal::MTLStencilOperationKeep;
};

struct RasterizeOptions {
    platform::metal::MTLWinding frontFacingWinding = platform::metal::MTLWindingCounterClockwise;
    platform::metal::MTLCullMode cullMode = platform::metal::MTLCullModeNone;
    // Kept and never applied; builders set 0.
    std::uint64_t reserved = 0;
    platform::metal::MTLTriangleFillMode triangleFillMode = platform::metal::MTLTriangleFillModeFill;
    platform::metal::MTLPrimitiveType primitiveType = platform::metal::MTLPrimitiveTypeTriangle;
};

struct StructElementInfo {
    std::uint32_t offset = 0;
    platform::metal::MTLDataType dataType = platform::metal::MTLDataTypeNone;
    EffectParameterType type = EffectParameterType{0};
};

// The members of a uniform struct whose names are parameter names, in member order.
struct BufferStructInfo {
    std::vector<StructElementInfo> elements;
};

struct VertexInputAttributeDescription {
    // Position of the member in the struct, counting every member.
    std::uint32_t location = 0;
    platform::metal::MTLDataType format = platform::metal::MTLDataTypeNone;
    std::uint32_t offset = 0;
};

// The members of a vertex-input struct whose names are attribute names, with
// packed variants mapped to their base semantic.
struct VertexAttributeInfo {
    std::vector<std::pair<buffer::VertexSemantic, VertexInputAttributeDescription>> attributes;
};

// One reflected shader argument.
struct ParameterInfo {
    // What `kind` says about the argument.
    static constexpr std::uint32_t kVertexInput = 0;
    static constexpr std::uint32_t kPerViewConstants = 1;
    static constexpr std::uint32_t kPerDrawUniforms = 2;
    static constexpr std::uint32_t kSampler = 3;
    static constexpr std::uint32_t kTexture = 4;

    std::uint32_t index = 0;
    std::uint32_t alignment = 0;
    // The buffer's data size rounded up to `alignment`: one per-draw block.
    std::uint32_t size = 0;
    std::uint32_t kind = 0;
    EffectParameterType type = EffectParameterType{0};
    BufferStructInfo bufferStructInfo;
    VertexAttributeInfo vertexAttributeInfo;
};

// The render states of one pass and the pipeline built from them, with the
// shaders' argument layout read back through reflection. Render thread only.
class MetalPipeline {
public:
    // Binding index -> argument.
    using ParameterMap = std::unordered_map<std::uint32_t, std::shared_ptr<ParameterInfo>>;
    // Argument type -> its arguments.
    using ParameterTable = std::unordered_map<std::uint32_t, ParameterMap>;

    MetalPipeline(std::shared_ptr<platform::metal::MTLDevice> const& device,
                  std::shared_ptr<MetalShaderLibrary> library);
    ~MetalPipeline();
    MetalPipeline(MetalPipeline const&) = delete;
    MetalPipeline& operator=(MetalPipeline const&) = delete;

    void setColorAttachmentOptions(ColorAttachmentOptions const& options);
    void setDepthStencilOptions(DepthStencilOptions const& options);
    // Stored only; setRenderPipelineState applies them.
    void setRasterizeOptions(RasterizeOptions const& options);
    // Sets the input primitive topology. The layout is not used: vertex data
    // reaches the vertex function as a plain buffer at index 0.
    void makeVertexDescriptor(buffer::VertexComponentPresets preset,
                              platform::metal::MTLPrimitiveTopologyClass topology);
    // Builds both state objects and adds the reflected arguments to the
    // parameter tables. A state that cannot be made is logged once, here.
    void makePipeline();
    // Cull mode, fill mode, winding, stencil reference, blend colour, the
    // pipeline state and the depth-stencil state, in this order.
    void setRenderPipelineState(std::shared_ptr<platform::metal::MTLRenderCommandEncoder> const& encoder);

    // Creates an empty map for a type that has none.
    ParameterMap& getVertexParameters(platform::metal::MTLArgumentType type);
    ParameterMap& getFragmentParameters(platform::metal::MTLArgumentType type);
    platform::metal::MTLPrimitiveType getPrimitiveType() const { return primitiveType; }

    // False before makePipeline and when it failed: passes skip drawing then.
    bool hasRenderPipelineState() const { return renderPipelineState != nullptr; }

    std::shared_ptr<MetalShaderLibrary> const& getLibrary() const { return library; }
    platform::metal::MTLRenderPipelineDescriptor const& getRenderPipelineDescriptor() const {
        return *renderPipelineDescriptor;
    }
    platform::metal::MTLDepthStencilDescriptor const& getDepthStencilDescriptor() const {
        return *depthStencilDescriptor;
    }
    std::shared_ptr<platform::metal::MTLRenderPipelineState> const& getRenderPipelineState() const {
        return renderPipelineState;
    }
    std::shared_ptr<platform::metal::MTLDepthStencilState> const& getDepthStencilState() const {
        return depthStencilState;
    }
    platform::metal::MTLWinding getFrontFacingWinding() const { return frontFacingWinding; }
    platform::metal::MTLCullMode getCullMode() const { return cullMode; }
    platform::metal::MTLTriangleFillMode getTriangleFillMode() const { return triangleFillMode; }
    std::uint32_t getStencilReferenceValue() const { return stencilReferenceValue; }
    image::Color getBlendColor() const { return blendColor; }

protected:
    void _setDefaultValues();
    void _extractParameterInfo(platform::metal::MTLRenderPipelineReflection const* reflection);
    static std::shared_ptr<ParameterInfo> _fillParameterInfo(platform::metal::MTLArgument const& argument);
    static void _extractVertexStructInfo(platform::metal::MTLStructType const* type,
                                         VertexAttributeInfo* info);
    static void _extractBufferStructInfo(platform::metal::MTLStructType const* type, BufferStructInfo* info);

private:
    platform::metal::MTLPrimitiveType primitiveType = platform::metal::MTLPrimitiveTypeTriangle;
    platform::metal::MTLWinding frontFacingWinding = platform::metal::MTLWindingCounterClockwise;
    platform::metal::MTLCullMode cullMode = platform::metal::MTLCullModeNone;
    std::uint64_t reserved = 0;
    platform::metal::MTLTriangleFillMode triangleFillMode = platform::metal::MTLTriangleFillModeFill;
    std::uint32_t stencilReferenceValue = 0;
    image::Color blendColor;
    std::shared_ptr<MetalShaderLibrary> library;
    std::unique_ptr<platform::metal::MTLRenderPipelineDescriptor> renderPipelineDescriptor;
    std::unique_ptr<platform::metal::MTLDepthStencilDescriptor> depthStencilDescriptor;
    std::shared_ptr<platform::metal::MTLRenderPipelineState> renderPipelineState;
    std::shared_ptr<platform::metal::MTLDepthStencilState> depthStencilState;
    std::weak_ptr<platform::metal::MTLDevice> device;
    ParameterTable vertexParameters;
    ParameterTable fragmentParameters;
};

}  // namespace varmo::graphics::effect
