#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/geometry/serialization/IShapeData.h"
#include "varmo/geometry/serialization/w8q/TileShapeRecords.h"
#include "varmo/scene/terrain/TileKey.h"

namespace varmo::scene::label {
struct Labels;
}
namespace varmo::geometry::serialization::w8q {

// What the three tile shape data have in common: the placement the chunk
// group sets, the tile key and the label sets by name. toShape makes the
// shape, lets the kind add its vertex meshes, adds one label mesh per label
// set (after every vertex mesh) and places the shape.
class TileShapeDataBase : public base::object::ObjectBase<IShapeData> {
public:
    using LabelsTable = std::map<std::string, std::shared_ptr<scene::label::Labels>>;

    std::shared_ptr<scene::node::shape::IShape> toShape(scene::ISceneManager* sceneManager,
                                                        graphics::device::IGraphicsDevice* device,
                                                        IGeometryManager* geometryManager) const override;
    void setPosition(Vector3 const& position) override { _position = position; }
    void setScale(Vector3 const& scale) override { _scale = scale; }
    void setOrientation(Quaternion const& orientation) override { _orientation = orientation; }

    Vector3 const& getPosition() const { return _position; }
    Vector3 const& getScale() const { return _scale; }
    Quaternion const& getOrientation() const { return _orientation; }
    scene::terrain::TileKey const& getTileKey() const { return _tileKey; }
    void setTileKey(scene::terrain::TileKey const& key) { _tileKey = key; }
    LabelsTable& getLabels() { return _labels; }
    LabelsTable const& getLabels() const { return _labels; }

protected:
    // Half the tile's width in the shape's local units; 0 when the view has
    // no tile system that knows the level.
    double _halfExtent(scene::ISceneManager* sceneManager) const;
    // The kind's vertex meshes, in map order.
    virtual void _addMeshes(scene::ISceneManager* sceneManager, scene::node::shape::IShape& shape) const;

private:
    Vector3 _position = Vector3::Zero();
    Vector3 _scale = Vector3::Zero();
    Quaternion _orientation = Quaternion::Identity();
    scene::terrain::TileKey _tileKey{0, 0, 0};
    LabelsTable _labels;
};

// The result of a vector tile, and the empty result of a tile whose kind or
// coordinate type is not read.
class VectorShapeData : public TileShapeDataBase {
public:
    using MeshesTable = std::map<std::string, std::vector<std::shared_ptr<VectorData>>>;

    MeshesTable& getMeshes() { return _meshes; }
    MeshesTable const& getMeshes() const { return _meshes; }

protected:
    void _addMeshes(scene::ISceneManager* sceneManager, scene::node::shape::IShape& shape) const override;

private:
    MeshesTable _meshes;
};

// The result of a vector-mesh tile: per name, one triangle mesh and one
// outline mesh (the name followed by "_outline") per batch.
class VectorMeshShapeData : public TileShapeDataBase {
public:
    using MeshesTable = std::map<std::string, std::vector<std::shared_ptr<VectorMeshData>>>;

    MeshesTable& getMeshes() { return _meshes; }
    MeshesTable const& getMeshes() const { return _meshes; }

protected:
    void _addMeshes(scene::ISceneManager* sceneManager, scene::node::shape::IShape& shape) const override;

private:
    MeshesTable _meshes;
};

// The result of a raster-mesh tile: textured meshes by name, and the decoded
// textures that their draw ranges name by id. toShape makes each colour
// texture once and shares it between the draws that name it.
class RasterMeshShapeData : public TileShapeDataBase {
public:
    using MeshesTable = std::map<std::string, std::vector<RasterMeshData>>;
    using TexturesTable = std::map<std::uint16_t, TextureData>;

    MeshesTable& getMeshes() { return _meshes; }
    MeshesTable const& getMeshes() const { return _meshes; }
    TexturesTable& getTextures() { return _textures; }
    TexturesTable const& getTextures() const { return _textures; }

protected:
    void _addMeshes(scene::ISceneManager* sceneManager, scene::node::shape::IShape& shape) const override;

private:
    MeshesTable _meshes;
    TexturesTable _textures;
};

}  // namespace varmo::geometry::serialization::w8q
