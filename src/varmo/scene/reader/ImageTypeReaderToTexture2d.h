#pragma once

#include <memory>
#include <string>

#include "varmo/content/reader/IRefusalReason.h"
#include "varmo/content/reader/ImageTypeReaderToImageData.h"
#include "varmo/content/reader/TypeReaderBase.h"

namespace varmo::view {
class IRenderView;
}
namespace varmo::image {
class ImageData;
}
namespace varmo::graphics::device {
class IGraphicsDevice;
}
namespace varmo::graphics::texture {
class ITexture;
}

namespace varmo::content::reader {
class ImageTypeReaderToImageData;
}

namespace varmo::scene::reader {

// A linear, edge-clamped texture without mipmaps made from `image` and
// uploaded; the one way the image, tile and model readers make textures.
std::shared_ptr<graphics::texture::ITexture> makeReaderTexture(
    graphics::device::IGraphicsDevice& device, std::shared_ptr<image::ImageData const> const& image);

// Decodes an image body through a wrapped ImageTypeReaderToImageData and
// uploads it as a 2-D texture on the render thread. Whatever the image reader
// answers with its null image becomes the device's default texture.
class ImageTypeReaderToTexture2d : public content::reader::TypeReaderBase, public content::reader::IRefusalReason {
public:
    // The image reader's reason for the body it last refused.
    std::string const& getRefusal() const override { return refusalOf(_imageReader.get()); }
    ImageTypeReaderToTexture2d(view::IRenderView* renderView, bool pack);

    void read(std::shared_ptr<base::container::ByteArray> const& bytes,
              std::shared_ptr<base::command::ICommand> const& command,
              std::shared_ptr<Callback> const& callback) override;
    std::shared_ptr<base::object::IObject> const& getNullData() override { return _nullTexture; }
    void setPriority(std::int32_t priority) override;
    void setContentManager(content::IContentManager* manager) override;
    void release() override;

private:
    view::IRenderView* _renderView;
    std::shared_ptr<base::object::IObject> _nullTexture;
    std::shared_ptr<content::reader::ImageTypeReaderToImageData> _imageReader;
};

}  // namespace varmo::scene::reader
