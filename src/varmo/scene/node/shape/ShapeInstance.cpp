/*
 * Builds a second view of an existing shape and switches its meshes between the source's
 * renderables and their own. Make copies the source's state and wraps its meshes; own is called
 * before the instance is altered, and settle undoes it once pose and colours match the source
 * again. Label meshes take no part in that switching.
 */
#include "varmo/scene/node/shape/ShapeInstance.h"

#include <algorithm>

#include "varmo/scene/mesh/LabelContainerMesh.h"
#include "varmo/scene/mesh/MeshInstance.h"

namespace varmo::scene::node::shape {

namespace {

// Null for label meshes, which the callers below skip.
mesh::MeshInstance* instanceOf(std::shared_ptr<mesh::IMesh> const& mesh) {
    return dynamic_cast<mesh::MeshInstance*>(mesh.get());
}

}  // namespace

std::shared_ptr<ShapeInstance> ShapeInstance::Make(std::shared_ptr<IShape> const& source) {
    if (!source) {
        return nullptr;
    }
    auto instance = std::make_shared<ShapeInstance>();
    instance->_source = source;
    // The layers file a shape's meshes when it is added: the list stays as
    // made for as long as the instance lives.
    for (auto const& mesh : source->getMeshes()) {
        if (!mesh) {
            continue;
        }
        if (auto const* labels = dynamic_cast<mesh::LabelContainerMesh const*>(mesh.get())) {
            // Labels are laid out by the label engine, not by the shape's
            // transform or colours: the instance carries the same labels.
            auto made = std::make_shared<mesh::LabelContainerMesh>(labels->getLabels());
            made->setName(mesh->getName());
            instance->addMesh(made);
        } else {
            instance->addMesh(mesh::MeshInstance::Make(mesh));
        }
    }
    instance->setName(source->getName());
    instance->setZOrder(source->getZOrder());
    instance->setVisible(source->getVisible());
    instance->setCollisionable(source->getCollisionable());
    // Takes the absolute pose, the same values settle later compares, so a fresh instance starts
    // out equal to its source.
    instance->setPosition(source->getAbsolutePosition());
    instance->setScale(source->getAbsoluteScale());
    instance->setOrientation(source->getAbsoluteOrientation());
    // Comes last, so that the transform and the mesh updates use the copied pose.
    instance->updateTransform();
    return instance;
}

void ShapeInstance::own(bool colours) {
    for (auto const& mesh : getMeshes()) {
        if (auto* instance = instanceOf(mesh)) {
            instance->own(colours);
        }
    }
}

void ShapeInstance::settle() {
    // Compared with ==, with no tolerance added here: an animation must land on the source's
    // values, or the instance keeps its own renderables.
    if (!(getAbsolutePosition() == _source->getAbsolutePosition()) ||
        !(getAbsoluteScale() == _source->getAbsoluteScale()) ||
        !(getAbsoluteOrientation() == _source->getAbsoluteOrientation())) {
        return;
    }
    auto const& meshes = getMeshes();
    bool const same = std::all_of(meshes.begin(), meshes.end(), [](auto const& mesh) {
        auto const* instance = instanceOf(mesh);
        // A label mesh has no colours to compare and must not block the others.
        return instance == nullptr || instance->coloursAsSource();
    });
    // All or nothing: one mesh with differing colours keeps every mesh from sharing.
    if (same) {
        for (auto const& mesh : meshes) {
            if (auto* instance = instanceOf(mesh)) {
                instance->share();
            }
        }
    }
}

bool ShapeInstance::owns() const {
    auto const& meshes = getMeshes();
    return std::any_of(meshes.begin(), meshes.end(), [](auto const& mesh) {
        auto const* instance = instanceOf(mesh);
        return instance != nullptr && instance->owns();
    });
}

}  // namespace varmo::scene::node::shape
