#pragma once

#include <memory>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/graphics/renderable/IRenderable.h"

namespace varmo::graphics::material {
class IMaterial;
}

namespace varmo::scene::mesh {

class IMesh;

// Another renderable drawn for one more mesh over the same buffers: the
// source's range, primitive type and shader values, at the instance's mesh
// transform and with the material it is given (the source's own, or an
// instance of it for a fade). What else it is given is ignored: the
// source's parts stay the source's.
class RenderableInstance : public base::object::ObjectBase<graphics::renderable::IRenderable> {
public:
    using IRenderable = graphics::renderable::IRenderable;
    using PrimitiveType = graphics::PrimitiveType;

    RenderableInstance(std::shared_ptr<IRenderable const> source, IMesh const* mesh,
                       std::shared_ptr<graphics::material::IMaterial> material);

    void setIndexOffset(unsigned) override {}
    std::uint32_t getIndexOffset() const override { return _source->getIndexOffset(); }
    void setIndexLength(unsigned) override {}
    std::uint32_t getIndexLength() const override { return _source->getIndexLength(); }
    std::uint32_t getPolygonCount() const override { return _source->getPolygonCount(); }
    PrimitiveType getPrimitiveType() const override { return _source->getPrimitiveType(); }
    void setPrimitiveType(PrimitiveType) override {}
    void setMaterial(std::shared_ptr<graphics::material::IMaterial>) override {}
    std::shared_ptr<graphics::material::IMaterial> const& getMaterial() const override { return _material; }
    void setMesh(IMesh const* mesh) override { _mesh = mesh; }
    IMesh const* getMesh() const override { return _mesh; }
    std::shared_ptr<graphics::buffer::IVertexBuffer> const& getVertexBuffer(graphics::buffer::VertexSemantic semantic) const override {
        return _source->getVertexBuffer(semantic);
    }
    std::shared_ptr<graphics::buffer::IIndexBuffer> const& getIndexBuffer() const override {
        return _source->getIndexBuffer();
    }
    IRenderable::Matrix4d const& getModelTransform() const override;
    void setParameter(graphics::effect::EffectParameterType, IRenderable::Vector4f const&) override {}
    void setMatrix(graphics::effect::EffectParameterType, IRenderable::Matrix4f const&) override {}
    IRenderable::Vector4f const& getParameter(graphics::effect::EffectParameterType kind) const override {
        return _source->getParameter(kind);
    }
    // Colours and textures from its own material, the rest from the source.
    bool tryGetParameter(graphics::effect::EffectParameterType kind, void* out, std::uint32_t* size) const override;
    void setSolidOnly(bool) override {}
    bool isSolidOnly() const override { return _source->isSolidOnly(); }
    void reset() override {}

private:
    std::shared_ptr<IRenderable const> _source;
    IMesh const* _mesh;
    std::shared_ptr<graphics::material::IMaterial> _material;
};

}  // namespace varmo::scene::mesh
