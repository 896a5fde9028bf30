#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "varmo/base/container/ByteArray.h"
#include "varmo/graphics/buffer/VertexComponent.h"
#include "varmo/graphics/effect/EffectParameterType.h"
#include "varmo/graphics/texture/TextureLayer.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/math/algebra/Vector4T.h"

namespace varmo::geometry::style {
class IStyles;
}
namespace varmo::graphics::texture {
class ITexture;
}
namespace varmo::image {
class ImageData;
}

namespace varmo::geometry::serialization::w8q {

// Shader value of one draw.
struct RenderableParameter {
    graphics::effect::EffectParameterType kind{};
    math::algebra::Vector4T<float, float> value;
};

// A texture to bind for one draw. Kind 0 is the texture of the draw's styles
// group; the id names a texture of a raster tile.
struct TextureIndex {
    std::int32_t kind = 0;
    std::uint16_t id = 0;
};

// One draw range of a mesh.
struct RenderableData {
    std::uint16_t indexOffset = 0;
    std::uint16_t indexLength = 0;
    // Not owned: the shape data holds the group through its VectorData.
    style::IStyles* styles = nullptr;
    std::vector<RenderableParameter> parameters;
    std::vector<TextureIndex> textures;
    // No vertex of the range is dashed (see IRenderable::isSolidOnly).
    bool solidOnly = false;
};

// One pickable feature of a mesh.
struct EntityData {
    using VertexList = std::vector<math::algebra::Vector4T<float, float>>;

    std::uint16_t indexOffset = 0;
    std::uint16_t indexLength = 0;
    math::algebra::Vector3T<float, float> boundMin;
    math::algebra::Vector3T<float, float> boundMax;
    std::shared_ptr<VertexList> collisionVertices;
    std::vector<std::uint16_t> collisionIndices;
    std::map<std::string, std::string> tags;
};

// The vertex and index bytes of one mesh with its draw ranges and pickable
// features.
struct BufferSet {
    using VertexLayout = std::shared_ptr<graphics::buffer::VertexComponent const>;

    BufferSet() = default;
    // Empty arrays with room for the counts, filled by appending.
    BufferSet(VertexLayout layout, std::uint32_t vertexCount_, std::uint32_t indexCount_)
        : vertexLayout(std::move(layout)),
          vertices(std::make_shared<base::container::ByteArray>(
              static_cast<unsigned int>(vertexLayout->getVertexSize()) * vertexCount_)),
          indices(std::make_shared<base::container::ByteArray>(2u * indexCount_)),
          vertexCount(vertexCount_),
          indexCount(indexCount_) {}
    // Shares the arrays; the counts are what whole records they hold.
    BufferSet(VertexLayout layout, std::shared_ptr<base::container::ByteArray> vertexBytes,
              std::shared_ptr<base::container::ByteArray> indexBytes)
        : vertexLayout(std::move(layout)), vertices(std::move(vertexBytes)), indices(std::move(indexBytes)) {
        auto const size = static_cast<std::uint32_t>(vertexLayout->getVertexSize());
        vertexCount = size > 0 ? vertices->getLength() / size : 0;
        indexCount = indices->getLength() / 2;
    }

    VertexLayout vertexLayout;
    std::shared_ptr<base::container::ByteArray> vertices;
    std::shared_ptr<base::container::ByteArray> indices;
    std::uint32_t vertexCount = 0;
    std::uint32_t indexCount = 0;
    std::vector<RenderableData> renderables;
    std::vector<EntityData> entities;
};

// One packed block of a vector tile's line and polygon buffers.
struct VectorData {
    VectorData(BufferSet::VertexLayout layout, std::uint32_t vertexCount, std::uint32_t indexCount)
        : bufferSet(std::move(layout), vertexCount, indexCount) {}
    explicit VectorData(BufferSet set) : bufferSet(std::move(set)) {}

    std::shared_ptr<style::IStyles> styles;
    BufferSet bufferSet;
};

// One batch of a vector-mesh tile: its triangles and its outline lines.
struct VectorMeshData {
    VectorMeshData(BufferSet::VertexLayout layout, std::uint32_t vertexCount, std::uint32_t indexCount,
                   BufferSet::VertexLayout outlineLayout, std::uint32_t outlineVertexCount,
                   std::uint32_t outlineIndexCount)
        : bufferSet(std::move(layout), vertexCount, indexCount),
          outlineBufferSet(std::move(outlineLayout), outlineVertexCount, outlineIndexCount) {}

    std::shared_ptr<style::IStyles> styles;
    BufferSet bufferSet;
    BufferSet outlineBufferSet;
};

// One textured mesh of a raster tile with its own box.
struct RasterMeshData {
    explicit RasterMeshData(BufferSet set) : bufferSet(std::move(set)) {}

    BufferSet bufferSet;
    math::algebra::Vector3T<float, float> boundMin;
    math::algebra::Vector3T<float, float> boundMax;
};

// A decoded texture of a raster tile. Only kind 1 (colour) becomes a GPU
// texture; an image that could not be decoded is null.
struct TextureData {
    std::shared_ptr<image::ImageData> image;
    std::uint32_t kind = 0;
    std::array<std::uint16_t, 4> parameters{0, 0, 0, 0};
};

// A GPU texture of a raster tile and the material layer that binds it.
struct GraphicsTextureData {
    std::shared_ptr<graphics::texture::ITexture> texture;
    graphics::texture::TextureLayer layer = graphics::texture::TextureLayer::Diffuse;
};

}  // namespace varmo::geometry::serialization::w8q
