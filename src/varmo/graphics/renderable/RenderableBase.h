#pragma once

#include <map>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/graphics/renderable/IRenderable.h"

namespace varmo::graphics::renderable {

// Everything of a renderable except its geometry. No locks: whoever builds a
// renderable hands it over before the render thread draws it.
class RenderableBase : public base::object::ObjectBase<IRenderable> {
public:
    void setIndexOffset(unsigned offset) override { _indexOffset = offset; }
    std::uint32_t getIndexOffset() const override { return _indexOffset; }
    // Stores the length, then recounts the polygons; LineLoop, TriangleFan and
    // any type without a count throw std::runtime_error("not implemented.")
    // with the length stored and the count unchanged.
    void setIndexLength(unsigned length) override;
    std::uint32_t getIndexLength() const override { return _indexLength; }
    std::uint32_t getPolygonCount() const override { return _polygonCount; }
    PrimitiveType getPrimitiveType() const override { return _primitiveType; }
    // Takes effect on the polygon count at the next setIndexLength or setMesh.
    void setPrimitiveType(PrimitiveType type) override { _primitiveType = type; }
    // Resets the material being replaced first, so it loses its textures even
    // when another renderable still shares it.
    void setMaterial(std::shared_ptr<material::IMaterial> material) override;
    std::shared_ptr<material::IMaterial> const& getMaterial() const override { return _material; }
    void setParameter(effect::EffectParameterType kind, Vector4f const& value) override;
    void setMatrix(effect::EffectParameterType kind, Matrix4f const& value) override;
    // (0, 0, 0, 0) for a kind never set.
    Vector4f const& getParameter(effect::EffectParameterType kind) const override;
    bool tryGetParameter(effect::EffectParameterType kind, void* out, std::uint32_t* size) const override;
    void setSolidOnly(bool solidOnly) override { _solidOnly = solidOnly; }
    bool isSolidOnly() const override { return _solidOnly; }
    // The material's textures, the vectors and the solid-only mark go (whoever
    // fills the renderable again says what it holds); the matrices, the
    // colours and the index range stay.
    void reset() override;

    // The number of primitives `length` indices make; throws for a type
    // without a count.
    static std::uint32_t CountPolygons(PrimitiveType type, std::uint32_t length);

    // The kinds a renderable's material supplies (colours, textures), and
    // their lookup in `material`, which may be null.
    static bool IsMaterialKind(effect::EffectParameterType kind);
    static bool TryGetMaterialParameter(material::IMaterial const* material, effect::EffectParameterType kind,
                                        void* out, std::uint32_t* size);

protected:
    void _updatePolygonCount();

private:
    std::uint32_t _indexOffset = 0;
    std::uint32_t _indexLength = 0;
    std::uint32_t _polygonCount = 0;
    PrimitiveType _primitiveType = PrimitiveType::Triangles;
    bool _solidOnly = false;
    std::map<effect::EffectParameterType, Vector4f> _vectorParameters;
    std::map<effect::EffectParameterType, Matrix4f> _matrixParameters;
    std::shared_ptr<material::IMaterial> _material;
};

}  // namespace varmo::graphics::renderable
