#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <type_traits>

#include "varmo/graphics/gles/GlesFunctions.h"

// Translation of the engine's index-like enumerations into OpenGL ES
// constants. Every lookup is bounds-checked: a value outside a table throws
// std::logic_error("invalid enum") instead of reading past it.
namespace varmo::graphics::device {

// Marks a kind that has no OpenGL ES counterpart.
inline constexpr GLenum kNoGlesCounterpart = 0x0501;

inline constexpr std::array<GLenum, 17> GL_CONSTANT_DATA_TYPE{
    kNoGlesCounterpart, GL_BYTE,          GL_SHORT,           GL_INT,
    kNoGlesCounterpart, GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT,  GL_UNSIGNED_INT,
    kNoGlesCounterpart, GL_FLOAT,         kNoGlesCounterpart, GL_FLOAT_VEC2,
    GL_FLOAT_VEC3,      GL_FLOAT_VEC4,    GL_FLOAT_MAT2,      GL_FLOAT_MAT3,
    GL_FLOAT_MAT4,
};

// 1 is the desktop one-dimensional target, which OpenGL ES does not have.
inline constexpr std::array<GLenum, 10> GL_CONSTANT_TEXTURE_TARGET{
    kNoGlesCounterpart,
    0x0DE0,
    GL_TEXTURE_2D,
    GL_TEXTURE_3D_OES,
    GL_TEXTURE_CUBE_MAP_POSITIVE_X,
    GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
    GL_TEXTURE_CUBE_MAP_POSITIVE_Y,
    GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
    GL_TEXTURE_CUBE_MAP_POSITIVE_Z,
    GL_TEXTURE_CUBE_MAP_NEGATIVE_Z,
};

inline constexpr std::array<GLenum, 6> GL_CONSTANT_SAMPLER_FILTER{
    GL_NEAREST,
    GL_LINEAR,
    GL_NEAREST_MIPMAP_NEAREST,
    GL_LINEAR_MIPMAP_NEAREST,
    GL_NEAREST_MIPMAP_LINEAR,
    GL_LINEAR_MIPMAP_LINEAR,
};

inline constexpr std::array<GLenum, 7> GL_CONSTANT_PRIMITIVE_TYPE{
    GL_POINTS, GL_LINES, GL_LINE_LOOP, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN,
};

inline constexpr std::array<GLenum, 2> GL_CONSTANT_SAMPLER_WRAP{GL_CLAMP_TO_EDGE, GL_REPEAT};

inline constexpr std::array<GLenum, 14> GL_CONSTANT_BLEND_FACTOR{
    GL_DST_ALPHA,
    GL_DST_COLOR,
    GL_ONE,
    GL_ONE_MINUS_DST_ALPHA,
    GL_ONE_MINUS_DST_COLOR,
    GL_ONE_MINUS_SRC_ALPHA,
    GL_ONE_MINUS_SRC_COLOR,
    GL_SRC_ALPHA,
    GL_SRC_COLOR,
    GL_ZERO,
    GL_CONSTANT_COLOR,
    GL_ONE_MINUS_CONSTANT_COLOR,
    GL_CONSTANT_ALPHA,
    GL_ONE_MINUS_CONSTANT_ALPHA,
};

inline constexpr std::array<GLenum, 5> GL_CONSTANT_BLEND_MODE{
    GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN_EXT, GL_MAX_EXT,
};

inline constexpr std::array<GLenum, 8> GL_CONSTANT_COMPARE_MODE{
    GL_ALWAYS, GL_EQUAL, GL_GREATER, GL_GEQUAL, GL_LESS, GL_LEQUAL, GL_NEVER, GL_NOTEQUAL,
};

inline constexpr std::array<GLenum, 8> GL_CONSTANT_STENCIL_OPERATION{
    GL_DECR, GL_DECR_WRAP, GL_INCR, GL_INCR_WRAP, GL_INVERT, GL_KEEP, GL_REPLACE, GL_ZERO,
};

// Texture format (also the internal format) and type of each image pixel
// format. 0 has none. The two single-channel formats are ones OpenGL ES 2 can
// actually store: 16 bits as a depth texture (GL_OES_depth_texture), 8 bits
// as luminance; both read back in the red channel like the other back ends'
// one-channel formats.
inline constexpr std::array<GLenum, 9> PixelFormatToGLTextureFormat{
    0, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA, GL_RGB, GL_RGBA, GL_DEPTH_COMPONENT, GL_LUMINANCE,
};
inline constexpr std::array<GLenum, 9> PixelFormatToGLType{
    0,
    GL_UNSIGNED_BYTE,
    GL_UNSIGNED_BYTE,
    GL_UNSIGNED_BYTE,
    GL_UNSIGNED_BYTE,
    GL_UNSIGNED_SHORT_5_6_5,
    GL_UNSIGNED_SHORT_4_4_4_4,
    GL_UNSIGNED_SHORT,
    GL_UNSIGNED_BYTE,
};

// table[value], or std::logic_error("invalid enum") when value is outside it.
template <class E, std::size_t N>
GLenum GlesConstant(std::array<GLenum, N> const& table, E value) {
    std::int64_t index;
    if constexpr (std::is_enum_v<E>) {
        index = static_cast<std::int64_t>(static_cast<std::underlying_type_t<E>>(value));
    } else {
        index = static_cast<std::int64_t>(value);
    }
    if (index < 0 || index >= static_cast<std::int64_t>(N)) {
        throw std::logic_error("invalid enum");
    }
    return table[static_cast<std::size_t>(index)];
}

}  // namespace varmo::graphics::device
