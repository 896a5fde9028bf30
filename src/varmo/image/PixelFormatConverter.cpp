/*
 * Converts bitmaps pixel by pixel between 8-bit-per-channel, packed 16-bit and grey layouts. A
 * converter that takes two bitmaps first has accepts compare their formats and sizes, then walks
 * the rows through forEachRow, directly for the vectorised packings or by way of forEachPixel.
 * Those packings run the vector kernels the processor supports and finish the row in scalar code,
 * so the two must agree bit for bit. Expansion from 16 bits reads tables built at compile time.
 * The functions that return a bitmap choose a converter from the source format and allocate the
 * result themselves.
 */
#include "varmo/image/PixelFormatConverter.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "varmo/common/Log.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace varmo::image {

namespace {

// Either format holds one byte per pixel, so both can be the alpha source of AlphaToRGBA and
// AlphaToRGB.
bool isOneByte(PixelFormat f) {
    return f == PixelFormat::Gray || f == PixelFormat::Stencil8;
}

// Lists the formats stored as one 16-bit word. GrayAlpha also takes two bytes, but as two separate
// channels, and is not accepted here.
bool isTwoBytes(PixelFormat f) {
    return f == PixelFormat::RGB565 || f == PixelFormat::RGBA4444 || f == PixelFormat::Depth16;
}

// Checks the pair before any pixel is written: the loops trust both sizes
// and both pixel layouts.
template <class DstOk, class SrcOk>
bool accepts(const char* name, ImageData const* dst, ImageData const& src, DstOk dstOk, SrcOk srcOk) {
    // This test has to come first, since the comparison below reads the destination's format and
    // size.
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

// The format is captured by value, so the returned predicate stays valid after this call has
// ended.
auto is(PixelFormat wanted) {
    return [wanted](PixelFormat f) { return f == wanted; };
}

// Runs `row(dstRow, srcRow, width)` over every row.
template <class F>
void forEachRow(ImageData* dst, ImageData const& src, F row) {
    unsigned int const width = src.getWidth();
    unsigned int const height = src.getHeight();
    unsigned char* dstRow = dst->getBuffer();
    const unsigned char* srcRow = src.getConstBuffer();
    for (unsigned int y = 0; y < height; ++y) {
        row(dstRow, srcRow, width);
        // Each bitmap advances by its own line length, not by width times pixel size, so the two
        // may have different padding at the end of their rows. Padding bytes are neither read nor
        // written.
        dstRow += dst->getLineByteLength();
        srcRow += src.getLineByteLength();
    }
}

// Runs `pixel(dstPixel, srcPixel)` over every pixel, row by row. The pixel
// sizes are constants so that the inner loops can be vectorised.
template <unsigned int DstSize, unsigned int SrcSize, class F>
void forEachPixel(ImageData* dst, ImageData const& src, F pixel) {
    forEachRow(dst, src, [&pixel](unsigned char* d, const unsigned char* s, unsigned int width) {
        for (unsigned int x = 0; x < width; ++x) {
            // Widening x before the multiplication keeps the byte offset from wrapping in 32 bits.
            pixel(d + std::size_t(x) * DstSize, s + std::size_t(x) * SrcSize);
        }
    });
}

// The 565 and 4444 reductions of one byte in integer arithmetic, exact for
// every byte value against the rounding rules in Color (checked below at
// compile time), so the same steps run in 16-bit vector lanes.
constexpr unsigned int to5Bits(unsigned int c) noexcept {
    // Maps 0..255 to 0..31, rounding to nearest: 128 gives (3968 + 131) >> 8 = 16 and 255 gives
    // 8036 >> 8 = 31. The sum stays far below 65536, which is what lets a 16-bit lane hold it.
    return (c * 31u + 131u) >> 8;
}
constexpr unsigned int to6Bits(unsigned int c) noexcept {
    // The largest sum is 255 * 63 + 129 = 16194, which fits a 16-bit lane and shifts down to 63.
    return (c * 63u + 129u) >> 8;
}
constexpr unsigned int toNibble(unsigned int c) noexcept {
    // Unlike the two above, this one truncates, stepping up at multiples of 17: 16 gives 255 >> 8
    // = 0, 17 gives 270 >> 8 = 1, and 15 is reached at 255 alone, since 254 gives 3825 >> 8 = 14.
    return (c * 15u + 15u) >> 8;
}

constexpr bool reductionsFollowColor() {
    for (unsigned int c = 0; c < 256; ++c) {
        // One channel is set at a time and the others are zero, so a difference in either the
        // rounding or the bit position shows up for that channel.
        if ((to5Bits(c) << 11) != detail::rgb565Of(c, 0, 0) ||
            (to6Bits(c) << 5) != detail::rgb565Of(0, c, 0) || to5Bits(c) != detail::rgb565Of(0, 0, c) ||
            toNibble(c) != detail::rgba4444Of(0, 0, 0, c) ||
            (toNibble(c) << 12) != detail::rgba4444Of(c, 0, 0, 0)) {
            return false;
        }
    }
    return true;
}
// A change to the constants above or to the rounding in Color that makes them disagree stops the
// build here. The vector kernels repeat the same constants by hand and are not covered, so they
// have to be changed along with the scalar forms.
static_assert(reductionsFollowColor());

unsigned int rgb565Pixel(const unsigned char* s) {
    // Bytes 255, 128, 0 reduce to 31, 32, 0 and pack to 0xF800 | 0x0400 = 0xFC00.
    return (to5Bits(s[0]) << 11) | (to6Bits(s[1]) << 5) | to5Bits(s[2]);
}
unsigned int rgba4444Pixel(const unsigned char* s) {
    // No masking is needed, because toNibble of a byte never exceeds 15 and so cannot spill into
    // the neighbouring channel.
    return (toNibble(s[0]) << 12) | (toNibble(s[1]) << 8) | (toNibble(s[2]) << 4) | toNibble(s[3]);
}

// The two packings run over every decoded tile and texture; vector kernels
// take them eight pixels at a time where the processor has SSSE3 (its byte
// shuffle gathers the channels of three-byte pixels), and RGB565 sixteen at a
// time where it has AVX2. Each returns how many pixels of the row it packed;
// the next narrower kernel and then the scalar forms finish the row.
#if defined(__x86_64__) || defined(__i386__)

bool hasSsse3() {
    // The static is initialised once, even with several threads, so the processor is queried on
    // the first call and later rows only read the stored answer.
    static bool const has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return has;
}

bool hasAvx2() {
    static bool const has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

// The vector form of (c * times + plus) >> 8 on eight lanes. Each lane must hold a plain byte
// value 0..255, so that the low 16 bits kept by the multiplication are the whole product. The
// target attribute lets the compiler emit SSSE3 here, so callers must have checked hasSsse3 first.
__attribute__((target("ssse3"))) __m128i reducedLanes(__m128i channel, __m128i times, __m128i plus) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(channel, times), plus), 8);
}

// Eight RGB pixels are 24 bytes; loads at p and p + 8 cover them without
// touching a byte past them. These byte shuffles gather each channel of the
// two loads into 16-bit lanes (-1 clears a byte): red, green, blue, each from
// the first load and from the second.
alignas(16) constexpr signed char kRgbGather[6][16] = {
    {0, -1, 3, -1, 6, -1, 9, -1, 12, -1, 15, -1, -1, -1, -1, -1},
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 10, -1, 13, -1},
    {1, -1, 4, -1, 7, -1, 10, -1, 13, -1, -1, -1, -1, -1, -1, -1},
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 8, -1, 11, -1, 14, -1},
    {2, -1, 5, -1, 8, -1, 11, -1, 14, -1, -1, -1, -1, -1, -1, -1},
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 9, -1, 12, -1, 15, -1},
};

__attribute__((target("ssse3"))) __m128i rgbGather(int i) {
    // The aligned load needs a 16-byte boundary. The table is aligned to 16 and each of its rows
    // is 16 bytes long, so every row starts on one.
    return _mm_load_si128(reinterpret_cast<const __m128i*>(kRgbGather[i]));
}

// Packs whole groups of eight pixels and returns the count, a multiple of 8. A width below 8
// writes nothing and returns 0, leaving the row to the scalar loop.
__attribute__((target("ssse3"))) unsigned int rgbTo565Vector(unsigned char* d, const unsigned char* s,
                                                             unsigned int width) {
    __m128i const times5 = _mm_set1_epi16(31);
    __m128i const plus5 = _mm_set1_epi16(131);
    __m128i const times6 = _mm_set1_epi16(63);
    __m128i const plus6 = _mm_set1_epi16(129);
    unsigned int x = 0;
    // A group is taken only when all eight pixels lie inside the row, so neither the 24 bytes read
    // nor the 16 bytes written pass its end.
    for (; x + 8 <= width; x += 8) {
        const unsigned char* p = s + std::size_t(x) * 3;
        __m128i const lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i const hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
        // The second load starts at byte 8, so its index i is byte i + 8 of the group. Red sits at
        // bytes 0, 3, ... 21: the first load supplies six of them, up to byte 15, and indices 10
        // and 13 of the second supply bytes 18 and 21. The cleared lanes of one half are filled by
        // the other, so an or joins them.
        __m128i const r =
            _mm_or_si128(_mm_shuffle_epi8(lo, rgbGather(0)), _mm_shuffle_epi8(hi, rgbGather(1)));
        __m128i const g =
            _mm_or_si128(_mm_shuffle_epi8(lo, rgbGather(2)), _mm_shuffle_epi8(hi, rgbGather(3)));
        __m128i const b =
            _mm_or_si128(_mm_shuffle_epi8(lo, rgbGather(4)), _mm_shuffle_epi8(hi, rgbGather(5)));
        __m128i const v = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(reducedLanes(r, times5, plus5), 11),
                                                    _mm_slli_epi16(reducedLanes(g, times6, plus6), 5)),
                                       reducedLanes(b, times5, plus5));
        // Lanes are stored low byte first on x86, the same order store16 writes, so vector and
        // scalar pixels can share a row. The unaligned store is needed because a row may start at
        // any address.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + std::size_t(x) * 2), v);
    }
    return x;
}

// The same sixteen pixels at a time: each 128-bit half of the registers
// takes eight, with the shuffles above (they work within each half).
__attribute__((target("avx2"))) __m256i reducedLanes256(__m256i channel, __m256i times, __m256i plus) {
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(channel, times), plus), 8);
}

// Puts the first load in the low 128-bit half and the second in the high half, each from an
// address of any alignment.
__attribute__((target("avx2"))) __m256i twoLoads(const unsigned char* first, const unsigned char* second) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(second)), 1);
}

__attribute__((target("avx2"))) __m256i rgbGather256(int i) {
    // Both halves get the same shuffle, because the AVX2 byte shuffle indexes within its own
    // 128-bit half.
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(kRgbGather[i])));
}

__attribute__((target("avx2"))) unsigned int rgbTo565Avx2(unsigned char* d, const unsigned char* s,
                                                          unsigned int width) {
    __m256i const times5 = _mm256_set1_epi16(31);
    __m256i const plus5 = _mm256_set1_epi16(131);
    __m256i const times6 = _mm256_set1_epi16(63);
    __m256i const plus6 = _mm256_set1_epi16(129);
    unsigned int x = 0;
    for (; x + 16 <= width; x += 16) {
        const unsigned char* p = s + std::size_t(x) * 3;
        // The low halves cover pixels 0 to 7 (bytes 0 to 23) and the high halves pixels 8 to 15
        // (bytes 24 to 47). The furthest load, at p + 32, ends at byte 48, exactly the end of
        // sixteen pixels.
        __m256i const lo = twoLoads(p, p + 24);
        __m256i const hi = twoLoads(p + 8, p + 32);
        __m256i const r = _mm256_or_si256(_mm256_shuffle_epi8(lo, rgbGather256(0)),
                                          _mm256_shuffle_epi8(hi, rgbGather256(1)));
        __m256i const g = _mm256_or_si256(_mm256_shuffle_epi8(lo, rgbGather256(2)),
                                          _mm256_shuffle_epi8(hi, rgbGather256(3)));
        __m256i const b = _mm256_or_si256(_mm256_shuffle_epi8(lo, rgbGather256(4)),
                                          _mm256_shuffle_epi8(hi, rgbGather256(5)));
        __m256i const v =
            _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(reducedLanes256(r, times5, plus5), 11),
                                            _mm256_slli_epi16(reducedLanes256(g, times6, plus6), 5)),
                            reducedLanes256(b, times5, plus5));
        // Each half already holds its eight pixels in order, low half first, so no permutation
        // across the halves is needed before the store.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + std::size_t(x) * 2), v);
    }
    return x;
}

// Four pixels r, g, b, a to the 32-bit lanes (r << 12) | (g << 8) | (b << 4) | a.
__attribute__((target("ssse3"))) __m128i rgba4444Lanes(__m128i pixels) {
    __m128i const zero = _mm_setzero_si128();
    __m128i const times = _mm_set1_epi16(15);
    __m128i const plus = _mm_set1_epi16(15);
    // Unpacking against zero widens the bytes to 16-bit lanes for the reduction, and the pack
    // narrows them again. The two undo each other's ordering, so the nibbles come back as r, g, b,
    // a per pixel.
    __m128i const nibbles = _mm_packus_epi16(reducedLanes(_mm_unpacklo_epi8(pixels, zero), times, plus),
                                             reducedLanes(_mm_unpackhi_epi8(pixels, zero), times, plus));
    // Byte pairs (r, g) and (b, a) to r * 16 + g and b * 16 + a, then each
    // pixel's two words to rg * 256 + ba.
    __m128i const pairs = _mm_maddubs_epi16(nibbles, _mm_set1_epi16(0x0110));
    // Nibbles 15, 0, 1, 15 become the pairs 240 and 31, then 240 * 256 + 31 = 0xF01F. The result
    // is at most 65535, so it occupies the low two bytes of its 32-bit lane and the upper two are
    // zero.
    return _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010100));
}

__attribute__((target("ssse3"))) unsigned int rgbaTo4444Vector(unsigned char* d, const unsigned char* s,
                                                               unsigned int width) {
    // These shuffles take the low two bytes of each 32-bit lane, the first into the lower half of
    // the result and the second into the upper. A saturating signed pack could not replace them,
    // as it would clip values above 32767.
    __m128i const first = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
    __m128i const second = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 4, 5, 8, 9, 12, 13);
    unsigned int x = 0;
    for (; x + 8 <= width; x += 8) {
        const unsigned char* p = s + std::size_t(x) * 4;
        __m128i const a = rgba4444Lanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        __m128i const b = rgba4444Lanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
        // The lower half holds pixels 0 to 3 from a and the upper half pixels 4 to 7 from b, so
        // the or gives eight consecutive 16-bit pixels.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + std::size_t(x) * 2),
                         _mm_or_si128(_mm_shuffle_epi8(a, first), _mm_shuffle_epi8(b, second)));
    }
    return x;
}

unsigned int rgbTo565Fast(unsigned char* d, const unsigned char* s, unsigned int width) {
    // The widest kernel goes first and the next one starts where it stopped. With both available,
    // a row of 45 pixels gets 32 from AVX2 and 8 from SSSE3, and the returned 40 leaves 5 to the
    // scalar loop.
    unsigned int const wide = hasAvx2() ? rgbTo565Avx2(d, s, width) : 0u;
    if (!hasSsse3()) {
        return wide;
    }
    // The offsets differ because a packed pixel takes two bytes and a source pixel three.
    return wide + rgbTo565Vector(d + std::size_t(wide) * 2, s + std::size_t(wide) * 3, width - wide);
}
unsigned int rgbaTo4444Fast(unsigned char* d, const unsigned char* s, unsigned int width) {
    // Returning 0 without SSSE3 makes the caller's scalar loop start at the first pixel.
    return hasSsse3() ? rgbaTo4444Vector(d, s, width) : 0u;
}

#else

// On other processors no pixel is packed here, so the scalar loops in the callers do the whole
// row.
unsigned int rgbTo565Fast(unsigned char*, const unsigned char*, unsigned int) {
    return 0;
}
unsigned int rgbaTo4444Fast(unsigned char*, const unsigned char*, unsigned int) {
    return 0;
}

#endif

// A packed 0xRRGGBBAA value as the 32-bit word whose bytes in memory are
// r, g, b, a.
constexpr std::uint32_t inMemoryOrder(unsigned int rgba) {
    // A little-endian machine stores the lowest byte first, so r has to move from the top byte to
    // the bottom: 0x112233FF becomes 0xFF332211.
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
            // Each entry expands a pixel whose other byte is zero, so it holds just the
            // contribution of this byte and can be combined with an or. The swap to memory order
            // is done here, once per entry, which spares the pixel loops from doing it.
            high565[b] = inMemoryOrder(Color::ConvertRGB565toRGBA(static_cast<unsigned short>(b << 8)));
            low565[b] = inMemoryOrder(Color::ConvertRGB565toRGBA(static_cast<unsigned short>(b)));
            high4444[b] = inMemoryOrder(Color::ConvertRGBA4444toRGBA(static_cast<unsigned short>(b << 8)));
            low4444[b] = inMemoryOrder(Color::ConvertRGBA4444toRGBA(static_cast<unsigned short>(b)));
        }
    }
};
constexpr ExpansionTables kExpand;

void store16(unsigned char* d, unsigned int v) {
    // Writing the bytes one by one fixes the little-endian layout of the 16-bit formats whatever
    // the host's byte order, and puts no alignment demand on d.
    d[0] = static_cast<unsigned char>(v & 0xFFu);
    d[1] = static_cast<unsigned char>((v >> 8) & 0xFFu);
}

// One four-byte pixel r, g, b, a in a single store.
void store4(unsigned char* d, unsigned int r, unsigned int g, unsigned int b, unsigned int a) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint32_t const v = (r & 0xFFu) | ((g & 0xFFu) << 8) | ((b & 0xFFu) << 16) | ((a & 0xFFu) << 24);
        // The copy of four bytes works at any address, where a store through a 32-bit pointer
        // would require alignment.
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
    // The cast drops the fraction: c = 200 with a = 128 gives about 100.4 and so 100. An alpha of
    // 0 gives 0 whatever the channel.
    return static_cast<unsigned char>(static_cast<float>(c) * (static_cast<float>(a) * Color::_Invert255));
}

}  // namespace

void PixelFormatConverter::RGBAtoRGB(ImageData* dst, ImageData const& src, bool premultiply) {
    if (!accepts("RGBAtoRGB", dst, src, is(PixelFormat::RGB888), is(PixelFormat::RGBA8888))) {
        return;
    }
    // The choice is made once outside the loops, so neither pixel function has to test the flag.
    // Without premultiply the alpha is simply dropped.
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
    // The product with this factor is truncated, not rounded as in to5Bits: 128 gives about 15.56
    // and so 15, where to5Bits gives 16.
    float const k = Color::_Invert255 * 31.0f;
    forEachPixel<2, 4>(dst, src, [k](unsigned char* d, const unsigned char* s) {
        auto const r5 = static_cast<unsigned int>(static_cast<float>(s[0]) * k);
        auto const g5 = static_cast<unsigned int>(static_cast<float>(s[1]) * k);
        auto const b5 = static_cast<unsigned int>(static_cast<float>(s[2]) * k);
        // Any alpha above 0 sets the bit, so even a nearly transparent pixel counts as opaque in
        // this layout.
        unsigned int const a1 = s[3] != 0 ? 1u : 0u;
        // Green has five bits here and starts at bit 6, unlike in RGB565. The destination keeps
        // its own format tag, so whoever reads it must know that the words are 5551.
        store16(d, (r5 << 11) | (g5 << 6) | (b5 << 1) | a1);
    });
}

void PixelFormatConverter::RGBAtoRGBA4444(ImageData* dst, ImageData const& src) {
    if (!accepts("RGBAtoRGBA4444", dst, src, is(PixelFormat::RGBA4444), is(PixelFormat::RGBA8888))) {
        return;
    }
    forEachRow(dst, src, [](unsigned char* d, const unsigned char* s, unsigned int width) {
        // The loop begins at the number of pixels the kernel packed, which leaves at most 7 pixels
        // after it, or the whole row when no kernel ran.
        for (unsigned int x = rgbaTo4444Fast(d, s, width); x < width; ++x) {
            store16(d + std::size_t(x) * 2, rgba4444Pixel(s + std::size_t(x) * 4));
        }
    });
}

void PixelFormatConverter::RGBAtoGray(ImageData* dst, ImageData const& src, bool premultiply) {
    if (!accepts("RGBAtoGray", dst, src, is(PixelFormat::Gray), is(PixelFormat::RGBA8888))) {
        return;
    }
    if (premultiply) {
        forEachPixel<1, 4>(dst, src, [](unsigned char* d, const unsigned char* s) {
            // The grey value is formed from the unscaled channels and then scaled once, so
            // truncation by the alpha happens a single time.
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
    // The source has no alpha, so each pixel is written as fully opaque.
    forEachPixel<4, 3>(dst, src,
                       [](unsigned char* d, const unsigned char* s) { store4(d, s[0], s[1], s[2], 0xFF); });
}

// For formats that need no packing the caller gets the same shared bitmap back, not a copy, so a
// later write through either pointer shows in both.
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
    // The converter is chosen before anything is allocated, so a format without an expansion costs
    // nothing and returns null. The five cases match the source formats that the chosen converters
    // accept.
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
    // The null test must precede the format test, which reads the image. An RGBA8888 image is
    // returned here because ExpandedToRGBA would answer null for it.
    if (!image || image->getPixelFormat() == PixelFormat::RGBA8888) {
        return image;
    }
    auto expanded = ExpandedToRGBA(*image);
    // Falling back to the input means the result is not certain to be RGBA8888: a Depth16 or
    // Stencil8 image comes back in its own format, so callers that need RGBA8888 have to check.
    return expanded ? expanded : image;
}

void PixelFormatConverter::RGBtoRGB565(ImageData* dst, ImageData const& src) {
    if (!accepts("RGBtoRGB565", dst, src, is(PixelFormat::RGB565), is(PixelFormat::RGB888))) {
        return;
    }
    // The row function has the signature forEachRow expects, so bitmaps and decoders that pack
    // single rows share the same code and get the same pixels.
    forEachRow(dst, src, RGBRowToRGB565);
}

void PixelFormatConverter::RGBRowToRGB565(unsigned char* dst, const unsigned char* src, unsigned int width) {
    // Nothing is checked here: the row must have 3 * width readable bytes at src and 2 * width
    // writable bytes at dst. A width of 0 touches neither.
    for (unsigned int x = rgbTo565Fast(dst, src, width); x < width; ++x) {
        store16(dst + std::size_t(x) * 2, rgb565Pixel(src + std::size_t(x) * 3));
    }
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
    // The grey byte is repeated in all three colour channels and the second byte becomes the alpha
    // unchanged, with no premultiplying.
    forEachPixel<4, 2>(dst, src,
                       [](unsigned char* d, const unsigned char* s) { store4(d, s[0], s[0], s[0], s[1]); });
}

void PixelFormatConverter::RGBA4444ToRGBA(ImageData* dst, ImageData const& src) {
    if (!accepts("RGBA4444ToRGBA", dst, src, is(PixelFormat::RGBA8888), is(PixelFormat::RGBA4444))) {
        return;
    }
    forEachPixel<4, 2>(dst, src, [](unsigned char* d, const unsigned char* s) {
        // The pixel is little-endian, so s[1] is the high byte with r and g, and s[0] the low byte
        // with b and a. For 0x1234 the lookups are high4444[0x12] and low4444[0x34].
        std::uint32_t const v = kExpand.high4444[s[1]] | kExpand.low4444[s[0]];
        std::memcpy(d, &v, 4);
    });
}

void PixelFormatConverter::RGB565ToRGBA(ImageData* dst, ImageData const& src) {
    if (!accepts("RGB565ToRGBA", dst, src, is(PixelFormat::RGBA8888), is(PixelFormat::RGB565))) {
        return;
    }
    forEachPixel<4, 2>(dst, src, [](unsigned char* d, const unsigned char* s) {
        // Green straddles the two bytes, three bits in each, and the or of the two entries joins
        // them again.
        std::uint32_t const v = kExpand.high565[s[1]] | kExpand.low565[s[0]];
        std::memcpy(d, &v, 4);
    });
}

void PixelFormatConverter::AlphaToRGBA(ImageData* dst, ImageData const& src, Color const& color) {
    if (!accepts("AlphaToRGBA", dst, src, is(PixelFormat::RGBA8888), isOneByte)) {
        return;
    }
    // The channels are read once before the loops. The colour's own alpha is not used; the source
    // byte alone decides it.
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
        // RGB888 has nowhere to keep the alpha, so it is multiplied into the colour: red 200 under
        // a source byte of 128 is stored as 100, and a source byte of 0 gives black.
        d[0] = scaled(r, s[0]);
        d[1] = scaled(g, s[0]);
        d[2] = scaled(b, s[0]);
    });
}

}  // namespace varmo::image
