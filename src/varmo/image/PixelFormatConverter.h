#pragma once

#include <memory>

#include "varmo/image/Color.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/PixelFormat.h"

namespace varmo::image {

// Per-pixel translations between bitmaps of equal size. Each writes every
// pixel of `dst` from the same pixel of `src`; a destination or source of
// the wrong format or size is refused with a log line and left untouched.
class PixelFormatConverter {
public:
    PixelFormatConverter() = delete;

    // The 16-bit form an image is kept and uploaded in: RGB888 -> RGB565,
    // RGBA8888 -> RGBA4444, as a new image; any other format (and null) is
    // answered as it is.
    static std::shared_ptr<ImageData> PackedForUpload(std::shared_ptr<ImageData> const& image);

    // A new RGBA8888 copy of an RGB888, RGB565, RGBA4444, Gray or GrayAlpha
    // bitmap; null for any other format (RGBA8888 itself included).
    static std::shared_ptr<ImageData> ExpandedToRGBA(ImageData const& source);
    // The image itself when it is null, RGBA8888 or of a format without an
    // expansion; otherwise its RGBA8888 copy.
    static std::shared_ptr<ImageData> AsRGBA(std::shared_ptr<ImageData> const& image);

    // RGBA8888 -> RGB888; premultiply scales r, g, b by the alpha.
    static void RGBAtoRGB(ImageData* dst, ImageData const& src, bool premultiply);
    // RGBA8888 -> 16 bits r5 g5 b5 a1 into any two-byte destination format.
    static void RGBAtoRGBA5551(ImageData* dst, ImageData const& src);
    static void RGBAtoRGBA4444(ImageData* dst, ImageData const& src);
    static void RGBAtoGray(ImageData* dst, ImageData const& src, bool premultiply);
    static void RGBtoRGBA(ImageData* dst, ImageData const& src);
    static void RGBtoRGB565(ImageData* dst, ImageData const& src);
    // One row of `width` RGB888 pixels at `src` to RGB565 at `dst`, for
    // decoders that pack rows while they are still in cache; the caller
    // vouches for both lengths.
    static void RGBRowToRGB565(unsigned char* dst, const unsigned char* src, unsigned int width);
    static void RGBtoGray(ImageData* dst, ImageData const& src);
    static void GrayToRGBA(ImageData* dst, ImageData const& src);
    static void GrayToRGB(ImageData* dst, ImageData const& src);
    static void GrayAlphaToRGBA(ImageData* dst, ImageData const& src);
    static void RGBA4444ToRGBA(ImageData* dst, ImageData const& src);
    static void RGB565ToRGBA(ImageData* dst, ImageData const& src);
    // A one-byte source (Gray or Stencil8) as the alpha of `color`.
    static void AlphaToRGBA(ImageData* dst, ImageData const& src, Color const& color);
    // A one-byte source scaling the colour's r, g, b (premultiplied by it).
    static void AlphaToRGB(ImageData* dst, ImageData const& src, Color const& color);
};

}  // namespace varmo::image
