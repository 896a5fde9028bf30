/*
 * Turns an encoded image body into a bitmap in two stages. The calling thread checks the body,
 * decodes only its header, settles the pixel format and takes the bitmaps; a queued work item then
 * decodes the pixels, and packs them if needed. A completion answers the callback with the bitmap
 * or with the shared null image. The two queued steps share a flag and a reason string, and the
 * refusal text is set before each answer, so the callback can already read it.
 */
#include "varmo/content/reader/ImageTypeReaderToImageData.h"

#include <atomic>
#include <exception>

#include "varmo/base/container/ByteArray.h"
#include "varmo/common/Log.h"
#include "varmo/content/IContentManager.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/PixelFormatConverter.h"

namespace varmo::content::reader {

namespace {

using image::ImageData;
using image::PixelFormat;

// Formats that packing leaves alone. Of the others, read converts RGB888 and RGBA8888 and refuses
// the rest.
bool keptWhenPacking(PixelFormat format) {
    return format == PixelFormat::Gray || format == PixelFormat::GrayAlpha || format == PixelFormat::RGB565 ||
           format == PixelFormat::RGBA4444;
}

}  // namespace

// The null image is made once, so every refusal hands out the same object and callers can compare
// by identity. It has the 16-bit format when packing.
ImageTypeReaderToImageData::ImageTypeReaderToImageData(bool pack, ContentType const& contentType)
    : TypeReaderBase(contentType),
      _nullImage(std::make_shared<ImageData>(1u, 1u, pack ? PixelFormat::RGBA4444 : PixelFormat::RGBA8888)),
      _pack(pack) {}

void ImageTypeReaderToImageData::read(std::shared_ptr<base::container::ByteArray> const& bytes,
                                      std::shared_ptr<base::command::ICommand> const& command,
                                      std::shared_ptr<Callback> const& callback) {
    // Otherwise a reason left by the previous body would be read as this one's.
    _refusal.clear();
    if (!bytes || bytes->getLength() < 2 || !_contentManager) {
        _refusal = "no image body";
        (*callback)(_nullImage);
        return;
    }
    unsigned int const length = bytes->getLength() - bytes->getPosition();
    image::ImageHeader header;
    {
        // Collects the decoder's reason while in scope, so it has to be read before the block
        // closes.
        image::ImageDecoder::FailureCapture failure;
        header = _decoder.decodeHeader(*bytes, length);
        _refusal = failure.reason();
    }
    if (header.imageFormat == image::ImageFormat::Unknown) {
        (*callback)(_nullImage);
        return;
    }
    // With packing on, an RGB888 PNG decodes into one bitmap and is converted into a second,
    // RGB565 one. A grey PNG sets this to false and is delivered as decoded.
    bool const packing = _pack && !keptWhenPacking(header.pixelFormat);
    PixelFormat packed = PixelFormat::RGB888;
    if (packing) {
        if (header.pixelFormat == PixelFormat::RGB888) {
            packed = PixelFormat::RGB565;
        } else if (header.pixelFormat == PixelFormat::RGBA8888) {
            packed = PixelFormat::RGBA4444;
        } else {
            // Such a bitmap could only be delivered with unwritten pixels.
            _refusal = "an image of pixel format " + std::to_string(static_cast<unsigned>(header.pixelFormat)) +
                       " cannot be packed";
            (*callback)(_nullImage);
            return;
        }
    }
    // A colour JPEG is packed row by row as it decodes, with no RGB888 bitmap.
    bool const jpegStrips =
        packing && header.imageFormat == image::ImageFormat::JPEG && packed == PixelFormat::RGB565;
    // The bitmaps are taken here, before any work is queued; a header that no
    // bitmap can hold (an unknown pixel format, a size past the bitmap's cap)
    // is the null image, never an exception on the render thread.
    std::shared_ptr<ImageData> decoded;
    std::shared_ptr<ImageData> target;
    // Decoded and target are one bitmap unless a separate conversion follows; the work relies on
    // this when it skips that step.
    try {
        if (jpegStrips) {
            target = std::make_shared<ImageData>(header.width, header.height, packed);
            decoded = target;
        } else {
            decoded = std::make_shared<ImageData>(header);
            target = packing ? std::make_shared<ImageData>(header.width, header.height, packed) : decoded;
        }
    } catch (std::exception const& e) {
        _refusal = "an image of " + std::to_string(header.width) + " x " + std::to_string(header.height) +
                   " has no bitmap: " + e.what();
        (*callback)(_nullImage);
        return;
    }
    // Set only when the decode (and the packing) ran to its end, so a
    // bitmap with unwritten pixels is never delivered.
    auto done = std::make_shared<std::atomic<bool>>(false);
    // Written by the work, read by the completion, which the content manager
    // runs after it.
    auto failure = std::make_shared<std::string>();
    auto const format = header.imageFormat;
    // The work captures no reader state, only shared pointers and copies, and makes its own
    // decoder, so it never touches members used on the render thread.
    auto work = std::make_shared<IContentManager::Work>(
        [bytes, command, decoded, target, packing, packed, jpegStrips, format, length, done, failure] {
            // Leaves the flag false and the reason empty: a cancelled request gets the null image
            // with no refusal text.
            if (command && command->isCancelled()) {
                return;
            }
            try {
                image::ImageDecoder const decoder;
                image::ImageDecoder::FailureCapture capture;
                bool const decodedAll = jpegStrips ? decoder.decodeJpegToRgb565(target.get(), *bytes, length)
                                                   : decoder.decode(decoded.get(), *bytes, format, length);
                if (!decodedAll) {
                    *failure = "an image of " + std::to_string(decoded->getWidth()) + " x " +
                               std::to_string(decoded->getHeight()) + " did not decode" +
                               (capture.reason().empty() ? std::string() : ": " + capture.reason());
                    return;
                }
                // A strip-decoded JPEG is already RGB565 in the target, so converting here would
                // read and write the same bitmap.
                if (packing && !jpegStrips) {
                    if (packed == PixelFormat::RGB565) {
                        image::PixelFormatConverter::RGBtoRGB565(target.get(), *decoded);
                    } else {
                        image::PixelFormatConverter::RGBAtoRGBA4444(target.get(), *decoded);
                    }
                }
                // Pairs with the acquire load in the completion, which makes the written pixels
                // visible there.
                done->store(true, std::memory_order_release);
            } catch (std::exception const& e) {
                *failure = std::string("the image decode failed: ") + e.what();
            } catch (...) {
                *failure = "the image decode failed";
            }
        });
    // Holds a plain pointer to the reader, which must therefore outlive the queued request.
    auto completion = std::make_shared<IContentManager::Work>([this, command, target, done, failure, callback] {
        // Cancellation is tested again, since it can arrive after the decode has finished.
        bool const usable = !(command && command->isCancelled()) && done->load(std::memory_order_acquire);
        _refusal = usable ? std::string() : *failure;
        (*callback)(usable ? std::static_pointer_cast<base::object::IObject>(target) : _nullImage);
    });
    _contentManager->requestProcessing(work, completion, static_cast<base::invoke::Priority>(getPriority()));
}

void ImageTypeReaderToImageData::release() {
    TypeReaderBase::release();
    // A completion that runs after this and has no usable bitmap passes null, which drops the
    // request.
    _nullImage.reset();
}

}  // namespace varmo::content::reader
