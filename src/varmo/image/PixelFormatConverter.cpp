#include "varmo/image/PixelFormatConverter.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "varmo/common/Log.h"

namespace varmo::image {

namespace {

bool isOneByte(PixelFormat f) {
    return f == PixelFormat::Gray || f == PixelFormat::Stencil8;
}

bool isTwoBytes(PixelFormat f) {
    return f == PixelFormat::RGB565 || f == PixelFormat::RGBA4444 || f == PixelFormat::Depth16;
}

// Checks the pair before any pixel is written: the loops trust both sizes
// and both pixel layouts.
template <class DstOk, class SrcOk>
bool accepts(const char* name, ImageData const* dst, ImageData const& src, DstOk dstOk, SrcOk srcOk) {
    if (dst == nullptr) {
        common::log2Error(common::kTagCore, "%s refused: no destination", name);
        return false;
    }
    if (!dstOk(dst->getPixelFormat()) || !srcOk(src.getPixelFormat()) || dst->getWidth() != src.getWidth() ||
        dst->getHeight() != src.getHeight()) {
        common::log2Error(
            common::kTagCore, "%s refused: source %u x %u format %u, destination %u x %u format %u", name,
            src.getWidth(), src.getHeight(), static_cast<unsigned int>(src.getPixelFormat()), dst->getWidth(),
            dst->getHeight(), static_cast<unsigned int>(dst->getPixelFormat()));
        return false;
    }
    return true;
}

auto is(PixelFormat wanted) {
    return [wanted](PixelFormat f) { return f == wanted; };
}

// Runs `pixel(dstPixel, srcPixel)` over every pixel, row by row. The pixel
// sizes are constants so that the inner loops can be vectorised.
template <unsigned int DstSize, unsigned int SrcSize, class F>
void forEachPixel(ImageData* dst, ImageData const& src, F pixel) {
    unsigned int const width = src.getWidth();
    unsigned int const height = src.getHeight();
    unsigned char* dstRow = dst->getBuffer();
    const unsigned char* srcRow = src.getConstBuffer();
    for (unsigned int y = 0; y < height; ++y) {
        for (unsigned int x = 0; x < width; ++x) {
            pixel(dstRow + std::size_t(x) * DstSize, srcRow + std::size_t(x) * SrcSize);
        }
        dstRow += dst->getLineByteLength();
        srcRow += src.getLineByteLength();
    }
}

// The 565 and 4444 reductions of one byte, from the rules in Color, looked up
// instead of rounded per channel.
struct ReductionTables {
    std::array<std::uint16_t, 256> red5{};    // already at bits 11-15
    std::array<std::uint16_t, 256> green6{};  // at bits 5-10
    std::array<std::uint16_t, 256> blue5{};   // at bits 0-4
    std::array<std::uint16_t, 256> red4{};    // c / 17 at bits 12-15
    std::array<std::uint16_t, 256> green4{};  // at bits 8-11
    std::array<std::uint16_t, 256> blue4{};   // at bits 4-7
    std::array<std::uint16_t, 256> alpha4{};  // at bits 0-3
    constexpr ReductionTables() {
        for (unsigned int c = 0; c < 256; ++c) {
            red5[c] = detail::rgb565Of(c, 0, 0);
            green6[c] = detail::rgb565Of(0, c, 0);
            blue5[c] = detail::rgb565Of(0, 0, c);
            red4[c] = detail::rgba4444Of(c, 0, 0, 0);
            green4[c] = detail::rgba4444Of(0, c, 0, 0);
            blue4[c] = detail::rgba4444Of(0, 0, c, 0);
            alpha4[c] = detail::rgba4444Of(0, 0, 0, c);
        }
    }
};
constexpr ReductionTables kReduce;

// A packed 0xRRGGBBAA value as the 32-bit word whose bytes in memory are
// r, g, b, a.
constexpr std::uint32_t inMemoryOrder(unsigned int rgba) {
    if constexpr (std::endian::native == std::endian::little) {
        return Color(rgba).getABGRColor();
    } else {
        return rgba;
    }
}

// The 565 and 4444 expansions of a 16-bit pixel split by its two bytes:
// every expanded channel is the bitwise or of a part taken from the high byte
// and a part taken from the low byte (for green of 565, (g6 << 2) | (g6 >> 4)
// puts the two bytes' bits in separate places), so two lookups and an or
// give the whole pixel.
struct ExpansionTables {
    std::array<std::uint32_t, 256> high565{};
    std::array<std::uint32_t, 256> low565{};
    std::array<std::uint32_t, 256> high4444{};
    std::array<std::uint32_t, 256> low4444{};
    constexpr ExpansionTables() {
        for (unsigned int b = 0; b < 256; ++b) {
            high565[b] = inMemoryOrder(Color::ConvertRGB565toRGBA(static_cast<unsigned short>(b << 8)));
            low565[b] = inMemoryOrder(Color::ConvertRGB565toRGBA(static_cast<unsigned short>(b)));
            high4444[b] = inMemoryOrder(Color::ConvertRGBA4444toRGBA(static_cast<unsigned short>(b << 8)));
            low4444[b] = inMemoryOrder(Color::ConvertRGBA4444toRGBA(static_cast<unsigned short>(b)));
        }
    }
};
constexpr ExpansionTables kExpand;

void store16(unsigned char* d, unsigned int v) {
    d[0] = static_cast<unsigned char>(v & 0xFFu);
    d[1] = static_cast<unsigned char>((v >> 8) & 0xFFu);
}

// One four-byte pixel r, g, b, a in a single store.
void store4(unsigned char* d, unsigned int r, unsigned int g, unsigned int b, unsigned int a) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint32_t const v = (r & 0xFFu) | ((g & 0xFFu) << 8) | ((b & 0xFFu) << 16) | ((a & 0xFFu) << 24);
        std::memcpy(d, &v, 4);
    } else {
        d[0] = static_cast<unsigned char>(r);
        d[1] = static_cast<unsigned char>(g);
        d[2] = static_cast<unsigned char>(b);
        d[3] = static_cast<unsigned char>(a);
    }
}

// trunc(c * (a * 1/255)), the premultiply rule, in float.
unsigned char scaled(unsigned int c, unsigned int a) {
    return static_cast<unsigned char>(static_cast<float>(c) * (static_cast<float>(a) * Color::_Invert255));
}

}  // namespace

void PixelFormatConverter::RGBAtoRGB(ImageData* dst, ImageData const& src, bool premultiply) {
    if (!accepts("RGBAtoRGB", dst, src, is(PixelFormat::RGB888), is(PixelFormat::RGBA8888))) {
        return;
    }
    if (premultiply) {
        forEachPixel<3, 4>(dst, src, [](unsigned char* d, const unsigned char* s) {
            d[0] = scaled(s[0], s[3]);
            d[1] = scaled(s[1], s[3]);
            d[2] = scaled(s[2], s[3]);
        });
    } else {
        forEachPixel<3, 4>(dst, src, [](unsigned char* d, const unsigned char* s) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        });
    }
}

void PixelFormatConverter::RGBAtoRGBA5551(ImageData* dst, ImageData const& src) {
    if (!accepts("RGBAtoRGBA5551", dst, src, isTwoBytes, is(PixelFormat::RGBA8888))) {
        return;
    }
    float const k = Color::_Invert255 * 31.0f;
    forEachPixel<2, 4>(dst, src, [k](unsigned char* d, const unsigned char* s) {
        auto const r5 = static_cast<unsigned int>(static_cast<float>(s[0]) * k);
        auto const g5 = static_cast<unsigned int>(static_cast<float>(s[1]) * k);
        auto const b5 = static_cast<unsigned int>(static_cast<float>(s[2]) * k);
        unsigned int const a1 = s[3] != 0 ? 1u : 0u;
        store16(d, (r5 << 11) | (g5 << 6) | (b5 << 1) | a1);
    });
}

void PixelFormatConverter::RGBAtoRGBA4444(ImageData* dst, ImageData const& src) {
    if (!accepts("RGBAtoRGBA4444", dst, src, is(PixelFormat::RGBA4444), is(PixelFormat::RGBA8888))) {
        return;
    }
    forEachPixel<2, 4>(dst, src, [](unsigned char* d, const unsigned char* s) {
        store16(d, unsigned(kReduce.red4[s[0]] | kReduce.green4[s[1]] | kReduce.blue4[s[2]] |
                            kReduce.alpha4[s[3]]));
    });
}

void PixelFormatConverter::RGBAtoGray(ImageData* dst, ImageData const& src, bool premultiply) {
    if (!accepts("RGBAtoGray", dst, src, is(PixelFormat::Gray), is(PixelFormat::RGBA8888))) {
        return;
    }
    if (premultiply) {
        forEachPixel<1, 4>(dst, src, [](unsigned char* d, const unsigned char* s) {
            d[0] = scaled(detail::grayOf(s[0], s[1], s[2]), s[3]);
        });
    } else {
        forEachPixel<1, 4>(dst, src, [](unsigned char* d, const unsigned char* s) {
            d[0] = detail::grayOf(s[0], s[1], s[2]);
        });
    }
}

void PixelFormatConverter::RGBtoRGBA(ImageData* dst, ImageData const& src) {
    if (!accepts("RGBtoRGBA", dst, src, is(PixelFormat::RGBA8888), is(PixelFormat::RGB888))) {
        return;
    }
    forEachPixel<4, 3>(dst, src,
                       [](unsigned char* d, const unsigned char* s) { store4(d, s[0], s[1], s[2], 0xFF); });
}

std::shared_ptr<ImageData> PixelFormatConverter::PackedForUpload(std::shared_ptr<ImageData> const& image) {
    if (!image) {
        return image;
    }
    switch (image->getPixelFormat()) {
        case PixelFormat::RGB888: {
            auto packed = std::make_shared<ImageData>(image->getWidth(), image->getHeight(), PixelFormat::RGB565);
            RGBtoRGB565(packed.get(), *image);
            return packed;
        }
        case PixelFormat::RGBA8888: {
            auto packed = std::make_shared<ImageData>(image->getWidth(), image->getHeight(), PixelFormat::RGBA4444);
            RGBAtoRGBA4444(packed.get(), *image);
            return packed;
        }
        default:
            return image;
    }
}

std::shared_ptr<ImageData> PixelFormatConverter::ExpandedToRGBA(ImageData const& source) {
    void (*expand)(ImageData*, ImageData const&) = nullptr;
    switch (source.getPixelFormat()) {
        case PixelFormat::RGB888:
            expand = RGBtoRGBA;
            break;
        case PixelFormat::RGBA4444:
            expand = RGBA4444ToRGBA;
            break;
        case PixelFormat::RGB565:
            expand = RGB565ToRGBA;
            break;
        case PixelFormat::Gray:
            expand = GrayToRGBA;
            break;
        case PixelFormat::GrayAlpha:
            expand = GrayAlphaToRGBA;
            break;
        default:
            return nullptr;
    }
    auto out = std::make_shared<ImageData>(source.getWidth(), source.getHeight(), PixelFormat::RGBA8888);
    expand(out.get(), source);
    return out;
}

std::shared_ptr<ImageData> PixelFormatConverter::AsRGBA(std::shared_ptr<ImageData> const& image) {
    if (!image || image->getPixelFormat() == PixelFormat::RGBA8888) {
        return image;
    }
    auto expanded = ExpandedToRGBA(*image);
    return expanded ? expanded : image;
}

void PixelFormatConverter::RGBtoRGB565(ImageData* dst, ImageData const& src) {
    if (!accepts("RGBtoRGB565", dst, src, is(PixelFormat::RGB565), is(PixelFormat::RGB888))) {
        return;
    }
    forEachPixel<2, 3>(dst, src, [](unsigned char* d, const unsigned char* s) {
        store16(d, unsigned(kReduce.red5[s[0]] | kReduce.green6[s[1]] | kReduce.blue5[s[2]]));
    });
}

void PixelFormatConverter::RGBtoGray(ImageData* dst, ImageData const& src) {
    if (!accepts("RGBtoGray", dst, src, is(PixelFormat::Gray), is(PixelFormat::RGB888))) {
        return;
    }
    forEachPixel<1, 3>(
        dst, src, [](unsigned char* d, const unsigned char* s) { d[0] = detail::grayOf(s[0], s[1], s[2]); });
}

void PixelFormatConverter::GrayToRGBA(ImageData* dst, ImageData const& src) {
    if (!accepts("GrayToRGBA", dst, src, is(PixelFormat::RGBA8888), is(PixelFormat::Gray))) {
        return;
    }
    forEachPixel<4, 1>(dst, src,
                       [](unsigned char* d, const unsigned char* s) { store4(d, s[0], s[0], s[0], 0xFF); });
}

void PixelFormatConverter::GrayToRGB(ImageData* dst, ImageData const& src) {
    if (!accepts("GrayToRGB", dst, src, is(PixelFormat::RGB888), is(PixelFormat::Gray))) {
        return;
    }
    forEachPixel<3, 1>(dst, src, [](unsigned char* d, const unsigned char* s) {
        d[0] = s[0];
        d[1] = s[0];
        d[2] = s[0];
    });
}

void PixelFormatConverter::GrayAlphaToRGBA(ImageData* dst, ImageData const& src) {
    if (!accepts("GrayAlphaToRGBA", dst, src, is(PixelFormat::RGBA8888), is(PixelFormat::GrayAlpha))) {
        return;
    }
    forEachPixel<4, 2>(dst, src,
                       [](unsigned char* d, const unsigned char* s) { store4(d, s[0], s[0], s[0], s[1]); });
}

void PixelFormatConverter::RGBA4444ToRGBA(ImageData* dst, ImageData const& src) {
    if (!accepts("RGBA4444ToRGBA", dst, src, is(PixelFormat::RGBA8888), is(PixelFormat::RGBA4444))) {
        return;
    }
    forEachPixel<4, 2>(dst, src, [](unsigned char* d, const unsigned char* s) {
        std::uint32_t const v = kExpand.high4444[s[1]] | kExpand.low4444[s[0]];
        std::memcpy(d, &v, 4);
    });
}

void PixelFormatConverter::RGB565ToRGBA(ImageData* dst, ImageData const& src) {
    if (!accepts("RGB565ToRGBA", dst, src, is(PixelFormat::RGBA8888), is(PixelFormat::RGB565))) {
        return;
    }
    forEachPixel<4, 2>(dst, src, [](unsigned char* d, const unsigned char* s) {
        std::uint32_t const v = kExpand.high565[s[1]] | kExpand.low565[s[0]];
        std::memcpy(d, &v, 4);
    });
}

void PixelFormatConverter::AlphaToRGBA(ImageData* dst, ImageData const& src, Color const& color) {
    if (!accepts("AlphaToRGBA", dst, src, is(PixelFormat::RGBA8888), isOneByte)) {
        return;
    }
    unsigned char const r = color.getRed();
    unsigned char const g = color.getGreen();
    unsigned char const b = color.getBlue();
    forEachPixel<4, 1>(dst, src,
                       [r, g, b](unsigned char* d, const unsigned char* s) { store4(d, r, g, b, s[0]); });
}

void PixelFormatConverter::AlphaToRGB(ImageData* dst, ImageData const& src, Color const& color) {
    if (!accepts("AlphaToRGB", dst, src, is(PixelFormat::RGB888), isOneByte)) {
        return;
    }
    unsigned char const r = color.getRed();
    unsigned char const g = color.getGreen();
    unsigned char const b = color.getBlue();
    forEachPixel<3, 1>(dst, src, [r, g, b](unsigned char* d, const unsigned char* s) {
        d[0] = scaled(r, s[0]);
        d[1] = scaled(g, s[0]);
        d[2] = scaled(b, s[0]);
    });
}

}  // namespace varmo::image
