/*
 * Turns image bytes into a texture: read passes them to the inner image reader, and the step
 * callback uploads the decoded image through makeReaderTexture. Bodies that are too short, refused
 * or without a device are answered with _nullTexture, which getNullData also returns, so a
 * receiver can recognise them by pointer. makeReaderTexture keeps no state and serves the panorama
 * tile reader as well.
 */
#include "varmo/scene/reader/ImageTypeReaderToTexture2d.h"

#include "varmo/base/container/ByteArray.h"
#include "varmo/content/reader/ImageTypeReaderToImageData.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/image/ImageData.h"
#include "varmo/view/IRenderView.h"

namespace varmo::scene::reader {

std::shared_ptr<graphics::texture::ITexture> makeReaderTexture(
    graphics::device::IGraphicsDevice& device, std::shared_ptr<image::ImageData const> const& image) {
    auto texture = device.createTexture2D(
        static_cast<int>(image->getWidth()), static_cast<int>(image->getHeight()), image->getPixelFormat(),
        graphics::SamplerFilterType::Linear, graphics::SamplerFilterType::Linear,
        graphics::SamplerWrapType::ClampToEdge, graphics::SamplerWrapType::ClampToEdge, false, true, false);
    // Null is passed on when the device creates no texture, so callers have to expect it.
    if (texture) {
        texture->upload(image);
    }
    return texture;
}

ImageTypeReaderToTexture2d::ImageTypeReaderToTexture2d(view::IRenderView* renderView, bool pack)
    : content::reader::TypeReaderBase(content::ContentType("imageTexture2d")),
      _renderView(renderView),
      _imageReader(std::make_shared<content::reader::ImageTypeReaderToImageData>(
          pack, content::ContentType("image"))) {
    // Without a view or a device the null texture itself stays null.
    auto* device = renderView ? renderView->getGraphicsDevice() : nullptr;
    if (device) {
        _nullTexture = device->getDefaultTexture();
    }
}

void ImageTypeReaderToTexture2d::read(std::shared_ptr<base::container::ByteArray> const& bytes,
                                      std::shared_ptr<base::command::ICommand> const& command,
                                      std::shared_ptr<Callback> const& callback) {
    // A null body, one of 0 or 1 bytes and a released reader are answered at once, before read
    // returns.
    if (!bytes || bytes->getLength() < 2 || !_imageReader) {
        (*callback)(_nullTexture);
        return;
    }
    // The step uses this when the image arrives, so the reader must live until then.
    auto step = std::make_shared<Callback>([this, callback](std::shared_ptr<base::object::IObject> result) {
        auto const image = std::dynamic_pointer_cast<image::ImageData>(result);
        auto* device = _renderView ? _renderView->getGraphicsDevice() : nullptr;
        // A refused body is recognised by comparing with the inner reader's null data, since that
        // may be an image as well.
        if (!image || !_imageReader || result == _imageReader->getNullData() || !device) {
            (*callback)(_nullTexture);
            return;
        }
        (*callback)(makeReaderTexture(*device, image));
    });
    _imageReader->read(bytes, command, step);
}

void ImageTypeReaderToTexture2d::setPriority(std::int32_t priority) {
    if (_imageReader) {
        _imageReader->setPriority(priority);
    }
    content::reader::TypeReaderBase::setPriority(priority);
}

void ImageTypeReaderToTexture2d::setContentManager(content::IContentManager* manager) {
    content::reader::TypeReaderBase::setContentManager(manager);
    if (_imageReader) {
        _imageReader->setContentManager(manager);
    }
}

// Unlike the panorama tile reader, a read or a pending step after release still calls back, with a
// null texture, because _nullTexture is cleared here.
void ImageTypeReaderToTexture2d::release() {
    content::reader::TypeReaderBase::release();
    _nullTexture.reset();
    if (_imageReader) {
        _imageReader->release();
        _imageReader.reset();
    }
    _renderView = nullptr;
}

}  // namespace varmo::scene::reader
