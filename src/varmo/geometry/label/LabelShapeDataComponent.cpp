#include "varmo/geometry/label/LabelShapeDataComponent.h"

#include <cstring>

#include "varmo/base/container/ByteArray.h"
#include "varmo/common/Log.h"
#include "varmo/geometry/label/IIcon.h"
#include "varmo/geometry/label/IText.h"
#include "varmo/geometry/label/badge/IBadge.h"
#include "varmo/graphics/GraphicsEnums.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/graphics/texture/TextureLayer.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/packer/FixedPacker.h"
#include "varmo/physics/IPhysicsModel.h"
#include "varmo/physics/factory/PhysicsFactory.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/traverser/IShapeCollector.h"
#include "varmo/view/IRenderView.h"

namespace varmo::geometry::label {

namespace {

void clearImage(image::ImageData& image) {
    std::memset(image.getBuffer(), 0, static_cast<std::size_t>(image.getLineByteLength()) * image.getHeight());
}

}  // namespace

LabelShapeDataComponent::LabelShapeDataComponent(
    view::IRenderView* view, std::shared_ptr<physics::bvh::IBoundingVolumeHierachy> const& screenBvh,
    std::shared_ptr<graphics::buffer::IIndexBuffer> const& quadIndexBuffer, int maxPoiCount)
    : _texelScale(1.0f / static_cast<float>(kPageSize), 1.0f / static_cast<float>(kPageSize)),
      _pageSize(kPageSize, kPageSize),
      _quadIndexBuffer(quadIndexBuffer),
      _maxPoiCount(maxPoiCount),
      _pixelFormat(image::PixelFormat::RGBA8888),
      _renderView(view) {
    _shape = scene::factory::ShapeFactory::CreateShape();
    auto const mesh = scene::factory::ShapeFactory::CreateMesh();
    _shape->addMesh(mesh);
    _createRenderbleComponent(0);
    _createRenderbleComponent(1);
    mesh->setIndices(_quadIndexBuffer);

    // Picking on the label mesh goes through the screen tree of placed labels.
    auto const model = physics::factory::PhysicsFactory::CreatePhysicsModel(1, 2);
    model->setRoot(screenBvh);

    _vertexCount = 4u * static_cast<unsigned>(_maxPoiCount);
    auto* const device = _renderView->getGraphicsDevice();
    auto const layout = graphics::buffer::VertexComponentPreset::GetP4Cb4();
    _vertexBuffer = device->createVertexBuffer(layout, graphics::BufferUsageType::StreamDraw, _vertexCount, false);
    _vertexBuffer->setVertexComponent(layout);
    _vertexData = std::make_shared<base::container::ByteArray>(_vertexBuffer->getByteLength());
    _vertexBuffer->upload(_vertexData, 0, _vertexCount);
    mesh->setVertices(_vertexBuffer);
    mesh->setPhysicsModel(model);
}

LabelShapeDataComponent::~LabelShapeDataComponent() = default;

void LabelShapeDataComponent::_createRenderbleComponent(int) {
    _placedImages.emplace_back();
    _packers.push_back(std::make_shared<image::packer::FixedPacker>(kPageSize, kPageSize, kPageSize / 2));
    _textures.push_back(_renderView->getGraphicsDevice()->createTexture2D(
        static_cast<int>(kPageSize), static_cast<int>(kPageSize), _pixelFormat, graphics::SamplerFilterType::Linear,
        graphics::SamplerFilterType::Linear, graphics::SamplerWrapType::ClampToEdge,
        graphics::SamplerWrapType::ClampToEdge, false, false, true));
    _pageImages.push_back(std::make_shared<image::ImageData>(kPageSize, kPageSize, _pixelFormat));
    clearImage(*_pageImages.back());
    auto const renderable = scene::factory::ShapeFactory::CreateRenderable();
    renderable->getMaterial()->addTexture(graphics::texture::TextureLayer::Diffuse, _textures.back());
    _shape->getMeshes().front()->addRenderable(renderable);
    _renderables.push_back(renderable);
}

void LabelShapeDataComponent::_makeCurrent(int page) {
    auto const index = static_cast<std::size_t>(page);
    _currentPacker = _packers[index];
    _currentPacker->reset();
    _currentPlaced = &_placedImages[index];
    _currentPlaced->clear();
    _currentTexture = _textures[index];
    _currentRenderable = _renderables[index];
    _currentImage = _pageImages[index];
    clearImage(*_currentImage);
}

void LabelShapeDataComponent::reset() {
    _quadsInPage = 0;
    _quadBase = 0;
    _makeCurrent(0);
    _currentRenderable->setIndexOffset(0);
    _pageCount = 1;
    _vertexData->reset();
    auto position = _renderView->getSceneManager()->getCamera()->getAbsolutePosition();
    position.z = 0.0;
    _referencePosition = position;
}

void LabelShapeDataComponent::makeIcon(IIcon const& icon) {
    Point at(0, 0);
    if (!_makeIconRenderable(&at, icon)) {
        return;
    }
    _quadsInPage += icon.fillVertices(_vertexData.get(), at, _texelScale);
    for (auto const& badge : icon.getDecorations()) {
        if (_makeDecorationRenderable(&at, *badge)) {
            _quadsInPage += badge->fillVertices(_vertexData.get(), at, _texelScale, icon) ? 1 : 0;
        }
    }
}

void LabelShapeDataComponent::makeText(IText const& text) {
    Point at(0, 0);
    if (_makeTextRenderable(&at, text)) {
        _quadsInPage += text.fillVertices(_vertexData.get(), at, _texelScale);
    }
}

bool LabelShapeDataComponent::_placeImage(Point* at, std::shared_ptr<image::ImageData> const& image, bool* drawn) {
    *drawn = false;
    if (!image) {
        return false;
    }
    auto const found = _currentPlaced->find(image.get());
    if (found != _currentPlaced->end()) {
        *at = found->second;
        return true;
    }
    Size const size(image->getWidth(), image->getHeight());
    if (!_pack(size)) {
        return false;
    }
    *at = Point(_packedRect.x, _packedRect.y);
    (*_currentPlaced)[image.get()] = *at;
    *drawn = true;
    return true;
}

bool LabelShapeDataComponent::_makeIconRenderable(Point* at, IIcon const& icon) {
    bool drawn = false;
    if (!_placeImage(at, icon.getImage(), &drawn)) {
        return false;
    }
    if (drawn) {
        icon.draw(_currentImage.get(), *at);
    }
    return true;
}

bool LabelShapeDataComponent::_makeDecorationRenderable(Point* at, badge::IBadge const& badge) {
    bool drawn = false;
    if (!_placeImage(at, badge.getImage(), &drawn)) {
        return false;
    }
    if (drawn) {
        badge.draw(_currentImage.get(), *at);
    }
    return true;
}

bool LabelShapeDataComponent::_makeTextRenderable(Point* at, IText const& text) {
    if (!_pack(text.getSize())) {
        return false;
    }
    *at = Point(_packedRect.x, _packedRect.y);
    text.draw(_currentImage.get(), *at);
    return true;
}

bool LabelShapeDataComponent::_pack(Size const& size) {
    _packedRect = _currentPacker->pack(size);
    return _checkTextureValidation(size);
}

bool LabelShapeDataComponent::_checkTextureValidation(Size const& size) {
    if (!(_packedRect == base::toolkit::RectangleT<int>(0, 0, 0, 0))) {
        return true;
    }
    // An image no empty page can hold would otherwise land on the page origin
    // over other parts: leave it out rather than open a page for nothing.
    if (size.width > _pageSize.width || size.height > _pageSize.height) {
        common::log2Error(common::kTagCore, "label image %ux%u exceeds the label page", size.width, size.height);
        return false;
    }
    ++_pageCount;
    if (static_cast<int>(_pageImages.size()) < _pageCount) {
        if (_pageCount >= _maxPages) {
            common::log2Error(common::kTagCore, "limit label renderable count");
            return false;
        }
        _createRenderbleComponent(static_cast<int>(_pageImages.size()));
    }
    _currentRenderable->setIndexLength(static_cast<unsigned>(_quadsInPage) * 6u);
    _quadBase += _quadsInPage;
    _quadsInPage = 0;
    _makeCurrent(_pageCount - 1);
    _currentRenderable->setIndexOffset(static_cast<unsigned>(_quadBase) * 6u);
    _packedRect = _currentPacker->pack(size);
    if (_packedRect == base::toolkit::RectangleT<int>(0, 0, 0, 0)) {
        common::log2Error(common::kTagCore, "label image %ux%u exceeds the label page", size.width, size.height);
        return false;
    }
    return true;
}

void LabelShapeDataComponent::extractVisibleShape(std::shared_ptr<scene::traverser::IShapeCollector> const& collector) {
    if (_quadsInPage == 0 && _pageCount == 1) {
        return;
    }
    _currentRenderable->setIndexLength(static_cast<unsigned>(_quadsInPage) * 6u);
    _shape->setPosition(_referencePosition);
    _shape->setScale({1.0, 1.0, 1.0});
    _shape->setOrientation(math::algebra::QuaternionT<double, double>::Identity());
    _shape->updateTransform();
    _vertexData->setPosition(0);
    _vertexBuffer->upload(_vertexData, 0, _vertexData->getLength() / kVertexSize);
    for (int i = 0; i < _pageCount && i < static_cast<int>(_textures.size()); ++i) {
        auto const index = static_cast<std::size_t>(i);
        _textures[index]->upload(_pageImages[index]);
        collector->addRenderable(_renderables[index]);
    }
    collector->addShapes(_shape);
}

void LabelShapeDataComponent::release() {
    for (auto const& packer : _packers) {
        packer->reset();
    }
    _packers.clear();
    _currentPacker.reset();
    _placedImages.clear();
    _currentPlaced = nullptr;
    _shape.reset();
    _currentTexture.reset();
    _textures.clear();
    _currentImage.reset();
    _pageImages.clear();
    _currentRenderable.reset();
    _renderables.clear();
    _vertexBuffer.reset();
    _quadIndexBuffer.reset();
    _vertexData.reset();
}

}  // namespace varmo::geometry::label
