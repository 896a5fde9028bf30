#pragma once

#include <memory>

#include "varmo/base/object/IObject.h"
#include "varmo/graphics/buffer/VertexSemantic.h"
#include "varmo/math/algebra/Matrix4T.h"

namespace varmo::graphics::buffer {
class IIndexBuffer;
class IVertexBuffer;
}  // namespace varmo::graphics::buffer

namespace varmo::scene::mesh {

// The part of a scene mesh that its renderables draw from. The scene library
// owns this interface and adds its other operations.
class IMesh : public base::object::IObject {
public:
    // The buffer registered under the semantic; one interleaved buffer is
    // registered under every semantic of its layout.
    virtual std::shared_ptr<graphics::buffer::IVertexBuffer> const& getVertices(
        graphics::buffer::VertexSemantic semantic) const = 0;
    virtual std::shared_ptr<graphics::buffer::IIndexBuffer> const& getIndices() const = 0;
    // The model transform of the shape that owns the mesh.
    virtual math::algebra::Matrix4T<double, double> const& getModelTransform() const = 0;
};

}  // namespace varmo::scene::mesh
