#pragma once

#include <cstdint>
#include <string>

#include "varmo/math/algebra/Vector4T.h"

namespace varmo::image {

namespace detail {

inline constexpr float kInvert255 = 1.0f / 255.0f;
inline constexpr float kInvert17 = 1.0f / 17.0f;
// 1/8.25 and 1/4.0625 spread the 5- and 6-bit ranges over 0..255 so that
// expanding and reducing again gives back the same small value.
inline constexpr float kInvert8 = 1.0f / 8.25f;
inline constexpr float kInvert4 = 1.0f / 4.0625f;

// Rounds half away from zero, as std::round does, without a library call
// (the pixel loops run it per channel). x is never negative here.
constexpr unsigned int roundNonNegative(float x) noexcept {
    auto const whole = static_cast<unsigned int>(x);
    return x - static_cast<float>(whole) >= 0.5f ? whole + 1u : whole;
}

constexpr unsigned int packRGBA(unsigned int r, unsigned int g, unsigned int b, unsigned int a) noexcept {
    return ((r & 0xFFu) << 24) | ((g & 0xFFu) << 16) | ((b & 0xFFu) << 8) | (a & 0xFFu);
}

// Luminance in 14-bit fixed point; white gives 254.
constexpr unsigned char grayOf(unsigned int r, unsigned int g, unsigned int b) noexcept {
    return static_cast<unsigned char>((r * 4897u + g * 9617u + b * 1868u) >> 14);
}

constexpr unsigned short rgb565Of(unsigned int r, unsigned int g, unsigned int b) noexcept {
    unsigned int const r5 = roundNonNegative(static_cast<float>(r) * kInvert8);
    unsigned int const g6 = roundNonNegative(static_cast<float>(g) * kInvert4);
    unsigned int const b5 = roundNonNegative(static_cast<float>(b) * kInvert8);
    return static_cast<unsigned short>((r5 << 11) | (g6 << 5) | b5);
}

// floor(c / 17), formed in float.
constexpr unsigned int to4Bits(unsigned int c) noexcept {
    return static_cast<unsigned int>(static_cast<float>(c & 0xFFu) * kInvert17);
}

constexpr unsigned short rgba4444Of(unsigned int r, unsigned int g, unsigned int b, unsigned int a) noexcept {
    return static_cast<unsigned short>((to4Bits(r) << 12) | (to4Bits(g) << 8) | (to4Bits(b) << 4) |
                                       to4Bits(a));
}

}  // namespace detail

// A packed colour 0xRRGGBBAA: red in the top byte, alpha in the lowest.
class Color {
public:
    using Vector4f = math::algebra::Vector4T<float, float>;

    static constexpr float _Invert255 = detail::kInvert255;
    static constexpr float _Invert17 = detail::kInvert17;
    static constexpr float _Invert8 = detail::kInvert8;
    static constexpr float _Invert4 = detail::kInvert4;

    static constexpr float const& Invert255() noexcept { return _Invert255; }
    static constexpr float const& Invert17() noexcept { return _Invert17; }
    static constexpr float const& Invert8() noexcept { return _Invert8; }
    static constexpr float const& Invert4() noexcept { return _Invert4; }

    // Opaque white.
    constexpr Color() noexcept : _rgba(0xFFFFFFFFu) {}
    constexpr Color(unsigned int rgba) noexcept : _rgba(rgba) {}
    constexpr Color(unsigned char r, unsigned char g, unsigned char b, unsigned char a) noexcept
        : _rgba(detail::packRGBA(r, g, b, a)) {}
    // Each channel is v * 255 truncated toward zero, kept modulo 256:
    // 0.5 gives 127, 1.0 gives 255.
    Color(float r, float g, float b, float a) noexcept;
    explicit Color(Vector4f const& rgba) noexcept;

    constexpr bool operator==(Color const& o) const noexcept { return _rgba == o._rgba; }
    constexpr bool operator!=(Color const& o) const noexcept { return _rgba != o._rgba; }

    constexpr unsigned int getRGBAColor() const noexcept { return _rgba; }
    constexpr unsigned int getARGBColor() const noexcept { return (_rgba >> 8) | (_rgba << 24); }
    // Stored little-endian this gives the bytes r, g, b, a.
    constexpr unsigned int getABGRColor() const noexcept {
        return (_rgba >> 24) | ((_rgba >> 8) & 0xFF00u) | ((_rgba << 8) & 0xFF0000u) | (_rgba << 24);
    }
    constexpr unsigned char getRed() const noexcept { return static_cast<unsigned char>(_rgba >> 24); }
    constexpr unsigned char getGreen() const noexcept { return static_cast<unsigned char>(_rgba >> 16); }
    constexpr unsigned char getBlue() const noexcept { return static_cast<unsigned char>(_rgba >> 8); }
    constexpr unsigned char getAlpha() const noexcept { return static_cast<unsigned char>(_rgba); }

    constexpr float getNRed() const noexcept { return static_cast<float>(getRed()) * _Invert255; }
    constexpr float getNGreen() const noexcept { return static_cast<float>(getGreen()) * _Invert255; }
    constexpr float getNBlue() const noexcept { return static_cast<float>(getBlue()) * _Invert255; }
    constexpr float getNAlpha() const noexcept { return static_cast<float>(getAlpha()) * _Invert255; }
    constexpr Vector4f getNRGBAColor() const noexcept {
        return {getNRed(), getNGreen(), getNBlue(), getNAlpha()};
    }
    constexpr Vector4f getNARGBColor() const noexcept {
        return {getNAlpha(), getNRed(), getNGreen(), getNBlue()};
    }

    // Luminance in 14-bit fixed point; white gives 254.
    constexpr unsigned char getGray() const noexcept {
        return detail::grayOf(getRed(), getGreen(), getBlue());
    }
    constexpr unsigned char getGraywithalpha() const noexcept {
        float const v = static_cast<float>(getAlpha()) * _Invert255 * static_cast<float>(getGray());
        return static_cast<unsigned char>(static_cast<unsigned int>(v) & 0xFFu);
    }

    // 4-bit channels expand by repeating the nibble (n * 17).
    static constexpr unsigned int ConvertRGBA4444toRGBA(unsigned short v) noexcept {
        return detail::packRGBA(((v >> 12) & 0xFu) * 17u, ((v >> 8) & 0xFu) * 17u, ((v >> 4) & 0xFu) * 17u,
                                (v & 0xFu) * 17u);
    }
    static constexpr Color ConvertRGBA4444toColor(unsigned short v) noexcept {
        return Color(ConvertRGBA4444toRGBA(v));
    }
    static constexpr unsigned short ConvertRGBAtoRGBA4444(unsigned int rgba) noexcept {
        return detail::rgba4444Of(rgba >> 24, rgba >> 16, rgba >> 8, rgba);
    }
    static constexpr unsigned short ConvertColortoRGBA4444(Color const& c) noexcept {
        return ConvertRGBAtoRGBA4444(c.getRGBAColor());
    }
    // Each channel to the nearest step (r / 8.25, g / 4.0625); alpha is dropped.
    static constexpr unsigned short ConvertRGBAtoRGB565(unsigned int rgba) noexcept {
        return detail::rgb565Of((rgba >> 24) & 0xFFu, (rgba >> 16) & 0xFFu, (rgba >> 8) & 0xFFu);
    }
    // floor(r5 * 8.25), floor(g6 * 4.0625), floor(b5 * 8.25), opaque.
    static constexpr unsigned int ConvertRGB565toRGBA(unsigned short v) noexcept {
        unsigned int const r5 = (v >> 11) & 0x1Fu;
        unsigned int const g6 = (v >> 5) & 0x3Fu;
        unsigned int const b5 = v & 0x1Fu;
        return detail::packRGBA((r5 * 33u) >> 2, (g6 * 65u) >> 4, (b5 * 33u) >> 2, 0xFFu);
    }

    // Source over destination, channels in 0..1.
    static Vector4f SourceMinusAlphaBlending(Vector4f const& destination, Vector4f const& source) noexcept;

    // "#RRGGBB" (opaque) and "#RRGGBBAA". The first character is skipped
    // whatever it is; a text too short gives 0xFFFFFF00; a bad pair gives the
    // value of its valid hexadecimal prefix.
    static Color ParseStringRGB(std::string const& text);
    static Color ParseStringRGBA(std::string const& text);

private:
    unsigned int _rgba;
};

}  // namespace varmo::image
