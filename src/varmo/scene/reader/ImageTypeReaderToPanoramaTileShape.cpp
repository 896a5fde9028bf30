/*
 * Turns image bytes into a textured shape in two stages. read hands the bytes to the inner image
 * reader, and the step callback makes a texture from the decoded image and passes it to _makeTile,
 * which builds the shape and delivers it. Failures take the same way with a null texture, so
 * _makeTile alone decides between image and placeholder. After release the view is null and
 * _makeTile delivers nothing.
 */
#include "varmo/scene/reader/ImageTypeReaderToPanoramaTileShape.h"

#include "varmo/base/container/ByteArray.h"
#include "varmo/content/reader/ImageTypeReaderToImageData.h"
#include "varmo/graphics/GraphicsEnums.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/effect/EffectParameterType.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/material/MaterialType.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/graphics/texture/TextureLayer.h"
#include "varmo/image/ImageData.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/panorama/PanoramaSphere.h"
#include "varmo/scene/reader/ImageTypeReaderToTexture2d.h"
#include "varmo/scene/terrain/PanoramaSphereTerrain.h"
#include "varmo/view/IRenderView.h"

namespace varmo::scene::reader {

namespace {

using graphics::texture::TextureLayer;

// Null unless the scene's terrain is a panorama sphere terrain that already has its sphere. It is
// looked up for each shape, so a sphere set later still serves the tiles made after it.
std::shared_ptr<graphics::texture::ITexture> defaultDepthTexture(view::IRenderView const* view) {
    auto const& scene = view != nullptr ? view->getSceneManager() : nullptr;
    auto const* const sphereTerrain =
        scene ? dynamic_cast<scene::terrain::PanoramaSphereTerrain const*>(scene->getTerrain().get())
              : nullptr;
    if (sphereTerrain == nullptr || !sphereTerrain->getPanoramaSphere()) {
        return nullptr;
    }
    return sphereTerrain->getPanoramaSphere()->getDefaultDepthMapTexture();
}

}  // namespace

ImageTypeReaderToPanoramaTileShape::ImageTypeReaderToPanoramaTileShape(
    view::IRenderView* view, content::ContentType const& contentType, bool)
    : content::reader::TypeReaderBase(contentType),
      _view(view),
      _imageReader(std::make_shared<content::reader::ImageTypeReaderToImageData>(false, contentType)) {
    // Without a view or a device the placeholder stays null, and the shapes are built with a null
    // diffuse texture.
    if (auto* const device = view != nullptr ? view->getGraphicsDevice() : nullptr) {
        _placeholder = device->getDefaultTexture();
    }
    // getNullData thus has a shape to answer before the first failed tile replaces it.
    _nullShape = _makeShape(_placeholder);
}

std::shared_ptr<scene::node::shape::IShape> ImageTypeReaderToPanoramaTileShape::_makeShape(
    std::shared_ptr<graphics::texture::ITexture> const& texture) const {
    auto shape = scene::factory::ShapeFactory::CreateShape();
    auto mesh = scene::factory::ShapeFactory::CreateMesh();
    shape->addMesh(mesh);
    auto renderable = scene::factory::ShapeFactory::CreateRenderable();
    mesh->addRenderable(renderable);
    renderable->setPrimitiveType(graphics::PrimitiveType::Triangles);
    auto const& material = renderable->getMaterial();
    material->addTexture(TextureLayer::Diffuse, texture);
    material->addTexture(TextureLayer::Depth, defaultDepthTexture(_view));
    renderable->setParameter(graphics::effect::EffectParameterType::DistanceMax, {kDistanceMax, 0, 0, 0});
    return shape;
}

void ImageTypeReaderToPanoramaTileShape::read(std::shared_ptr<base::container::ByteArray> const& bytes,
                                              std::shared_ptr<base::command::ICommand> const& command,
                                              std::shared_ptr<Callback> const& callback) {
    // The callback must not be null, as both ways through read dereference it. The null test on
    // the bytes has to precede the length test.
    if (!bytes || bytes->getLength() < 2 || !_imageReader) {
        _makeTile(nullptr, *callback);
        return;
    }
    // The step captures a plain this, so the reader must stay alive until the inner reader has
    // answered.
    auto step = std::make_shared<Callback>([this, callback](std::shared_ptr<base::object::IObject> result) {
        auto const image = std::dynamic_pointer_cast<image::ImageData>(result);
        auto* const device = _view != nullptr ? _view->getGraphicsDevice() : nullptr;
        // The inner reader can answer with its null data, which the cast alone might accept as an
        // image, hence the pointer comparison. _imageReader is tested first because release may
        // have cleared it since read.
        if (!image || !device || !_imageReader || result == _imageReader->getNullData()) {
            _makeTile(nullptr, *callback);
            return;
        }
        _makeTile(makeReaderTexture(*device, image), *callback);
    });
    _imageReader->read(bytes, command, step);
}

void ImageTypeReaderToPanoramaTileShape::_makeTile(
    std::shared_ptr<graphics::texture::ITexture> const& texture, Callback const& callback) {
    // The callback is not called at all here, so a caller must not count on an answer once release
    // has begun.
    if (_view == nullptr || _view->isReleasing()) {
        return;
    }
    // The texture is also null when the image decoded but the device created no texture, and that
    // case ends as a placeholder tile too.
    bool const hasImage = texture != nullptr;
    auto shape = _makeShape(hasImage ? texture : _placeholder);
    // The front calls rely on _makeShape having added exactly one mesh with one renderable.
    auto const& material = shape->getMeshes().front()->getRenderables().front()->getMaterial();
    // Alpha tells the two cases apart: 1 with an image, 0 with the placeholder.
    material->setParameter(graphics::material::MaterialType::DiffuseColor,
                           {0.0f, 0.0f, 0.0f, hasImage ? 1.0f : 0.0f});
    // A tile without an image is this reader's null data once delivered,
    // so the content manager neither caches it nor confirms it to disk.
    if (!hasImage) {
        _nullShape = shape;
    }
    // The callback runs last, so a receiver comparing the shape with getNullData finds _nullShape
    // already replaced.
    callback(shape);
}

void ImageTypeReaderToPanoramaTileShape::setPriority(std::int32_t priority) {
    if (_imageReader) {
        _imageReader->setPriority(priority);
    }
    content::reader::TypeReaderBase::setPriority(priority);
}

void ImageTypeReaderToPanoramaTileShape::setContentManager(content::IContentManager* manager) {
    content::reader::TypeReaderBase::setContentManager(manager);
    if (_imageReader) {
        _imageReader->setContentManager(manager);
    }
}

void ImageTypeReaderToPanoramaTileShape::release() {
    content::reader::TypeReaderBase::release();
    _placeholder.reset();
    if (_imageReader) {
        _imageReader->release();
        _imageReader.reset();
    }
    // A step still pending sees the null view and ends in _makeTile without a delivery. _nullShape
    // is kept, so getNullData still answers.
    _view = nullptr;
}

}  // namespace varmo::scene::reader
