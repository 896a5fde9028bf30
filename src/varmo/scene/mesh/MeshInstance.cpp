/*
 * Switches an instance between the source's renderables and a list of its own. own() wraps each
 * source renderable in a RenderableInstance bound to this mesh, share() discards the wrappers, and
 * coloursAsSource() compares the materials of the two lists. Extraction goes through
 * getRenderables(), which picks the list in force.
 */
#include "varmo/scene/mesh/MeshInstance.h"

#include "varmo/graphics/material/MaterialInstance.h"
#include "varmo/graphics/material/MaterialType.h"
#include "varmo/scene/mesh/RenderableInstance.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/traverser/IShapeCollector.h"

namespace varmo::scene::mesh {

std::shared_ptr<MeshInstance> MeshInstance::Make(std::shared_ptr<IMesh> const& source) {
    return source ? std::make_shared<MeshInstance>(source) : nullptr;
}

// The source must not be null, since its name is read here; Make() guards against that. The name
// is a copy, so renaming either mesh later leaves the other alone.
MeshInstance::MeshInstance(std::shared_ptr<IMesh> source) : _source(std::move(source)), _name(_source->getName()) {}

void MeshInstance::own(bool colours) {
    // A list with its own colours also serves a request without them, so own(false) after
    // own(true) keeps the materials. own(true) after own(false) rebuilds the list, replacing the
    // earlier wrappers.
    if (_owning && (_ownColours || !colours)) {
        return;
    }
    RenderableList made;
    made.reserve(_source->getRenderables().size());
    for (auto const& renderable : _source->getRenderables()) {
        if (!renderable) {
            continue;
        }
        // This copies the pointer, so the move below leaves the source renderable's material in
        // place. Without colours the wrapper shares that material.
        std::shared_ptr<graphics::material::IMaterial> material = renderable->getMaterial();
        if (colours && material) {
            material = std::make_shared<graphics::material::MaterialInstance>(std::move(material));
        }
        made.push_back(
            std::make_shared<RenderableInstance>(renderable, this, std::move(material)));
    }
    _renderables = std::move(made);
    _owning = true;
    _ownColours = colours;
}

void MeshInstance::share() {
    _renderables.clear();
    _renderables.shrink_to_fit();
    _owning = false;
    _ownColours = false;
}

bool MeshInstance::coloursAsSource() const {
    if (!_ownColours) {
        return true;
    }
    using graphics::material::MaterialType;
    auto const& theirs = _source->getRenderables();
    // The lists are compared by position, so differing sizes count as different colours.
    if (theirs.size() != _renderables.size()) {
        return false;
    }
    for (std::size_t i = 0; i < theirs.size(); ++i) {
        auto const& mine = _renderables[i]->getMaterial();
        auto const& source = theirs[i]->getMaterial();
        if (!mine || !source) {
            // Two missing materials match; one missing does not. The parameters below follow the
            // same rule.
            if (mine != source) {
                return false;
            }
            continue;
        }
        for (auto const type : {MaterialType::DiffuseColor, MaterialType::AmbientColor, MaterialType::SpecularColor}) {
            auto const* a = mine->findParameter(static_cast<std::int32_t>(type));
            auto const* b = source->findParameter(static_cast<std::int32_t>(type));
            if ((a == nullptr) != (b == nullptr) || (a != nullptr && !(*a == *b))) {
                return false;
            }
        }
    }
    return true;
}

void MeshInstance::extractRenderable(traverser::IShapeCollector* collector) {
    for (auto const& renderable : getRenderables()) {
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
