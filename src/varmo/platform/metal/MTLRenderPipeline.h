/*
 * Holds both sides of pipeline creation: the descriptor that goes in, and the reflection that
 * tells which arguments each stage takes. Reflection forms a tree, in which an argument may point
 * to a struct type, whose members may in turn be structs or arrays of structs. The type nodes are
 * shared through pointers to const and have no setters, so several holders can refer to one node.
 * The descriptors are plain values that can be copied and compared.
 */
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/platform/metal/MTLLibrary.h"
#include "varmo/platform/metal/MTLPipelineTypes.h"
#include "varmo/platform/metal/MTLTypes.h"

namespace varmo::platform::metal {

// Declared ahead because arrays and members point to struct types, while a struct type stores its
// members by value and so has to come last.
class MTLStructType;

class MTLArrayType {
public:
    // Nothing checks that `elementStructType` agrees with `elementType`; the caller must pass null
    // for elements that are not structs.
    MTLArrayType(MTLDataType elementType, std::uint64_t arrayLength, std::uint64_t stride,
                 std::shared_ptr<MTLStructType const> elementStructType)
        : elementType_(elementType),
          arrayLength_(arrayLength),
          stride_(stride),
          elementStructType_(std::move(elementStructType)) {}

    MTLDataType elementType() const { return elementType_; }
    std::uint64_t arrayLength() const { return arrayLength_; }
    // Bytes from the start of one element to the start of the next, padding included: with a
    // stride of 16, element 3 starts at byte 48.
    std::uint64_t stride() const { return stride_; }
    // Null unless the elements are structs.
    std::shared_ptr<MTLStructType const> const& elementStructType() const { return elementStructType_; }

private:
    MTLDataType elementType_;
    std::uint64_t arrayLength_;
    std::uint64_t stride_;
    std::shared_ptr<MTLStructType const> elementStructType_;
};

class MTLStructMember {
public:
    // Scalars, vectors and matrices need just the first three arguments. For a struct or array the
    // caller passes the matching type pointer, as the constructor does not check it against
    // `dataType`.
    MTLStructMember(std::string name, std::uint64_t offset, MTLDataType dataType,
                    std::shared_ptr<MTLStructType const> structType = nullptr,
                    std::shared_ptr<MTLArrayType const> arrayType = nullptr)
        : name_(std::move(name)),
          offset_(offset),
          dataType_(dataType),
          structType_(std::move(structType)),
          arrayType_(std::move(arrayType)) {}

    std::string const& name() const { return name_; }
    // Counted in bytes from the start of the directly enclosing struct. Nested offsets add up: a
    // member at 4 inside a struct at 16 lies at byte 20.
    std::uint64_t offset() const { return offset_; }
    MTLDataType dataType() const { return dataType_; }
    // Null unless dataType is Struct.
    std::shared_ptr<MTLStructType const> const& structType() const { return structType_; }
    // Null unless dataType is Array.
    std::shared_ptr<MTLArrayType const> const& arrayType() const { return arrayType_; }

private:
    std::string name_;
    std::uint64_t offset_;
    MTLDataType dataType_;
    std::shared_ptr<MTLStructType const> structType_;
    std::shared_ptr<MTLArrayType const> arrayType_;
};

class MTLStructType {
public:
    MTLStructType() = default;
    explicit MTLStructType(std::vector<MTLStructMember> members) : members_(std::move(members)) {}

    // Members stay in the order given to the constructor.
    std::vector<MTLStructMember> const& members() const { return members_; }
    // Null when no member has the name.
    MTLStructMember const* memberByName(std::string const& name) const;

private:
    std::vector<MTLStructMember> members_;
};

// One argument of a function as reflection reports it. The setters are for
// the layer and for tests that build records by hand.
class MTLArgument {
public:
    std::string const& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    MTLArgumentType type() const { return type_; }
    void setType(MTLArgumentType t) { type_ = t; }
    // The slot number within the argument's own type: buffer 0 and texture 0 are different slots.
    std::uint64_t index() const { return index_; }
    void setIndex(std::uint64_t i) { index_ = i; }
    // The function's body names the argument. This over-approximates the
    // compiler's dead-code analysis: a use in code that never runs counts.
    bool isActive() const { return active_; }
    void setActive(bool a) { active_ = a; }

    // Buffers: the pointee's alignment, size and type.
    std::uint64_t bufferAlignment() const { return bufferAlignment_; }
    void setBufferAlignment(std::uint64_t a) { bufferAlignment_ = a; }
    std::uint64_t bufferDataSize() const { return bufferDataSize_; }
    void setBufferDataSize(std::uint64_t s) { bufferDataSize_ = s; }
    MTLDataType bufferDataType() const { return bufferDataType_; }
    void setBufferDataType(MTLDataType t) { bufferDataType_ = t; }
    // Null unless the pointee is a struct and buffer type information was asked for.
    std::shared_ptr<MTLStructType const> const& bufferStructType() const { return bufferStructType_; }
    void setBufferStructType(std::shared_ptr<MTLStructType const> s) { bufferStructType_ = std::move(s); }

private:
    std::string name_;
    MTLArgumentType type_ = MTLArgumentTypeBuffer;
    std::uint64_t index_ = 0;
    bool active_ = false;
    std::uint64_t bufferAlignment_ = 0;
    std::uint64_t bufferDataSize_ = 0;
    // None until set, as for arguments that are not buffers.
    MTLDataType bufferDataType_ = MTLDataTypeNone;
    std::shared_ptr<MTLStructType const> bufferStructType_;
};

class MTLRenderPipelineReflection {
public:
    std::vector<MTLArgument> const& vertexArguments() const { return vertexArguments_; }
    std::vector<MTLArgument> const& fragmentArguments() const { return fragmentArguments_; }

private:
    // There are no setters, so MTLDevice fills the two lists through this friendship and other
    // code can just read them.
    friend class MTLDevice;
    std::vector<MTLArgument> vertexArguments_;
    std::vector<MTLArgument> fragmentArguments_;
};

struct MTLRenderPipelineColorAttachmentDescriptor {
    // Invalid means the pipeline has no attachment in this slot.
    MTLPixelFormat pixelFormat = MTLPixelFormatInvalid;
    MTLColorWriteMask writeMask = MTLColorWriteMaskAll;
    bool blendingEnabled = false;
    // The default factors compute source * 1 + destination * 0, so turning blending on without
    // changing them still writes the source: 0.25 over 0.5 gives 0.25. Usual transparency needs
    // SourceAlpha here and OneMinusSourceAlpha for the destination.
    MTLBlendFactor sourceRGBBlendFactor = MTLBlendFactorOne;
    MTLBlendFactor destinationRGBBlendFactor = MTLBlendFactorZero;
    MTLBlendOperation rgbBlendOperation = MTLBlendOperationAdd;
    MTLBlendFactor sourceAlphaBlendFactor = MTLBlendFactorOne;
    MTLBlendFactor destinationAlphaBlendFactor = MTLBlendFactorZero;
    MTLBlendOperation alphaBlendOperation = MTLBlendOperationAdd;

    bool operator==(MTLRenderPipelineColorAttachmentDescriptor const&) const = default;
};

// Copyable; equal when every setting and both function objects are the same.
struct MTLRenderPipelineDescriptor {
    std::string label;
    // Compared by pointer, not by name. Two calls of `newFunctionWithName` with one name give
    // different objects, so descriptors built from them are unequal; keep and reuse the function
    // to get equal ones.
    std::shared_ptr<MTLFunction> vertexFunction;
    std::shared_ptr<MTLFunction> fragmentFunction;
    // Slot i here corresponds to colour attachment i of the render pass.
    std::array<MTLRenderPipelineColorAttachmentDescriptor, kMaxColorAttachments> colorAttachments{};
    MTLPixelFormat depthAttachmentPixelFormat = MTLPixelFormatInvalid;
    MTLPixelFormat stencilAttachmentPixelFormat = MTLPixelFormatInvalid;
    MTLPrimitiveTopologyClass inputPrimitiveTopology = MTLPrimitiveTopologyClassUnspecified;
    // One sample per pixel, that is, no multisampling.
    std::uint64_t sampleCount = 1;

    // The label counts too, so renaming a descriptor makes it unequal to its copy.
    bool operator==(MTLRenderPipelineDescriptor const&) const = default;
};

}  // namespace varmo::platform::metal
