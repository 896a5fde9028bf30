#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "varmo/image/Color.h"
#include "varmo/image/PixelFormat.h"

namespace {

using varmo::image::Color;
using varmo::image::ImageFormat;
using varmo::image::ImageHeader;
using varmo::image::PixelFormat;
using V4 = varmo::math::algebra::Vector4T<float, float>;

unsigned int rgba(unsigned int r, unsigned int g, unsigned int b, unsigned int a) {
    return (r << 24) | (g << 16) | (b << 8) | a;
}

TEST(Color, ScaleConstantsHaveTheirExactBits) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(Color::Invert255()), 0x3B808081u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(Color::Invert17()), 0x3D70F0F1u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(Color::Invert8()), 0x3DF83E10u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(Color::Invert4()), 0x3E7C0FC1u);
    EXPECT_EQ(&Color::Invert255(), &Color::_Invert255);
}

TEST(Color, Constructors) {
    EXPECT_EQ(Color().getRGBAColor(), 0xFFFFFFFFu);
    EXPECT_EQ(Color(0x12345678u).getRGBAColor(), 0x12345678u);
    Color const bytes(static_cast<unsigned char>(1), 2, 3, 4);
    EXPECT_EQ(bytes.getRGBAColor(), 0x01020304u);

    // Floats truncate toward zero: 0.5 gives 127, not 128.
    EXPECT_EQ(Color(1.0f, 0.5f, 0.0f, 1.0f).getRGBAColor(), rgba(255, 127, 0, 255));
    EXPECT_EQ(Color(0.999f, 0.0039f, 0.004f, 0.2f).getRGBAColor(), rgba(254, 0, 1, 51));
    // Out of range wraps modulo 256: 2.0 -> 510 -> 254, -0.5 -> -127 -> 129.
    EXPECT_EQ(Color(2.0f, -0.5f, 0.0f, 0.0f).getRGBAColor(), rgba(254, 129, 0, 0));
    EXPECT_EQ(Color(V4(1.0f, 0.5f, 0.0f, 1.0f)), Color(1.0f, 0.5f, 0.0f, 1.0f));

    EXPECT_EQ(Color(7u), Color(7u));
    EXPECT_NE(Color(7u), Color(8u));
}

TEST(Color, ChannelViews) {
    Color const c(static_cast<unsigned char>(17), 34, 51, 68);
    EXPECT_EQ(c.getRed(), 17);
    EXPECT_EQ(c.getGreen(), 34);
    EXPECT_EQ(c.getBlue(), 51);
    EXPECT_EQ(c.getAlpha(), 68);
    EXPECT_EQ(c.getARGBColor(), 0x44112233u);
    EXPECT_EQ(c.getABGRColor(), 0x44332211u);

    // Written little-endian, ABGR gives the bytes r, g, b, a.
    unsigned int const abgr = c.getABGRColor();
    unsigned char bytes[4];
    std::memcpy(bytes, &abgr, 4);
    EXPECT_EQ(bytes[0], 17);
    EXPECT_EQ(bytes[3], 68);

    EXPECT_EQ(c.getNRed(), 17.0f * Color::Invert255());
    EXPECT_EQ(c.getNAlpha(), 68.0f * Color::Invert255());
    V4 const n = c.getNRGBAColor();
    EXPECT_FLOAT_EQ(n.x, 17.0f / 255.0f);
    EXPECT_FLOAT_EQ(n.w, 68.0f / 255.0f);
    V4 const argb = c.getNARGBColor();
    EXPECT_EQ(argb.x, c.getNAlpha());
    EXPECT_EQ(argb.y, c.getNRed());
    EXPECT_EQ(argb.w, c.getNBlue());
}

TEST(Color, Gray) {
    EXPECT_EQ(Color().getGray(), 254);
    EXPECT_EQ(Color(rgba(128, 128, 128, 255)).getGray(), 127);
    EXPECT_EQ(Color(rgba(255, 0, 0, 255)).getGray(), 76);
    EXPECT_EQ(Color(rgba(0, 255, 0, 255)).getGray(), 149);
    EXPECT_EQ(Color(rgba(0, 0, 255, 255)).getGray(), 29);
    EXPECT_EQ(Color(rgba(0, 0, 0, 255)).getGray(), 0);

    EXPECT_EQ(Color(rgba(255, 255, 255, 128)).getGraywithalpha(), 127);  // 128/255 * 254 = 127.5
    EXPECT_EQ(Color(rgba(255, 255, 255, 0)).getGraywithalpha(), 0);
    EXPECT_EQ(Color().getGraywithalpha(), 254);
}

TEST(Color, Rgb565ReductionIsNearestForEveryByte) {
    for (unsigned int c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        // The nearest integer to c / 8.25 = 4c / 33 and to c / 4.0625 = 16c / 65;
        // no byte lies half-way.
        unsigned int const r5 = (8 * c + 33) / 66;
        unsigned int const g6 = (32 * c + 65) / 130;
        EXPECT_EQ(Color::ConvertRGBAtoRGB565(rgba(c, 0, 0, 255)), r5 << 11);
        EXPECT_EQ(Color::ConvertRGBAtoRGB565(rgba(0, c, 0, 255)), g6 << 5);
        EXPECT_EQ(Color::ConvertRGBAtoRGB565(rgba(0, 0, c, 0)), r5);
        // Alpha is dropped.
        EXPECT_EQ(Color::ConvertRGBAtoRGB565(rgba(c, c, c, c)),
                  Color::ConvertRGBAtoRGB565(rgba(c, c, c, 255)));
        // Expansion is the floor of the step times 8.25 and 4.0625.
        EXPECT_EQ((Color::ConvertRGB565toRGBA(static_cast<unsigned short>((c & 31) << 11)) >> 24),
                  static_cast<unsigned int>(std::floor((c & 31) * 8.25)));
        EXPECT_EQ(((Color::ConvertRGB565toRGBA(static_cast<unsigned short>((c & 63) << 5)) >> 16) & 0xFF),
                  static_cast<unsigned int>(std::floor((c & 63) * 4.0625)));
    }
}

TEST(Color, Rgb565ExpandThenReduceIsIdentity) {
    for (unsigned int v = 0; v < 65536; ++v) {
        unsigned int const expanded = Color::ConvertRGB565toRGBA(static_cast<unsigned short>(v));
        ASSERT_EQ(expanded & 0xFF, 0xFFu) << v;
        ASSERT_EQ(Color::ConvertRGBAtoRGB565(expanded), v) << v;
    }
    EXPECT_EQ(Color::ConvertRGBAtoRGB565(rgba(128, 128, 128, 255)), 0x8410);
    EXPECT_EQ(Color::ConvertRGB565toRGBA(0x8410), rgba(132, 130, 132, 255));
    EXPECT_EQ(Color::ConvertRGBAtoRGB565(0xFFFFFFFFu), 0xFFFF);
    EXPECT_EQ(Color::ConvertRGB565toRGBA(0xFFFF), 0xFFFFFFFFu);
    EXPECT_EQ(Color::ConvertRGB565toRGBA(0), 0x000000FFu);
}

TEST(Color, Rgba4444ReductionIsIntegerDivisionBy17ForEveryByte) {
    for (unsigned int c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        unsigned int const n = c / 17;
        EXPECT_EQ(Color::ConvertRGBAtoRGBA4444(rgba(c, 0, 0, 0)), n << 12);
        EXPECT_EQ(Color::ConvertRGBAtoRGBA4444(rgba(0, c, 0, 0)), n << 8);
        EXPECT_EQ(Color::ConvertRGBAtoRGBA4444(rgba(0, 0, c, 0)), n << 4);
        EXPECT_EQ(Color::ConvertRGBAtoRGBA4444(rgba(0, 0, 0, c)), n);
        EXPECT_EQ(Color::ConvertColortoRGBA4444(Color(rgba(c, c, c, c))), n * 0x1111u);
    }
}

TEST(Color, Rgba4444ExpandThenReduceIsIdentity) {
    for (unsigned int v = 0; v < 65536; ++v) {
        auto const v16 = static_cast<unsigned short>(v);
        unsigned int const expanded = Color::ConvertRGBA4444toRGBA(v16);
        ASSERT_EQ(Color::ConvertRGBA4444toColor(v16).getRGBAColor(), expanded) << v;
        ASSERT_EQ(Color::ConvertRGBAtoRGBA4444(expanded), v) << v;
        // Each nibble n becomes n * 17: both nibbles of the byte equal.
        for (int shift = 0; shift < 32; shift += 8) {
            unsigned int const byte = (expanded >> shift) & 0xFF;
            ASSERT_EQ(byte >> 4, byte & 0xF) << v;
        }
    }
    EXPECT_EQ(Color::ConvertRGBAtoRGBA4444(rgba(128, 128, 128, 255)), 0x777F);
    EXPECT_EQ(Color::ConvertRGBAtoRGBA4444(rgba(17, 34, 51, 68)), 0x1234);
    EXPECT_EQ(Color::ConvertRGBA4444toRGBA(0x1234), rgba(17, 34, 51, 68));
}

TEST(Color, SourceMinusAlphaBlending) {
    V4 const dst(0.2f, 0.4f, 0.6f, 0.8f);
    V4 const same = Color::SourceMinusAlphaBlending(dst, V4(1.0f, 1.0f, 1.0f, 0.0f));
    EXPECT_EQ(same.x, dst.x);
    EXPECT_EQ(same.y, dst.y);
    EXPECT_EQ(same.z, dst.z);
    EXPECT_EQ(same.w, dst.w);

    V4 const over = Color::SourceMinusAlphaBlending(dst, V4(0.1f, 0.3f, 0.5f, 1.0f));
    EXPECT_EQ(over.x, 0.1f);
    EXPECT_EQ(over.y, 0.3f);
    EXPECT_EQ(over.z, 0.5f);
    EXPECT_EQ(over.w, 1.0f);

    V4 const half = Color::SourceMinusAlphaBlending(V4(1.0f, 0.0f, 0.0f, 0.5f), V4(0.0f, 0.0f, 1.0f, 0.5f));
    EXPECT_FLOAT_EQ(half.x, 0.5f);
    EXPECT_FLOAT_EQ(half.z, 0.5f);
    EXPECT_FLOAT_EQ(half.w, 0.75f);
}

TEST(Color, ParseStringTable) {
    struct Case {
        const char* text;
        bool withAlpha;
        unsigned int expected;
    };
    Case const cases[] = {
        {"#FF8000", false, 0xFF8000FFu},    {"#ff8000", false, 0xFF8000FFu}, {"#FF800080", true, 0xFF800080u},
        {"#FF8000", true, 0xFFFFFF00u},   // too short for RGBA
        {"FF0000FF", true, 0xFFFFFF00u},  // no leading character: too short
        {"#12345", false, 0xFFFFFF00u},     {"", false, 0xFFFFFF00u},        {"", true, 0xFFFFFF00u},
        {"x123456", false, 0x123456FFu},    // the first character is skipped whatever it is
        {"#FF8000FF", false, 0xFF8000FFu},  // trailing characters ignored
        {"#0102030405", true, 0x01020304u}, {"#GG0000", false, 0x000000FFu},  // no valid digit: 0
        {"#1G2H3I", false, 0x010203FFu},                                      // the valid prefix of each pair
        {"#-1+1 1", false, 0x000000FFu},  // signs and spaces are not digits
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        Color const parsed = c.withAlpha ? Color::ParseStringRGBA(c.text) : Color::ParseStringRGB(c.text);
        EXPECT_EQ(parsed.getRGBAColor(), c.expected);
    }
}

TEST(Color, PixelFormatValuesAndHeader) {
    EXPECT_EQ(static_cast<std::uint32_t>(PixelFormat::Stencil8), 8u);
    EXPECT_EQ(static_cast<std::uint32_t>(PixelFormat::Depth24Stencil8), 9u);
    EXPECT_EQ(static_cast<std::uint32_t>(PixelFormat::Depth), 10u);
    EXPECT_EQ(static_cast<std::int32_t>(ImageFormat::Unknown), -1);
    EXPECT_EQ(static_cast<std::int32_t>(ImageFormat::JPEG), 2);
    EXPECT_EQ(static_cast<std::int32_t>(ImageFormat::PNG), 13);
    EXPECT_EQ(static_cast<std::int32_t>(ImageFormat::WEBP), 14);
    static_assert(sizeof(ImageHeader) == 16);

    ImageHeader const none;
    EXPECT_EQ(none, ImageHeader(0, 0, PixelFormat::Unknown, ImageFormat::Unknown));
    ImageHeader const png(3, 4, PixelFormat::RGBA8888, ImageFormat::PNG);
    EXPECT_NE(png, none);
    EXPECT_NE(png, ImageHeader(3, 4, PixelFormat::RGBA8888, ImageFormat::WEBP));
    EXPECT_NE(png, ImageHeader(3, 4, PixelFormat::RGB888, ImageFormat::PNG));
    EXPECT_NE(png, ImageHeader(3, 5, PixelFormat::RGBA8888, ImageFormat::PNG));
}

}  // namespace
