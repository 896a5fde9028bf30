#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "varmo/graphics/GraphicsEnums.h"
#include "varmo/math/algebra/QuaternionT.h"
#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/math/algebra/Vector4T.h"
#include "varmo/physics/PhysicsModelType.h"
#include "varmo/physics/bound/BoundType.h"
#include "varmo/physics/bvh/BVHType.h"

namespace varmo::base::container {
class ByteArray;
}
namespace varmo::graphics::buffer {
class IIndexBuffer;
class IVertexBuffer;
class VertexComponent;
}  // namespace varmo::graphics::buffer
namespace varmo::image {
class Color;
class ImageData;
}  // namespace varmo::image
namespace varmo::scene::node::shape {
class IShape;
}
namespace varmo::view {
class IRenderView;
}

namespace varmo::geometry::serialization {

// The largest vertex and index buffer capacities a made shape asks for.
inline constexpr std::uint32_t VertexMaxSize = 65535;
inline constexpr std::uint32_t IndexMaxSize = 65535;

// Geometry made without a file: the empty shape, shape skeletons, the unit
// square of the XY plane, shapes sharing another's buffers, 2-D vertices and
// indices, and screen-space sprite quads. Vertex
// floats are 32-bit, indices 16-bit unless an index buffer says otherwise.
class PrimitiveData {
public:
    using Vector2 = math::algebra::Vector2T<float, float>;
    using Vector3 = math::algebra::Vector3T<float, float>;
    using Vector4 = math::algebra::Vector4T<float, float>;
    using Quaternion = math::algebra::QuaternionT<float, float>;
    using Triangle = std::array<std::uint32_t, 3>;
    using ByteArrayPtr = std::shared_ptr<base::container::ByteArray>;
    using VertexLayout = std::shared_ptr<graphics::buffer::VertexComponent const>;

    // A shape without meshes; the view is not used.
    static std::shared_ptr<scene::node::shape::IShape> MakeEmptyShape(view::IRenderView* view);
    // A shape of `meshCount` meshes, each with empty static-draw buffers of
    // power-of-two capacities (2 at least, VertexMaxSize and IndexMaxSize at
    // most; 16-bit indices), `renderableCount` renderables of the primitive
    // type, and a physics model of `chunkCount` collision chunks under a
    // hierarchy of the given kinds.
    static std::shared_ptr<scene::node::shape::IShape> MakeShape(
        view::IRenderView* view, std::uint32_t meshCount, VertexLayout const& layout, std::uint32_t vertexCount,
        std::uint32_t indexCount, std::uint32_t renderableCount, graphics::PrimitiveType primitiveType,
        std::uint32_t chunkCount, physics::PhysicsModelType modelType, physics::bvh::BVHType bvhType,
        physics::bound::BoundType boundType);
    // The unit plane at `centre` as a textured shape: renderable 0 draws its
    // triangles with `image` on the diffuse layer; a non-zero outline adds
    // renderable 1, the outline as lines, with `outlineImage`.
    static std::shared_ptr<scene::node::shape::IShape> MakeXYUnitPlaneShape_PT(
        view::IRenderView* view, physics::bound::BoundType boundType, Vector2 const& centre,
        std::shared_ptr<image::ImageData> const& image, std::uint32_t outline,
        std::shared_ptr<image::ImageData> const& outlineImage);
    static std::shared_ptr<scene::node::shape::IShape> MakeXYUnitPlaneShape_P4T2(
        view::IRenderView* view, physics::bound::BoundType boundType, Vector2 const& centre,
        std::shared_ptr<image::ImageData> const& image, std::uint32_t outline,
        std::shared_ptr<image::ImageData> const& outlineImage);
    // A new shape over the very vertex and index buffers of `source`, with
    // its own renderables (same ranges, textures and parameters) and its own
    // collision chunks and physics model.
    static std::shared_ptr<scene::node::shape::IShape> MakeResourceSharedShape(
        view::IRenderView* view, std::shared_ptr<scene::node::shape::IShape> const& source,
        physics::PhysicsModelType modelType, physics::bvh::BVHType bvhType, physics::bound::BoundType boundType);


    // The unit square centred on `centre` with texture coordinate scale `s`:
    // 4 vertices (x, y, z, u, v; or x, y, z, 1, u, v for P4T2) and the indices
    // 0, 2, 3, 0, 1, 2, followed with the outline by 0, 1, 1, 2, 2, 3, 3, 0.
    // Appended at the arrays' positions.
    static void FillXYUnitPlaneVerticeAndIndices_PT(ByteArrayPtr const& vertices, ByteArrayPtr const& indices, float s,
                                                    Vector2 const& centre, bool outline);
    static void FillXYUnitPlaneVerticeAndIndices_P4T2(ByteArrayPtr const& vertices, ByteArrayPtr const& indices,
                                                      float s, Vector2 const& centre, bool outline);
    // The same into buffers: arrays of the buffers' byte lengths, uploaded
    // from element 0 (4 vertices, 6 or 14 indices).
    static void FillXYUnitPlaneVerticeAndIndices_PT(std::shared_ptr<graphics::buffer::IVertexBuffer> const& vertices,
                                                    std::shared_ptr<graphics::buffer::IIndexBuffer> const& indices,
                                                    float s, Vector2 const& centre, bool outline);
    static void FillXYUnitPlaneVerticeAndIndices_P4T2(
        std::shared_ptr<graphics::buffer::IVertexBuffer> const& vertices,
        std::shared_ptr<graphics::buffer::IIndexBuffer> const& indices, float s, Vector2 const& centre, bool outline);

    // The 2-D writers fill a temporary array of the buffer's byte length from
    // its start, upload it from element 0 when `upload`, and return how many
    // vertices or indices they wrote. Writing past the buffer's byte length
    // throws "buffer overflow".
    //
    // Every point gets the one texture coordinate.
    static std::uint32_t Write2dVerticesToVertexBufferPT(graphics::buffer::IVertexBuffer* buffer,
                                                         std::span<Vector2 const> points, Vector2 const& uv, float z,
                                                         bool upload);
    // Point i gets texture coordinate i; only as many points as both ranges
    // hold are written.
    static std::uint32_t Write2dVerticesToVertexBufferPT(graphics::buffer::IVertexBuffer* buffer,
                                                         std::span<Vector2 const> points,
                                                         std::span<Vector2 const> uvs, float z, bool upload);
    // 32-bit indices when the buffer's elements are 4 bytes, else 16-bit.
    static std::uint32_t Write2dTriangleIndicesToIndexBuffer(graphics::buffer::IIndexBuffer* buffer,
                                                             std::span<Triangle const> triangles, bool upload);
    // The closed line list of a ring of at least 3 points; nothing for fewer.
    static std::uint32_t Write2dLineIndicesToIndexBuffer(graphics::buffer::IIndexBuffer* buffer,
                                                         std::span<std::uint32_t const> ring, bool upload);
    // x, y, u, v as floats, then the colour's red, green, blue and alpha bytes.
    static void Write2dVerticesToVertexBufferP4Cb4(base::container::ByteArray* bytes, Vector2 const& position,
                                                   Vector2 const& uv, image::Color const& colour);

    // The quad of corners pa and pb, texture corners ta and tb, as four
    // vertices (xa, yb), (xa, ya), (xb, ya), (xb, yb); each sprite vertex is
    // the anchor, the corner and its texture coordinate (32 bytes).
    static void FillSpriteQuadVertices(ByteArrayPtr const& bytes, Vector4 const& anchor, Vector2 const& pa,
                                       Vector2 const& pb, Vector2 const& ta, Vector2 const& tb);
    // As above, each corner c made rotation * (c.x * scale.x, c.y * scale.y, 0)
    // + translation first.
    static void FillSpriteTransformQuadVertices(ByteArrayPtr const& bytes, Vector4 const& anchor, Vector2 const& pa,
                                                Vector2 const& pb, Vector2 const& ta, Vector2 const& tb,
                                                Vector2 const& translation, Vector2 const& scale,
                                                Quaternion const& rotation);
    // The quad in P4Cb4 vertices of one colour; returns 4.
    static std::uint32_t FillSpriteQuadVertices_P4Cb4(base::container::ByteArray* bytes, Vector2 const& pa,
                                                      Vector2 const& pb, Vector2 const& ta, Vector2 const& tb,
                                                      image::Color const& colour);
    // Quad k: b, b + 1, b + 2, b + 2, b, b + 3 with b = 4k in 16 bits.
    static void FillSpriteQuadIndices(ByteArrayPtr const& bytes, std::uint32_t quadCount);
};

// Degrees to radians, folding [180, 360) onto [-180, 0).
float getArcDegreeToRadian(float degrees);

}  // namespace varmo::geometry::serialization
