#pragma once

#include <cstdint>
#include <memory>

#include "varmo/base/object/IObject.h"
#include "varmo/graphics/GraphicsEnums.h"
#include "varmo/graphics/buffer/VertexSemantic.h"
#include "varmo/graphics/effect/EffectParameterType.h"
#include "varmo/math/algebra/Matrix4T.h"
#include "varmo/math/algebra/Vector4T.h"

namespace varmo::scene::mesh {
class IMesh;
}

namespace varmo::graphics::buffer {
class IIndexBuffer;
class IVertexBuffer;
}  // namespace varmo::graphics::buffer

namespace varmo::graphics::material {
class IMaterial;
}

namespace varmo::graphics::renderable {

// The unit a pass draws: one index range of one index buffer with a primitive
// type, a material, vertex buffers by semantic, a model transform and
// per-renderable shader values.
class IRenderable : public base::object::IObject {
public:
    using Vector4f = math::algebra::Vector4T<float, float>;
    using Matrix4f = math::algebra::Matrix4T<float, float>;
    using Matrix4d = math::algebra::Matrix4T<double, double>;

    virtual void setIndexOffset(unsigned offset) = 0;
    // The first index of the range.
    virtual std::uint32_t getIndexOffset() const = 0;
    virtual void setIndexLength(unsigned length) = 0;
    // The number of indices of the range.
    virtual std::uint32_t getIndexLength() const = 0;
    virtual std::uint32_t getPolygonCount() const = 0;
    virtual PrimitiveType getPrimitiveType() const = 0;
    virtual void setPrimitiveType(PrimitiveType type) = 0;
    virtual void setMaterial(std::shared_ptr<material::IMaterial> material) = 0;
    virtual std::shared_ptr<material::IMaterial> const& getMaterial() const = 0;
    virtual void setMesh(scene::mesh::IMesh const* mesh) = 0;
    virtual scene::mesh::IMesh const* getMesh() const = 0;
    virtual std::shared_ptr<buffer::IVertexBuffer> const& getVertexBuffer(
        buffer::VertexSemantic semantic) const = 0;
    virtual std::shared_ptr<buffer::IIndexBuffer> const& getIndexBuffer() const = 0;
    // The model-to-world transform.
    virtual Matrix4d const& getModelTransform() const = 0;
    virtual void setParameter(effect::EffectParameterType kind, Vector4f const& value) = 0;
    virtual void setMatrix(effect::EffectParameterType kind, Matrix4f const& value) = 0;
    virtual Vector4f const& getParameter(effect::EffectParameterType kind) const = 0;
    // Writes the value of a shader parameter the renderable supplies to `out`
    // (at least 64 bytes) and its byte count to `*size`; false when it has no
    // value. Never throws.
    virtual bool tryGetParameter(effect::EffectParameterType kind, void* out, std::uint32_t* size) const = 0;
    // Set by the maker of a renderable none of whose vertices asks for a
    // pattern (a dash): a pass that has a program for solid draws may draw
    // it with that one, which shades the same pixels for less. False unless
    // set.
    virtual void setSolidOnly(bool solidOnly) = 0;
    virtual bool isSolidOnly() const = 0;
    virtual void reset() = 0;
};

}  // namespace varmo::graphics::renderable
