#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>

#include "varmo/base/container/ByteArray.h"
#include "varmo/common/Log.h"
#include "varmo/geometry/builder/TileDataInput.h"
#include "varmo/geometry/serialization/ChunkBase.h"
#include "varmo/geometry/serialization/w8q/ChunkGroupSupport.h"
#include "varmo/graphics/buffer/VertexComponent.h"

namespace varmo::geometry::serialization::w8q {

// The tag record of raster meshes and their entities: an entry count, then
// per entry a key byte, a value-type byte and the value. Raster tiles carry
// no tag that anything reads: the record is read for its length.
struct RasterMeshTag {
    static void fromByteArray(base::container::ByteArray* bytes);
};

// Decodes the `length` image bytes at the array's position into a texture
// image without moving the position: RGB into RGB565, RGBA into RGBA4444,
// other formats as decoded. Null, with a log line, when the image cannot be
// decoded or is larger than a tile texture may be.
std::shared_ptr<image::ImageData> DecodeTileTexture(base::container::ByteArray const& bytes,
                                                    unsigned int length);

// A tile texture's side is at most this: a few header bytes could otherwise
// ask for a bitmap of a gigabyte.
inline constexpr unsigned int kMaxTileTextureSide = 4096;

// One textured mesh: its vertex and index bytes, copied unread, its pickable
// entities and its draw ranges with the ids of the textures they draw.
template <class Coordinate, class Value>
class RasterMeshChunk : public ChunkBase<Coordinate, Value, builder::RasterMeshData> {
    using Base = ChunkBase<Coordinate, Value, builder::RasterMeshData>;

public:
    static constexpr std::uint16_t kType = 2100;

    RasterMeshChunk(ChunkOption const* option, builder::RasterMeshData* input, view::IRenderView const* view)
        : Base(kType, option, input, view) {}

    void fromByteArray(base::container::ByteArray* bytes, style::IStylesSet&) override {
        bytes->readUTF8(&this->_name);
        builder::MeshVertexData mesh;
        mesh.vertexSize = bytes->readUint8();
        mesh.vertexCount = bytes->readUint16();
        mesh.indexCount = bytes->readUint16();
        mesh.boundMin = readFloat3(bytes);
        mesh.boundMax = readFloat3(bytes);
        // The records are drawn and read for collision in the layout of the
        // tile's header: records of another size would be cut wrongly.
        auto const layoutSize = static_cast<unsigned int>(this->_input->vertexLayout->getVertexSize());
        if (mesh.vertexSize != layoutSize) {
            common::log2Error(common::kTagCore,
                              "%s, w8q raster mesh with %u-byte vertices skipped (the layout has %u)",
                              this->_name.c_str(), static_cast<unsigned int>(mesh.vertexSize), layoutSize);
            throw RefusedChunk();
        }
        mesh.vertices = copyBytes(bytes, mesh.vertexSize * mesh.vertexCount);
        mesh.indices = copyBytes(bytes, 2u * mesh.indexCount);
        // An index past the vertices would be drawn from outside the vertex
        // buffer and picked from outside the collision vertices.
        for (unsigned int i = 0; i < mesh.indexCount; ++i) {
            unsigned int const index = mesh.indices->readUint16();
            if (index >= mesh.vertexCount) {
                common::log2Error(common::kTagCore,
                                  "%s, w8q raster mesh with index %u of %u vertices skipped",
                                  this->_name.c_str(), index, mesh.vertexCount);
                throw RefusedChunk();
            }
        }
        RasterMeshTag::fromByteArray(bytes);
        unsigned int const entityCount = bytes->readUint16();
        for (unsigned int i = 0; i < entityCount; ++i) {
            builder::EntityData entity;
            entity.indexOffset = bytes->readUint16();
            entity.indexLength = bytes->readUint16();
            entity.boundMin = readFloat3(bytes);
            entity.boundMax = readFloat3(bytes);
            RasterMeshTag::fromByteArray(bytes);
            mesh.entities.push_back(std::move(entity));
        }
        mesh.vertices->setPosition(0);
        mesh.indices->setPosition(0);
        unsigned int const renderableCount = bytes->readUint16();
        for (unsigned int i = 0; i < renderableCount; ++i) {
            builder::RenderableData renderable;
            bytes->readUint8();
            renderable.indexOffset = bytes->readUint16();
            renderable.indexLength = bytes->readUint16();
            // Key byte and four floats each; nothing maps the keys to shader
            // values.
            unsigned int const parameterCount = bytes->readUint8();
            SkipPayload(bytes, parameterCount * 17u);
            unsigned int const textureCount = bytes->readUint8();
            for (unsigned int t = 0; t < textureCount; ++t) {
                renderable.textureIds.push_back(bytes->readUint8());
            }
            mesh.renderables.push_back(std::move(renderable));
        }
        this->_input->meshes[this->_name].push_back(std::move(mesh));
    }

private:
    static math::algebra::Vector3T<float, float> readFloat3(base::container::ByteArray* bytes) {
        float const x = bytes->readFloat32();
        float const y = bytes->readFloat32();
        float const z = bytes->readFloat32();
        return {x, y, z};
    }

    // The next `count` bytes in an array of their own, positioned at 0; the
    // count is checked against what remains before anything is allocated.
    static std::shared_ptr<base::container::ByteArray> copyBytes(base::container::ByteArray* bytes,
                                                                 unsigned int count) {
        if (count > bytes->getAvailLength()) {
            throw std::out_of_range("buffer overflow");
        }
        auto copy = std::make_shared<base::container::ByteArray>(count);
        bytes->readByteArray(copy.get(), count);
        copy->setPosition(0);
        return copy;
    }
};

// One encoded texture image with its id and kind. Its stored type is the
// raster mesh's; its payload has no name.
template <class Coordinate, class Value>
class TextureChunk : public ChunkBase<Coordinate, Value, builder::RasterMeshData> {
    using Base = ChunkBase<Coordinate, Value, builder::RasterMeshData>;

public:
    static constexpr std::uint16_t kType = 2110;

    TextureChunk(ChunkOption const* option, builder::RasterMeshData* input, view::IRenderView const* view)
        : Base(RasterMeshChunk<Coordinate, Value>::kType, option, input, view) {}

    void fromByteArray(base::container::ByteArray* bytes, style::IStylesSet&) override {
        std::uint16_t const id = bytes->readUint8();
        builder::TextureData texture;
        texture.kind = bytes->readUint8();
        for (auto& parameter : texture.parameters) {
            parameter = bytes->readUint8();
        }
        bytes->readUint8();
        std::uint32_t const length = bytes->readUint32();
        if (length > bytes->getAvailLength()) {
            throw std::out_of_range("buffer overflow");
        }
        unsigned int const start = bytes->getPosition();
        texture.image = DecodeTileTexture(*bytes, length);
        bytes->setPosition(start + length);
        this->_input->textures[id] = std::move(texture);
    }
};

}  // namespace varmo::geometry::serialization::w8q
