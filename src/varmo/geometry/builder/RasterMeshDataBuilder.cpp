/*
 * Builds the shape data of a raster-mesh tile from its decoded chunks, mesh by mesh. For each mesh
 * the collision positions are read out of the vertex bytes once, as floats, and handed to every
 * entity of that mesh, while each entity gets its own slice of the index bytes. Those reads move
 * the position of byte arrays that the result goes on sharing, so it is put back to 0 before the
 * mesh is stored. A failed range check throws out of the whole build, and no partial tile is
 * returned.
 */
#include "varmo/geometry/builder/RasterMeshDataBuilder.h"

#include <stdexcept>

#include "varmo/base/container/ByteArray.h"
#include "varmo/geometry/serialization/w8q/TileShapeDataBase.h"
#include "varmo/geometry/serialization/w8q/TileShapeRecords.h"
#include "varmo/graphics/buffer/VertexComponent.h"

namespace varmo::geometry::builder {

namespace {

namespace w8q = serialization::w8q;

using CollisionVertex = math::algebra::Vector4T<float, float>;

// The collision position of every whole layout-sized vertex: four T at the
// start of each record of `recordSize` bytes.
template <class T>
std::shared_ptr<w8q::EntityData::VertexList> collisionVertices(MeshVertexData const& mesh,
                                                               unsigned int layoutSize) {
    base::container::ByteArray& bytes = *mesh.vertices;
    // The count comes from the layout's size, but the step between records below is the mesh's own
    // vertexSize. Bytes that make no whole vertex are dropped: 100 bytes at a layout size of 24
    // give 4. A layout size of 0 gives no vertices instead of a division by zero.
    std::uint64_t const count = layoutSize > 0 ? bytes.getLength() / layoutSize : 0;
    auto list = std::make_shared<w8q::EntityData::VertexList>();
    // Has to leave before the range check, where count - 1 would wrap around for an unsigned 0.
    if (count == 0) {
        return list;
    }
    // Checked once for the last record, the one that reaches furthest.
    if (std::uint64_t(mesh.vertexSize) * (count - 1) + 4 * sizeof(T) > bytes.getLength()) {
        throw std::out_of_range("buffer overflow");
    }
    list->reserve(count);
    T position[4];
    for (std::uint64_t i = 0; i < count; ++i) {
        // Every record is sought anew because the read takes only the four T at its start and
        // leaves the position inside the record.
        bytes.setPosition(static_cast<unsigned int>(mesh.vertexSize * i));
        bytes.readBuffer(position, 0, sizeof(position));
        list->emplace_back(static_cast<float>(position[0]), static_cast<float>(position[1]),
                           static_cast<float>(position[2]), static_cast<float>(position[3]));
    }
    return list;
}

// The indices of [offset, offset + length); an end past 65535 wraps below
// the offset and gives none.
std::vector<std::uint16_t> collisionIndices(base::container::ByteArray& indices, EntityData const& entity) {
    // For example offset 65000 and length 1000 add up to 66000, which the mask turns into 464:
    // below the offset, so the list stays empty. A length of 0 ends at the offset and gives none
    // either.
    unsigned int const end = (unsigned(entity.indexOffset) + entity.indexLength) & 0xFFFFu;
    std::vector<std::uint16_t> list;
    if (end <= entity.indexOffset) {
        return list;
    }
    // An index takes two bytes and `end` is exclusive: offset 6 with length 3 ends at 9 and needs
    // 18 bytes.
    if (2ull * end > indices.getLength()) {
        throw std::out_of_range("buffer overflow");
    }
    list.resize(end - entity.indexOffset);
    indices.setPosition(2u * entity.indexOffset);
    indices.readBuffer(list.data(), 0, static_cast<unsigned int>(2 * list.size()));
    return list;
}

}  // namespace

template <class T>
std::shared_ptr<serialization::IShapeData> RasterMeshDataBuilder<T>::BuildRasterMeshData(
    RasterMeshData const& input) {
    auto data = std::make_shared<w8q::RasterMeshShapeData>();
    data->setTileKey(input.tileKey);
    // Without a layout the meshes are left out, but the textures and labels below are still
    // carried over.
    if (input.vertexLayout) {
        auto const layoutSize = static_cast<unsigned int>(input.vertexLayout->getVertexSize());
        for (auto const& [name, meshes] : input.meshes) {
            auto& list = data->getMeshes()[name];
            for (auto const& mesh : meshes) {
                w8q::RasterMeshData made(w8q::BufferSet(input.vertexLayout, mesh.vertices, mesh.indices));
                made.boundMin = mesh.boundMin;
                made.boundMax = mesh.boundMax;
                // Runs for a mesh without entities too, so vertex records that are too short throw
                // in any case, and `vertices` must not be null.
                auto const vertices = collisionVertices<T>(mesh, layoutSize);
                for (auto const& entity : mesh.entities) {
                    w8q::EntityData record;
                    record.indexOffset = entity.indexOffset;
                    record.indexLength = entity.indexLength;
                    record.boundMin = entity.boundMin;
                    record.boundMax = entity.boundMax;
                    record.tags = entity.tags;
                    record.collisionVertices = vertices;
                    record.collisionIndices = collisionIndices(*mesh.indices, entity);
                    made.bufferSet.entities.push_back(std::move(record));
                }
                mesh.indices->setPosition(0);
                mesh.vertices->setPosition(0);
                for (auto const& renderable : mesh.renderables) {
                    w8q::RenderableData record;
                    record.indexOffset = renderable.indexOffset;
                    record.indexLength = renderable.indexLength;
                    for (std::uint16_t const id : renderable.textureIds) {
                        record.textures.push_back(w8q::TextureIndex{0, id});
                    }
                    made.bufferSet.renderables.push_back(std::move(record));
                }
                list.push_back(std::move(made));
            }
        }
    }
    for (auto const& [id, texture] : input.textures) {
        w8q::TextureData& record = data->getTextures()[id];
        // An image that could not be decoded arrives as null and is passed on that way; its id
        // still gets an entry.
        record.image = texture.image;
        record.kind = texture.kind;
        for (std::size_t k = 0; k < texture.parameters.size(); ++k) {
            record.parameters[k] = texture.parameters[k];
        }
    }
    data->getLabels() = input.labels;
    return data;
}

// The member is defined in this source file, so another T needs a line here and its extern
// counterpart in the header, or its callers will not link.
template class RasterMeshDataBuilder<float>;
template class RasterMeshDataBuilder<short>;

}  // namespace varmo::geometry::builder
