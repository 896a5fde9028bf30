#pragma once

#include <memory>
#include <string>

#include "varmo/base/container/ByteArray.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/PixelFormat.h"

namespace varmo::image {

// Turns bitmaps into PNG or JPEG bytes, mostly to look at what the engine
// drew. Failures throw std::logic_error; the codec libraries' own error paths
// always come back here (they never end the process).
class ImageEncoder {
public:
    ImageEncoder() = default;

    void setJpegQuality(int quality) { _jpegQuality = quality; }

    // PNG (rows bottom-up when `flip`) or JPEG (`flip` ignored); the array is
    // positioned at 0 and holds exactly the encoded bytes. Any other format
    // throws "Doesn't support image format".
    //
    // PNG stores every pixel format: the 16-bit ones as 16-bit grey samples,
    // their two bytes in memory order. JPEG takes Gray and Stencil8 (grey),
    // RGB888, and RGBA8888 (the alpha is dropped).
    std::shared_ptr<base::container::ByteArray> encode(ImageData const& image, ImageFormat format, bool flip) const;

    // Write the encoded image to `path`, replacing what the file held. The
    // PNG is written flipped, as read back from a framebuffer. The exceptions
    // of File (a path that cannot be opened) pass through.
    static void WritePngFile(ImageData const& image, std::string const& path);
    static void WriteJpegFile(ImageData const& image, unsigned int quality, std::string const& path);

private:
    int _jpegQuality = 75;
};

}  // namespace varmo::image
