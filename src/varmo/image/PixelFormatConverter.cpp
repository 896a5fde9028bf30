#include "varmo/image/PixelFormatConverter.h"

#include <cstdint>

#include "varmo/common/Log.h"

namespace varmo::image {

namespace {

bool isOneByte(PixelFormat f) { return f == PixelFormat::Gray || f == PixelFormat::Stencil8; }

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
        common::log2Error(common::kTagCore, "%s refused: source %u x %u format %u, destination %u x %u format %u", name,
                          src.getWidth(), src.getHeight(), static_cast<unsigned int>(src.getPixelFormat()),
                          dst->getWidth(), dst->getHeight(), static_cast<unsigned int>(dst->getPixelFormat()));
        return false;
    }
    return true;
}

auto is(PixelFormat wanted) {
    return [wanted](PixelFormat f) { return f == wanted; };
}

// Runs `pixel(dstPixel, srcPixel)` over every pixel, row by row.
template <class F>
void forEachPixel(ImageData* dst, ImageData const& src, F pixel) {
    unsigned int const width = src.getWidth();
    unsigned int const height = src.getHeight();
    unsigned int const dstSize = dst->getPixelSize();
    unsigned int const srcSize = src.getPixelSize();
    unsigned char* dstRow = dst->getBuffer();
    const unsigned char* srcRow = src.getConstBuffer();
    for (unsigned int y = 0; y < height; ++y) {
        unsigned char* d = dstRow;
        const unsigned char* s = srcRow;
        for (unsigned int x = 0; x < width; ++x, d += dstSize, s += srcSize) {
            pixel(d, s);
        }
        dstRow += dst->getLineByteLength();
        srcRow += src.getLineByteLength();
    }
}

void store16(unsigned char* d, unsigned int v) {
    d[0] = static_cast<unsigned char>(v & 0xFFu);
    d[1] = static_cast<unsigned char>((v >> 8) & 0xFFu);
}

unsigned int load16(const unsigned char* s) { return static_cast<unsigned int>(s[0]) | (unsigned(s[1]) << 8); }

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
        forEachPixel(dst, src, [](unsigned char* d, const unsigned char* s) {
            d[0] = scaled(s[0], s[3]);
            d[1] = scaled(s[1], s[3]);
            d[2] = scaled(s[2], s[3]);
        });
    } else {
        forEachPixel(dst, src, [](unsigned char* d, const unsigned char* s) {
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
    forEachPixel(dst, src, [k](unsigned char* d, const unsigned char* s) {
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
    forEachPixel(dst, src, [](unsigned char* d, const unsigned char* s) {
        store16(d, detail::rgba4444Of(s[0], s[1], s[2], s[3]));
    });
}

void PixelFormatConverter::RGBAtoGray(ImageData* dst, ImageData const& src, bool premultiply) {
    if (!accepts("RGBAtoGray", dst, src, is(PixelFormat::Gray), is(PixelFormat::RGBA8888))) {
        return;
    }
    if (premultiply) {
        forEachPixel(dst, src, [](unsigned char* d, const unsigned char* s) {
            d[0] = scaled(detail::grayOf(s[0], s[1], s[2]), s[3]);
        });
    } else {
        forEachPixel(dst, src,
                     [](unsigned char* d, const unsigned char* s) { d[0] = detail::grayOf(s[0], s[1], s[2]); });
    }
}

void PixelFormatConverter::RGBtoRGBA(ImageData* dst, ImageData const& src) {
    if (!accepts("RGBtoRGBA", dst, src, is(PixelFormat::RGBA8888), is(PixelFormat::RGB888))) {
        return;
    }
    forEachPixel(dst, src, [](unsigned char* d, const unsigned char* s) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = 0xFF;
    });
}

void PixelFormatConverter::RGBtoRGB565(ImageData* dst, ImageData const& src) {
    if (!accepts("RGBtoRGB565", dst, src, is(PixelFormat::RGB565), is(PixelFormat::RGB888))) {
        return;
    }
    forEachPixel(dst, src,
                 [](unsigned char* d, const unsigned char* s) { store16(d, detail::rgb565Of(s[0], s[1], s[2])); });
}

void PixelFormatConverter::RGBtoGray(ImageData* dst, ImageData const& src) {
    if (!accepts("RGBtoGray", dst, src, is(PixelFormat::Gray), is(PixelFormat::RGB888))) {
        return;
    }
    forEachPixel(dst, src, [](unsigned char* d, const unsigned char* s) { d[0] = detail::grayOf(s[0], s[1], s[2]); });
}

void PixelFormatConverter::GrayToRGBA(ImageData* dst, ImageData const& src) {
    if (!accepts("GrayToRGBA", dst, src, is(PixelFormat::RGBA8888), is(PixelFormat::Gray))) {
        return;
    }
    forEachPixel(dst, src, [](unsigned char* d, const unsigned char* s) {
        d[0] = s[0];
        d[1] = s[0];
        d[2] = s[0];
        d[3] = 0xFF;
    });
}

void PixelFormatConverter::GrayToRGB(ImageData* dst, ImageData const& src) {
    if (!accepts("GrayToRGB", dst, src, is(PixelFormat::RGB888), is(PixelFormat::Gray))) {
        return;
    }
    forEachPixel(dst, src, [](unsigned char* d, const unsigned char* s) {
        d[0] = s[0];
        d[1] = s[0];
        d[2] = s[0];
    });
}

void PixelFormatConverter::GrayAlphaToRGBA(ImageData* dst, ImageData const& src) {
    if (!accepts("GrayAlphaToRGBA", dst, src, is(PixelFormat::RGBA8888), is(PixelFormat::GrayAlpha))) {
        return;
    }
    forEachPixel(dst, src, [](unsigned char* d, const unsigned char* s) {
        d[0] = s[0];
        d[1] = s[0];
        d[2] = s[0];
        d[3] = s[1];
    });
}

void PixelFormatConverter::RGBA4444ToRGBA(ImageData* dst, ImageData const& src) {
    if (!accepts("RGBA4444ToRGBA", dst, src, is(PixelFormat::RGBA8888), is(PixelFormat::RGBA4444))) {
        return;
    }
    forEachPixel(dst, src, [](unsigned char* d, const unsigned char* s) {
        unsigned int const v = load16(s);
        d[0] = static_cast<unsigned char>(((v >> 12) & 0xFu) * 17u);
        d[1] = static_cast<unsigned char>(((v >> 8) & 0xFu) * 17u);
        d[2] = static_cast<unsigned char>(((v >> 4) & 0xFu) * 17u);
        d[3] = static_cast<unsigned char>((v & 0xFu) * 17u);
    });
}

void PixelFormatConverter::RGB565ToRGBA(ImageData* dst, ImageData const& src) {
    if (!accepts("RGB565ToRGBA", dst, src, is(PixelFormat::RGBA8888), is(PixelFormat::RGB565))) {
        return;
    }
    forEachPixel(dst, src, [](unsigned char* d, const unsigned char* s) {
        unsigned int const rgba = Color::ConvertRGB565toRGBA(static_cast<unsigned short>(load16(s)));
        d[0] = static_cast<unsigned char>(rgba >> 24);
        d[1] = static_cast<unsigned char>(rgba >> 16);
        d[2] = static_cast<unsigned char>(rgba >> 8);
        d[3] = 0xFF;
    });
}

void PixelFormatConverter::AlphaToRGBA(ImageData* dst, ImageData const& src, Color const& color) {
    if (!accepts("AlphaToRGBA", dst, src, is(PixelFormat::RGBA8888), isOneByte)) {
        return;
    }
    unsigned char const r = color.getRed();
    unsigned char const g = color.getGreen();
    unsigned char const b = color.getBlue();
    forEachPixel(dst, src, [r, g, b](unsigned char* d, const unsigned char* s) {
        d[0] = r;
        d[1] = g;
        d[2] = b;
        d[3] = s[0];
    });
}

void PixelFormatConverter::AlphaToRGB(ImageData* dst, ImageData const& src, Color const& color) {
    if (!accepts("AlphaToRGB", dst, src, is(PixelFormat::RGB888), isOneByte)) {
        return;
    }
    unsigned char const r = color.getRed();
    unsigned char const g = color.getGreen();
    unsigned char const b = color.getBlue();
    forEachPixel(dst, src, [r, g, b](unsigned char* d, const unsigned char* s) {
        d[0] = scaled(r, s[0]);
        d[1] = scaled(g, s[0]);
        d[2] = scaled(b, s[0]);
    });
}

}  // namespace varmo::image
