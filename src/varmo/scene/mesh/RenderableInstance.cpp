/*
 * Splits a renderable's answers between two origins: the transform comes from the instance's mesh
 * and material parameters from its own material, while other parameters are passed to the source.
 */
#include "varmo/scene/mesh/RenderableInstance.h"

#include "varmo/graphics/renderable/RenderableBase.h"
#include "varmo/scene/mesh/IMesh.h"

namespace varmo::scene::mesh {

RenderableInstance::RenderableInstance(std::shared_ptr<IRenderable const> source, IMesh const* mesh,
                                       std::shared_ptr<graphics::material::IMaterial> material)
    : _source(std::move(source)), _mesh(mesh), _material(std::move(material)) {}

// The mesh is held by plain pointer and read on each call, so it must stay alive while this
// renderable is drawn.
graphics::renderable::IRenderable::Matrix4d const& RenderableInstance::getModelTransform() const { return _mesh->getModelTransform(); }

bool RenderableInstance::tryGetParameter(graphics::effect::EffectParameterType kind, void* out, std::uint32_t* size) const {
    using graphics::renderable::RenderableBase;
    if (RenderableBase::IsMaterialKind(kind)) {
        return RenderableBase::TryGetMaterialParameter(_material.get(), kind, out, size);
    }
    return _source->tryGetParameter(kind, out, size);
}

}  // namespace varmo::scene::mesh
