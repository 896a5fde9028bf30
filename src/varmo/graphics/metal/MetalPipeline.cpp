/*
 * Gathers pass settings in two groups that take effect at different times. Colour attachment,
 * depth-stencil and topology settings go into two descriptors and count once makePipeline builds
 * the state objects from them, so changing them later needs another makePipeline. Cull mode,
 * winding, fill mode, stencil reference and blend colour stay in plain fields that
 * setRenderPipelineState sends to the encoder on every call. makePipeline also walks the shader
 * reflection and files the arguments by type and binding index in the tables that
 * getVertexParameters and getFragmentParameters hand out.
 */
#include "varmo/graphics/metal/MetalPipeline.h"

#include <string_view>

#include "varmo/common/Log.h"

namespace varmo::graphics::effect {

namespace mtl = platform::metal;

namespace {

// Both ends are included. The name table mixes all kinds of effect parameters, so this keeps a
// texture argument from taking the type of, say, a sampler whose name it happens to share.
bool inRange(EffectParameterType kind, EffectParameterType first, EffectParameterType last) {
    auto k = static_cast<std::int32_t>(kind);
    return k >= static_cast<std::int32_t>(first) && k <= static_cast<std::int32_t>(last);
}

}  // namespace

// The device is held weakly, so a pipeline does not keep it alive; makePipeline has to lock it
// again.
MetalPipeline::MetalPipeline(std::shared_ptr<mtl::MTLDevice> const& device_,
                             std::shared_ptr<MetalShaderLibrary> library_)
    : library(std::move(library_)),
      renderPipelineDescriptor(std::make_unique<mtl::MTLRenderPipelineDescriptor>()),
      depthStencilDescriptor(std::make_unique<mtl::MTLDepthStencilDescriptor>()),
      device(device_) {
    // Tests the member, since the parameter has been moved from by now. Without a library the
    // descriptor keeps no shader functions.
    if (library) {
        renderPipelineDescriptor->vertexFunction = library->vertexFunction();
        renderPipelineDescriptor->fragmentFunction = library->fragmentFunction();
    }
    _setDefaultValues();
}

MetalPipeline::~MetalPipeline() = default;

// These values equal the member defaults of the three option structs, so a pipeline on which no
// setter was called behaves like one given default-constructed options. Change both places
// together.
void MetalPipeline::_setDefaultValues() {
    mtl::MTLRenderPipelineColorAttachmentDescriptor& color = renderPipelineDescriptor->colorAttachments[0];
    color.pixelFormat = mtl::MTLPixelFormatBGRA8Unorm;
    color.writeMask = mtl::MTLColorWriteMaskAll;
    // Ordinary alpha blending: a source alpha of 0.25 gives a quarter of the source plus three
    // quarters of the destination. Alpha uses the same factors, so 0.5 over an opaque destination
    // gives 0.5 * 0.5 + 1 * 0.5 = 0.75.
    color.blendingEnabled = true;
    color.sourceRGBBlendFactor = mtl::MTLBlendFactorSourceAlpha;
    color.destinationRGBBlendFactor = mtl::MTLBlendFactorOneMinusSourceAlpha;
    color.rgbBlendOperation = mtl::MTLBlendOperationAdd;
    color.sourceAlphaBlendFactor = mtl::MTLBlendFactorSourceAlpha;
    color.destinationAlphaBlendFactor = mtl::MTLBlendFactorOneMinusSourceAlpha;
    color.alphaBlendOperation = mtl::MTLBlendOperationAdd;
    // Depth and stencil share one combined format, set on both attachments. It has to match the
    // depth-stencil texture of the render target, which MetalRenderingManager creates with this
    // same format.
    renderPipelineDescriptor->depthAttachmentPixelFormat = mtl::MTLPixelFormatDepth32Float_Stencil8;
    renderPipelineDescriptor->stencilAttachmentPixelFormat = mtl::MTLPixelFormatDepth32Float_Stencil8;

    // The depth test passes everything and writes nothing. With both stencil masks at 0 the
    // stencil buffer is neither consulted nor changed.
    depthStencilDescriptor->depthWriteEnabled = false;
    depthStencilDescriptor->depthCompareFunction = mtl::MTLCompareFunctionAlways;
    for (mtl::MTLStencilDescriptor* face :
         {&depthStencilDescriptor->frontFaceStencil, &depthStencilDescriptor->backFaceStencil}) {
        face->readMask = 0;
        face->writeMask = 0;
        face->stencilCompareFunction = mtl::MTLCompareFunctionAlways;
        face->depthFailureOperation = mtl::MTLStencilOperationKeep;
        face->stencilFailureOperation = mtl::MTLStencilOperationKeep;
        face->depthStencilPassOperation = mtl::MTLStencilOperationKeep;
    }

    frontFacingWinding = mtl::MTLWindingCounterClockwise;
    cullMode = mtl::MTLCullModeNone;
    reserved = 0;
    triangleFillMode = mtl::MTLTriangleFillModeFill;
    primitiveType = mtl::MTLPrimitiveTypeTriangle;
    stencilReferenceValue = 0;
    blendColor = image::Color();
}

// Edits the descriptor, so a pipeline state already built keeps its old blending until
// makePipeline runs again. The blend colour is the exception: it is encoder state and applies at
// the next setRenderPipelineState.
void MetalPipeline::setColorAttachmentOptions(ColorAttachmentOptions const& o) {
    mtl::MTLRenderPipelineColorAttachmentDescriptor& color = renderPipelineDescriptor->colorAttachments[0];
    color.pixelFormat = o.pixelFormat;
    color.writeMask = o.writeMask;
    color.blendingEnabled = o.blendingEnabled;
    color.sourceRGBBlendFactor = o.sourceRGBBlendFactor;
    color.destinationRGBBlendFactor = o.destinationRGBBlendFactor;
    color.rgbBlendOperation = o.rgbBlendOperation;
    color.sourceAlphaBlendFactor = o.sourceAlphaBlendFactor;
    color.destinationAlphaBlendFactor = o.destinationAlphaBlendFactor;
    color.alphaBlendOperation = o.alphaBlendOperation;
    blendColor = o.blendColor;
}

// The reference value goes to the encoder at bind time; the rest is baked into the state objects.
// The one pixel format is written to both attachments because the texture is combined.
void MetalPipeline::setDepthStencilOptions(DepthStencilOptions const& o) {
    stencilReferenceValue = o.stencilReferenceValue;
    renderPipelineDescriptor->depthAttachmentPixelFormat = o.pixelFormat;
    renderPipelineDescriptor->stencilAttachmentPixelFormat = o.pixelFormat;
    depthStencilDescriptor->depthWriteEnabled = o.depthWriteEnabled;
    depthStencilDescriptor->depthCompareFunction = o.depthCompareFunction;
    for (mtl::MTLStencilDescriptor* face :
         {&depthStencilDescriptor->frontFaceStencil, &depthStencilDescriptor->backFaceStencil}) {
        face->readMask = o.readMask;
        face->writeMask = o.writeMask;
        face->stencilCompareFunction = o.stencilCompareFunction;
        face->depthFailureOperation = o.depthFailureOperation;
        face->stencilFailureOperation = o.stencilFailureOperation;
        face->depthStencilPassOperation = o.depthStencilPassOperation;
    }
}

// None of these fields enters a descriptor, so no rebuild is needed after a change. The primitive
// type is not sent to the encoder either; draw code fetches it through getPrimitiveType.
void MetalPipeline::setRasterizeOptions(RasterizeOptions const& o) {
    frontFacingWinding = o.frontFacingWinding;
    cullMode = o.cullMode;
    reserved = o.reserved;
    triangleFillMode = o.triangleFillMode;
    primitiveType = o.primitiveType;
}

// Call it before makePipeline, since the topology is part of the descriptor the state is built
// from.
void MetalPipeline::makeVertexDescriptor(buffer::VertexComponentPresets,
                                         mtl::MTLPrimitiveTopologyClass topology) {
    renderPipelineDescriptor->inputPrimitiveTopology = topology;
}

// Calling it again replaces both states and overwrites table entries that have the same type and
// index; other entries stay. If the device is gone, both states are emptied and the tables are
// left as they were.
void MetalPipeline::makePipeline() {
    std::shared_ptr<mtl::MTLDevice> d = device.lock();
    if (!d) {
        common::log2Error(common::kTagCore, "fail to make render pipeline state: the device is gone");
        renderPipelineState = nullptr;
        depthStencilState = nullptr;
        return;
    }
    std::shared_ptr<mtl::MTLRenderPipelineReflection> reflection;
    std::shared_ptr<mtl::NSError> error;
    // Buffer type info is requested because _fillParameterInfo reads struct members from the
    // reflection; argument info alone would not describe them.
    renderPipelineState = d->newRenderPipelineStateWithDescriptor(
        *renderPipelineDescriptor, mtl::MTLPipelineOptionArgumentInfo | mtl::MTLPipelineOptionBufferTypeInfo,
        &reflection, &error);
    // Without a state every draw of the pass would be refused; say why once,
    // where it happens, instead of leaving an empty pass unexplained.
    if (!renderPipelineState) {
        common::log2Error(common::kTagCore, "fail to make render pipeline state: %s",
                          error ? error->localizedDescription.c_str() : "no reason given");
    }
    // Built even when the render state failed, as it depends on its own descriptor alone.
    depthStencilState = d->newDepthStencilStateWithDescriptor(*depthStencilDescriptor);
    // The raw pointer is used during this call and not kept. It is null when no reflection came
    // back, and then nothing is added.
    _extractParameterInfo(reflection.get());
}

// The state objects are passed on without a null test, so ask hasRenderPipelineState first. The
// plain fields are sent again each time because a new encoder starts with Metal's defaults.
void MetalPipeline::setRenderPipelineState(std::shared_ptr<mtl::MTLRenderCommandEncoder> const& encoder) {
    if (!encoder) {
        return;
    }
    encoder->setCullMode(cullMode);
    encoder->setTriangleFillMode(triangleFillMode);
    encoder->setFrontFacingWinding(frontFacingWinding);
    encoder->setStencilReferenceValue(stencilReferenceValue);
    // Scales 0..255 channels to the 0..1 floats Metal expects: 51 becomes 0.2 and 255 becomes 1.0.
    encoder->setBlendColor(static_cast<float>(blendColor.getRed()) / 255.0f,
                           static_cast<float>(blendColor.getGreen()) / 255.0f,
                           static_cast<float>(blendColor.getBlue()) / 255.0f,
                           static_cast<float>(blendColor.getAlpha()) / 255.0f);
    encoder->setRenderPipelineState(renderPipelineState);
    encoder->setDepthStencilState(depthStencilState);
}

// The reference stays valid when maps for other types are added later, as unordered_map does not
// move its elements on a rehash.
MetalPipeline::ParameterMap& MetalPipeline::getVertexParameters(mtl::MTLArgumentType type) {
    return vertexParameters[static_cast<std::uint32_t>(type)];
}

MetalPipeline::ParameterMap& MetalPipeline::getFragmentParameters(mtl::MTLArgumentType type) {
    return fragmentParameters[static_cast<std::uint32_t>(type)];
}

void MetalPipeline::_extractParameterInfo(mtl::MTLRenderPipelineReflection const* reflection) {
    if (reflection == nullptr) {
        return;
    }
    auto fill = [](std::vector<mtl::MTLArgument> const& arguments, ParameterTable& table) {
        for (mtl::MTLArgument const& argument : arguments) {
            // Arguments the compiled function does not use are left out, so a declared binding may
            // be absent from the table.
            if (!argument.isActive()) {
                continue;
            }
            // Type comes before index because buffers, textures and samplers are numbered
            // separately: buffer 0 and texture 0 can both exist.
            table[static_cast<std::uint32_t>(argument.type())][static_cast<std::uint32_t>(argument.index())] =
                _fillParameterInfo(argument);
        }
    };
    fill(reflection->vertexArguments(), vertexParameters);
    fill(reflection->fragmentArguments(), fragmentParameters);
}

// Classifies an argument by its Metal type, and buffers further by words in their name, so
// renaming a shader argument can change how it is treated here.
std::shared_ptr<ParameterInfo> MetalPipeline::_fillParameterInfo(mtl::MTLArgument const& argument) {
    auto info = std::make_shared<ParameterInfo>();
    info->index = static_cast<std::uint32_t>(argument.index());
    std::string const& name = argument.name();
    switch (argument.type()) {
        case mtl::MTLArgumentTypeBuffer: {
            auto alignment = static_cast<std::uint32_t>(argument.bufferAlignment());
            auto dataSize = static_cast<std::uint32_t>(argument.bufferDataSize());
            info->alignment = alignment;
            // Rounds up to a multiple of the alignment: 20 bytes at alignment 16 gives 35 / 16 =
            // 2, times 16 = 32. An alignment of 0 would divide by zero, so the size is then taken
            // as it is.
            info->size = alignment == 0 ? dataSize : (dataSize + alignment - 1) / alignment * alignment;
            mtl::MTLStructType const* structType = argument.bufferStructType().get();
            // The search is case-sensitive and "vertex" is tested first, so a name holding both
            // "vertex" and "const" counts as vertex input.
            if (name.find("vertex") != std::string::npos) {
                info->kind = ParameterInfo::kVertexInput;
                _extractVertexStructInfo(structType, &info->vertexAttributeInfo);
            } else {
                info->kind = name.find("const") != std::string::npos ? ParameterInfo::kPerViewConstants
                                                                     : ParameterInfo::kPerDrawUniforms;
                _extractBufferStructInfo(structType, &info->bufferStructInfo);
            }
            break;
        }
        case mtl::MTLArgumentTypeTexture: {
            info->kind = ParameterInfo::kTexture;
            // A name that is unknown or outside the texture range leaves `type` at 0; the argument
            // is still recorded with its index and kind.
            auto it = StringToEffectParameterType.find(std::string_view(name));
            if (it != StringToEffectParameterType.end() &&
                inRange(it->second, EffectParameterType::ScreenTexture, EffectParameterType::TextureEnd)) {
                info->type = it->second;
            }
            break;
        }
        case mtl::MTLArgumentTypeSampler: {
            info->kind = ParameterInfo::kSampler;
            // Same lookup as for textures, limited to the sampler range.
            auto it = StringToEffectParameterType.find(std::string_view(name));
            if (it != StringToEffectParameterType.end() &&
                inRange(it->second, EffectParameterType::ScreenSampler, EffectParameterType::SamplerEnd)) {
                info->type = it->second;
            }
            break;
        }
        // Only the index is filled in. `kind` stays 0, the same number as kVertexInput, so the
        // argument type used as table key is what tells the two apart.
        case mtl::MTLArgumentTypeThreadgroupMemory:
            break;
    }
    return info;
}

// Matches members by name; a null type, which means no struct description, leaves the attribute
// list empty.
void MetalPipeline::_extractVertexStructInfo(mtl::MTLStructType const* type, VertexAttributeInfo* info) {
    if (type == nullptr) {
        return;
    }
    std::uint32_t location = 0;
    for (mtl::MTLStructMember const& member : type->members()) {
        auto it = buffer::StringToVertexSemantic.find(std::string_view(member.name()));
        if (it != buffer::StringToVertexSemantic.end()) {
            info->attributes.emplace_back(
                buffer::BaseVertexSemantic(it->second),
                VertexInputAttributeDescription{location, member.dataType(),
                                                static_cast<std::uint32_t>(member.offset())});
        }
        // Advances for unmatched members too: if the second of three members is unknown, the
        // recorded locations are 0 and 2.
        ++location;
    }
}

// Records where each known parameter lies in the block. Offsets come from the reflection, so
// padding between members is already accounted for.
void MetalPipeline::_extractBufferStructInfo(mtl::MTLStructType const* type, BufferStructInfo* info) {
    if (type == nullptr) {
        return;
    }
    for (mtl::MTLStructMember const& member : type->members()) {
        auto it = StringToEffectParameterType.find(std::string_view(member.name()));
        if (it != StringToEffectParameterType.end()) {
            info->elements.push_back(StructElementInfo{static_cast<std::uint32_t>(member.offset()),
                                                       member.dataType(), it->second});
        }
    }
}

}  // namespace varmo::graphics::effect
