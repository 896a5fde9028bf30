#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/content/reader/IRefusalReason.h"
#include "varmo/content/reader/ImageTypeReaderToImageData.h"
#include "varmo/content/reader/TypeReaderBase.h"
#include "varmo/math/algebra/Vector4T.h"
#include "varmo/scene/terrain/TileKey.h"

namespace varmo::view {
class IRenderView;
}
namespace varmo::image {
class ImageData;
}
namespace varmo::scene::node::shape {
class IShape;
}
namespace varmo::graphics::buffer {
class IVertexBuffer;
class IIndexBuffer;
}  // namespace varmo::graphics::buffer
namespace varmo::graphics::texture {
class ITexture;
}

namespace varmo::content::reader {
class ImageTypeReaderToImageData;
}

namespace varmo::geometry::reader {

// The reader of raster ground tiles (photos, rendered tiles, normal maps): a
// textured unit square scaled to its tile and placed on the tile's centre. A
// body too short to be an image, or one that does not decode, becomes a tile
// of the empty image's colour; that tile is the null data when it is
// delivered, so it is neither memory-cached nor kept on disk, while a decoded
// tile resets the null data and is cached.
class ImageTypeReaderToTileShape : public content::reader::TypeReaderBase, public content::reader::IRefusalReason {
public:
    // The image reader's reason for the body it last refused.
    std::string const& getRefusal() const override { return refusalOf(_imageReader.get()); }
    using Vector4f = math::algebra::Vector4T<float, float>;
    // The shortest body read as an image; shorter ones are empty tiles.
    static constexpr unsigned int kMinimumLength = 69;
    // The levels whose tile size is kept in the table.
    static constexpr int kTableLevels = 24;

    ImageTypeReaderToTileShape(view::IRenderView* renderView, std::shared_ptr<image::ImageData> emptyImage,
                               bool pack, content::ContentType const& contentType);

    void read(std::shared_ptr<base::container::ByteArray> const& bytes,
              std::shared_ptr<base::command::ICommand> const& command,
              std::shared_ptr<Callback> const& callback) override;
    std::shared_ptr<base::object::IObject> const& getNullData() override { return _nullShape; }
    void setPriority(std::int32_t priority) override;
    void setContentManager(content::IContentManager* manager) override;
    void release() override;
    std::shared_ptr<base::object::IObject> memberwiseClone() const override;

    // The side of a tile of that level: the terrain's root size halved per
    // level, past the table as well.
    double getTileSize(int level) const;
    std::shared_ptr<graphics::texture::ITexture> const& getEmptyTexture() const { return _emptyTexture; }
    std::shared_ptr<image::ImageData> const& getEmptyImage() const { return _emptyImage; }
    bool isPacking() const { return _pack; }

protected:
    virtual void _makeTile(std::shared_ptr<graphics::texture::ITexture> const& texture,
                           scene::terrain::TileKey const& key, Callback const& callback);
    virtual std::shared_ptr<scene::node::shape::IShape> _makeShape(
        std::shared_ptr<graphics::texture::ITexture> const& texture);
    // Replaces the empty image, its texture and the wrapped reader.
    void _replaceEmptyImage(std::shared_ptr<image::ImageData> emptyImage, bool pack);

    view::IRenderView* _renderView;
    std::shared_ptr<graphics::texture::ITexture> _emptyTexture;
    std::shared_ptr<content::reader::ImageTypeReaderToImageData> _imageReader;

private:
    std::shared_ptr<graphics::buffer::IVertexBuffer> _vertexBuffer;
    std::shared_ptr<graphics::buffer::IIndexBuffer> _indexBuffer;
    std::shared_ptr<base::object::IObject> _nullShape;
    std::shared_ptr<image::ImageData> _emptyImage;
    std::vector<double> _tileSizes;
    std::vector<std::uint16_t> _collisionIndices{0, 2, 3, 0, 1, 2};
    std::vector<Vector4f> _collisionVertices{Vector4f(-0.5f, -0.5f, 0, 0), Vector4f(0.5f, -0.5f, 0, 0),
                                             Vector4f(0.5f, 0.5f, 0, 0), Vector4f(-0.5f, 0.5f, 0, 0)};
    double _rootSize = 0;
    bool const _pack;
};

// A raster tile reader whose tiles without an image are a transparent square
// carrying the overlay texture as its second diffuse texture, not placed on
// any tile. Decoded tiles are plain positioned tiles.
class ImageTypeReaderToOverlayTileShape : public ImageTypeReaderToTileShape {
public:
    ImageTypeReaderToOverlayTileShape(view::IRenderView* renderView,
                                      std::shared_ptr<image::ImageData> baseImage,
                                      std::shared_ptr<image::ImageData> const& overlayImage,
                                      content::ContentType const& contentType);

    void read(std::shared_ptr<base::container::ByteArray> const& bytes,
              std::shared_ptr<base::command::ICommand> const& command,
              std::shared_ptr<Callback> const& callback) override;
    void release() override;

    std::shared_ptr<graphics::texture::ITexture> const& getOverlayTexture() const { return _overlayTexture; }

private:
    void _makeOverlayTile(Callback const& callback);

    std::shared_ptr<graphics::texture::ITexture> _overlayTexture;
};

}  // namespace varmo::geometry::reader
