/*
 * Reads w8q tiles through a wrapped W8qTypeReaderToShape and can replace a tile without content by
 * a square in one plain colour. The constructor prepares what all such squares share: a palette
 * texture, a vertex and an index buffer, and the collision lists. The first empty tile then
 * registers a sub-layer and its entry in the vector passes, and each empty tile gets a new shape
 * placed on its own key. One name ties mesh, sub-layer and pass entries together, and release uses
 * it to take them out again.
 */
#include "varmo/geometry/reader/W8qTypeReaderToTileShape.h"

#include <atomic>
#include <exception>

#include "varmo/base/container/ByteArray.h"
#include "varmo/common/Log.h"
#include "varmo/geometry/buffer/DFVertexT.h"
#include "varmo/geometry/factory/StyleFactory.h"
#include "varmo/geometry/reader/TileCollision.h"
#include "varmo/geometry/reader/W8qTypeReaderToShape.h"
#include "varmo/geometry/style/IStyle.h"
#include "varmo/geometry/style/IStyles.h"
#include "varmo/geometry/style/StyleData.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/graphics/buffer/VertexComponent.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/effect/IEffectPass.h"
#include "varmo/graphics/effect/IEffectTechnique.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/material/MaterialType.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/graphics/texture/TextureLayer.h"
#include "varmo/image/ImageData.h"
#include "varmo/math/algebra/SaturatedInteger.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/layer/IW8qLayer.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/scene/terrain/TerrainOption.h"
#include "varmo/scene/terrain/TileTypes.h"
#include "varmo/view/IRenderView.h"

namespace varmo::geometry::reader {

namespace {

using base::container::ByteArray;

constexpr char const* kEmptyTilePrefix = "W8qTypeReaderToTileShape_";
// Serves both as the layer type that may have coloured empty tiles and as the name under which the
// effect passes are looked up.
constexpr char const* kVectorPass = "vector";
constexpr std::int32_t kEmptyTileOrder = 100;
constexpr unsigned int kEmptyStyleId = 1;
// Texture coordinates are stored in shorts with this many steps to one unit: 0.25 becomes 4096 and
// 1.0 becomes 16384. At 2.0 the product is 32768, one more than a short can hold, so there the
// saturating conversion matters.
constexpr float kFixedPointUnit = 16384.0f;

// Numbers the empty-tile layers of every reader of the process.
std::atomic<int> emptyTileCounter{0};

// Gives an empty list without a view or a technique, so callers can loop over the result without
// testing either.
std::vector<std::shared_ptr<graphics::effect::IEffectPass>> vectorPasses(view::IRenderView* view) {
    auto technique = view ? view->getEffectTechnique() : nullptr;
    if (!technique) {
        return {};
    }
    return technique->getPasses(kVectorPass);
}

}  // namespace

W8qTypeReaderToTileShape::W8qTypeReaderToTileShape(view::IRenderView* renderView,
                                                   std::shared_ptr<scene::layer::IW8qLayer> w8qLayer,
                                                   content::ContentType const& contentType,
                                                   std::string layerType, image::Color emptyColor)
    : content::reader::TypeReaderBase(contentType),
      _renderView(renderView),
      _shapeReader(std::make_shared<W8qTypeReaderToShape>(renderView, contentType)),
      _w8qLayer(std::move(w8qLayer)),
      _layerType(std::move(layerType)),
      _emptyColor(emptyColor) {
    _buildEmptyTileData();
}

// Leaves _hasEmptyData false unless the colour is visible, there is a w8q layer, the layer type is
// "vector" and there is a view. In the other cases only the plain _nullShape is ready, and empty
// tiles are answered with it.
void W8qTypeReaderToTileShape::_buildEmptyTileData() {
    _nullShape = scene::factory::ShapeFactory::CreateShape();
    if (_emptyColor.getAlpha() == 0 || !_w8qLayer) {
        return;
    }
    int const number = emptyTileCounter.load();
    _emptyTileName = kEmptyTilePrefix + std::to_string(number);
    if (_layerType != kVectorPass || !_renderView) {
        return;
    }
    // Only a reader that goes on to build its square uses up a number. With the counter at 3, a
    // reader of another layer type is named with 3 and leaves the counter alone, and the next
    // vector reader takes 3 too; the names do not meet, as the first never registers a sub-layer.
    emptyTileCounter.fetch_add(1);

    auto const& option = _renderView->getSceneManager()->getTerrain()->getOption();
    auto styles = geometry::factory::StyleFactory::CreatePalletePerLevelStyles(
        _emptyTileName + "_styles", option.minLevel, option.maxLevel, {});
    geometry::style::StyleData data;
    data.color = _emptyColor;
    data.strokeColor = _emptyColor;
    data.width = 0.0f;
    data.strokeWidth = 0.0f;
    data.cap = 0;
    data.dashId = 0;
    // One entry for each level from 0 up to the highest, all alike: a highest level of 18 gives 19
    // entries, and a negative one gives none. Levels below minLevel are counted too.
    std::vector<geometry::style::StyleData> const levels(
        option.maxLevel < 0 ? 0u : static_cast<std::size_t>(option.maxLevel) + 1u, data);
    _paletteEntryCount = levels.size();
    auto style = geometry::factory::StyleFactory::CreatePalletePerLevelStyle(levels);
    styles->addStyle(kEmptyStyleId, style);
    // The palette has to be built before its image, its pixel size and the style's coordinates are
    // read below.
    styles->build();

    auto* device = _renderView->getGraphicsDevice();
    auto const& image = styles->getImage();
    // Nearest filtering takes the colour of a single palette pixel; a linear filter would mix in
    // its neighbours.
    _texture = device->createTexture2D(
        static_cast<int>(image->getWidth()), static_cast<int>(image->getHeight()), image->getPixelFormat(),
        graphics::SamplerFilterType::Nearest, graphics::SamplerFilterType::Nearest,
        graphics::SamplerWrapType::ClampToEdge, graphics::SamplerWrapType::ClampToEdge, false, true, false);
    _texture->upload(image);
    auto const& pixelUv = styles->getPixelUv();
    // Kept in a list that _makeShape copies to the renderable of each square.
    _parameters.emplace_back(graphics::effect::EffectParameterType::PaletteInfo,
                             Vector4f(pixelUv.x, pixelUv.y, 0.0f, 1.0f));
    _hasEmptyData = true;

    auto layout = graphics::buffer::VertexComponentPreset::GetDFVertex();
    _vertexBuffer = device->createVertexBuffer(layout, graphics::BufferUsageType::StaticDraw, 4, true);
    auto const& leftTop = style->getLeftTopUv();
    // The square runs from -1 to 1 and so has a side of 2, which is why _makeEmptyTile scales it
    // by half the tile's side.
    float const corners[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
    geometry::buffer::DFVertexT<float> vertices[4];
    // All four corners get the same texture coordinate, the style's place in the palette, so the
    // whole square shows one colour. The normals are zero and the stroke widths above are too: the
    // square is a plain body without an outline.
    for (int i = 0; i < 4; ++i) {
        auto& v = vertices[i];
        v.position = {corners[i][0], corners[i][1], 0.0f, 0.0f};
        v.normal = {0, 0};
        // The style's coordinates come from outside: NaN or out of range must
        // not make the conversion undefined.
        v.uv = {math::algebra::saturatedInteger<short>(leftTop.x * kFixedPointUnit),
                math::algebra::saturatedInteger<short>(leftTop.y * kFixedPointUnit)};
        v.line = {0.0f, 0.0f, 0.0f, static_cast<float>(geometry::buffer::CapType::Square)};
        v.flag = {static_cast<char>(geometry::buffer::LineType::Body),
                  static_cast<char>(geometry::buffer::DashType::Solid), 0, 0};
    }
    // The array is sized by the layout but filled from the C++ structs, so DFVertexT<float> and
    // the DFVertex preset must describe the same number of bytes.
    auto vertexBytes = std::make_shared<ByteArray>(4u * static_cast<unsigned int>(layout->getVertexSize()));
    vertexBytes->writeBuffer(vertices, sizeof(vertices));
    vertexBytes->setPosition(0);
    _vertexBuffer->upload(vertexBytes, 0, 4);

    // Two triangles that share the diagonal from corner 0 to corner 2, both counter-clockwise: 0,
    // 2, 3 is the upper left half and 0, 1, 2 the lower right. The same list feeds the index
    // buffer and the collision chunk.
    _collisionIndices = {0, 2, 3, 0, 1, 2};
    _indexBuffer =
        device->createIndexBuffer(graphics::DataType::UInt16, graphics::BufferUsageType::StaticDraw, 6, true);
    // Two bytes for each 16-bit index, 12 in all.
    auto indexBytes = std::make_shared<ByteArray>(static_cast<unsigned int>(_collisionIndices.size() * 2));
    for (auto const index : _collisionIndices) {
        indexBytes->writeUint16(index);
    }
    indexBytes->setPosition(0);
    _indexBuffer->upload(indexBytes, 0, 6);

    // The same corners in the same order as the vertex buffer, so that the shared indices fit
    // both.
    _collisionVertices = {Vector4f(-1, -1, 0, 0), Vector4f(1, -1, 0, 0), Vector4f(1, 1, 0, 0),
                          Vector4f(-1, 1, 0, 0)};
}

void W8qTypeReaderToTileShape::read(std::shared_ptr<base::container::ByteArray> const& bytes,
                                    std::shared_ptr<base::command::ICommand> const& command,
                                    std::shared_ptr<Callback> const& callback) {
    // The key is copied now and captured by the callback, because the answer comes later and
    // _option may by then belong to another request.
    scene::terrain::TileKey const key = _option ? _option->tileKey : scene::terrain::TileKey{0, 0, 0};
    if (!bytes || bytes->getLength() < W8qTypeReaderToShape::kMinimumLength || !_shapeReader) {
        _answerEmpty(key, *callback);
        return;
    }
    // Has to come before the wrapped read, which takes tile key, group and address from its own
    // option.
    _shapeReader->setOption(_option);
    auto decoded =
        std::make_shared<Callback>([this, callback, key](std::shared_ptr<base::object::IObject> result) {
            // The wrapped reader returns its null object for cancelled requests and failed imports
            // as well as for short bodies, so all of these are answered as an empty tile. Any
            // other result is passed on as a shape, and an empty pointer stays empty.
            if (_shapeReader && result == _shapeReader->getNullData()) {
                _answerEmpty(key, *callback);
                return;
            }
            (*callback)(result ? std::dynamic_pointer_cast<scene::node::shape::IShape>(result) : nullptr);
        });
    _shapeReader->read(bytes, command, decoded);
}

// _hasEmptyData is set only where a view exists, and release clears it together with the view.
// This test is therefore what allows _makeEmptyTile to use the view, the buffers and the texture
// without checks.
void W8qTypeReaderToTileShape::_answerEmpty(scene::terrain::TileKey const& key, Callback const& callback) {
    if (!_hasEmptyData) {
        callback(_nullShape);
        return;
    }
    _makeEmptyTile(key, callback);
}

void W8qTypeReaderToTileShape::_makeEmptyTile(scene::terrain::TileKey const& key, Callback const& callback) {
    auto const& sceneManager = _renderView->getSceneManager();
    // Done once, at the first empty tile, so a reader that never meets one adds nothing to the
    // scene or the passes. _subLayer also tells release whether there is something to undo.
    if (!_subLayer) {
        _subLayer = scene::factory::LayerFactory::CreateSubLayer(_w8qLayer.get(), _emptyTileName);
        sceneManager->addLayer(_subLayer, false);
        for (auto const& pass : vectorPasses(_renderView)) {
            pass->addLayerInfo({_emptyTileName, kEmptyTileOrder});
        }
    }
    // Each tile needs its own shape because position and scale differ, while the buffers and the
    // texture behind it are shared.
    auto shape = _makeShape();
    auto const tileSystem = sceneManager->getTerrain()->getTileSystem();
    double const side = tileSystem->getTileInfoPerLevel(std::get<0>(key)).tileSize;
    shape->setPosition(tileSystem->getTileCenter(key));
    // Half the side, since the square is 2 wide: a tile with a side of 256 is scaled by 128, and
    // its corners land 128 from the centre.
    shape->setScale({side / 2.0, side / 2.0, 1.0});
    shape->setOrientation(math::algebra::QuaternionT<double, double>::Identity());
    shape->updateTransform();
    // _nullShape now holds the newest square, not one fixed object, so it changes with each empty
    // tile.
    _nullShape = shape;
    callback(_nullShape);
}

std::shared_ptr<scene::node::shape::IShape> W8qTypeReaderToTileShape::_makeShape() {
    auto shape = scene::factory::ShapeFactory::CreateShape();
    auto mesh = scene::factory::ShapeFactory::CreateMesh();
    // The name under which the sub-layer and the pass entries are registered; a different one
    // would cut the mesh off from them.
    mesh->setName(_emptyTileName);
    shape->addMesh(mesh);
    mesh->setIndices(_indexBuffer);
    mesh->setVertices(_vertexBuffer);

    auto renderable = scene::factory::ShapeFactory::CreateRenderable();
    mesh->addRenderable(renderable);
    renderable->setIndexOffset(0);
    renderable->setIndexLength(6);
    renderable->setSolidOnly(true);
    renderable->getMaterial()->addTexture(graphics::texture::TextureLayer::Diffuse, _texture);
    for (auto const& [kind, value] : _parameters) {
        renderable->setParameter(kind, value);
    }
    // White, so that a multiplied diffuse colour would leave the palette colour as it is.
    renderable->getMaterial()->setParameter(graphics::material::MaterialType::DiffuseColor,
                                            Vector4f(1, 1, 1, 1));

    addTileSquareCollision(*mesh, _renderView, _collisionIndices, _collisionVertices);
    return shape;
}

void W8qTypeReaderToTileShape::setPriority(std::int32_t priority) {
    if (_shapeReader) {
        _shapeReader->setPriority(priority);
    }
    content::reader::TypeReaderBase::setPriority(priority);
}

void W8qTypeReaderToTileShape::setContentManager(content::IContentManager* manager) {
    content::reader::TypeReaderBase::setContentManager(manager);
    if (_shapeReader) {
        _shapeReader->setContentManager(manager);
    }
}

// The layers and passes are reached through the view, so their entries are removed first and the
// view is cleared near the end. Without a sub-layer nothing was registered and that part is
// skipped. A later read finds no shape reader and, with _hasEmptyData false, answers with an empty
// pointer.
void W8qTypeReaderToTileShape::release() {
    content::reader::TypeReaderBase::release();
    if (_subLayer) {
        if (_w8qLayer) {
            _w8qLayer->removeSubLayer(_emptyTileName);
        }
        if (_renderView) {
            _renderView->getSceneManager()->removeLayer(_subLayer);
        }
        _subLayer.reset();
        for (auto const& pass : vectorPasses(_renderView)) {
            pass->removeLayerInfo(_emptyTileName);
        }
    }
    _hasEmptyData = false;
    _vertexBuffer.reset();
    _indexBuffer.reset();
    _texture.reset();
    if (_shapeReader) {
        _shapeReader->release();
        _shapeReader.reset();
    }
    _renderView = nullptr;
    _nullShape.reset();
}

// Builds a key from the layer type and both style sources, so readers that agree in all three
// return the same string. For type "vector" with sources A and B it is "w8q vector", A and B,
// parted by newlines. It is empty as long as no shape style is set and again after release; a
// missing label style only leaves the last part blank.
std::string W8qTypeReaderToTileShape::getSharedDecoding() const {
    if (_shapeStyleSource.empty() || !_shapeReader) {
        return {};
    }
    return "w8q " + _layerType + "\n" + _shapeStyleSource + "\n" + _labelStyleSource;
}

// True stores the shape style and false the label style. Either one changes what getSharedDecoding
// returns from then on.
void W8qTypeReaderToTileShape::setStyleSource(bool shapeStyle, std::string source) {
    (shapeStyle ? _shapeStyleSource : _labelStyleSource) = std::move(source);
}

// The constructor runs in full, so the clone prepares its own texture and buffers and, if it can
// draw empty tiles, its own name. Style sources are not handed over: getSharedDecoding of the
// clone stays empty until setStyleSource gives it a shape style.
std::shared_ptr<base::object::IObject> W8qTypeReaderToTileShape::memberwiseClone() const {
    auto clone = std::make_shared<W8qTypeReaderToTileShape>(
        _renderView, _w8qLayer, content::ContentType(_contentType.getName() + " ex"), _layerType,
        _emptyColor);
    clone->setContentManager(_contentManager);
    return clone;
}

}  // namespace varmo::geometry::reader
