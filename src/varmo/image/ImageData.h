#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/base/toolkit/PointT.h"
#include "varmo/base/toolkit/RectangleT.h"
#include "varmo/base/toolkit/SizeT.h"
#include "varmo/image/Color.h"
#include "varmo/image/PixelFormat.h"
#include "varmo/math/algebra/Vector4T.h"

namespace varmo::image {

// An in-memory bitmap: rows of `width` pixels, each row padded to a multiple
// of 4 bytes, `height` rows in one heap buffer. Pixel (x, y) starts at byte
// y * lineByteLength + x * pixelSize.
//
// Rectangles and points reach the pixel operations from atlases and GUI
// documents, so every operation refuses (does nothing, with a log line) an
// area that does not lie wholly inside the bitmaps it reads and writes.
class ImageData : public base::object::ObjectBase<base::object::IObject> {
public:
    using Point = base::toolkit::PointT<int>;
    using Rectangle = base::toolkit::RectangleT<int>;
    using Size = base::toolkit::SizeT<unsigned int>;

    // The largest buffer a bitmap may have (16384 x 16384 RGBA8888). A header
    // asking for more is refused before anything is allocated.
    static constexpr std::uint64_t kMaxLength = std::uint64_t(1) << 30;

    // The buffer is not cleared. A format outside 1..8 throws
    // std::logic_error("invalid image data pixel format"); a buffer larger
    // than kMaxLength throws std::length_error.
    ImageData(unsigned int width, unsigned int height, PixelFormat format);
    ImageData(Size const& size, PixelFormat format);
    explicit ImageData(ImageHeader const& header);
    // copy: the first getLength() bytes of `pixels` are copied. Otherwise the
    // bitmap adopts `pixels`, which must come from new[] and hold getLength()
    // bytes; when the constructor throws, `pixels` stays the caller's.
    ImageData(unsigned int width, unsigned int height, PixelFormat format, unsigned char* pixels, bool copy);
    // A bitmap over memory that stays the caller's, so a decoder can write
    // straight into storage the caller keeps: `pixels` must outlive the
    // bitmap, which never frees it. Throws as the constructors do, and
    // std::length_error when `capacity` is less than getLength().
    static std::unique_ptr<ImageData> Borrowing(unsigned int width, unsigned int height, PixelFormat format,
                                                unsigned char* pixels, std::size_t capacity);
    // A copy owns its buffer, whatever the original does.
    ImageData(ImageData const& other);
    ImageData& operator=(ImageData const&) = delete;
    ~ImageData() override;

    virtual unsigned int getWidth() const { return _size.width; }
    virtual unsigned int getHeight() const { return _size.height; }
    virtual Size const& getSize() const { return _size; }
    virtual unsigned char* getBuffer() { return _buffer; }
    virtual const unsigned char* getConstBuffer() const { return _buffer; }
    virtual PixelFormat getPixelFormat() const { return _pixelFormat; }
    virtual unsigned int getPixelSize() const { return _pixelSize; }
    virtual unsigned int getLength() const { return _length; }
    virtual unsigned int getLineByteLength() const { return _lineByteLength; }

    // Source over destination, both RGBA8888.
    void drawBitmap(ImageData const& src);
    void drawBitmap(ImageData const& src, Rectangle const& rect, Point const& point);
    // Like drawBitmap, but the alphas add up (saturating at 255).
    void overlayBitmap(ImageData const& src, Point const& point);
    void overlayBitmap(ImageData const& src, Rectangle const& rect, Point const& point);
    // Plain row copies between bitmaps of one format.
    void fillBitmap(ImageData const& src);
    void fillBitmap(ImageData const& src, Rectangle const& rect);
    void fillBitmap(ImageData const& src, Point const& point);
    void fillBitmap(ImageData const& src, Rectangle const& rect, Point const& point);
    // Transposed copy: source (x, y) of rect goes to
    // (point.x + y - rect.y, point.y + x - rect.x).
    void fillBitmapReverseWH(ImageData const& src, Rectangle const& rect, Point const& point);

    // Gray and Stencil8 only.
    void setColor(Point const& point, unsigned char const& value);
    void setColor(Point const& point, unsigned int const& rgba);
    // RGB888 and RGBA8888 only.
    void setColor(Point const& point, Color const& color);
    // RGBA8888 only.
    void setColorWithAlphaBlending(Point const& point, math::algebra::Vector4T<float, float> const& color);
    // RGBA8888 only; (0, 0, 0, 0) for any other format or a point outside.
    math::algebra::Vector4T<float, float> getNColor(Point const& point) const;

    // Throws std::logic_error("Can't support a pixel format") for GrayAlpha
    // and Depth16, whatever the rectangle.
    void fillColor(Color const& color);
    void fillColor(Color const& color, Rectangle const& rect);

private:
    void _setPixelSize();
    unsigned char* _pixelAt(int x, int y) { return _buffer + _offsetOf(x, y); }
    const unsigned char* _pixelAt(int x, int y) const { return _buffer + _offsetOf(x, y); }
    std::size_t _offsetOf(int x, int y) const {
        return static_cast<std::size_t>(y) * _lineByteLength + static_cast<std::size_t>(x) * _pixelSize;
    }
    // True when the w x h area at (x, y) lies inside this bitmap.
    bool _holds(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) const;
    // Checks that `rect` lies in `src` and the w x h target area at `point`
    // lies in this bitmap; logs the refusal otherwise.
    bool _checkAreas(const char* operation, ImageData const& src, Rectangle const& rect, Point const& point,
                     std::int64_t targetWidth, std::int64_t targetHeight) const;
    template <bool Saturate>
    void _blend(ImageData const& src, Rectangle const& rect, Point const& point);

    unsigned char* _buffer = nullptr;
    Size _size;
    unsigned int _pixelSize = 0;
    unsigned int _length = 0;
    unsigned int _padding = 0;
    unsigned int _lineByteLength = 0;
    PixelFormat _pixelFormat = PixelFormat::Unknown;
    bool _ownsBuffer = true;
};

}  // namespace varmo::image
