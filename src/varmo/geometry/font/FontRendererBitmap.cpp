// Compositing of laid-out glyph bitmaps into RGBA8888 and RGBA4444 images.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "varmo/geometry/font/FontRenderer.h"

namespace varmo::geometry::font {

using base::toolkit::PointT;
using image::Color;
using image::ImageData;
using image::PixelFormat;

namespace {

constexpr float kInv255 = 1.0f / 255.0f;

struct Rgb {
    float r;
    float g;
    float b;
};

Rgb rgbOf(Color const& c) {
    return {static_cast<float>(c.getRed()), static_cast<float>(c.getGreen()), static_cast<float>(c.getBlue())};
}

inline unsigned char mix(float a, float b, float f) { return static_cast<unsigned char>(static_cast<unsigned int>(a * f + b * (1.0f - f)) & 0xFFu); }

// Row i of a FreeType bitmap, whatever the sign of its pitch.
const unsigned char* rowOf(FT_Bitmap const& bitmap, unsigned int i) {
    if (bitmap.pitch >= 0) return bitmap.buffer + static_cast<std::size_t>(i) * static_cast<std::size_t>(bitmap.pitch);
    return bitmap.buffer + static_cast<std::size_t>(bitmap.rows - 1 - i) * static_cast<std::size_t>(-bitmap.pitch);
}

// Only 8-bit coverage and BGRA bitmaps with a buffer are drawn.
bool drawable(FT_Glyph glyph) {
    if (glyph == nullptr || glyph->format != FT_GLYPH_FORMAT_BITMAP) return false;
    auto const& bitmap = reinterpret_cast<FT_BitmapGlyph>(glyph)->bitmap;
    if (bitmap.buffer == nullptr || bitmap.rows == 0 || bitmap.width == 0) return false;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) return static_cast<unsigned int>(std::abs(bitmap.pitch)) >= bitmap.width;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_BGRA) return static_cast<unsigned int>(std::abs(bitmap.pitch)) >= bitmap.width * 4u;
    return false;
}

bool isBgra(FT_Glyph glyph) { return reinterpret_cast<FT_BitmapGlyph>(glyph)->bitmap.pixel_mode == FT_PIXEL_MODE_BGRA; }

void checkFormat(ImageData const* image) {
    PixelFormat const format = image->getPixelFormat();
    if (format != PixelFormat::RGBA8888 && format != PixelFormat::RGBA4444) throw std::logic_error("Not implemented");
}

Color load4444(const unsigned char* p) {
    return Color::ConvertRGBA4444toColor(static_cast<unsigned short>(p[0] | (p[1] << 8)));
}

void store4444(unsigned char* p, unsigned int r, unsigned int g, unsigned int b, unsigned int a) {
    unsigned short const v = Color::ConvertRGBAtoRGBA4444(Color(static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                                                                static_cast<unsigned char>(b), static_cast<unsigned char>(a))
                                                              .getRGBAColor());
    p[0] = static_cast<unsigned char>(v & 0xFFu);
    p[1] = static_cast<unsigned char>(v >> 8);
}

// One destination row, clipped: columns [first, last) of a bitmap row whose
// column 0 lands on image column `x`. Buffer, pixel size and line length are
// read once per row.
struct RowSpan {
    unsigned char* row = nullptr;  // image pixel of bitmap column 0 (may lie outside; only [first, last) is used)
    unsigned int pixelSize = 0;
    unsigned int first = 0;
    unsigned int last = 0;
};

bool spanOf(ImageData* image, std::int64_t x, std::int64_t y, unsigned int width, RowSpan* span) {
    std::int64_t const imageWidth = image->getWidth();
    if (y < 0 || y >= static_cast<std::int64_t>(image->getHeight()) || x >= imageWidth || x + width <= 0) return false;
    span->first = x < 0 ? static_cast<unsigned int>(-x) : 0u;
    span->last = static_cast<unsigned int>(std::min<std::int64_t>(width, imageWidth - x));
    if (span->first >= span->last) return false;
    span->pixelSize = image->getPixelSize();
    // Offset from the first visible column so no pointer is formed outside.
    span->row = image->getBuffer() + static_cast<std::size_t>(y) * image->getLineByteLength() +
                static_cast<std::size_t>(x + span->first) * span->pixelSize;
    return true;
}

// Source-over of one fill pixel: coverage in the fill colour, or a colour
// glyph's own pixel.
inline void blendFill(bool is8888, unsigned char* d, const unsigned char* src, bool bgra, Rgb const& fill) {
    Rgb colour = fill;
    unsigned int a = src[0];
    if (bgra) {
        colour = {static_cast<float>(src[2]), static_cast<float>(src[1]), static_cast<float>(src[0])};
        a = src[3];
    }
    // No coverage leaves the pixel exactly as it was; most glyph pixels are empty.
    if (a == 0) return;
    float const f = static_cast<float>(a) * kInv255;
    if (is8888) {
        d[0] = mix(colour.r, d[0], f);
        d[1] = mix(colour.g, d[1], f);
        d[2] = mix(colour.b, d[2], f);
        d[3] = static_cast<unsigned char>(std::min<unsigned int>(d[3] + a, 255u));
        return;
    }
    Color const dc = load4444(d);
    store4444(d, mix(colour.r, dc.getRed(), f), mix(colour.g, dc.getGreen(), f), mix(colour.b, dc.getBlue(), f),
              std::min<unsigned int>(dc.getAlpha() + a, 255u));
}

// x / 255 for x in [0, 255 * 255], exactly, without a division.
inline unsigned int div255(unsigned int x) { return (x + 1u + (x >> 8)) >> 8; }

// Source-over of a coverage row in one colour into RGBA8888, in integers:
// the common case of every label, so it avoids the float path and its
// conversions. (c * a + d * (255 - a)) / 255 is the float mix's exact value;
// no coverage leaves a pixel as it was, full coverage gives the colour.
// `room` is how many pixels of the image row follow the `count` drawn: where
// the row's last pixels fill less than four lanes and the image has room,
// they go through one four-pixel load and store, the lanes past the row
// without coverage, which leaves those pixels exactly as they were.
inline void blendCoverageRow8888(unsigned char* d, const unsigned char* coverage, unsigned int count,
                                 [[maybe_unused]] unsigned int room, unsigned int r, unsigned int g,
                                 unsigned int b) {
    unsigned int j = 0;
#if defined(__SSE2__)
    // Four pixels at a time in 16-bit lanes; the same arithmetic as below, so
    // the result does not depend on where a row starts.
    __m128i const zero = _mm_setzero_si128();
    __m128i const colour = _mm_set_epi16(0, static_cast<short>(b), static_cast<short>(g), static_cast<short>(r), 0,
                                         static_cast<short>(b), static_cast<short>(g), static_cast<short>(r));
    __m128i const full = _mm_set1_epi16(255);
    // x / 255 = (x * 0x8081) >> 23 for every 16-bit x: the high half of the
    // product, shifted by 7.
    __m128i const by255 = _mm_set1_epi16(static_cast<short>(0x8081));
    __m128i const alphaBytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    auto const blendTwo = [&](__m128i dst, __m128i a) {
        __m128i const mixed = _mm_add_epi16(_mm_mullo_epi16(colour, a), _mm_mullo_epi16(dst, _mm_sub_epi16(full, a)));
        return _mm_srli_epi16(_mm_mulhi_epu16(mixed, by255), 7);
    };
    auto const blendFour = [&](__m128i dst, std::uint32_t four) {
        __m128i const cov = _mm_cvtsi32_si128(static_cast<int>(four));
        __m128i const a16 = _mm_unpacklo_epi8(cov, zero);
        __m128i const pairs = _mm_unpacklo_epi16(a16, a16);  // a0 a0 a1 a1 a2 a2 a3 a3
        __m128i const aLow = _mm_unpacklo_epi32(pairs, pairs);
        __m128i const aHigh = _mm_unpackhi_epi32(pairs, pairs);
        __m128i const rgb = _mm_packus_epi16(blendTwo(_mm_unpacklo_epi8(dst, zero), aLow),
                                             blendTwo(_mm_unpackhi_epi8(dst, zero), aHigh));
        // Alpha adds the coverage, saturating: each pixel's coverage in its
        // top byte, added with unsigned saturation.
        __m128i const top = _mm_unpacklo_epi16(zero, _mm_unpacklo_epi8(zero, cov));
        __m128i const alpha = _mm_adds_epu8(dst, top);
        return _mm_or_si128(_mm_andnot_si128(alphaBytes, rgb), _mm_and_si128(alphaBytes, alpha));
    };
    for (; j + 4 <= count; j += 4, d += 16) {
        std::uint32_t four = 0;
        std::memcpy(&four, coverage + j, 4);
        if (four == 0) continue;
        __m128i const dst = _mm_loadu_si128(reinterpret_cast<__m128i const*>(d));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), blendFour(dst, four));
    }
    if (j < count) {
        unsigned int const rest = count - j;
        std::uint32_t four = coverage[j];
        if (rest > 1) four |= static_cast<std::uint32_t>(coverage[j + 1]) << 8;
        if (rest > 2) four |= static_cast<std::uint32_t>(coverage[j + 2]) << 16;
        if (four == 0) return;
        if (rest + room >= 4) {
            __m128i const dst = _mm_loadu_si128(reinterpret_cast<__m128i const*>(d));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), blendFour(dst, four));
            return;
        }
        // At the image's right edge: moved in and out one pixel at a time,
        // so that nothing past the row is touched.
        alignas(16) unsigned char pixels[16] = {};
        for (unsigned int k = 0; k < rest; ++k) std::memcpy(pixels + 4 * k, d + 4 * k, 4);
        _mm_store_si128(reinterpret_cast<__m128i*>(pixels),
                        blendFour(_mm_load_si128(reinterpret_cast<__m128i const*>(pixels)), four));
        for (unsigned int k = 0; k < rest; ++k) std::memcpy(d + 4 * k, pixels + 4 * k, 4);
        return;
    }
#endif
    for (; j < count; ++j, d += 4) {
        unsigned int const a = coverage[j];
        if (a == 0) continue;
        unsigned int const keep = 255u - a;
        d[0] = static_cast<unsigned char>(div255(r * a + d[0] * keep));
        d[1] = static_cast<unsigned char>(div255(g * a + d[1] * keep));
        d[2] = static_cast<unsigned char>(div255(b * a + d[2] * keep));
        unsigned int const alpha = d[3] + a;
        d[3] = static_cast<unsigned char>(alpha > 255u ? 255u : alpha);
    }
}

void drawFillGlyph(ImageData* image, FT_BitmapGlyph glyph, std::int64_t baseline, std::int64_t pen, Rgb const& fill) {
    FT_Bitmap const& bitmap = glyph->bitmap;
    bool const bgra = bitmap.pixel_mode == FT_PIXEL_MODE_BGRA;
    bool const is8888 = image->getPixelFormat() == PixelFormat::RGBA8888;
    unsigned int const step = bgra ? 4u : 1u;
    // The image's geometry once per glyph instead of once per row.
    std::int64_t const imageWidth = image->getWidth();
    std::int64_t const imageHeight = image->getHeight();
    std::int64_t const x = pen + glyph->left;
    if (x >= imageWidth || x + bitmap.width <= 0) return;
    unsigned int const first = x < 0 ? static_cast<unsigned int>(-x) : 0u;
    unsigned int const last = static_cast<unsigned int>(std::min<std::int64_t>(bitmap.width, imageWidth - x));
    if (first >= last) return;
    unsigned int const pixelSize = image->getPixelSize();
    std::size_t const lineBytes = image->getLineByteLength();
    unsigned char* const buffer = image->getBuffer();
    bool const fast = is8888 && !bgra;
    auto const fr = static_cast<unsigned int>(fill.r);
    auto const fg = static_cast<unsigned int>(fill.g);
    auto const fb = static_cast<unsigned int>(fill.b);
    // The rows inside the image, found once.
    std::int64_t const y0 = baseline - glyph->top;
    std::int64_t const firstRow = std::max<std::int64_t>(0, -y0);
    std::int64_t const lastRow = std::min<std::int64_t>(bitmap.rows, imageHeight - y0);
    auto const room = static_cast<unsigned int>(imageWidth - x - last);
    for (std::int64_t i = firstRow; i < lastRow; ++i) {
        const unsigned char* row = rowOf(bitmap, static_cast<unsigned int>(i));
        unsigned char* d = buffer + static_cast<std::size_t>(y0 + i) * lineBytes +
                           static_cast<std::size_t>(x + first) * pixelSize;
        if (fast) {
            blendCoverageRow8888(d, row + first, last - first, room, fr, fg, fb);
            continue;
        }
        for (unsigned int j = first; j < last; ++j, d += pixelSize) {
            blendFill(is8888, d, row + static_cast<std::size_t>(j) * step, bgra, fill);
        }
    }
}

std::int64_t advanceOf(FT_Glyph glyph) { return glyph->advance.x >> 16; }

// Releases the first `count` pairs and leaves them empty, so that neither a
// second draw nor returnTextGlyphsInfo sees them again.
void releasePairs(TextGlyphsInfo& info, std::size_t count) {
    for (std::size_t k = 0; k < count && k < info.glyphs.size(); ++k) {
        FtCacheContext::doneGlphy(info.glyphs[k]);
        info.glyphs[k] = FT_GlyphPair{};
    }
}

}  // namespace

void FontRenderer::glyphToBitmap(ImageData* image, PointT<int> const& origin, TextGlyphsInfo& info,
                                 RenderBitmapOption const& option) {
    if (image == nullptr) return;
    std::int64_t const baseline = static_cast<std::int64_t>(origin.y) + info.bounds.y + info.bounds.height;
    std::int64_t pen = origin.x;
    Rgb const fill = rgbOf(option.color);
    for (std::size_t k = 0; k < info.glyphs.size(); ++k) {
        FT_GlyphPair const& pair = info.glyphs[k];
        if (pair.glyph == nullptr) continue;
        try {
            checkFormat(image);
        } catch (...) {
            releasePairs(info, k);
            throw;
        }
        if (drawable(pair.glyph)) drawFillGlyph(image, reinterpret_cast<FT_BitmapGlyph>(pair.glyph), baseline, pen, fill);
        pen += option.characterSpace + advanceOf(pair.glyph);
    }
    releasePairs(info, info.glyphs.size());
    info.glyphs.clear();
    info.hold.reset();
}

void FontRenderer::glyphToBitmapWithStroke(ImageData* image, PointT<int> const& origin, TextGlyphsInfo& info,
                                           RenderBitmapOption const& option) {
    if (image == nullptr) return;
    std::int64_t const baseline = static_cast<std::int64_t>(origin.y) + info.bounds.y + info.bounds.height;
    std::int64_t pen = origin.x;
    if (!info.glyphs.empty() && drawable(info.glyphs.front().strokeGlyph)) {
        std::int64_t const start = reinterpret_cast<FT_BitmapGlyph>(info.glyphs.front().strokeGlyph)->left +
                                   static_cast<std::int64_t>(option.stroke);
        if (start < 0) pen -= start;
    }
    Rgb const fill = rgbOf(option.color);
    Rgb const outline = rgbOf(option.strokeColor);

    for (std::size_t k = 0; k < info.glyphs.size(); ++k) {
        FT_GlyphPair const& pair = info.glyphs[k];
        if (pair.glyph == nullptr) continue;
        try {
            checkFormat(image);
        } catch (...) {
            releasePairs(info, k);
            throw;
        }
        bool const is8888 = image->getPixelFormat() == PixelFormat::RGBA8888;
        if (drawable(pair.glyph) && !drawable(pair.strokeGlyph)) {
            // Nothing to outline: the fill alone, as in a plain draw.
            drawFillGlyph(image, reinterpret_cast<FT_BitmapGlyph>(pair.glyph), baseline, pen, fill);
        } else if (drawable(pair.glyph)) {
            auto const* F = reinterpret_cast<FT_BitmapGlyph>(pair.glyph);
            auto const* S = reinterpret_cast<FT_BitmapGlyph>(pair.strokeGlyph);
            bool const bgra = isBgra(pair.glyph);
            bool const strokeBgra = isBgra(pair.strokeGlyph);
            std::int64_t const x0 = std::max<std::int64_t>(0, pen + option.stroke + S->left);
            for (unsigned int i = 0; i < S->bitmap.rows; ++i) {
                RowSpan span;
                if (!spanOf(image, x0, baseline - S->top + i, S->bitmap.width, &span)) continue;
                const unsigned char* strokeRow = rowOf(S->bitmap, i);
                std::int64_t const fy = static_cast<std::int64_t>(F->top) - S->top + i;
                bool const fillRow = fy >= 0 && fy < F->bitmap.rows;
                const unsigned char* fRow = fillRow ? rowOf(F->bitmap, static_cast<unsigned int>(fy)) : nullptr;
                unsigned char* d = span.row;
                for (unsigned int j = span.first; j < span.last; ++j, d += span.pixelSize) {
                    std::int64_t const fx = static_cast<std::int64_t>(S->left) - F->left + j;
                    const unsigned char* fp = nullptr;
                    if (fRow != nullptr && fx >= 0 && fx < F->bitmap.width) {
                        fp = fRow + static_cast<std::size_t>(fx) * (bgra ? 4u : 1u);
                    }
                    unsigned int const c = strokeBgra ? strokeRow[static_cast<std::size_t>(j) * 4u + 3u] : strokeRow[j];
                    if (bgra) {
                        // A colour glyph keeps its own pixels and gets no outline.
                        if (fp != nullptr && fp[3] > 0) blendFill(is8888, d, fp, true, fill);
                        continue;
                    }
                    if (is8888) {
                        float const u = static_cast<float>(d[3]) * kInv255;
                        unsigned int r = mix(d[0], outline.r, u);
                        unsigned int g = mix(d[1], outline.g, u);
                        unsigned int b = mix(d[2], outline.b, u);
                        unsigned int a = std::max<unsigned int>(c, d[3]);
                        if (fp != nullptr && fp[0] > 0) {
                            float const f = static_cast<float>(fp[0]) * kInv255;
                            r = mix(fill.r, outline.r, f);
                            g = mix(fill.g, outline.g, f);
                            b = mix(fill.b, outline.b, f);
                            a = 255;
                        }
                        d[0] = static_cast<unsigned char>(r);
                        d[1] = static_cast<unsigned char>(g);
                        d[2] = static_cast<unsigned char>(b);
                        d[3] = static_cast<unsigned char>(a);
                    } else {
                        Color const dc = load4444(d);
                        float const q = static_cast<float>(c) * kInv255;
                        store4444(d, mix(outline.r, dc.getRed(), q), mix(outline.g, dc.getGreen(), q),
                                  mix(outline.b, dc.getBlue(), q), std::max<unsigned int>(c, dc.getAlpha()));
                        if (fp != nullptr && fp[0] > 0) {
                            float const f = static_cast<float>(fp[0]) * kInv255;
                            store4444(d, mix(fill.r, outline.r, f), mix(fill.g, outline.g, f), mix(fill.b, outline.b, f),
                                      255u);
                        }
                    }
                }
            }
        }
        pen += option.characterSpace + advanceOf(pair.glyph);
    }
    releasePairs(info, info.glyphs.size());
    info.glyphs.clear();
    info.hold.reset();
}

}  // namespace varmo::geometry::font
