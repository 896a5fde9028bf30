#pragma once

#include <cstdint>

// The back-end-neutral drawing vocabulary. Enumerations whose meaning is an
// OpenGL constant store that constant; the others are small indexes that each
// back end translates through a constant table of its own, so the numbers here
// must never change.
namespace varmo::graphics {

// Element type of vertex attributes and index buffers. 0, 4 and 8 are gaps:
// they name no element type.
enum class DataType : std::int32_t {
    Int8 = 1,
    Int16 = 2,
    Int32 = 3,
    UInt8 = 5,
    UInt16 = 6,
    UInt32 = 7,
    Float32 = 9,
};

// The OpenGL usage constant itself.
enum class BufferUsageType : std::int32_t {
    StreamDraw = 0x88E0,
    StaticDraw = 0x88E4,
};

// The OpenGL binding target itself.
enum class BufferObjectType : std::int32_t {
    ArrayBuffer = 0x8892,
    ElementArrayBuffer = 0x8893,
};

// Equal to the OpenGL drawing modes.
enum class PrimitiveType : std::int32_t {
    Points = 0,
    Lines = 1,
    LineLoop = 2,
    LineStrip = 3,
    Triangles = 4,
    TriangleStrip = 5,
    TriangleFan = 6,
};

enum class TextureTargetType : std::int32_t {
    TargetNone = 0,
    Target1D = 1,
    Target2D = 2,
    Target3D = 3,
    CubePositiveX = 4,
    CubeNegativeX = 5,
    CubePositiveY = 6,
    CubeNegativeY = 7,
    CubePositiveZ = 8,
    CubeNegativeZ = 9,
};

// Even values filter by nearest texel, odd values linearly.
enum class SamplerFilterType : std::int32_t {
    Nearest = 0,
    Linear = 1,
    NearestMipmapNearest = 2,
    LinearMipmapNearest = 3,
    NearestMipmapLinear = 4,
    LinearMipmapLinear = 5,
};

enum class SamplerWrapType : std::int32_t {
    ClampToEdge = 0,
    Repeat = 1,
};

// Alphabetical order of the names. For depth, Always means the test is off.
enum class CompareMode : std::int32_t {
    Always = 0,
    Equal = 1,
    Greater = 2,
    GreaterEqual = 3,
    Less = 4,
    LessEqual = 5,
    Never = 6,
    NotEqual = 7,
};

// Alphabetical order of the names; saturating operations clamp, wrapping
// ones wrap around.
enum class StencilOperation : std::int32_t {
    DecrementSaturate = 0,
    DecrementWrap = 1,
    IncrementSaturate = 2,
    IncrementWrap = 3,
    Invert = 4,
    Keep = 5,
    Replace = 6,
    Zero = 7,
};

// 0 to 9 in alphabetical order of the names, then the constant-colour factors.
// (One, Zero, One, Zero) for colour and alpha means no blending.
enum class BlendFactor : std::int32_t {
    DestinationAlpha = 0,
    DestinationColor = 1,
    One = 2,
    OneMinusDestinationAlpha = 3,
    OneMinusDestinationColor = 4,
    OneMinusSourceAlpha = 5,
    OneMinusSourceColor = 6,
    SourceAlpha = 7,
    SourceColor = 8,
    Zero = 9,
    ConstantColor = 10,
    OneMinusConstantColor = 11,
    ConstantAlpha = 12,
    OneMinusConstantAlpha = 13,
};

enum class BlendMode : std::int32_t {
    Add = 0,
    Subtract = 1,
    ReverseSubtract = 2,
    Min = 3,
    Max = 4,
};

// The OpenGL cull-face constant itself, 0 for no culling.
enum class CullFaceType : std::int32_t {
    CullNone = 0,
    CullFront = 0x0404,
    CullBack = 0x0405,
    CullFrontAndBack = 0x0408,
};

// A bit set: values combine with |.
enum class ClearMaskType : std::int32_t {
    ClearColor = 1,
    ClearDepth = 2,
    ClearStencil = 4,
};

constexpr ClearMaskType operator|(ClearMaskType a, ClearMaskType b) noexcept {
    return static_cast<ClearMaskType>(static_cast<std::int32_t>(a) | static_cast<std::int32_t>(b));
}
constexpr ClearMaskType operator&(ClearMaskType a, ClearMaskType b) noexcept {
    return static_cast<ClearMaskType>(static_cast<std::int32_t>(a) & static_cast<std::int32_t>(b));
}
constexpr ClearMaskType& operator|=(ClearMaskType& a, ClearMaskType b) noexcept {
    return a = a | b;
}
// True when every bit of `bits` is set in `mask`.
constexpr bool HasClearBits(ClearMaskType mask, ClearMaskType bits) noexcept {
    return (mask & bits) == bits;
}

// Type of a uniform or vertex input as shader reflection reports it. 1 to 9
// continue the element types of DataType; 24 to 26 are the sampler range, in
// which 25 is never produced.
enum class UniformDataType : std::int32_t {
    NoType = 0,
    Int8 = 1,
    Int16 = 2,
    Int32 = 3,
    UInt8 = 5,
    UInt16 = 6,
    UInt32 = 7,
    Float32 = 9,
    Float2 = 12,
    Float3 = 13,
    Float4 = 14,
    Float2x2 = 15,
    Float3x3 = 16,
    Float4x4 = 17,
    Sampler2D = 24,
    SamplerCube = 26,
};

}  // namespace varmo::graphics
