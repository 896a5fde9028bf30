/*
 * Turns the bytes of an image into a textured square placed on its tile. A nested image reader
 * decodes them, the step given to it makes a texture of the result, and _makeTile sizes and places
 * a shape whose buffers are shared by the shapes of this reader. Missing, short or undecodable
 * bytes lead to the empty texture instead. The overlay reader takes over the case of missing or
 * short bytes and adds a second texture there. Whenever the nested reader is replaced, it has to
 * be given the priority and content manager again.
 */
#include "varmo/geometry/reader/ImageTypeReaderToTileShape.h"

#include <cmath>
#include <utility>

#include "varmo/base/container/ByteArray.h"
#include "varmo/content/reader/ImageTypeReaderToImageData.h"
#include "varmo/geometry/reader/TileCollision.h"
#include "varmo/geometry/serialization/PrimitiveData.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/material/MaterialType.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/graphics/texture/TextureLayer.h"
#include "varmo/image/Color.h"
#include "varmo/image/ImageData.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/reader/ImageTypeReaderToTexture2d.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/scene/terrain/TerrainOption.h"
#include "varmo/view/IRenderView.h"

namespace varmo::geometry::reader {

namespace {

constexpr image::Color kTransparentWhite{0xFFFFFF00u};

// Gives null when the view, its scene manager or the terrain is missing. The pointer is borrowed,
// so callers use it at once and do not store it.
scene::terrain::ITerrain* terrainOf(view::IRenderView* view) {
    auto const& sceneManager = view ? view->getSceneManager() : nullptr;
    return sceneManager ? sceneManager->getTerrain().get() : nullptr;
}

}  // namespace

ImageTypeReaderToTileShape::ImageTypeReaderToTileShape(view::IRenderView* renderView,
                                                       std::shared_ptr<image::ImageData> emptyImage,
                                                       bool pack, content::ContentType const& contentType)
    : content::reader::TypeReaderBase(contentType), _renderView(renderView), _pack(pack) {
    // One unit square, four corners and six indices, is made here and used for each tile; only the
    // scale and position of the shape differ. Without a device there are neither buffers nor
    // textures.
    if (auto* device = renderView ? renderView->getGraphicsDevice() : nullptr) {
        _vertexBuffer = device->createVertexBuffer(graphics::buffer::VertexComponentPreset::GetPT(),
                                                   graphics::BufferUsageType::StaticDraw, 4, true);
        _indexBuffer = device->createIndexBuffer(graphics::DataType::UInt16,
                                                 graphics::BufferUsageType::StaticDraw, 6, true);
        geometry::serialization::PrimitiveData::FillXYUnitPlaneVerticeAndIndices_PT(
            _vertexBuffer, _indexBuffer, 1.0f, {0.0f, 0.0f}, false);
    }
    _replaceEmptyImage(std::move(emptyImage), pack);
    if (auto* terrain = terrainOf(renderView)) {
        _rootSize = terrain->getOption().rootSize;
    }
    _tileSizes.reserve(kTableLevels);
    // Each level halves the size: with a root size of 1024, level 0 is 1024 and level 3 is 128.
    // ldexp scales by a power of two, so the halving adds no rounding error in the normal range of
    // a double.
    for (int level = 0; level < kTableLevels; ++level) {
        _tileSizes.push_back(std::ldexp(_rootSize, -level));
    }
}

// Swaps the empty image, its texture and the nested reader together. Without a device or an image
// the empty texture stays empty, and _makeShape then leaves such tiles undrawn.
void ImageTypeReaderToTileShape::_replaceEmptyImage(std::shared_ptr<image::ImageData> emptyImage, bool pack) {
    _emptyImage = std::move(emptyImage);
    _emptyTexture.reset();
    if (auto* device = _renderView ? _renderView->getGraphicsDevice() : nullptr; device && _emptyImage) {
        _emptyTexture = scene::reader::makeReaderTexture(*device, _emptyImage);
    }
    // The first call, from the constructor, finds no nested reader and passes on this reader's own
    // content type; a later call uses the plain "image" type.
    auto reader = std::make_shared<content::reader::ImageTypeReaderToImageData>(
        pack, _imageReader ? content::ContentType("image") : _contentType);
    // The setters only reach the nested reader in place when they are called, so a new one has to
    // be given the current values here.
    reader->setPriority(getPriority());
    reader->setContentManager(_contentManager);
    if (_imageReader) {
        _imageReader->release();
    }
    _imageReader = std::move(reader);
}

// Levels outside the table, negative ones included, use the same formula: with a root size of
// 1024, level -1 gives 2048.
double ImageTypeReaderToTileShape::getTileSize(int level) const {
    if (level >= 0 && level < static_cast<int>(_tileSizes.size())) {
        return _tileSizes[static_cast<std::size_t>(level)];
    }
    return std::ldexp(_rootSize, -level);
}

void ImageTypeReaderToTileShape::read(std::shared_ptr<base::container::ByteArray> const& bytes,
                                      std::shared_ptr<base::command::ICommand> const& command,
                                      std::shared_ptr<Callback> const& callback) {
    // The key is copied now and captured by the step, so the decoded image goes to the tile of
    // this call even if the option has changed by then.
    scene::terrain::TileKey const key = _option ? _option->tileKey : scene::terrain::TileKey{0, 0, 0};
    if (!_renderView) {
        (*callback)(_nullShape);
        return;
    }
    // Too few bytes count as no image. The tile still gets its size and place, only with the empty
    // texture.
    if (!bytes || bytes->getLength() < kMinimumLength || !_imageReader) {
        _makeTile(_emptyTexture, key, *callback);
        return;
    }
    // The step holds the callback by shared pointer but the reader only by a plain one, so the
    // reader must stay alive until the step has run.
    auto step =
        std::make_shared<Callback>([this, callback, key](std::shared_ptr<base::object::IObject> result) {
            // The view is looked up again because release may have come between read and this
            // step; the answer is then an empty pointer, not a shape.
            auto* device = _renderView ? _renderView->getGraphicsDevice() : nullptr;
            if (!device) {
                (*callback)(nullptr);
                return;
            }
            auto const image = std::dynamic_pointer_cast<image::ImageData>(result);
            // The null object of the nested reader is recognised by its address, so it is caught
            // even if it is itself an image.
            if (!image || !_imageReader || result == _imageReader->getNullData()) {
                _makeTile(_emptyTexture, key, *callback);
                return;
            }
            _makeTile(scene::reader::makeReaderTexture(*device, image), key, *callback);
        });
    _imageReader->read(bytes, command, step);
}

void ImageTypeReaderToTileShape::_makeTile(std::shared_ptr<graphics::texture::ITexture> const& texture,
                                           scene::terrain::TileKey const& key, Callback const& callback) {
    auto shape = _makeShape(texture);
    double const size = getTileSize(std::get<0>(key));
    // The square has side 1, so the scale is the tile's size itself, for example 128 at level 3
    // under a root of 1024. Z keeps scale 1.
    shape->setScale({size, size, 1.0});
    if (auto* terrain = terrainOf(_renderView); terrain && terrain->getTileSystem()) {
        shape->setPosition(terrain->getTileSystem()->getTileCenter(key));
    }
    shape->setOrientation(math::algebra::QuaternionT<double, double>::Identity());
    // Comes after scale, position and orientation, so that the transform includes all three before
    // the callback receives the shape.
    shape->updateTransform();
    callback(shape);
}

std::shared_ptr<scene::node::shape::IShape> ImageTypeReaderToTileShape::_makeShape(
    std::shared_ptr<graphics::texture::ITexture> const& texture) {
    auto shape = scene::factory::ShapeFactory::CreateShape();
    auto mesh = scene::factory::ShapeFactory::CreateMesh();
    shape->addMesh(mesh);
    // The buffers are shared, not copied: writing to them later would change the tiles already
    // handed out.
    mesh->setIndices(_indexBuffer);
    mesh->setVertices(_vertexBuffer);

    // A tile without a texture (its image did not decode and the layer has
    // no empty colour) is not drawn: its material would sample whatever
    // texture another tile left bound. The background shows instead.
    if (texture) {
        auto renderable = scene::factory::ShapeFactory::CreateRenderable();
        mesh->addRenderable(renderable);
        renderable->setIndexOffset(0);
        // Must match the six indices the constructor makes room for: two triangles.
        renderable->setIndexLength(6);
        renderable->getMaterial()->addTexture(graphics::texture::TextureLayer::Diffuse, texture);
        renderable->getMaterial()->setParameter(graphics::material::MaterialType::DiffuseColor,
                                                Vector4f(1, 1, 1, 1));
    }

    // Stands outside the texture branch, so a tile that is not drawn gets its collision square
    // too.
    addTileSquareCollision(*mesh, _renderView, _collisionIndices, _collisionVertices);

    // _nullShape follows the latest shape only: it is set when that shape has the empty texture
    // and cleared otherwise, before _makeTile runs the callback. Two empty pointers also compare
    // equal, so an undrawn tile counts as a null shape.
    if (texture == _emptyTexture) {
        _nullShape = shape;
    } else {
        _nullShape.reset();
    }
    return shape;
}

// Passed on because the nested reader does the decoding; the base class keeps the value for
// _replaceEmptyImage to hand to the next one.
void ImageTypeReaderToTileShape::setPriority(std::int32_t priority) {
    if (_imageReader) {
        _imageReader->setPriority(priority);
    }
    content::reader::TypeReaderBase::setPriority(priority);
}

void ImageTypeReaderToTileShape::setContentManager(content::IContentManager* manager) {
    content::reader::TypeReaderBase::setContentManager(manager);
    if (_imageReader) {
        _imageReader->setContentManager(manager);
    }
}

// The nested reader is released before its pointer is dropped. With the view gone, a later read,
// or a step still to come, answers with an empty pointer.
void ImageTypeReaderToTileShape::release() {
    content::reader::TypeReaderBase::release();
    _vertexBuffer.reset();
    _indexBuffer.reset();
    _emptyTexture.reset();
    if (_imageReader) {
        _imageReader->release();
        _imageReader.reset();
    }
    _renderView = nullptr;
    _emptyImage.reset();
    _nullShape.reset();
}

// Goes through the constructor, so the clone has its own buffers, empty texture and nested reader
// and shares only the empty image. The type name grows with each cloning: "image" becomes "image
// ex", then "image ex ex".
std::shared_ptr<base::object::IObject> ImageTypeReaderToTileShape::memberwiseClone() const {
    auto clone = std::make_shared<ImageTypeReaderToTileShape>(
        _renderView, _emptyImage, _pack, content::ContentType(_contentType.getName() + " ex"));
    clone->setContentManager(_contentManager);
    return clone;
}

ImageTypeReaderToOverlayTileShape::ImageTypeReaderToOverlayTileShape(
    view::IRenderView* renderView, std::shared_ptr<image::ImageData> baseImage,
    std::shared_ptr<image::ImageData> const& overlayImage, content::ContentType const& contentType)
    : ImageTypeReaderToTileShape(renderView, std::move(baseImage), false, contentType) {
    if (auto* device = renderView ? renderView->getGraphicsDevice() : nullptr; device && overlayImage) {
        _overlayTexture = scene::reader::makeReaderTexture(*device, overlayImage);
    }
    auto empty = std::make_shared<image::ImageData>(2u, 2u, image::PixelFormat::RGBA4444);
    empty->fillColor(kTransparentWhite);
    // Replaces what the base constructor has just made: the empty texture becomes the transparent
    // one, and the nested reader is made anew with the plain "image" type.
    _replaceEmptyImage(std::move(empty), false);
}

void ImageTypeReaderToOverlayTileShape::read(std::shared_ptr<base::container::ByteArray> const& bytes,
                                             std::shared_ptr<base::command::ICommand> const& command,
                                             std::shared_ptr<Callback> const& callback) {
    // Only missing or short bytes get the overlay. Bytes that are long enough but do not decode
    // take the base class's way and end with the transparent texture alone.
    if (_renderView && (!bytes || bytes->getLength() < kMinimumLength)) {
        _makeOverlayTile(*callback);
        return;
    }
    ImageTypeReaderToTileShape::read(bytes, command, callback);
}

void ImageTypeReaderToOverlayTileShape::_makeOverlayTile(Callback const& callback) {
    auto shape = _makeShape(_emptyTexture);
    auto const& mesh = shape->getMeshes().front();
    // Relies on _makeShape having added a renderable, which it does only for a texture that
    // exists. The transparent texture stays in the first layer and the overlay goes into the
    // second.
    mesh->getRenderables().front()->getMaterial()->addTexture(graphics::texture::TextureLayer::Diffuse2,
                                                              _overlayTexture);
    callback(shape);
}

void ImageTypeReaderToOverlayTileShape::release() {
    ImageTypeReaderToTileShape::release();
    _overlayTexture.reset();
}

}  // namespace varmo::geometry::reader
