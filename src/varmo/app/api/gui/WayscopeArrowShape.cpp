#include "varmo/app/api/gui/WayscopeArrowShape.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "varmo/app/api/controller/CommonSphereNodeControlFunc.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/common/Log.h"
#include "varmo/content/asset/AssetManager.h"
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
#include "varmo/math/MathConstants.h"
#include "varmo/physics/IPhysicsModel.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/physics/chunk/IChunk.h"
#include "varmo/physics/factory/PhysicsFactory.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/reader/ImageTypeReaderToTexture2d.h"
#include "varmo/scene/traverser/IShapeCollector.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api::gui {

namespace {

constexpr physics::bound::BoundType kBoxBound{2};
constexpr physics::PhysicsModelType kTrianglesModel{0};
constexpr physics::bvh::BVHType kDefaultHierarchy{0};
constexpr int kSectorCount = 8;

// File name parts of the sectors' images, clockwise from north.
constexpr const char* kSectorNames[kSectorCount] = {"n", "ne", "e", "se", "s", "sw", "w", "nw"};

std::string imagePath(bool empty, int direction, bool pressed) {
    std::string path = "svc/wayscope/wayscope_direction_";
    path += empty ? "empty" : kSectorNames[direction];
    if (pressed) {
        path += "_pressed";
    }
    return path + ".png";
}

std::shared_ptr<image::ImageData> loadImage(view::IRenderView* view, bool empty, int direction, bool pressed) {
    if (!empty && (direction < 0 || direction >= kSectorCount)) {
        return nullptr;
    }
    auto const assets = view != nullptr ? view->getAssetManager() : nullptr;
    return assets ? assets->getImageDataResource(imagePath(empty, direction, pressed), false) : nullptr;
}

float displayScale(view::IRenderView* view) {
    auto* const device = view != nullptr ? view->getGraphicsDevice() : nullptr;
    return device != nullptr ? device->getInfo().densityRatio : 1.0f;
}

}  // namespace

int WayscopeArrowShape::DirectionOf(float angleDegrees) {
    float const a = std::ceil(angleDegrees);
    // Whole sectors from north, remainder with the dividend's sign; in floats
    // so that no bearing, however large, overflows an integer.
    float const sector = std::fmod(std::trunc((22.5f + a) / 45.0f), static_cast<float>(kSectorCount));
    if (!std::isfinite(sector) || sector < 0.0f) {
        return -1;
    }
    return static_cast<int>(sector);
}

WayscopeArrowShape::WayscopeArrowShape(view::IRenderView* view, float const& angleDegrees, unsigned index)
    : _index(index), _renderView(view) {
    float const a = std::ceil(angleDegrees);
    _direction = DirectionOf(angleDegrees);
    _angle = static_cast<float>(a * math::DegToRad);
    _height = kHeight;
    _normalImage = _getDirectionOnImageWithAngle(false, _direction);
    _pressedImage = _getDirectionPressedImageWithAngle(false, _direction);

    auto mesh = scene::factory::ShapeFactory::CreateMesh();
    addMesh(mesh);
    _createVertices();
    setZOrder(kZOrder);
}

WayscopeArrowShape::~WayscopeArrowShape() = default;

std::shared_ptr<image::ImageData> WayscopeArrowShape::_getDirectionOnImageWithAngle(bool empty,
                                                                                   int direction) const {
    return loadImage(_renderView, empty, direction, false);
}

std::shared_ptr<image::ImageData> WayscopeArrowShape::_getDirectionPressedImageWithAngle(bool empty,
                                                                                        int direction) const {
    return loadImage(_renderView, empty, direction, true);
}

void WayscopeArrowShape::_createVertices() {
    auto const& mesh = getMeshes().front();
    auto* const device = _renderView != nullptr ? _renderView->getGraphicsDevice() : nullptr;
    // A bearing without a sector has no images: a texture made from none
    // would be garbage, so such an arrow stays empty and is never drawn.
    if (!_normalImage || !_pressedImage) {
        common::log2Error(common::kTagCore, "wayscope arrow %u: no direction image for the bearing (sector %d)",
                          _index, _direction);
        return;
    }

    auto chunk = scene::factory::ShapeFactory::CreateChunk(kBoxBound);
    chunk->setTagInfo(0, std::to_string(_index));
    mesh->addChunk(chunk);

    auto renderable = scene::factory::ShapeFactory::CreateRenderable();
    if (device != nullptr) {
        _normalTexture = scene::reader::makeReaderTexture(*device, _normalImage);
        _pressedTexture = scene::reader::makeReaderTexture(*device, _pressedImage);
    }
    renderable->setPrimitiveType(graphics::PrimitiveType::Triangles);
    renderable->getMaterial()->addTexture(graphics::texture::TextureLayer::Diffuse, _normalTexture);
    renderable->setIndexLength(6);
    renderable->setIndexOffset(0);
    mesh->addRenderable(renderable);

    auto model = physics::factory::PhysicsFactory::CreatePhysicsModel(kTrianglesModel, kBoxBound);
    model->setRoot(physics::factory::PhysicsFactory::CreateBVH(_renderView, kDefaultHierarchy, kBoxBound));

    // Single precision throughout, as the quad is drawn.
    float const s = displayScale(_renderView);
    float const w = 8.0f * s;
    float const near = 9.0f * s;
    float const far = near + 10.0f * s;
    float const left = _angle - static_cast<float>(math::PI_OVER_2);
    float const right = _angle + static_cast<float>(math::PI_OVER_2);
    float const ux = std::sin(_angle);
    float const uy = std::cos(_angle);
    auto corner = [&](float side, float along) {
        return Vector2(w * std::sin(side) + along * ux, w * std::cos(side) + along * uy);
    };
    _corners = {corner(left, near), corner(right, near), corner(right, far), corner(left, far)};

    _boundMin = Vector3(_corners[0].x, _corners[0].y, _height);
    _boundMax = _boundMin;
    for (auto const& c : _corners) {
        _boundMin.x = std::min(_boundMin.x, c.x);
        _boundMin.y = std::min(_boundMin.y, c.y);
        _boundMax.x = std::max(_boundMax.x, c.x);
        _boundMax.y = std::max(_boundMax.y, c.y);
    }

    static constexpr float kTexture[4][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
    physics::chunk::IChunk::IndexList const indices = {0, 1, 2, 0, 2, 3};
    physics::chunk::IChunk::VertexList points;
    auto vertexData = std::make_shared<base::container::ByteArray>(4u * 5u * sizeof(float));
    for (std::size_t i = 0; i < _corners.size(); ++i) {
        auto const x = static_cast<float>(_corners[i].x);
        auto const y = static_cast<float>(_corners[i].y);
        for (float value : {x, y, _height, kTexture[i][0], kTexture[i][1]}) {
            vertexData->writeFloat32(value);
        }
        points.emplace_back(x, y, _height, 0.0f);
    }
    chunk->getBound()->fromExtremes(_boundMin, _boundMax);
    chunk->setIndexOffset(0);
    chunk->setIndexLength(6);
    chunk->setVertices(points);
    chunk->setIndices(indices);
    // Attached last: the hierarchy builds its volume from the finished chunk.
    mesh->setPhysicsModel(model);

    if (device == nullptr) {
        return;
    }
    auto indexData = std::make_shared<base::container::ByteArray>(6u * sizeof(std::uint16_t));
    for (auto index : indices) {
        indexData->writeUint16(index);
    }
    auto vertices = device->createVertexBuffer(graphics::buffer::VertexComponentPreset::GetPT(),
                                               graphics::BufferUsageType::StaticDraw, 4, true);
    auto indexBuffer =
        device->createIndexBuffer(graphics::DataType::UInt16, graphics::BufferUsageType::StaticDraw, 6, true);
    vertices->upload(vertexData, 0, 4);
    indexBuffer->upload(indexData, 0, 6);
    mesh->setVertices(vertices);
    mesh->setIndices(indexBuffer);
}

void WayscopeArrowShape::_calculatePosition() {
    if (_renderView == nullptr || !_renderView->getSceneManager()) {
        return;
    }
    auto const& r = _renderView->getViewport().getRectangle();
    auto const& camera = _renderView->getSceneManager()->getCamera();
    if (r.width <= 0 || r.height <= 0 || !camera) {
        return;
    }
    double const pan = controller::CommonSphereNodeControlFunc::GetCameraPanTiltAngle(_renderView).first;
    double const h = _height;
    // Lowered the further the camera looks away from the arrow's bearing.
    double const d = std::abs(std::abs(pan - static_cast<double>(_angle)) - math::PI) / math::PI_OVER_4;
    Vector3 const offset(1.5 * h * std::sin(pan), -h * std::cos(pan), d);
    setPosition(camera->getAbsolutePosition() + Vector3(-std::sin(pan), std::cos(pan), 0.0) * 100.0 - offset);
    updateTransform();
}

bool WayscopeArrowShape::extractScene(scene::traverser::IShapeCollector* collector) {
    if (!getVisible() || getMeshes().empty()) {
        return false;
    }
    auto const& renderables = getMeshes().front()->getRenderables();
    if (renderables.empty() || !renderables.front()) {
        return false;
    }
    collector->addRenderable(renderables.front());
    _calculatePosition();
    return true;
}

void WayscopeArrowShape::setSpotData(std::string const& panoramaId, Vector3 const& coordinate) {
    _spotPanoId = panoramaId;
    _spotCoord = coordinate;
}

void WayscopeArrowShape::setPressed(bool pressed) {
    _pressed = pressed;
    if (!getMeshes().empty() && !getMeshes().front()->getRenderables().empty()) {
        auto const& material = getMeshes().front()->getRenderables().front()->getMaterial();
        material->removeTexture(graphics::texture::TextureLayer::Diffuse);
        material->addTexture(graphics::texture::TextureLayer::Diffuse, pressed ? _pressedTexture : _normalTexture);
    }
    if (_renderView != nullptr && _renderView->getSceneManager()) {
        if (auto const& camera = _renderView->getSceneManager()->getCamera()) {
            camera->updateTransform();
        }
    }
}

}  // namespace varmo::app::api::gui
