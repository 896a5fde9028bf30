#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "varmo/app/AppObjectKey.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/ApiObjectBase.h"
#include "varmo/app/api/IApiObject.h"
#include "varmo/app/api/shape/IInternalLayer.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/material/MaterialType.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"

namespace varmo::app::api::shape {

// Placement, tint, z-order and visibility of a host shape, mirrored onto the
// scene shape its components make and kept in the owning layer's scene layer
// under the shape's own key while it is shown and enabled. Render thread
// only, except the getters the host reads. I derives from IShape.
template <class I>
class ShapeBase : public ApiObjectBase<IApiObject>, public I {
public:
    using typename I::Quaternion;
    using typename I::Vector3;
    using typename I::Vector4f;
    using SceneShapePtr = std::shared_ptr<scene::node::shape::IShape>;

    ShapeBase(IAppEngine* engine, view::IRenderView* view, IInternalLayer* layer, std::string const& id)
        : ApiObjectBase<IApiObject>(engine, view, id), _layer(layer), _key(AppObjectKey::Next()), _id(id) {}

    // Without a scene layer to enter the flag stays as it is.
    void show() override {
        if (_shown || _sceneLayer() == nullptr) {
            return;
        }
        _shown = true;
        if (isEnable()) {
            _doShow();
        }
    }
    void hide() override {
        if (!_shown || _sceneLayer() == nullptr) {
            return;
        }
        _shown = false;
        if (isEnable()) {
            _doHide();
        }
    }
    bool isShow() const override { return _shown; }

    void setPosition(Vector3 const& position) override {
        _position = position;
        if (isEnable() && _shape) {
            _shape->setPosition(_position);
            _shape->updateTransform();
            _needDrawing();
        }
    }
    Vector3 const& getPosition() const override { return _position; }

    void setScale(Vector3 const& scale) override {
        _scale = scale;
        if (isEnable() && _shape) {
            _shape->setScale(_scale);
            _shape->updateTransform();
            _needDrawing();
        }
    }
    Vector3 const& getScale() const override { return _scale; }

    void setOrientation(Quaternion const& orientation) override {
        _orientation = orientation;
        if (isEnable() && _shape) {
            _shape->setOrientation(_orientation);
            _shape->updateTransform();
            _needDrawing();
        }
    }
    Quaternion const& getOrientation() const override { return _orientation; }

    // Animators call this every frame: no transform update, no frame request.
    void setDiffuseColor(Vector4f const& color) override {
        _diffuseColor = color;
        if (isEnable()) {
            _applyColor();
        }
    }
    Vector4f const& getDiffuseColor() const override { return _diffuseColor; }

    std::string const& getId() const override { return getName(); }

    // The ordered layer sorts what was added; re-adding puts the shape after
    // every other shape of equal z-order.
    void setZOrder(std::int32_t zOrder) override {
        _zOrder = zOrder;
        if (isEnable() && _shown && _shape) {
            _shape->setZOrder(_zOrder);
            if (auto* const layer = _sceneLayer()) {
                layer->removeShape(_key);
                layer->addShape(_key, _shape);
            }
        }
    }
    std::int32_t const& getZOrder() const override { return _zOrder; }

    // A layer lets go of every shape it removes or clears: the shape may
    // outlive the layer (an animator may still hold it) and must not reach
    // for it afterwards. Render thread.
    void detachLayer() { _layer = nullptr; }

    scene::terrain::TileKey const& getKey() const { return _key; }
    SceneShapePtr const& getSceneShape() const { return _shape; }

protected:
    virtual void _doShow() {
        auto* const layer = _sceneLayer();
        if (!_shape || layer == nullptr) {
            return;
        }
        _shape->setVisible(true);
        layer->addShape(_key, _shape);
        _needDrawing();
    }
    virtual void _doHide() {
        auto* const layer = _sceneLayer();
        if (_shape) {
            _shape->setVisible(false);
        }
        if (layer != nullptr) {
            layer->removeShape(_key);
        }
        _needDrawing();
    }

    // Pushes the stored placement onto the new scene shape; the caller
    // updates its transform.
    void setShape(SceneShapePtr const& shape) {
        _shape = shape;
        if (!_shape) {
            return;
        }
        _shape->setPosition(_position);
        _shape->setScale(_scale);
        _shape->setOrientation(_orientation);
        _shape->setZOrder(_zOrder);
        _applyColor();
    }

    scene::layer::ILayer* _sceneLayer() const { return _layer != nullptr ? _layer->getInternalLayer() : nullptr; }

    void _needDrawing() {
        if (_engine != nullptr) {
            _engine->needDrawing();
        }
    }

    IInternalLayer* _layer;
    Vector3 _position{0.0, 0.0, 0.0};
    Vector3 _scale{1.0, 1.0, 1.0};
    Quaternion _orientation = Quaternion::Identity();
    Vector4f _diffuseColor{1.0f, 1.0f, 1.0f, 1.0f};
    SceneShapePtr _shape;
    scene::terrain::TileKey _key;
    std::string _id;
    std::int32_t _zOrder = 0;
    bool _shown = false;

private:
    // The first renderable of the first mesh carries the tint; a shape
    // without one keeps none.
    void _applyColor() {
        if (!_shape) {
            return;
        }
        auto const& meshes = _shape->getMeshes();
        if (meshes.empty() || !meshes.front()) {
            return;
        }
        auto const& renderables = meshes.front()->getRenderables();
        if (renderables.empty() || !renderables.front()) {
            return;
        }
        auto const& material = renderables.front()->getMaterial();
        if (material) {
            material->setParameter(graphics::material::MaterialType::DiffuseColor, _diffuseColor);
        }
    }
};

}  // namespace varmo::app::api::shape
