#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/SceneDoubles.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/physics/IPhysicsModel.h"
#include "varmo/physics/pick/Collision.h"
#include "varmo/physics/pick/ICollisions.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/layer/event/LayerEvent.h"
#include "varmo/scene/mesh/IMesh.h"

// What the touch interaction and selection tests share: on-screen objects
// that the real pickers hit where a ray's screen point falls in their box,
// layers that hand them to every drawn frame, and a log of what the layers
// are told.
namespace varmo::test::interaction {

using Vector2 = math::algebra::Vector2T<double, double>;

// A box on the screen, in view pixels, at a distance from the eye: what a
// sprite or a button is to a picker.
struct ScreenBox {
    std::string id;
    double left = 0, top = 0, right = 0, bottom = 0;
    double distance = 10;
};

class ScreenBoxModel : public base::object::ObjectBase<physics::IPhysicsModel> {
public:
    explicit ScreenBoxModel(ScreenBox box) : _box(std::move(box)) {}

    bool isInFrustum(math::primitive::FrustumT<double, double> const&) const override { return true; }
    bool intersectRay(physics::pick::Collision* collision,
                      math::intersection::RayT<double, double> const& ray) override {
        auto const& p = ray.screenPoint;
        if (p.x < _box.left || p.x > _box.right || p.y < _box.top || p.y > _box.bottom) {
            return false;
        }
        collision->id = _box.id;
        collision->distance = _box.distance;
        collision->position = math::algebra::Vector3T<double, double>(p.x, p.y, 0);
        return true;
    }
    void updateModelBound() override {}
    physics::ICollisionMesh const* getMesh() const override { return _mesh; }
    void setMesh(physics::ICollisionMesh const* mesh) override { _mesh = mesh; }
    std::shared_ptr<physics::bound::IBoundingVolume> getBound() const override { return nullptr; }
    std::shared_ptr<physics::bvh::IBoundingVolumeHierachy> getRoot() override { return nullptr; }
    void setRoot(std::shared_ptr<physics::bvh::IBoundingVolumeHierachy> const&) override {}

private:
    ScreenBox _box;
    physics::ICollisionMesh const* _mesh = nullptr;
};

// A layer whose boxes are in every frame it is extracted for, the way a GUI
// layer's sprites are.
class BoxLayer : public RecordingLayer {
public:
    using RecordingLayer::RecordingLayer;

    void add(ScreenBox const& box) {
        auto mesh = scene::factory::ShapeFactory::CreateMesh();
        mesh->setPhysicsModel(std::make_shared<ScreenBoxModel>(box));
        auto renderable = scene::factory::ShapeFactory::CreateRenderable();
        mesh->addRenderable(renderable);
        _meshes.push_back(std::move(mesh));
        _renderables.push_back(std::move(renderable));
    }
    void extractVisibleShape(scene::traverser::ShapeCollectorTable* collectors) override {
        RecordingLayer::extractVisibleShape(collectors);
        for (auto const& renderable : _renderables) {
            getShapeCollector()->addRenderable(renderable);
        }
    }

private:
    std::vector<std::shared_ptr<scene::mesh::IMesh>> _meshes;
    std::vector<std::shared_ptr<graphics::renderable::IRenderable>> _renderables;
};

// What the layers were told, as "<code>:<layer>:<object id>", and the drag
// vectors in order.
class LayerLog {
public:
    void listen(std::shared_ptr<scene::layer::ILayer> const& layer) {
        layer->addEventListener(0u, _listener);
        _layers.push_back(layer);
    }
    ~LayerLog() {
        for (auto const& weak : _layers) {
            if (auto const layer = weak.lock()) {
                layer->removeEventListener(0u, _listener);
            }
        }
    }

    std::vector<std::string> entries;
    std::vector<Vector2> drags;

private:
    static std::string codeName(std::uint32_t code) {
        switch (code) {
            case 13:
                return "press";
            case 14:
                return "end";
            case 15:
                return "cancel";
            case 16:
                return "drag";
            default:
                return std::to_string(code);
        }
    }
    void _heard(base::event::Event const& event, std::shared_ptr<base::object::IObject> const& object) {
        auto const result = std::dynamic_pointer_cast<physics::pick::ICollisions>(object);
        std::string id = "?";
        std::string layer = "?";
        if (result && result->getCollisionCount() > 0) {
            id = result->getCollision(0)->id;
            layer = result->getLayer();
        }
        entries.push_back(codeName(event.actionType) + ":" + layer + ":" + id);
        if (auto const* layerEvent = dynamic_cast<scene::layer::LayerEvent const*>(&event);
            layerEvent != nullptr && event.actionType == 16) {
            drags.push_back(layerEvent->getDragVec());
        }
    }

    base::event::EventObjectListenerPtr _listener =
        base::functional::MakeDelegate<void(base::event::Event const&, std::shared_ptr<base::object::IObject> const&)>(
            [this](base::event::Event const& event, std::shared_ptr<base::object::IObject> const& object) {
                _heard(event, object);
            });
    std::vector<std::weak_ptr<scene::layer::ILayer>> _layers;
};

}  // namespace varmo::test::interaction
