#pragma once

#include <memory>
#include <string>

#include "varmo/content/reader/IRefusalReason.h"
#include "varmo/content/reader/TypeReaderBase.h"
#include "varmo/image/ImageDecoder.h"

namespace varmo::image {
class ImageData;
}

namespace varmo::content::reader {

// Decodes a PNG, JPEG or WebP body into a bitmap on a content worker. With
// packing, RGB888 becomes RGB565 and RGBA8888 becomes RGBA4444 (on the
// worker, after decoding); grey, grey-alpha and 16-bit formats stay as they
// are. Anything that does not decode into a complete bitmap (a short body, an
// unknown kind, a header no bitmap can hold, a failed decode, a cancelled
// request) is answered with the null image, a 1 x 1 bitmap, so it is never
// cached as good. The decoder's reason is then this reader's refusal, which
// the content manager's one line for the body names beside its address: the
// decoder writes no line of its own.
class ImageTypeReaderToImageData : public TypeReaderBase, public IRefusalReason {
public:
    explicit ImageTypeReaderToImageData(bool pack, ContentType const& contentType = ContentType("image"));

    void read(std::shared_ptr<base::container::ByteArray> const& bytes,
              std::shared_ptr<base::command::ICommand> const& command,
              std::shared_ptr<Callback> const& callback) override;
    std::shared_ptr<base::object::IObject> const& getNullData() override { return _nullImage; }
    void release() override;

    bool isPacking() const { return _pack; }
    // The reason the body last answered (on the thread answers come on) was
    // refused; empty for a decoded one.
    std::string const& getRefusal() const override { return _refusal; }

private:
    std::shared_ptr<base::object::IObject> _nullImage;
    image::ImageDecoder _decoder;
    bool const _pack;
    std::string _refusal;
};

}  // namespace varmo::content::reader
