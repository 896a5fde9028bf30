/*
 * Builds shapes and packs vertices and indices for planes, triangles, rings and sprite quads.
 * MakeShape only allocates buffers, renderables, chunks and physics models; the unit plane makers
 * then fill the buffers, set the index ranges and build the physics tree, in that order. Functions
 * given a graphics buffer pack into a temporary array and upload it in one call, while those given
 * a ByteArray append to it and leave the upload to the caller. The vertex writers and index
 * writers agree on a corner order, so neither can change alone.
 */
#include "varmo/geometry/serialization/PrimitiveData.h"

#include <algorithm>

#include "varmo/base/container/ByteArray.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/material/MaterialType.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/graphics/texture/TextureLayer.h"
#include "varmo/image/Color.h"
#include "varmo/image/ImageData.h"
#include "varmo/math/MathConstants.h"
#include "varmo/physics/IPhysicsModel.h"
#include "varmo/physics/bvh/IBoundingVolumeHierachy.h"
#include "varmo/physics/chunk/IChunk.h"
#include "varmo/physics/factory/PhysicsFactory.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/view/IRenderView.h"

namespace varmo::geometry::serialization {

namespace {

using base::container::ByteArray;

// Two triangles over the corners that planeVertices writes: bottom left, bottom right, top right,
// top left. Both run counter-clockwise with y up; 0, 2, 3 is the upper left half and 0, 1, 2 the
// lower right.
constexpr std::uint16_t kPlaneIndices[6] = {0, 2, 3, 0, 1, 2};
// Four separate line segments, two indices each, with 3, 0 closing the square.
constexpr std::uint16_t kOutlineIndices[8] = {0, 1, 1, 2, 2, 3, 3, 0};

// The corners of the unit plane and their texture coordinates.
struct PlaneVertex {
    float x, y, u, v;
};

// s scales the texture coordinates only; the square keeps side 1 around c. v falls as y rises:
// with c (0, 0) and s 1, corner 0 is (-0.5, -0.5) with coordinates (0, 1), and corner 2 is (0.5,
// 0.5) with (1, 0).
void planeVertices(PlaneVertex (&out)[4], float s, PrimitiveData::Vector2 const& c) {
    out[0] = {c.x - 0.5f, c.y - 0.5f, 0.0f, s};
    out[1] = {c.x + 0.5f, c.y - 0.5f, s, s};
    out[2] = {c.x + 0.5f, c.y + 0.5f, s, 0.0f};
    out[3] = {c.x - 0.5f, c.y + 0.5f, 0.0f, 0.0f};
}

void planeIndices(ByteArray& indices, bool outline) {
    for (auto i : kPlaneIndices) {
        indices.writeUint16(i);
    }
    // The outline follows the triangles, so it starts at index 6 and raises the total from 6 to
    // 14. makeUnitPlane's ranges and the upload counts rely on these numbers.
    if (outline) {
        for (auto i : kOutlineIndices) {
            indices.writeUint16(i);
        }
    }
}

std::shared_ptr<ByteArray> bufferSized(std::uint32_t byteLength) { return std::make_shared<ByteArray>(byteLength); }

// A sprite vertex is eight floats, 32 bytes. Callers pass one anchor for the whole quad, so only
// the last four floats differ between its corners.
void spriteVertex(ByteArray& bytes, PrimitiveData::Vector4 const& anchor, float x, float y, float u, float v) {
    bytes.writeFloat32(anchor.x);
    bytes.writeFloat32(anchor.y);
    bytes.writeFloat32(anchor.z);
    bytes.writeFloat32(anchor.w);
    bytes.writeFloat32(x);
    bytes.writeFloat32(y);
    bytes.writeFloat32(u);
    bytes.writeFloat32(v);
}

// Vertex order of a sprite quad: (xa, yb), (xa, ya), (xb, ya), (xb, yb).
template <class Write>
void spriteCorners(PrimitiveData::Vector2 const& pa, PrimitiveData::Vector2 const& pb,
                   PrimitiveData::Vector2 const& ta, PrimitiveData::Vector2 const& tb, Write&& write) {
    // pa goes with ta and pb with tb on each axis, so swapping ta.y and tb.y flips the image
    // without moving the quad. Corners 0 and 2 are the ends of the diagonal that the two triangles
    // of FillSpriteQuadIndices share.
    write(pa.x, pb.y, ta.x, tb.y);
    write(pa.x, pa.y, ta.x, ta.y);
    write(pb.x, pa.y, tb.x, ta.y);
    write(pb.x, pb.y, tb.x, tb.y);
}

}  // namespace

// The view is not used; the shape comes back with no mesh added to it.
std::shared_ptr<scene::node::shape::IShape> PrimitiveData::MakeEmptyShape(view::IRenderView*) {
    return scene::factory::ShapeFactory::CreateShape();
}

namespace {

// The smallest power of two not below n (2 for 0), at most `limit`.
std::uint32_t capacityFor(std::uint32_t n, std::uint32_t limit) {
    if (n == 0) {
        return 2;
    }
    // 64 bits keep the doubling from wrapping: for n above 2^31 a 32-bit capacity would shift to 0
    // and the loop would never end. 14 gives 16, while 4 stays 4 and 1 stays 1.
    std::uint64_t capacity = 1;
    while (capacity < n) {
        capacity <<= 1;
    }
    // The result is below n when n exceeds limit, so callers must keep their counts within it.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(capacity, limit));
}

// The model and its tree get the same boundType. The root is attached without calling build, which
// has to wait until the mesh has its geometry.
std::shared_ptr<physics::IPhysicsModel> makeModel(view::IRenderView* view, physics::PhysicsModelType modelType,
                                                  physics::bvh::BVHType bvhType,
                                                  physics::bound::BoundType boundType) {
    auto model = physics::factory::PhysicsFactory::CreatePhysicsModel(modelType, boundType);
    model->setRoot(physics::factory::PhysicsFactory::CreateBVH(view, bvhType, boundType));
    return model;
}

// Clamping keeps linear filtering from blending in texels of the opposite edge at coordinates 0
// and 1. shared is dereferenced at once, so it must not be null; makeUnitPlane tests its images
// before calling.
std::shared_ptr<graphics::texture::ITexture> makeTexture(graphics::device::IGraphicsDevice* device,
                                                         std::shared_ptr<image::ImageData> const& shared) {
    image::ImageData const& image = *shared;
    auto texture = device->createTexture2D(static_cast<int>(image.getWidth()), static_cast<int>(image.getHeight()),
                                           image.getPixelFormat(), graphics::SamplerFilterType::Linear,
                                           graphics::SamplerFilterType::Linear, graphics::SamplerWrapType::ClampToEdge,
                                           graphics::SamplerWrapType::ClampToEdge, false, true, false);
    texture->upload(shared);
    return texture;
}

using FillPlane = void (*)(std::shared_ptr<graphics::buffer::IVertexBuffer> const&,
                           std::shared_ptr<graphics::buffer::IIndexBuffer> const&, float, PrimitiveData::Vector2 const&,
                           bool);

// The common body of both unit planes. layout and fill must describe the same vertex, because the
// buffer is created from one and written by the other. Any non-zero outlineFlag adds a second
// renderable for the edges, which draws from the same buffers as the plane.
std::shared_ptr<scene::node::shape::IShape> makeUnitPlane(view::IRenderView* view, PrimitiveData::VertexLayout const& layout,
                                                          FillPlane fill, physics::bound::BoundType boundType,
                                                          PrimitiveData::Vector2 const& centre,
                                                          std::shared_ptr<image::ImageData> const& image,
                                                          std::uint32_t outlineFlag,
                                                          std::shared_ptr<image::ImageData> const& outlineImage) {
    bool const outline = outlineFlag != 0;
    auto shape = PrimitiveData::MakeShape(view, 1, layout, 4, outline ? 14 : 6, outline ? 2 : 1,
                                          graphics::PrimitiveType::Triangles, 1, 0, 0, boundType);
    auto const& mesh = shape->getMeshes().front();
    fill(mesh->getVertices(graphics::buffer::VertexSemantic::Position), mesh->getIndices(), 1.0f, centre, outline);
    auto const& chunk = mesh->getChunks().front();
    // The chunk covers the triangles only, which keeps the outline's indices out of the range
    // given to physics.
    chunk->setIndexOffset(0);
    chunk->setIndexLength(6);
    auto const& plane = mesh->getRenderables().front();
    plane->setIndexOffset(0);
    plane->setIndexLength(6);
    auto* device = view->getGraphicsDevice();
    if (image) {
        plane->getMaterial()->addTexture(graphics::texture::TextureLayer::Diffuse, makeTexture(device, image));
    }
    if (outline) {
        auto const& edges = mesh->getRenderables()[1];
        // Indices 6 to 13 are the outline pairs. Lines must replace the Triangles set by
        // MakeShape, or the eight indices would be read in threes.
        edges->setIndexOffset(6);
        edges->setIndexLength(8);
        edges->setPrimitiveType(graphics::PrimitiveType::Lines);
        if (outlineImage) {
            edges->getMaterial()->addTexture(graphics::texture::TextureLayer::Diffuse,
                                             makeTexture(device, outlineImage));
            // White is set only along with a texture; without outlineImage the edges keep the
            // material they were created with.
            edges->getMaterial()->setParameter(graphics::material::MaterialType::DiffuseColor,
                                               graphics::material::IMaterial::Vector4f(1, 1, 1, 1));
        }
    }
    auto const& model = mesh->getPhysicsModel();
    // The tree is built once the geometry and the chunk's range are in place, and the model's
    // bound is updated after the tree it encloses.
    model->getRoot()->build();
    model->updateModelBound();
    return shape;
}

}  // namespace

// Makes meshCount meshes of the same form and leaves their content to the caller: no vertex or
// index is written, no index range is set and no tree is built. Each mesh gets its own buffers, so
// filling one does not touch another.
std::shared_ptr<scene::node::shape::IShape> PrimitiveData::MakeShape(
    view::IRenderView* view, std::uint32_t meshCount, VertexLayout const& layout, std::uint32_t vertexCount,
    std::uint32_t indexCount, std::uint32_t renderableCount, graphics::PrimitiveType primitiveType,
    std::uint32_t chunkCount, physics::PhysicsModelType modelType, physics::bvh::BVHType bvhType,
    physics::bound::BoundType boundType) {
    auto shape = scene::factory::ShapeFactory::CreateShape();
    // Returning before view is used means that a shape without meshes needs no view.
    if (meshCount == 0) {
        return shape;
    }
    auto* device = view->getGraphicsDevice();
    for (std::uint32_t m = 0; m < meshCount; ++m) {
        auto mesh = scene::factory::ShapeFactory::CreateMesh();
        shape->addMesh(mesh);
        // Capacities are rounded up, so draw ranges must come from the real counts and not from
        // the size of the buffer.
        mesh->setVertices(device->createVertexBuffer(layout, graphics::BufferUsageType::StaticDraw,
                                                     capacityFor(vertexCount, VertexMaxSize), true));
        // With 16-bit indices a mesh made here can address vertices 0 to 65535 at most.
        mesh->setIndices(device->createIndexBuffer(graphics::DataType::UInt16, graphics::BufferUsageType::StaticDraw,
                                                   capacityFor(indexCount, IndexMaxSize), true));
        scene::mesh::IMesh::RenderableList renderables;
        for (std::uint32_t r = 0; r < renderableCount; ++r) {
            auto renderable = scene::factory::ShapeFactory::CreateRenderable();
            renderable->setPrimitiveType(primitiveType);
            renderables.push_back(renderable);
        }
        mesh->setRenderables(renderables);
        auto model = makeModel(view, modelType, bvhType, boundType);
        scene::mesh::IMesh::ChunkList chunks;
        for (std::uint32_t c = 0; c < chunkCount; ++c) {
            chunks.push_back(scene::factory::ShapeFactory::CreateChunk(boundType));
        }
        mesh->setChunks(chunks);
        mesh->setPhysicsModel(model);
    }
    return shape;
}

std::shared_ptr<scene::node::shape::IShape> PrimitiveData::MakeXYUnitPlaneShape_PT(
    view::IRenderView* view, physics::bound::BoundType boundType, Vector2 const& centre,
    std::shared_ptr<image::ImageData> const& image, std::uint32_t outline,
    std::shared_ptr<image::ImageData> const& outlineImage) {
    // The fill function has an overload for byte arrays and one for buffers; the FillPlane type
    // selects the buffer one, which uploads. With auto the name would be ambiguous.
    FillPlane const fill = &PrimitiveData::FillXYUnitPlaneVerticeAndIndices_PT;
    return makeUnitPlane(view, graphics::buffer::VertexComponentPreset::GetPT(), fill, boundType, centre, image,
                         outline, outlineImage);
}

std::shared_ptr<scene::node::shape::IShape> PrimitiveData::MakeXYUnitPlaneShape_P4T2(
    view::IRenderView* view, physics::bound::BoundType boundType, Vector2 const& centre,
    std::shared_ptr<image::ImageData> const& image, std::uint32_t outline,
    std::shared_ptr<image::ImageData> const& outlineImage) {
    // The layout and the fill have to be changed together: this fill writes six floats a vertex,
    // against five for PT.
    FillPlane const fill = &PrimitiveData::FillXYUnitPlaneVerticeAndIndices_P4T2;
    return makeUnitPlane(view, graphics::buffer::VertexComponentPreset::GetP4T(), fill, boundType, centre, image,
                         outline, outlineImage);
}

// The new shape draws from the source's buffers and textures but has its own meshes, chunks,
// renderables and physics models. An upload to one of those buffers therefore shows in both
// shapes. build is not called on the new trees.
std::shared_ptr<scene::node::shape::IShape> PrimitiveData::MakeResourceSharedShape(
    view::IRenderView* view, std::shared_ptr<scene::node::shape::IShape> const& source,
    physics::PhysicsModelType modelType, physics::bvh::BVHType bvhType, physics::bound::BoundType boundType) {
    auto shape = scene::factory::ShapeFactory::CreateShape();
    for (auto const& from : source->getMeshes()) {
        auto mesh = scene::factory::ShapeFactory::CreateMesh();
        shape->addMesh(mesh);
        mesh->setVertices(from->getVertices(graphics::buffer::VertexSemantic::Position));
        mesh->setIndices(from->getIndices());
        scene::mesh::IMesh::ChunkList chunks;
        for (auto const& chunk : from->getChunks()) {
            // Chunks are made anew because boundType may differ from the source's; only their
            // index ranges carry over.
            auto copy = scene::factory::ShapeFactory::CreateChunk(boundType);
            copy->setIndexOffset(chunk->getIndexOffset());
            copy->setIndexLength(chunk->getIndexLength());
            chunks.push_back(copy);
        }
        auto model = makeModel(view, modelType, bvhType, boundType);
        mesh->setChunks(chunks);
        mesh->setPhysicsModel(model);
        scene::mesh::IMesh::RenderableList renderables;
        for (auto const& renderable : from->getRenderables()) {
            auto copy = scene::factory::ShapeFactory::CreateRenderable();
            copy->setPrimitiveType(renderable->getPrimitiveType());
            copy->setIndexOffset(renderable->getIndexOffset());
            copy->setIndexLength(renderable->getIndexLength());
            auto const& material = renderable->getMaterial();
            auto const& target = copy->getMaterial();
            // Textures are passed on by pointer, so no image is uploaded again. The keys are cast
            // back to the enums that the setters take.
            for (auto const& [layer, texture] : material->getTextures()) {
                target->addTexture(static_cast<graphics::texture::TextureLayer>(layer), texture);
            }
            for (auto const& [kind, value] : material->getParameterValues()) {
                target->setParameter(static_cast<graphics::material::MaterialType>(kind), value);
            }
            renderables.push_back(copy);
        }
        mesh->setRenderables(renderables);
    }
    return shape;
}

// Appends four vertices of five floats, 80 bytes, with z 0. The indices start at 0 whatever the
// arrays already hold, so the plane must be the first thing in its vertex buffer.
void PrimitiveData::FillXYUnitPlaneVerticeAndIndices_PT(ByteArrayPtr const& vertices, ByteArrayPtr const& indices,
                                                        float s, Vector2 const& centre, bool outline) {
    PlaneVertex corners[4];
    planeVertices(corners, s, centre);
    for (auto const& p : corners) {
        vertices->writeFloat32(p.x);
        vertices->writeFloat32(p.y);
        vertices->writeFloat32(0.0f);
        vertices->writeFloat32(p.u);
        vertices->writeFloat32(p.v);
    }
    planeIndices(*indices, outline);
}

void PrimitiveData::FillXYUnitPlaneVerticeAndIndices_P4T2(ByteArrayPtr const& vertices, ByteArrayPtr const& indices,
                                                          float s, Vector2 const& centre, bool outline) {
    PlaneVertex corners[4];
    planeVertices(corners, s, centre);
    for (auto const& p : corners) {
        vertices->writeFloat32(p.x);
        vertices->writeFloat32(p.y);
        vertices->writeFloat32(0.0f);
        // A w of 1 makes the position a point that a 4 by 4 matrix can translate. It also makes
        // the vertex 24 bytes instead of 20.
        vertices->writeFloat32(1.0f);
        vertices->writeFloat32(p.u);
        vertices->writeFloat32(p.v);
    }
    planeIndices(*indices, outline);
}

void PrimitiveData::FillXYUnitPlaneVerticeAndIndices_PT(
    std::shared_ptr<graphics::buffer::IVertexBuffer> const& vertices,
    std::shared_ptr<graphics::buffer::IIndexBuffer> const& indices, float s, Vector2 const& centre, bool outline) {
    // The temporary arrays are sized in bytes for the whole buffers, whereas upload gets element
    // counts: 4 vertices and 6 or 14 indices.
    auto vertexBytes = bufferSized(vertices->getByteLength());
    auto indexBytes = bufferSized(indices->getByteLength());
    FillXYUnitPlaneVerticeAndIndices_PT(vertexBytes, indexBytes, s, centre, outline);
    vertices->upload(vertexBytes, 0, 4);
    indices->upload(indexBytes, 0, outline ? 14 : 6);
}

void PrimitiveData::FillXYUnitPlaneVerticeAndIndices_P4T2(
    std::shared_ptr<graphics::buffer::IVertexBuffer> const& vertices,
    std::shared_ptr<graphics::buffer::IIndexBuffer> const& indices, float s, Vector2 const& centre, bool outline) {
    auto vertexBytes = bufferSized(vertices->getByteLength());
    auto indexBytes = bufferSized(indices->getByteLength());
    FillXYUnitPlaneVerticeAndIndices_P4T2(vertexBytes, indexBytes, s, centre, outline);
    vertices->upload(vertexBytes, 0, 4);
    indices->upload(indexBytes, 0, outline ? 14 : 6);
}

// Each point becomes five floats, 20 bytes, with the same z and uv throughout, so the buffer needs
// the PT layout and room for all the points. The return value counts vertices, not bytes.
std::uint32_t PrimitiveData::Write2dVerticesToVertexBufferPT(graphics::buffer::IVertexBuffer* buffer,
                                                             std::span<Vector2 const> points, Vector2 const& uv,
                                                             float z, bool upload) {
    auto bytes = bufferSized(buffer->getByteLength());
    for (auto const& p : points) {
        bytes->writeFloat32(p.x);
        bytes->writeFloat32(p.y);
        bytes->writeFloat32(z);
        bytes->writeFloat32(uv.x);
        bytes->writeFloat32(uv.y);
    }
    auto const count = static_cast<std::uint32_t>(points.size());
    if (upload) {
        buffer->upload(bytes, 0, count);
    }
    return count;
}

std::uint32_t PrimitiveData::Write2dVerticesToVertexBufferPT(graphics::buffer::IVertexBuffer* buffer,
                                                             std::span<Vector2 const> points,
                                                             std::span<Vector2 const> uvs, float z, bool upload) {
    auto bytes = bufferSized(buffer->getByteLength());
    // The shorter span decides: 5 points with 4 uvs give 4 vertices, and the returned count is 4.
    // Indices made for these points must stay below that count.
    std::size_t const n = std::min(points.size(), uvs.size());
    for (std::size_t i = 0; i < n; ++i) {
        bytes->writeFloat32(points[i].x);
        bytes->writeFloat32(points[i].y);
        bytes->writeFloat32(z);
        bytes->writeFloat32(uvs[i].x);
        bytes->writeFloat32(uvs[i].y);
    }
    auto const count = static_cast<std::uint32_t>(n);
    if (upload) {
        buffer->upload(bytes, 0, count);
    }
    return count;
}

std::uint32_t PrimitiveData::Write2dTriangleIndicesToIndexBuffer(graphics::buffer::IIndexBuffer* buffer,
                                                                 std::span<Triangle const> triangles, bool upload) {
    auto bytes = bufferSized(buffer->getByteLength());
    auto const count = static_cast<std::uint32_t>(triangles.size() * 3);
    bytes->invalidateBufferSize(count * 2);
    // The index width follows the buffer. Unless its elements are 4 bytes, only the low 16 bits of
    // an index are kept, so vertex 65536 would turn into 0.
    bool const wide = buffer->getElementSize() == 4;
    for (auto const& t : triangles) {
        for (auto i : t) {
            if (wide) {
                bytes->writeUint32(i);
            } else {
                bytes->writeUint16(static_cast<std::uint16_t>(i));
            }
        }
    }
    if (upload) {
        buffer->upload(bytes, 0, count);
    }
    return count;
}

std::uint32_t PrimitiveData::Write2dLineIndicesToIndexBuffer(graphics::buffer::IIndexBuffer* buffer,
                                                             std::span<std::uint32_t const> ring, bool upload) {
    // Fewer than three points enclose no area, so the buffer is left alone and the caller gets 0
    // indices to draw.
    if (ring.size() < 3) {
        return 0;
    }
    auto bytes = bufferSized(buffer->getByteLength());
    auto const points = static_cast<std::uint32_t>(ring.size());
    // Each point starts one edge of two 16-bit indices, 4 bytes: a ring of 5 takes 20.
    bytes->invalidateBufferSize(points * 4);
    for (std::size_t i = 0; i < ring.size(); ++i) {
        bytes->writeUint16(static_cast<std::uint16_t>(ring[i]));
        // The modulo joins the last point to the first, so the ring must not repeat its first
        // point at the end. Ring 4, 7, 9 gives the pairs 4 7, 7 9 and 9 4, six indices.
        bytes->writeUint16(static_cast<std::uint16_t>(ring[(i + 1) % ring.size()]));
    }
    if (upload) {
        buffer->upload(bytes, 0, points * 2);
    }
    return points * 2;
}

// Position and uv share the first four floats and the colour follows as four bytes, 20 bytes a
// vertex. The layout of the target buffer has to match this order.
void PrimitiveData::Write2dVerticesToVertexBufferP4Cb4(ByteArray* bytes, Vector2 const& position, Vector2 const& uv,
                                                       image::Color const& colour) {
    bytes->writeFloat32(position.x);
    bytes->writeFloat32(position.y);
    bytes->writeFloat32(uv.x);
    bytes->writeFloat32(uv.y);
    bytes->writeUint8(colour.getRed());
    bytes->writeUint8(colour.getGreen());
    bytes->writeUint8(colour.getBlue());
    bytes->writeUint8(colour.getAlpha());
}

void PrimitiveData::FillSpriteQuadVertices(ByteArrayPtr const& bytes, Vector4 const& anchor, Vector2 const& pa,
                                           Vector2 const& pb, Vector2 const& ta, Vector2 const& tb) {
    spriteCorners(pa, pb, ta, tb,
                  [&](float x, float y, float u, float v) { spriteVertex(*bytes, anchor, x, y, u, v); });
}

void PrimitiveData::FillSpriteTransformQuadVertices(ByteArrayPtr const& bytes, Vector4 const& anchor,
                                                    Vector2 const& pa, Vector2 const& pb, Vector2 const& ta,
                                                    Vector2 const& tb, Vector2 const& translation,
                                                    Vector2 const& scale, Quaternion const& rotation) {
    spriteCorners(pa, pb, ta, tb, [&](float x, float y, float u, float v) {
        // Scale comes first, then the turn, then the translation, so the scale follows the
        // sprite's own axes and the translation is neither scaled nor turned. Corner (1, 0) with
        // scale (2, 1), a quarter turn taking x to y and translation (5, 0) goes to (2, 0), (0, 2)
        // and (5, 2). The z of a turn out of the plane is dropped.
        Vector3 const turned = rotation * Vector3(x * scale.x, y * scale.y, 0.0f);
        spriteVertex(*bytes, anchor, turned.x + translation.x, turned.y + translation.y, u, v);
    });
}

std::uint32_t PrimitiveData::FillSpriteQuadVertices_P4Cb4(ByteArray* bytes, Vector2 const& pa, Vector2 const& pb,
                                                          Vector2 const& ta, Vector2 const& tb,
                                                          image::Color const& colour) {
    spriteCorners(pa, pb, ta, tb, [&](float x, float y, float u, float v) {
        Write2dVerticesToVertexBufferP4Cb4(bytes, Vector2(x, y), Vector2(u, v), colour);
    });
    // The number of vertices appended, by which a caller can advance its own count.
    return 4;
}

void PrimitiveData::FillSpriteQuadIndices(ByteArrayPtr const& bytes, std::uint32_t quadCount) {
    for (std::uint32_t k = 0; k < quadCount; ++k) {
        // Quad k owns vertices 4k to 4k + 3: quad 1 gives 4, 5, 6, 6, 4, 7. Quad 16383 ends at
        // 65535, the largest 16-bit index, and the next base would wrap to 0, so quadCount must
        // not exceed 16384.
        auto const b = static_cast<std::uint16_t>(4 * k);
        std::uint16_t const quad[6] = {b, static_cast<std::uint16_t>(b + 1), static_cast<std::uint16_t>(b + 2),
                                       static_cast<std::uint16_t>(b + 2), b, static_cast<std::uint16_t>(b + 3)};
        for (auto i : quad) {
            bytes->writeUint16(i);
        }
    }
}

float getArcDegreeToRadian(float degrees) {
    // At most one full turn is taken off: 270 becomes -90 and 180 becomes -180, so input from 0 to
    // just under 360 lands between -180 and just under 180. Negative degrees pass unchanged, and
    // 540 comes out as 180.
    float const folded = degrees >= 180.0f ? degrees - 360.0f : degrees;
    return static_cast<float>(static_cast<double>(folded) * math::DegToRad);
}

}  // namespace varmo::geometry::serialization
