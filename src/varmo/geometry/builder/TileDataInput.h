#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "varmo/geometry/buffer/DFVertexT.h"
#include "varmo/geometry/buffer/VectorMeshBufferT.h"
#include "varmo/geometry/builder/PackedBuffers.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/scene/terrain/TileKey.h"

namespace varmo::scene::label {
struct Labels;
}
namespace varmo::base::container {
class ByteArray;
}
namespace varmo::image {
class ImageData;
}
namespace varmo::geometry::style {
class IStyles;
class IStylesSet;
}
namespace varmo::graphics::buffer {
class VertexComponent;
}

namespace varmo::geometry::builder {

using LabelsTable = std::map<std::string, std::shared_ptr<scene::label::Labels>>;
using VertexLayout = std::shared_ptr<graphics::buffer::VertexComponent const>;

// What the chunks of a vector tile decode, for the vector data builder.
template <class T>
struct VectorDataT {
    // The line and polygon buffers of each styles name, in filing order.
    std::map<std::string, std::vector<buffer::DFBufferT<T>>> buffers;
    // The blocks of each styles name filed straight as its chunks are read
    // (the tile readers); packed before `buffers` of the same name.
    std::map<std::string, PackedBuffers> packed;
    // The payload bytes of the chunk being read; 0 when unknown.
    std::uint32_t chunkBytes = 0;
    LabelsTable labels;
    std::shared_ptr<style::IStylesSet> stylesSet;
    // Groups that come with the buffers, looked up before the styles set: a
    // build keeps its group even when the group leaves the set meanwhile.
    std::map<std::string, std::shared_ptr<style::IStyles>> palettes;
    VertexLayout vertexLayout;
    scene::terrain::TileKey tileKey{0, 0, 0};
};

// What the chunks of a vector-mesh tile decode: triangle and outline layouts.
template <class T>
struct VectorMeshDataT {
    // The building and polygon-mesh buffers of each styles name, one per
    // feature, in filing order.
    std::map<std::string, std::vector<buffer::VectorMeshBufferT<T>>> buffers;
    LabelsTable labels;
    std::shared_ptr<style::IStylesSet> stylesSet;
    VertexLayout vertexLayout;
    VertexLayout outlineVertexLayout;
    scene::terrain::TileKey tileKey{0, 0, 0};
};

// One pickable feature of a raster mesh: a range of the mesh's indices.
struct EntityData {
    std::uint16_t indexOffset = 0;
    std::uint16_t indexLength = 0;
    math::algebra::Vector3T<float, float> boundMin;
    math::algebra::Vector3T<float, float> boundMax;
    // Raster chunks drop their entities' tags.
    std::map<std::string, std::string> tags;
};

// One draw range of a raster mesh and the textures it names, in file order.
struct RenderableData {
    std::uint16_t indexOffset = 0;
    std::uint16_t indexLength = 0;
    std::vector<std::uint16_t> textureIds;
};

// One mesh as one raster-mesh chunk holds it; the bytes are the chunk's,
// unread, positioned at 0.
struct MeshVertexData {
    std::uint16_t vertexSize = 0;
    std::uint32_t vertexCount = 0;
    std::uint32_t indexCount = 0;
    math::algebra::Vector3T<float, float> boundMin;
    math::algebra::Vector3T<float, float> boundMax;
    std::shared_ptr<base::container::ByteArray> vertices;
    std::shared_ptr<base::container::ByteArray> indices;
    std::vector<EntityData> entities;
    std::vector<RenderableData> renderables;
};

// One texture chunk: its decoded image (null when the image could not be
// decoded), its kind (1: colour texture) and four bytes carried unused.
struct TextureData {
    std::shared_ptr<image::ImageData> image;
    std::uint32_t kind = 0;
    std::array<std::uint8_t, 4> parameters{0, 0, 0, 0};
};

// What the chunks of a raster-mesh tile decode; the layout comes from the
// tile's header chunk and stays empty without one.
struct RasterMeshData {
    // The meshes of each chunk name, in chunk order.
    std::map<std::string, std::vector<MeshVertexData>> meshes;
    // By texture id; a later chunk of an id replaces the earlier one.
    std::map<std::uint16_t, TextureData> textures;
    LabelsTable labels;
    std::shared_ptr<style::IStylesSet> stylesSet;
    VertexLayout vertexLayout;
    scene::terrain::TileKey tileKey{0, 0, 0};
};

}  // namespace varmo::geometry::builder
