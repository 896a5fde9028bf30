#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/geometry/serialization/IShapeData.h"
#include "varmo/math/algebra/Matrix4T.h"
#include "varmo/math/algebra/Vector4T.h"

namespace varmo::base::container {
class ByteArray;
}
namespace varmo::graphics::buffer {
class VertexComponent;
}
namespace varmo::image {
class ImageData;
}

namespace varmo::geometry::serialization::m6g {

using ByteArrayPtr = std::shared_ptr<base::container::ByteArray>;
using VertexLayout = std::shared_ptr<graphics::buffer::VertexComponent const>;

// A collision entity: a range of the geometry's indices and its box.
struct EntityData {
    using Vector3 = IShapeData::Vector3;

    std::uint32_t firstIndex = 0;
    std::uint32_t indexCount = 0;
    Vector3 boundMin = Vector3::Zero();
    Vector3 boundMax = Vector3::Zero();
    // Kept uninterpreted; empty when the file gave none.
    ByteArrayPtr extra;
    std::uint32_t extraLength = 0;

    void reset();
};

// One draw: a range of the geometry's indices with a material.
struct RenderableData {
    std::uint32_t firstIndex = 0;
    std::uint32_t indexCount = 0;
    // 1-based; 0 draws without a material's textures.
    std::uint32_t material = 0;
    // 1 lines, 3 triangles; anything else draws triangles.
    std::uint32_t primitiveMode = 0;
};

// One geometry (a mesh chunk of the file): vertex bytes per layout and 16-bit
// indices, with the entities and renderables that refer to its indices.
struct VectorData {
    using Vector3 = IShapeData::Vector3;
    using Matrix4 = math::algebra::Matrix4T<double, double>;

    std::unordered_map<VertexLayout, std::uint32_t> vertexCounts;
    std::unordered_map<VertexLayout, ByteArrayPtr> vertexBytes;
    std::vector<VertexLayout> layouts;
    std::uint32_t layoutCount = 0;
    std::vector<std::shared_ptr<EntityData>> entities;
    std::uint32_t entityCount = 0;
    std::vector<std::shared_ptr<RenderableData>> renderables;
    std::uint32_t renderableCount = 0;
    Vector3 spareFirst = Vector3::Zero();
    Vector3 spareSecond = Vector3::Zero();
    Matrix4 spareMatrix = Matrix4::Identity();
    // Empty when the file gave no index data.
    ByteArrayPtr indexBytes;
    std::uint32_t indexCount = 0;
    std::uint32_t spareCount = 0;
    std::string name;

    VectorData();
    void reset();
};

struct MaterialData {
    using Vector4f = math::algebra::Vector4T<float, float>;

    Vector4f ambient{0, 0, 0, 0};
    Vector4f diffuse{0, 0, 0, 0};
    Vector4f specular{0, 0, 0, 0};
    std::uint64_t spare = 0;
    // One entry per texture reference of the file, in order.
    std::vector<int> tags;
    // 1-based texture numbers.
    std::vector<int> textures;

    void reset();
};

struct TextureData {
    std::shared_ptr<image::ImageData> image;
    // The image as the file held it, when the importer was asked to keep it.
    ByteArrayPtr encoded;
    std::string name;
    int id = 0;
};

// One decoded model. Created empty (an empty one is also the null result of
// the readers) and filled once by the importer on a worker; toShape then
// builds scene shapes from it on the render thread.
class M6gShapeData : public base::object::ObjectBase<IShapeData> {
public:
    // The most vertices or indices one buffer takes: 16-bit indices reach
    // every entry.
    static constexpr std::uint32_t kMaxElements = 65535;

    // One mesh per geometry with its buffers, draws, textures and collision
    // chunks, placed like the model. Numbers, counts and ranges are checked
    // against what the model holds: a draw or entity that names what is not
    // there is skipped, ranges are cut to the uploaded indices, and buffers
    // take at most kMaxElements entries.
    std::shared_ptr<scene::node::shape::IShape> toShape(scene::ISceneManager* sceneManager,
                                                        graphics::device::IGraphicsDevice* device,
                                                        IGeometryManager* geometryManager) const override;
    void setPosition(Vector3 const& position) override { _position = position; }
    void setScale(Vector3 const& scale) override { _scale = scale; }
    void setOrientation(Quaternion const& orientation) override { _orientation = orientation; }

    Vector3 const& getPosition() const { return _position; }
    Vector3 const& getScale() const { return _scale; }
    Quaternion const& getOrientation() const { return _orientation; }

    virtual std::shared_ptr<VectorData> const& createGeometry();
    virtual std::shared_ptr<MaterialData> const& createMaterial();
    virtual std::shared_ptr<TextureData> const& createTexture();
    virtual std::shared_ptr<EntityData> const& createEntity(VectorData& geometry);
    virtual std::shared_ptr<RenderableData> const& createRenderable(VectorData& geometry);
    // An empty array of `byteLength` bytes' capacity, stored as the
    // geometry's vertex bytes of `layout` with a vertex count of 0.
    virtual ByteArrayPtr const& createVertices(VectorData& geometry, VertexLayout const& layout,
                                               std::uint32_t byteLength);
    // An empty array of `byteLength` bytes' capacity as the geometry's
    // indices, which count byteLength / 2.
    virtual ByteArrayPtr const& createIndices(VectorData& geometry, std::uint32_t byteLength);
    // Drops what the model references: the geometries go, the material and
    // texture records are cleared and no longer counted.
    virtual void _doremoveReference();

    // 0-based numbers below the lengths.
    std::shared_ptr<VectorData> const& getGeometry(std::uint32_t i) const { return _geometries.at(i); }
    std::shared_ptr<MaterialData> const& getMaterial(std::uint32_t i) const { return _materials.at(i); }
    std::shared_ptr<TextureData> const& getTexture(std::uint32_t i) const { return _textures.at(i); }
    std::uint32_t getGeometryLength() const { return _geometryCount; }
    std::uint32_t getMaterialLength() const { return _materialCount; }
    std::uint32_t getTextureLength() const { return _textureCount; }

private:
    std::vector<std::shared_ptr<VectorData>> _geometries;
    std::uint32_t _geometryCount = 0;
    std::vector<std::shared_ptr<MaterialData>> _materials;
    std::uint32_t _materialCount = 0;
    std::vector<std::shared_ptr<TextureData>> _textures;
    std::uint32_t _textureCount = 0;
    Vector3 _position = Vector3::Zero();
    Vector3 _scale = Vector3::Zero();
    Quaternion _orientation = Quaternion::Identity();
};

}  // namespace varmo::geometry::serialization::m6g
