#pragma once

#include <string>

#include "varmo/base/container/ByteArray.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/PixelFormat.h"

struct WebPDecBuffer;

namespace varmo::image {

// Turns encoded JPEG, PNG and WebP bytes into bitmaps in two steps: read the
// header, make an ImageData of that size (in its pixel format or another the
// decoder accepts), then decode into it.
//
// The bytes come from the network: every failure is a log line and a null
// result (an Unknown header, or false), never an exception. The decoder holds
// no state, so one instance may be used from any number of threads.
class ImageDecoder {
public:
    // Headers of larger images are refused (format Unknown): a few bytes may
    // declare a picture whose bitmap would not fit in memory.
    static constexpr unsigned int kMaxSide = 16384;

    // Reads the `length` bytes that start at the array's position; the
    // position is not moved. (0, 0, Unknown, Unknown) when the bytes are not a
    // supported image or `length` is more than the array holds.
    ImageHeader decodeHeader(base::container::ByteArray const& bytes, unsigned int length) const;

    // Decodes the `length` bytes at the array's position, of the given kind,
    // into `image`, whose width and height must be the image's. The contents
    // of `image` are undefined after a failure.
    bool decode(ImageData* image, base::container::ByteArray const& bytes, ImageFormat format,
                unsigned int length) const;

    // Decodes the `length` JPEG bytes at the array's position straight into
    // `image`, an RGB565 bitmap of the image's size, a few rows at a time, so
    // no full-size RGB888 bitmap is written and read back. The pixels are
    // those of decode into RGB888 followed by PixelFormatConverter::RGBtoRGB565;
    // the same damaged data fails. Only colour JPEGs (header RGB888) decode
    // this way. The contents of `image` are undefined after a failure.
    bool decodeJpegToRgb565(ImageData* image, base::container::ByteArray const& bytes,
                            unsigned int length) const;

    // Fill `header` for one kind; on failure the header is left as it was.
    static void GetPngImageInfo(ImageHeader* header, const char* data, int length);
    static void GetJpegImageInfo(ImageHeader* header, const char* data, int length);
    static void GetWebpImageInfo(ImageHeader* header, const char* data, int length);

    // While one is alive on a thread, the decoder's failures on that thread
    // are kept in it (the first one) instead of logged: for a caller that
    // tells of the failure itself, with what the decoder does not know (the
    // address the bytes came from). Captures nest; the innermost takes.
    class FailureCapture {
    public:
        FailureCapture();
        ~FailureCapture();
        FailureCapture(FailureCapture const&) = delete;
        FailureCapture& operator=(FailureCapture const&) = delete;

        // Empty while nothing failed.
        std::string const& reason() const { return reason_; }
        void take(std::string reason);

    private:
        FailureCapture* outer_;
        std::string reason_;
    };
};

// Copies the rows of an RGB or RGBA libwebp output buffer into `image`: as
// many rows as both hold, each the shorter of the two row lengths.
void CopyWebpDecBufferToBitmap(ImageData* image, WebPDecBuffer const& buffer);

}  // namespace varmo::image
