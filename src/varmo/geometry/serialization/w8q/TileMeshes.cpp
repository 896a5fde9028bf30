#include "varmo/geometry/serialization/w8q/TileMeshes.h"

#include <algorithm>

#include "varmo/geometry/style/IStyles.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/material/MaterialType.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/graphics/texture/TextureLayer.h"
#include "varmo/image/ImageData.h"
#include "varmo/physics/IPhysicsModel.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/physics/bvh/IBoundingVolumeHierachy.h"
#include "varmo/physics/chunk/IChunk.h"
#include "varmo/physics/factory/BoundFactory.h"
#include "varmo/physics/factory/PhysicsFactory.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/view/IRenderView.h"

namespace varmo::geometry::serialization::w8q {

namespace {

using Vector3d = physics::bound::IBoundingVolume::Vector3;

constexpr physics::PhysicsModelType kTrianglesModel = 0;
constexpr physics::bvh::BVHType kDefaultHierarchy = 0;
constexpr physics::bound::BoundType kBoxBound = 2;

// A tile's buffers are written once and never grow, so their stores hold
// the data and no more: the driver clears every byte of a new store, and on
// a dense tile rounding up to a power of two cleared a third again as much.
// At least one element, so that no store is empty.
unsigned storeElements(std::uint32_t k) { return std::max<std::uint32_t>(k, 1); }

// Uploads the first `count` elements of `source` straight from its bytes and
// leaves it positioned after them, as a reader of those bytes would.
template <class Buffer>
void uploadLeading(Buffer& buffer, std::shared_ptr<base::container::ByteArray> const& source, unsigned count,
                   unsigned elementSize) {
    unsigned const end = count * elementSize;
    // Fails as reading bytes past the valid ones would.
    source->setPosition(end);
    buffer.upload(source, 0, count);
    source->setPosition(end);
}

// How much of [offset, offset + length) lies within the uploaded indices:
// whatever lies past them would draw or test what the buffer holds there.
std::uint32_t clippedLength(std::uint32_t offset, std::uint32_t length, std::uint32_t uploaded) {
    if (offset >= uploaded) {
        return 0;
    }
    return std::min(length, uploaded - offset);
}

std::uint32_t uploadedIndices(BufferSet const& set) { return std::min(set.indexCount, kMaxUploadedElements); }

}  // namespace

std::shared_ptr<scene::mesh::IMesh> _MakeMeshWithVertexAndIndex(view::IRenderView* view, BufferSet const& set,
                                                                std::string const& name) {
    auto mesh = scene::factory::ShapeFactory::CreateMesh();
    auto* device = view->getGraphicsDevice();

    std::uint32_t const n = std::min(set.vertexCount, kMaxUploadedElements);
    auto vertices = device->createVertexBuffer(set.vertexLayout, graphics::BufferUsageType::StaticDraw,
                                               storeElements(n), true);
    auto const vertexSize = static_cast<unsigned>(set.vertexLayout->getVertexSize());
    uploadLeading(*vertices, set.vertices, n, vertexSize);
    mesh->setVertices(vertices);

    std::uint32_t const m = uploadedIndices(set);
    auto indices = device->createIndexBuffer(graphics::DataType::UInt16, graphics::BufferUsageType::StaticDraw,
                                             storeElements(m), true);
    uploadLeading(*indices, set.indices, m, 2);
    mesh->setIndices(indices);

    mesh->setName(name);
    return mesh;
}

namespace {

// One renderable per draw range of the set, drawn with the given primitive
// type and a white diffuse colour; `bindTextures` gives each material its
// textures and answers whether the range is drawn at all.
template <class BindTextures>
void addRenderables(scene::mesh::IMesh& mesh, BufferSet const& set, graphics::PrimitiveType primitiveType,
                    BindTextures const& bindTextures) {
    std::uint32_t const uploaded = uploadedIndices(set);
    for (auto const& data : set.renderables) {
        auto renderable = scene::factory::ShapeFactory::CreateRenderable();
        auto const& material = renderable->getMaterial();
        if (!bindTextures(*material, data)) {
            continue;
        }
        mesh.addRenderable(renderable);
        renderable->setPrimitiveType(primitiveType);
        renderable->setIndexOffset(data.indexOffset);
        renderable->setIndexLength(clippedLength(data.indexOffset, data.indexLength, uploaded));
        renderable->setSolidOnly(data.solidOnly);
        for (auto const& parameter : data.parameters) {
            renderable->setParameter(parameter.kind, parameter.value);
        }
        material->setParameter(graphics::material::MaterialType::DiffuseColor,
                               graphics::material::IMaterial::Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    }
}

// Gives the mesh its triangle model: one chunk per entity, made by
// `makeChunk`(entity, its bound), or one chunk over all uploaded indices
// with the box from `wholeMin` to `wholeMax` when there is none.
template <class MakeChunk>
void addCollision(view::IRenderView* view, scene::mesh::IMesh* mesh, BufferSet const& set, Vector3d const& wholeMin,
                  Vector3d const& wholeMax, MakeChunk const& makeChunk) {
    auto model = physics::factory::PhysicsFactory::CreatePhysicsModel(kTrianglesModel, kBoxBound);
    auto hierarchy = physics::factory::PhysicsFactory::CreateBVH(view, kDefaultHierarchy, kBoxBound);
    std::uint32_t const uploaded = uploadedIndices(set);
    if (set.entities.empty()) {
        auto chunk = scene::factory::ShapeFactory::CreateChunk(kBoxBound);
        mesh->addChunk(chunk);
        chunk->setIndexOffset(0);
        chunk->setIndexLength(uploaded);
        chunk->getBound()->fromExtremes(wholeMin, wholeMax);
    } else {
        // The chunks take over the collision lists of a set that is asked
        // for its shape once.
        auto& entities = const_cast<std::vector<EntityData>&>(set.entities);
        for (auto& entity : entities) {
            auto bound = physics::factory::BoundFactory::CreateBoundingVolume(kBoxBound);
            bound->fromExtremes(Vector3d(entity.boundMin.x, entity.boundMin.y, entity.boundMin.z),
                                Vector3d(entity.boundMax.x, entity.boundMax.y, entity.boundMax.z));
            auto chunk = makeChunk(entity, bound);
            mesh->addChunk(chunk);
            chunk->setIndexOffset(entity.indexOffset);
            chunk->setIndexLength(clippedLength(entity.indexOffset, entity.indexLength, uploaded));
            FillChunkTag(chunk.get(), entity.tags);
        }
    }
    model->setRoot(hierarchy);
    mesh->setPhysicsModel(model);
}

Vector3d widened(math::algebra::Vector3T<float, float> const& v) { return Vector3d(v.x, v.y, v.z); }

}  // namespace

std::shared_ptr<scene::mesh::IMesh> MakeVectorMesh(view::IRenderView* view, BufferSet const& set,
                                                   std::string const& name, graphics::PrimitiveType primitiveType,
                                                   double const& halfExtent) {
    auto mesh = _MakeMeshWithVertexAndIndex(view, set, name);
    auto* device = view->getGraphicsDevice();
    addRenderables(*mesh, set, primitiveType, [device](graphics::material::IMaterial& material,
                                                        RenderableData const& data) {
        // A material holds one texture per layer: the first reference binds
        // the palette, further ones would be refused.
        for (auto const& texture : data.textures) {
            if (texture.kind != 0 || data.styles == nullptr) {
                continue;
            }
            if (auto palette = data.styles->getTexture(device)) {
                material.addTexture(graphics::texture::TextureLayer::Diffuse, palette);
                return true;
            }
        }
        return true;
    });
    MakeVectorMeshBVH(view, mesh.get(), set, halfExtent);
    return mesh;
}

void MakeVectorMeshBVH(view::IRenderView* view, scene::mesh::IMesh* mesh, BufferSet const& set,
                       double const& halfExtent) {
    addCollision(view, mesh, set, Vector3d(-halfExtent, -halfExtent, 0.0), Vector3d(halfExtent, halfExtent, 1.0),
                 [](EntityData& entity, std::shared_ptr<physics::bound::IBoundingVolume> const& bound) {
                     scene::factory::ShapeFactory::VertexList empty;
                     auto* vertices = entity.collisionVertices ? entity.collisionVertices.get() : &empty;
                     return scene::factory::ShapeFactory::CreateChunk(vertices, &entity.collisionIndices, bound);
                 });
}

std::map<std::uint16_t, GraphicsTextureData> MakeTexture(view::IRenderView* view,
                                                         std::map<std::uint16_t, TextureData> const& textures) {
    std::map<std::uint16_t, GraphicsTextureData> made;
    auto* device = view->getGraphicsDevice();
    for (auto const& [id, data] : textures) {
        // An image that could not be decoded has nothing to upload.
        if (data.kind != 1 || !data.image || data.image->getWidth() == 0 || data.image->getHeight() == 0) {
            continue;
        }
        auto texture = device->createTexture2D(
            static_cast<int>(data.image->getWidth()), static_cast<int>(data.image->getHeight()),
            data.image->getPixelFormat(), graphics::SamplerFilterType::Linear, graphics::SamplerFilterType::Linear,
            graphics::SamplerWrapType::ClampToEdge, graphics::SamplerWrapType::ClampToEdge, false, true, false);
        texture->upload(data.image);
        made.emplace(id, GraphicsTextureData{std::move(texture), graphics::texture::TextureLayer::Diffuse});
    }
    return made;
}

std::shared_ptr<scene::mesh::IMesh> MakeRasterMesh(view::IRenderView* view, RasterMeshData const& data,
                                                   std::map<std::uint16_t, GraphicsTextureData> const& textures,
                                                   std::string const& name, double const& halfExtent) {
    auto mesh = _MakeMeshWithVertexAndIndex(view, data.bufferSet, name);
    addRenderables(*mesh, data.bufferSet, graphics::PrimitiveType::Triangles,
                   [&textures](graphics::material::IMaterial& material, RenderableData const& renderable) {
                       // A material holds one texture per layer: the first
                       // id with a texture binds, later ones would be refused.
                       for (auto const& index : renderable.textures) {
                           auto const found = textures.find(index.id);
                           if (found != textures.end() && found->second.texture &&
                               !material.getTexture(found->second.layer)) {
                               material.addTexture(found->second.layer, found->second.texture);
                           }
                       }
                       // A range whose image did not decode is not drawn:
                       // without a texture of its own it would sample
                       // whatever another tile left bound. The map's
                       // background shows through.
                       return material.getTexture(graphics::texture::TextureLayer::Diffuse) != nullptr;
                   });
    MakeRasterMeshBVH(view, mesh.get(), data, halfExtent);
    return mesh;
}

void MakeRasterMeshBVH(view::IRenderView* view, scene::mesh::IMesh* mesh, RasterMeshData const& data,
                       double const&) {
    addCollision(view, mesh, data.bufferSet, widened(data.boundMin), widened(data.boundMax),
                 [](EntityData& entity, std::shared_ptr<physics::bound::IBoundingVolume> const& bound) {
                     auto vertices = entity.collisionVertices
                                         ? entity.collisionVertices
                                         : std::make_shared<scene::factory::ShapeFactory::VertexList>();
                     return scene::factory::ShapeFactory::CreateSharedVerticesChunk(vertices,
                                                                                   &entity.collisionIndices, bound);
                 });
}

void FillChunkTag(physics::chunk::IChunk* chunk, std::map<std::string, std::string> const& tags) {
    if (auto it = tags.find("id"); it != tags.end()) {
        chunk->setId(it->second);
    }
    static constexpr std::pair<char const*, std::uint32_t> kInfos[] = {
        {"type", 0}, {"zone_info", 1}, {"zone_linking_info", 2}};
    for (auto const& [key, slot] : kInfos) {
        if (auto it = tags.find(key); it != tags.end()) {
            chunk->setTagInfo(slot, it->second);
        }
    }
}

}  // namespace varmo::geometry::serialization::w8q
