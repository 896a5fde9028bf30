#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "varmo/content/reader/TypeReaderBase.h"
#include "varmo/graphics/effect/EffectParameterType.h"
#include "varmo/image/Color.h"
#include "varmo/math/algebra/Vector4T.h"
#include "varmo/scene/terrain/TileKey.h"

namespace varmo::view {
class IRenderView;
}
namespace varmo::scene::node::shape {
class IShape;
}
namespace varmo::scene::layer {
class ILayer;
class IW8qLayer;
}  // namespace varmo::scene::layer
namespace varmo::graphics::buffer {
class IVertexBuffer;
class IIndexBuffer;
}  // namespace varmo::graphics::buffer
namespace varmo::graphics::texture {
class ITexture;
}

namespace varmo::geometry::reader {

class W8qTypeReaderToShape;

// The reader of a w8q tile layer. Real tile bodies go through a wrapped
// W8qTypeReaderToShape; a body too short to hold a tile, or one that imports
// to nothing, is an empty tile. A "vector" layer with a visible empty colour
// draws such a tile as a square of that colour in its own sub-layer, made on
// the render thread from data built once here; any other layer gets the plain
// empty shape. The empty tile just delivered is the null data, so it is never
// cached.
class W8qTypeReaderToTileShape : public content::reader::TypeReaderBase {
public:
    using ParameterList =
        std::vector<std::pair<graphics::effect::EffectParameterType, math::algebra::Vector4T<float, float>>>;
    using Vector4f = math::algebra::Vector4T<float, float>;

    W8qTypeReaderToTileShape(view::IRenderView* renderView, std::shared_ptr<scene::layer::IW8qLayer> w8qLayer,
                             content::ContentType const& contentType, std::string layerType,
                             image::Color emptyColor);

    void read(std::shared_ptr<base::container::ByteArray> const& bytes,
              std::shared_ptr<base::command::ICommand> const& command,
              std::shared_ptr<Callback> const& callback) override;
    std::shared_ptr<base::object::IObject> const& getNullData() override { return _nullShape; }
    void setPriority(std::int32_t priority) override;
    void setContentManager(content::IContentManager* manager) override;
    void release() override;
    std::shared_ptr<base::object::IObject> memberwiseClone() const override;
    // A tile's shapes depend on the styles the importer finds under the
    // layer's name: layers whose styles came from the same documents decode
    // a tile alike. Unknown until the layer's shape style has come.
    std::string getSharedDecoding() const override;
    // Where the layer's shape style (or label style) was read from and what
    // it held, as its loader names it.
    void setStyleSource(bool shapeStyle, std::string source);

    // What the empty tiles share; for tests and benchmarks.
    std::string const& getEmptyTileName() const { return _emptyTileName; }
    bool hasEmptyTileData() const { return _hasEmptyData; }
    ParameterList const& getRenderableParameters() const { return _parameters; }
    std::shared_ptr<graphics::texture::ITexture> const& getEmptyTileTexture() const { return _texture; }
    std::shared_ptr<scene::layer::ILayer> const& getEmptyTileLayer() const { return _subLayer; }
    // The entries of the palette style behind the empty colour, one per level.
    std::size_t getPaletteEntryCount() const { return _paletteEntryCount; }

protected:
    virtual void _makeEmptyTile(scene::terrain::TileKey const& key, Callback const& callback);
    virtual std::shared_ptr<scene::node::shape::IShape> _makeShape();

private:
    void _buildEmptyTileData();
    // An empty tile, or the null shape when there is no empty-tile data.
    void _answerEmpty(scene::terrain::TileKey const& key, Callback const& callback);

    view::IRenderView* _renderView;
    std::shared_ptr<graphics::buffer::IVertexBuffer> _vertexBuffer;
    std::shared_ptr<graphics::buffer::IIndexBuffer> _indexBuffer;
    std::shared_ptr<graphics::texture::ITexture> _texture;
    ParameterList _parameters;
    std::shared_ptr<W8qTypeReaderToShape> _shapeReader;
    std::vector<std::uint16_t> _collisionIndices;
    std::vector<Vector4f> _collisionVertices;
    std::shared_ptr<base::object::IObject> _nullShape;
    std::shared_ptr<scene::layer::IW8qLayer> _w8qLayer;
    std::shared_ptr<scene::layer::ILayer> _subLayer;
    std::string _emptyTileName;
    std::string const _layerType;
    std::string _shapeStyleSource;
    std::string _labelStyleSource;
    image::Color const _emptyColor;
    bool _hasEmptyData = false;
    std::size_t _paletteEntryCount = 0;
};

}  // namespace varmo::geometry::reader
