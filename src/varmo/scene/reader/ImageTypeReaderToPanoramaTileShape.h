#pragma once

#include <memory>
#include <string>

#include "varmo/content/reader/IRefusalReason.h"
#include "varmo/content/reader/ImageTypeReaderToImageData.h"
#include "varmo/content/reader/TypeReaderBase.h"

namespace varmo::view {
class IRenderView;
}
namespace varmo::graphics::texture {
class ITexture;
}
namespace varmo::scene::node::shape {
class IShape;
}

namespace varmo::content::reader {
class ImageTypeReaderToImageData;
}

namespace varmo::scene::reader {

// The reader of panorama preview and tile images: the image becomes a
// textured shape (one mesh, one triangle-list renderable) carrying the
// sphere's default depth texture on layer 2 and u_distance_max 300; the
// layer gives it the sphere's buffers. A body of fewer than 2 bytes or one
// that does not decode gives a shape of the device's default texture with
// diffuse colour (0, 0, 0, 0); that shape is the null data when delivered,
// so it is never cached as good. While the view is being released nothing
// is delivered.
class ImageTypeReaderToPanoramaTileShape : public content::reader::TypeReaderBase, public content::reader::IRefusalReason {
public:
    // The image reader's reason for the body it last refused.
    std::string const& getRefusal() const override { return refusalOf(_imageReader.get()); }
    static constexpr float kDistanceMax = 300.0f;

    // The flag is not used.
    ImageTypeReaderToPanoramaTileShape(view::IRenderView* view, content::ContentType const& contentType,
                                       bool flag);

    void read(std::shared_ptr<base::container::ByteArray> const& bytes,
              std::shared_ptr<base::command::ICommand> const& command,
              std::shared_ptr<Callback> const& callback) override;
    std::shared_ptr<base::object::IObject> const& getNullData() override { return _nullShape; }
    void setPriority(std::int32_t priority) override;
    void setContentManager(content::IContentManager* manager) override;
    void release() override;

    std::shared_ptr<graphics::texture::ITexture> const& getPlaceholderTexture() const { return _placeholder; }

private:
    // Nothing while the view is being released.
    void _makeTile(std::shared_ptr<graphics::texture::ITexture> const& texture, Callback const& callback);
    std::shared_ptr<scene::node::shape::IShape> _makeShape(
        std::shared_ptr<graphics::texture::ITexture> const& texture) const;

    view::IRenderView* _view;
    std::shared_ptr<graphics::texture::ITexture> _placeholder;
    std::shared_ptr<content::reader::ImageTypeReaderToImageData> _imageReader;
    std::shared_ptr<base::object::IObject> _nullShape;
};

}  // namespace varmo::scene::reader
