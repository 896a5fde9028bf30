/*
 * Stores a bitmap's pixels in one buffer of rows padded to 4 bytes, and blends, copies, transposes
 * and fills rectangles in it. Pixel size, row stride and total length are derived from the size
 * and format before a buffer is allocated or accepted, and the pixel operations compute their
 * addresses from them. A rectangle operation first settles the format, then returns on an empty
 * rectangle, then checks the bounds, and only after that touches bytes. Format mismatches in the
 * drawing and copying calls are dropped without a log line. The destructor frees the buffer only
 * when the bitmap owns it.
 */
#include "varmo/image/ImageData.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "varmo/common/Log.h"

namespace varmo::image {

namespace {

using Vector4f = math::algebra::Vector4T<float, float>;

// A result of 0 marks a format that cannot be stored; _setPixelSize turns it into an exception, so
// a constructed bitmap has pixels of 1 to 4 bytes.
unsigned int pixelSizeOf(PixelFormat format) {
    switch (format) {
        case PixelFormat::Gray:
        case PixelFormat::Stencil8:
            return 1;
        case PixelFormat::GrayAlpha:
        case PixelFormat::RGB565:
        case PixelFormat::RGBA4444:
        case PixelFormat::Depth16:
            return 2;
        case PixelFormat::RGB888:
            return 3;
        case PixelFormat::RGBA8888:
            return 4;
        default:
            return 0;
    }
}

// sa / 255 and 1 - sa / 255 for every alpha byte, exactly as the division
// gives them; the blend loops look them up instead of dividing per pixel.
struct AlphaTables {
    std::array<float, 256> alpha{};
    std::array<float, 256> keep{};
    AlphaTables() {
        for (int i = 0; i < 256; ++i) {
            // Alpha byte 128 gives a weight of about 0.50196 for the source and 0.49804 for the
            // destination.
            alpha[i] = static_cast<float>(i) / 255.0f;
            keep[i] = 1.0f - alpha[i];
        }
    }
};
// Built once during static initialization and const from then on, so blends on several threads can
// read it without a lock.
AlphaTables const kAlpha;

// Truncates a blended channel into a byte; values outside 0..255 (only from
// channels outside 0..1 given by a caller) are clamped, NaN gives 0.
unsigned char toByte(float v) {
    // The negated test also catches NaN, for which every comparison is false; converting NaN to a
    // byte would be undefined behaviour.
    if (!(v > 0.0f)) {
        return 0;
    }
    if (v >= 255.0f) {
        return 255;
    }
    return static_cast<unsigned char>(v);
}

// Writes `count` copies of the `size`-byte pattern from `row` on.
void fillRow(unsigned char* row, std::size_t count, const unsigned char* pattern, unsigned int size) {
    // Sizes 1, 2 and 4 get loops of constant width that the compiler can widen; the default case
    // serves the three-byte pixels.
    switch (size) {
        case 1:
            std::memset(row, pattern[0], count);
            break;
        case 2: {
            std::uint16_t v;
            // Going through memcpy instead of a cast pointer puts no alignment demand on `pattern`
            // or `row`.
            std::memcpy(&v, pattern, 2);
            for (std::size_t i = 0; i < count; ++i) {
                std::memcpy(row + i * 2, &v, 2);
            }
            break;
        }
        case 4: {
            std::uint32_t v;
            std::memcpy(&v, pattern, 4);
            for (std::size_t i = 0; i < count; ++i) {
                std::memcpy(row + i * 4, &v, 4);
            }
            break;
        }
        default:
            for (std::size_t i = 0; i < count; ++i) {
                std::memcpy(row + i * size, pattern, size);
            }
            break;
    }
}

// One pixel of `size` bytes; a constant size lets the copy become one move.
void copyPixel(unsigned char* dst, const unsigned char* src, unsigned int size) {
    // The default case stands for 4 bytes, the one size left once pixelSizeOf has ruled out
    // everything but 1 to 4.
    switch (size) {
        case 1:
            *dst = *src;
            break;
        case 2:
            std::memcpy(dst, src, 2);
            break;
        case 3:
            std::memcpy(dst, src, 3);
            break;
        default:
            std::memcpy(dst, src, 4);
            break;
    }
}

}  // namespace

ImageData::ImageData(unsigned int width, unsigned int height, PixelFormat format)
    : _size(width, height), _pixelFormat(format) {
    // Must run before the allocation: it sets _length, and it throws on a bad format or size while
    // there is still nothing to free.
    _setPixelSize();
    _buffer = new unsigned char[_length];
}

ImageData::ImageData(Size const& size, PixelFormat format) : ImageData(size.width, size.height, format) {}

// A header whose format is still Unknown ends in the std::logic_error of _setPixelSize.
ImageData::ImageData(ImageHeader const& header)
    : ImageData(header.width, header.height, header.pixelFormat) {}

ImageData::ImageData(unsigned int width, unsigned int height, PixelFormat format, unsigned char* pixels,
                     bool copy)
    : _size(width, height), _pixelFormat(format) {
    // A throw here leaves the object unconstructed, so the destructor does not run and `pixels` is
    // not freed.
    _setPixelSize();
    if (copy) {
        _buffer = new unsigned char[_length];
        // With copy set and no pixels, the bitmap still gets a buffer of its own, whose contents
        // are uninitialized.
        if (pixels != nullptr) {
            std::memcpy(_buffer, pixels, _length);
        }
    } else {
        // _ownsBuffer keeps its default of true, so from here on the destructor releases `pixels`
        // with delete[].
        _buffer = pixels;
    }
}

std::unique_ptr<ImageData> ImageData::Borrowing(unsigned int width, unsigned int height, PixelFormat format,
                                                unsigned char* pixels, std::size_t capacity) {
    // Sized with no buffer first: the checks of the size come before the
    // capacity is compared with it.
    std::unique_ptr<ImageData> bitmap(new ImageData(width, height, format, nullptr, false));
    // Ownership is given up before the caller's pointer is stored, so the destructor can at no
    // point free it. If the check below throws, _buffer is still null.
    bitmap->_ownsBuffer = false;
    // A null pointer is refused even for an image of zero bytes; a capacity exactly equal to the
    // length is enough.
    if (pixels == nullptr || capacity < bitmap->_length) {
        throw std::length_error("borrowed pixels are shorter than the image");
    }
    bitmap->_buffer = pixels;
    return bitmap;
}

// _ownsBuffer is missing from the list on purpose of its default: it starts as true, so copying a
// borrowed bitmap yields one that frees its own memory. The layout values are taken over as they
// are, since the original has already passed the size checks.
ImageData::ImageData(ImageData const& other)
    : base::object::ObjectBase<base::object::IObject>(other),
      _size(other._size),
      _pixelSize(other._pixelSize),
      _length(other._length),
      _padding(other._padding),
      _lineByteLength(other._lineByteLength),
      _pixelFormat(other._pixelFormat) {
    _buffer = new unsigned char[_length];
    if (other._buffer != nullptr) {
        std::memcpy(_buffer, other._buffer, _length);
    }
}

ImageData::~ImageData() {
    if (_ownsBuffer) {
        delete[] _buffer;
    }
}

// Derives the layout from _size and _pixelFormat, which must be set already. An RGB888 bitmap of 5
// x 3 has 15 pixel bytes a row, 1 byte of padding, a stride of 16 and a length of 48.
void ImageData::_setPixelSize() {
    unsigned int const pixelSize = pixelSizeOf(_pixelFormat);
    if (pixelSize == 0) {
        throw std::logic_error("invalid image data pixel format");
    }
    // In 64 bits: a header of a large image must not wrap into a small buffer.
    std::uint64_t const rowBytes = std::uint64_t(_size.width) * pixelSize;
    // The outer remainder turns 4 into 0 for rows that are already aligned: 12 bytes give (4 - 0)
    // % 4 = 0, and 14 bytes give 2.
    std::uint64_t const padding = (4 - rowBytes % 4) % 4;
    std::uint64_t const lineByteLength = rowBytes + padding;
    std::uint64_t const length = lineByteLength * _size.height;
    // The stride is tested by itself because the product could wrap even in 64 bits for an
    // enormous stride. Once the stride is at most 2^30, the product with a 32-bit height stays
    // below 2^62, so the length test can be relied on.
    if (lineByteLength > kMaxLength || length > kMaxLength) {
        common::log2Error(common::kTagCore,
                          "image data %u x %u in format %u needs %llu bytes, more than %llu", _size.width,
                          _size.height, static_cast<unsigned int>(_pixelFormat),
                          static_cast<unsigned long long>(std::max(lineByteLength, length)),
                          static_cast<unsigned long long>(kMaxLength));
        throw std::length_error("image data is too large");
    }
    // The members change only after both limits have held, and the narrowing casts lose nothing
    // because the values are at most 2^30.
    _pixelSize = pixelSize;
    _padding = static_cast<unsigned int>(padding);
    _lineByteLength = static_cast<unsigned int>(lineByteLength);
    _length = static_cast<unsigned int>(length);
}

bool ImageData::_holds(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) const {
    // The 64-bit parameters keep the sums from overflowing: x = 2147483647 with w = 1 gives
    // 2147483648 and is refused. Touching the edge is allowed, so on a width of 10, x = 7 fits
    // with w = 3 but not with w = 4.
    return x >= 0 && y >= 0 && w >= 0 && h >= 0 && x + w <= std::int64_t(_size.width) &&
           y + h <= std::int64_t(_size.height);
}

// Called on the destination bitmap. The target size is passed apart from `rect` because the
// transposed copy swaps width and height.
bool ImageData::_checkAreas(const char* operation, ImageData const& src, Rectangle const& rect,
                            Point const& point, std::int64_t targetWidth, std::int64_t targetHeight) const {
    if (src._holds(rect.x, rect.y, rect.width, rect.height) &&
        _holds(point.x, point.y, targetWidth, targetHeight)) {
        return true;
    }
    common::log2Warn(common::kTagCore,
                     "%s refused: area (%d, %d, %d, %d) of a %u x %u bitmap to (%d, %d) of a %u x %u bitmap",
                     operation, rect.x, rect.y, rect.width, rect.height, src._size.width, src._size.height,
                     point.x, point.y, _size.width, _size.height);
    return false;
}

// Expects both bitmaps to be RGBA8888 and both areas to be checked, since it steps 4 bytes a pixel
// without further tests. The two callers differ only in how the destination alpha is formed, which
// Saturate settles at compile time.
template <bool Saturate>
void ImageData::_blend(ImageData const& src, Rectangle const& rect, Point const& point) {
    for (int row = 0; row < rect.height; ++row) {
        // Both pointers are computed anew for each row, which skips the pixels outside the area
        // and lets the bitmaps have different strides.
        const unsigned char* s = src._pixelAt(rect.x, rect.y + row);
        unsigned char* d = _pixelAt(point.x, point.y + row);
        for (int col = 0; col < rect.width; ++col, s += 4, d += 4) {
            unsigned int const sa = s[3];
            float const a = kAlpha.alpha[sa];
            float const k = kAlpha.keep[sa];
            // The result is truncated, not rounded: source 200 with alpha 128 over destination 100
            // gives 150.196, stored as 150. The destination's own alpha does not weigh in the
            // colours.
            d[0] = static_cast<unsigned char>(static_cast<float>(d[0]) * k + static_cast<float>(s[0]) * a);
            d[1] = static_cast<unsigned char>(static_cast<float>(d[1]) * k + static_cast<float>(s[1]) * a);
            d[2] = static_cast<unsigned char>(static_cast<float>(d[2]) * k + static_cast<float>(s[2]) * a);
            // With destination alpha 200 and source alpha 100, the saturating form gives 255,
            // while the other gives 200 * (1 - 100 / 255) + 100 = 221.57, stored as 221.
            if constexpr (Saturate) {
                d[3] = static_cast<unsigned char>(std::min(d[3] + sa, 255u));
            } else {
                // Never above 255: da * (1 - a) + 255 * a at most.
                d[3] = static_cast<unsigned char>(static_cast<float>(d[3]) * k + static_cast<float>(sa));
            }
        }
    }
}

// A source larger than this bitmap in either direction is refused as a whole, not clipped.
void ImageData::drawBitmap(ImageData const& src) {
    drawBitmap(src, Rectangle(0, 0, static_cast<int>(src._size.width), static_cast<int>(src._size.height)),
               Point(0, 0));
}

void ImageData::drawBitmap(ImageData const& src, Rectangle const& rect, Point const& point) {
    if (_pixelFormat != PixelFormat::RGBA8888 || src._pixelFormat != PixelFormat::RGBA8888) {
        return;
    }
    // Tested ahead of the bounds, so an empty rectangle causes no log line wherever it lies. A
    // negative side goes on to _checkAreas and is refused there.
    if (rect.width == 0 || rect.height == 0) {
        return;
    }
    if (!_checkAreas("drawBitmap", src, rect, point, rect.width, rect.height)) {
        return;
    }
    _blend<false>(src, rect, point);
}

void ImageData::overlayBitmap(ImageData const& src, Point const& point) {
    overlayBitmap(src, Rectangle(0, 0, static_cast<int>(src._size.width), static_cast<int>(src._size.height)),
                  point);
}

void ImageData::overlayBitmap(ImageData const& src, Rectangle const& rect, Point const& point) {
    if (_pixelFormat != PixelFormat::RGBA8888 || src._pixelFormat != PixelFormat::RGBA8888) {
        return;
    }
    if (rect.width == 0 || rect.height == 0) {
        return;
    }
    if (!_checkAreas("overlayBitmap", src, rect, point, rect.width, rect.height)) {
        return;
    }
    _blend<true>(src, rect, point);
}

void ImageData::fillBitmap(ImageData const& src) {
    fillBitmap(src, Rectangle(0, 0, static_cast<int>(src._size.width), static_cast<int>(src._size.height)),
               Point(0, 0));
}

void ImageData::fillBitmap(ImageData const& src, Rectangle const& rect) {
    fillBitmap(src, rect, Point(0, 0));
}

void ImageData::fillBitmap(ImageData const& src, Point const& point) {
    fillBitmap(src, Rectangle(0, 0, static_cast<int>(src._size.width), static_cast<int>(src._size.height)),
               point);
}

void ImageData::fillBitmap(ImageData const& src, Rectangle const& rect, Point const& point) {
    // Equal formats let _pixelSize stand for both bitmaps below. Gray and Stencil8 do not mix,
    // although both take one byte.
    if (_pixelFormat != src._pixelFormat) {
        return;
    }
    if (rect.width == 0 || rect.height == 0) {
        return;
    }
    if (!_checkAreas("fillBitmap", src, rect, point, rect.width, rect.height)) {
        return;
    }
    std::size_t const rowBytes = static_cast<std::size_t>(rect.width) * _pixelSize;
    // The single block is valid only if the rectangle spans full rows in both bitmaps; otherwise
    // it would overwrite destination pixels beside the area.
    if (rect.x == 0 && point.x == 0 && src._lineByteLength == _lineByteLength &&
        static_cast<unsigned int>(rect.width) == _size.width && src._size.width == _size.width) {
        // Whole rows of equal layout: one block, the padding between the rows
        // included (it carries no pixel).
        std::size_t const block = static_cast<std::size_t>(rect.height - 1) * _lineByteLength + rowBytes;
        // The block stops after the last row's pixels: 3 rows of 15 bytes with a stride of 16 make
        // 2 * 16 + 15 = 47 bytes. memmove is needed because moving a bitmap's own rows up or down
        // makes the two blocks overlap.
        std::memmove(_pixelAt(0, point.y), src._pixelAt(0, rect.y), block);
        return;
    }
    for (int row = 0; row < rect.height; ++row) {
        // The source may be this bitmap, with overlapping rows.
        std::memmove(_pixelAt(point.x, point.y + row), src._pixelAt(rect.x, rect.y + row), rowBytes);
    }
}

void ImageData::fillBitmapReverseWH(ImageData const& src, Rectangle const& rect, Point const& point) {
    if (_pixelFormat != src._pixelFormat) {
        return;
    }
    if (rect.width == 0 || rect.height == 0) {
        return;
    }
    // Height and width change places for the target: a source area 3 wide and 2 high needs room
    // for 2 x 3 pixels at `point`.
    if (!_checkAreas("fillBitmapReverseWH", src, rect, point, rect.height, rect.width)) {
        return;
    }
    for (int row = 0; row < rect.height; ++row) {
        const unsigned char* s = src._pixelAt(rect.x, rect.y + row);
        for (int col = 0; col < rect.width; ++col, s += _pixelSize) {
            // A source row becomes a target column. Neighbouring source pixels land one stride
            // apart, so the target address is computed per pixel while `s` just moves on.
            copyPixel(_pixelAt(point.x + row, point.y + col), s, _pixelSize);
        }
    }
}

void ImageData::setColor(Point const& point, unsigned char const& value) {
    if (_pixelFormat != PixelFormat::Gray && _pixelFormat != PixelFormat::Stencil8) {
        return;
    }
    if (!_holds(point.x, point.y, 1, 1)) {
        common::log2Warn(common::kTagCore, "setColor refused: (%d, %d) is outside the %u x %u bitmap",
                         point.x, point.y, _size.width, _size.height);
        return;
    }
    *_pixelAt(point.x, point.y) = value;
}

// Takes the Color overload, so on a Gray or Stencil8 bitmap it does nothing.
void ImageData::setColor(Point const& point, unsigned int const& rgba) {
    setColor(point, Color(rgba));
}

void ImageData::setColor(Point const& point, Color const& color) {
    if (_pixelFormat != PixelFormat::RGB888 && _pixelFormat != PixelFormat::RGBA8888) {
        return;
    }
    if (!_holds(point.x, point.y, 1, 1)) {
        common::log2Warn(common::kTagCore, "setColor refused: (%d, %d) is outside the %u x %u bitmap",
                         point.x, point.y, _size.width, _size.height);
        return;
    }
    unsigned char* p = _pixelAt(point.x, point.y);
    p[0] = color.getRed();
    p[1] = color.getGreen();
    p[2] = color.getBlue();
    // An RGB888 pixel ends after three bytes; a fourth would hit the next pixel or the row
    // padding.
    if (_pixelFormat == PixelFormat::RGBA8888) {
        p[3] = color.getAlpha();
    }
}

void ImageData::setColorWithAlphaBlending(Point const& point, Vector4f const& color) {
    if (_pixelFormat != PixelFormat::RGBA8888) {
        return;
    }
    if (!_holds(point.x, point.y, 1, 1)) {
        common::log2Warn(common::kTagCore,
                         "setColorWithAlphaBlending refused: (%d, %d) is outside the %u x %u bitmap", point.x,
                         point.y, _size.width, _size.height);
        return;
    }
    unsigned char* p = _pixelAt(point.x, point.y);
    Vector4f const pixel(p[0] * Color::_Invert255, p[1] * Color::_Invert255, p[2] * Color::_Invert255,
                         p[3] * Color::_Invert255);
    Vector4f const blended = Color::SourceMinusAlphaBlending(pixel, color);
    // Channels return to 0..255 and are truncated, so 0.5 becomes 127. toByte is needed here
    // because nothing above limits the channels of `color`.
    p[0] = toByte(blended.x * 255.0f);
    p[1] = toByte(blended.y * 255.0f);
    p[2] = toByte(blended.z * 255.0f);
    p[3] = toByte(blended.w * 255.0f);
}

// A refusal returns the same zeros as a pixel whose four bytes are 0, so the result alone does not
// tell them apart.
Vector4f ImageData::getNColor(Point const& point) const {
    if (_pixelFormat != PixelFormat::RGBA8888) {
        return Vector4f::Zero();
    }
    if (!_holds(point.x, point.y, 1, 1)) {
        common::log2Warn(common::kTagCore, "getNColor refused: (%d, %d) is outside the %u x %u bitmap",
                         point.x, point.y, _size.width, _size.height);
        return Vector4f::Zero();
    }
    const unsigned char* p = _pixelAt(point.x, point.y);
    return {p[0] * Color::_Invert255, p[1] * Color::_Invert255, p[2] * Color::_Invert255,
            p[3] * Color::_Invert255};
}

void ImageData::fillColor(Color const& color) {
    fillColor(color, Rectangle(0, 0, static_cast<int>(_size.width), static_cast<int>(_size.height)));
}

void ImageData::fillColor(Color const& color, Rectangle const& rect) {
    unsigned char pattern[4] = {};
    switch (_pixelFormat) {
        case PixelFormat::Gray:
            pattern[0] = color.getGray();
            break;
        // Stencil8 takes the colour's alpha, where Gray takes its gray value.
        case PixelFormat::Stencil8:
            pattern[0] = color.getAlpha();
            break;
        case PixelFormat::RGB888:
        case PixelFormat::RGBA8888:
            pattern[0] = color.getRed();
            pattern[1] = color.getGreen();
            pattern[2] = color.getBlue();
            // For RGB888 this byte is set but not used, as fillRow copies just _pixelSize bytes of
            // the pattern.
            pattern[3] = color.getAlpha();
            break;
        case PixelFormat::RGB565:
        case PixelFormat::RGBA4444: {
            unsigned short const v = _pixelFormat == PixelFormat::RGB565
                                         ? Color::ConvertRGBAtoRGB565(color.getRGBAColor())
                                         : Color::ConvertColortoRGBA4444(color);
            // The low byte comes first whatever the host's byte order: 0xF800 is stored as 00 F8.
            pattern[0] = static_cast<unsigned char>(v & 0xFFu);
            pattern[1] = static_cast<unsigned char>(v >> 8);
            break;
        }
        default:
            throw std::logic_error("Can't support a pixel format");
    }
    if (rect.width == 0 || rect.height == 0) {
        return;
    }
    if (!_holds(rect.x, rect.y, rect.width, rect.height)) {
        common::log2Warn(common::kTagCore,
                         "fillColor refused: area (%d, %d, %d, %d) is outside the %u x %u bitmap", rect.x,
                         rect.y, rect.width, rect.height, _size.width, _size.height);
        return;
    }
    // Fill one row, then copy it: the wide copies run at memory speed for
    // every pixel size, three-byte pixels included.
    std::size_t const rowBytes = static_cast<std::size_t>(rect.width) * _pixelSize;
    unsigned char* first = _pixelAt(rect.x, rect.y);
    fillRow(first, static_cast<std::size_t>(rect.width), pattern, _pixelSize);
    // Starts at 1 because row 0 is the source of the copies. Rows are a full stride apart and
    // rowBytes is no longer than that, so memcpy meets no overlap; the padding stays untouched.
    for (int row = 1; row < rect.height; ++row) {
        std::memcpy(_pixelAt(rect.x, rect.y + row), first, rowBytes);
    }
}

}  // namespace varmo::image
