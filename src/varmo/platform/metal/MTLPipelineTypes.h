/*
 * Supplies the constants and value records that reflection, pipeline descriptors and draw checks
 * share; apart from defaulted equality it holds no logic. Shader arguments are described by an
 * argument type, a slot index and a data type. PipelineRequirements gathers the attachment formats
 * and one argument list per stage, and the render encoder compares them with its pass and its
 * bound slots when it draws. The depth-stencil records start out as a state that passes every test
 * and changes nothing, so a caller sets just what differs.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "varmo/platform/metal/MTLTypes.h"

// Enumerations and plain records of shader libraries, pipeline states and
// depth-stencil states. As elsewhere in the layer the numeric values are the
// platform's.
namespace varmo::platform::metal {

// The type of a value as reflection reports it.
enum MTLDataType : std::uint64_t {
    MTLDataTypeNone = 0,
    MTLDataTypeStruct = 1,
    MTLDataTypeArray = 2,
    MTLDataTypeFloat = 3,
    MTLDataTypeFloat2 = 4,
    MTLDataTypeFloat3 = 5,
    MTLDataTypeFloat4 = 6,
    // Matrix names give columns first, then rows: Float4x3 is four columns of three components.
    MTLDataTypeFloat2x2 = 7,
    MTLDataTypeFloat2x3 = 8,
    MTLDataTypeFloat2x4 = 9,
    MTLDataTypeFloat3x2 = 10,
    MTLDataTypeFloat3x3 = 11,
    MTLDataTypeFloat3x4 = 12,
    MTLDataTypeFloat4x2 = 13,
    MTLDataTypeFloat4x3 = 14,
    MTLDataTypeFloat4x4 = 15,
    MTLDataTypeHalf = 16,
    MTLDataTypeHalf2 = 17,
    MTLDataTypeHalf3 = 18,
    MTLDataTypeHalf4 = 19,
    MTLDataTypeHalf2x2 = 20,
    MTLDataTypeHalf2x3 = 21,
    MTLDataTypeHalf2x4 = 22,
    MTLDataTypeHalf3x2 = 23,
    MTLDataTypeHalf3x3 = 24,
    MTLDataTypeHalf3x4 = 25,
    MTLDataTypeHalf4x2 = 26,
    MTLDataTypeHalf4x3 = 27,
    MTLDataTypeHalf4x4 = 28,
    MTLDataTypeInt = 29,
    MTLDataTypeInt2 = 30,
    MTLDataTypeInt3 = 31,
    MTLDataTypeInt4 = 32,
    MTLDataTypeUInt = 33,
    MTLDataTypeUInt2 = 34,
    MTLDataTypeUInt3 = 35,
    MTLDataTypeUInt4 = 36,
    MTLDataTypeShort = 37,
    MTLDataTypeShort2 = 38,
    MTLDataTypeShort3 = 39,
    MTLDataTypeShort4 = 40,
    MTLDataTypeUShort = 41,
    MTLDataTypeUShort2 = 42,
    MTLDataTypeUShort3 = 43,
    MTLDataTypeUShort4 = 44,
    MTLDataTypeChar = 45,
    MTLDataTypeChar2 = 46,
    MTLDataTypeChar3 = 47,
    MTLDataTypeChar4 = 48,
    MTLDataTypeUChar = 49,
    MTLDataTypeUChar2 = 50,
    MTLDataTypeUChar3 = 51,
    MTLDataTypeUChar4 = 52,
    MTLDataTypeBool = 53,
    MTLDataTypeBool2 = 54,
    MTLDataTypeBool3 = 55,
    MTLDataTypeBool4 = 56,
    // No enumerator has the value 57, so the numbers after Bool4 cannot be found by counting on.
    MTLDataTypeTexture = 58,
    MTLDataTypeSampler = 59,
    MTLDataTypePointer = 60,
};

// Selects which of a stage's binding tables an argument's index refers to in the draw check.
enum MTLArgumentType : std::uint64_t {
    MTLArgumentTypeBuffer = 0,
    MTLArgumentTypeThreadgroupMemory = 1,
    MTLArgumentTypeTexture = 2,
    MTLArgumentTypeSampler = 3,
};

// Starts at 1, so a zeroed value names neither stage.
enum MTLFunctionType : std::uint64_t {
    MTLFunctionTypeVertex = 1,
    MTLFunctionTypeFragment = 2,
};

// 2.2 is (2 << 16) + 2.
enum MTLLanguageVersion : std::uint64_t {
    // The major version sits above the low 16 bits, so plain integer comparison orders versions:
    // 2.0 is 131072 and 2.2 is 131074.
    MTLLanguageVersion2_0 = (2 << 16) + 0,
    MTLLanguageVersion2_1 = (2 << 16) + 1,
    MTLLanguageVersion2_2 = (2 << 16) + 2,
};

// Codes of the errors a library compile reports.
enum MTLLibraryError : std::int64_t {
    MTLLibraryErrorUnsupported = 1,
    MTLLibraryErrorInternal = 2,
    MTLLibraryErrorCompileFailure = 3,
    MTLLibraryErrorCompileWarning = 4,
};

// Codes of the errors a render pipeline creation reports.
enum MTLRenderPipelineError : std::int64_t {
    MTLRenderPipelineErrorInternal = 1,
    MTLRenderPipelineErrorUnsupported = 2,
    MTLRenderPipelineErrorInvalidInput = 3,
};

// What reflection a pipeline creation should return.
using MTLPipelineOption = std::uint64_t;
inline constexpr MTLPipelineOption MTLPipelineOptionNone = 0;
// The options are separate bits and combine with `|`: 1 | 2 is 3 and asks for both kinds of
// information.
inline constexpr MTLPipelineOption MTLPipelineOptionArgumentInfo = 1;
inline constexpr MTLPipelineOption MTLPipelineOptionBufferTypeInfo = 2;

enum MTLPrimitiveTopologyClass : std::uint64_t {
    MTLPrimitiveTopologyClassUnspecified = 0,
    MTLPrimitiveTopologyClassPoint = 1,
    MTLPrimitiveTopologyClassLine = 2,
    MTLPrimitiveTopologyClassTriangle = 3,
};

enum MTLBlendFactor : std::uint64_t {
    MTLBlendFactorZero = 0,
    MTLBlendFactorOne = 1,
    MTLBlendFactorSourceColor = 2,
    MTLBlendFactorOneMinusSourceColor = 3,
    MTLBlendFactorSourceAlpha = 4,
    MTLBlendFactorOneMinusSourceAlpha = 5,
    MTLBlendFactorDestinationColor = 6,
    MTLBlendFactorOneMinusDestinationColor = 7,
    MTLBlendFactorDestinationAlpha = 8,
    MTLBlendFactorOneMinusDestinationAlpha = 9,
    MTLBlendFactorSourceAlphaSaturated = 10,
    MTLBlendFactorBlendColor = 11,
    MTLBlendFactorOneMinusBlendColor = 12,
    MTLBlendFactorBlendAlpha = 13,
    MTLBlendFactorOneMinusBlendAlpha = 14,
};

// Subtract takes the destination term from the source term, and ReverseSubtract does the opposite.
// Min and Max ignore the blend factors.
enum MTLBlendOperation : std::uint64_t {
    MTLBlendOperationAdd = 0,
    MTLBlendOperationSubtract = 1,
    MTLBlendOperationReverseSubtract = 2,
    MTLBlendOperationMin = 3,
    MTLBlendOperationMax = 4,
};

using MTLColorWriteMask = std::uint64_t;
inline constexpr MTLColorWriteMask MTLColorWriteMaskNone = 0;
// Alpha is the lowest bit and red the highest, the reverse of RGBA order. Red with green is 8 + 4
// = 12, and all four channels make 15.
inline constexpr MTLColorWriteMask MTLColorWriteMaskAlpha = 1;
inline constexpr MTLColorWriteMask MTLColorWriteMaskBlue = 2;
inline constexpr MTLColorWriteMask MTLColorWriteMaskGreen = 4;
inline constexpr MTLColorWriteMask MTLColorWriteMaskRed = 8;
inline constexpr MTLColorWriteMask MTLColorWriteMaskAll = 15;

// The values work as bits, 1 for less, 2 for equal and 4 for greater: LessEqual is 1 + 2 = 3 and
// NotEqual is 1 + 4 = 5.
enum MTLCompareFunction : std::uint64_t {
    MTLCompareFunctionNever = 0,
    MTLCompareFunctionLess = 1,
    MTLCompareFunctionEqual = 2,
    MTLCompareFunctionLessEqual = 3,
    MTLCompareFunctionGreater = 4,
    MTLCompareFunctionNotEqual = 5,
    MTLCompareFunctionGreaterEqual = 6,
    MTLCompareFunctionAlways = 7,
};

enum MTLStencilOperation : std::uint64_t {
    MTLStencilOperationKeep = 0,
    MTLStencilOperationZero = 1,
    MTLStencilOperationReplace = 2,
    // Clamp and wrap differ at the ends of the range: in an 8-bit stencil, incrementing 255 keeps
    // 255 with clamp and gives 0 with wrap.
    MTLStencilOperationIncrementClamp = 3,
    MTLStencilOperationDecrementClamp = 4,
    MTLStencilOperationInvert = 5,
    MTLStencilOperationIncrementWrap = 6,
    MTLStencilOperationDecrementWrap = 7,
};

// The error object of library and pipeline creation.
struct NSError {
    std::string domain;
    // 0 is none of the codes in the library and pipeline error enums, which start at 1. Both enums
    // use 1 to 3, so a code means little without its domain.
    std::int64_t code = 0;
    std::string localizedDescription;
};

// The defaults pass every pixel, keep the stored value and mask out no bits, so an untouched
// descriptor acts like no stencil test.
struct MTLStencilDescriptor {
    MTLCompareFunction stencilCompareFunction = MTLCompareFunctionAlways;
    MTLStencilOperation stencilFailureOperation = MTLStencilOperationKeep;
    // Applies when the stencil test passed and the depth test then failed; a failed stencil test
    // uses the operation above.
    MTLStencilOperation depthFailureOperation = MTLStencilOperationKeep;
    MTLStencilOperation depthStencilPassOperation = MTLStencilOperationKeep;
    std::uint32_t readMask = 0xFFFFFFFFu;
    std::uint32_t writeMask = 0xFFFFFFFFu;

    bool operator==(MTLStencilDescriptor const&) const = default;
};

struct MTLDepthStencilDescriptor {
    MTLCompareFunction depthCompareFunction = MTLCompareFunctionAlways;
    bool depthWriteEnabled = false;
    MTLStencilDescriptor frontFaceStencil;
    MTLStencilDescriptor backFaceStencil;
    std::string label;

    // The label takes part in equality: two descriptors with the same settings but different
    // labels are unequal.
    bool operator==(MTLDepthStencilDescriptor const&) const = default;
};

// What a draw with a pipeline state needs: the attachment formats it was
// built for, and each stage's arguments with what the encoder must have
// bound for them.
struct PipelineArgumentUse {
    MTLArgumentType type = MTLArgumentTypeBuffer;
    // Counts within the table that `type` selects, so buffer 1 and texture 1 do not clash.
    std::uint32_t index = 0;
    // Bytes a bound buffer must hold from its offset on (buffers only).
    std::uint64_t dataSize = 0;
    // The draw check skips inactive entries. As the default is false, a record built by hand must
    // set this to be checked at all.
    bool active = false;
    std::string name;
};

struct PipelineRequirements {
    // The braces zero every entry, and zero is MTLPixelFormatInvalid, so untouched slots mean that
    // no attachment is expected.
    std::array<MTLPixelFormat, kMaxColorAttachments> colorFormats{};
    MTLPixelFormat depthFormat = MTLPixelFormatInvalid;
    MTLPixelFormat stencilFormat = MTLPixelFormatInvalid;
    std::vector<PipelineArgumentUse> vertexArguments;
    std::vector<PipelineArgumentUse> fragmentArguments;
};

}  // namespace varmo::platform::metal
