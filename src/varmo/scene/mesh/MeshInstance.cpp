#include "varmo/scene/mesh/MeshInstance.h"

#include "varmo/graphics/renderable/RenderableMeshpart.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/traverser/IShapeCollector.h"

namespace varmo::scene::mesh {

std::shared_ptr<MeshInstance> MeshInstance::Make(std::shared_ptr<IMesh> const& source) {
    if (!source) {
        return nullptr;
    }
    auto instance = std::make_shared<MeshInstance>(source);
    for (auto const& renderable : source->getRenderables()) {
        auto const* part = dynamic_cast<graphics::renderable::RenderableMeshpart const*>(renderable.get());
        auto copy = part ? part->copyFor(instance.get()) : nullptr;
        if (!copy) {
            return nullptr;
        }
        instance->_renderables.push_back(std::move(copy));
    }
    return instance;
}

MeshInstance::MeshInstance(std::shared_ptr<IMesh> source) : _source(std::move(source)), _name(_source->getName()) {}

void MeshInstance::extractRenderable(traverser::IShapeCollector* collector) {
    for (auto const& renderable : _renderables) {
        collector->addRenderable(renderable);
    }
}

math::algebra::Matrix4T<double, double> const& MeshInstance::getModelTransform() const {
    if (_shape == nullptr) {
        return math::algebra::Matrix4T<double, double>::Identity();
    }
    return _shape->getAbsoluteModelTransform();
}

}  // namespace varmo::scene::mesh
