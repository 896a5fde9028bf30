#include "varmo/scene/node/shape/ShapeInstance.h"

#include "varmo/scene/mesh/LabelContainerMesh.h"
#include "varmo/scene/mesh/MeshInstance.h"

namespace varmo::scene::node::shape {

std::shared_ptr<ShapeInstance> ShapeInstance::Make(std::shared_ptr<IShape> const& source) {
    if (!source) {
        return nullptr;
    }
    auto instance = std::make_shared<ShapeInstance>();
    instance->_source = source;
    for (auto const& mesh : source->getMeshes()) {
        if (!mesh) {
            continue;
        }
        std::shared_ptr<mesh::IMesh> own;
        if (auto const* labels = dynamic_cast<mesh::LabelContainerMesh const*>(mesh.get())) {
            // Labels are laid out by the label engine, not by the shape's
            // transform or colours: the instance carries the same labels.
            own = std::make_shared<mesh::LabelContainerMesh>(labels->getLabels());
            own->setName(mesh->getName());
        } else {
            own = mesh::MeshInstance::Make(mesh);
        }
        if (!own) {
            return nullptr;
        }
        instance->addMesh(own);
    }
    instance->setName(source->getName());
    instance->setZOrder(source->getZOrder());
    instance->setVisible(source->getVisible());
    instance->setCollisionable(source->getCollisionable());
    instance->setPosition(source->getAbsolutePosition());
    instance->setScale(source->getAbsoluteScale());
    instance->setOrientation(source->getAbsoluteOrientation());
    instance->updateTransform();
    return instance;
}

}  // namespace varmo::scene::node::shape
