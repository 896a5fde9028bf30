#pragma once

#include <map>
#include <string>

#include "varmo/scene/layer/ILayer.h"

namespace varmo::scene::mesh {
class IMesh;
}

namespace varmo::scene::layer {

class IW8qSubLayer;

// A tile-geometry layer: it routes each mesh of a tile shape to the
// sub-layer named like the mesh. The sub-layers are not owned.
class IW8qLayer : public ILayer {
public:
    using SubLayerTable = std::map<std::string, IW8qSubLayer*>;

    virtual void addSubLayer(IW8qSubLayer* subLayer) = 0;
    virtual void removeSubLayer(std::string const& id) = 0;
    // Callers may walk and change it.
    virtual SubLayerTable& getSubLayerTable() = 0;
    virtual std::string const& getLastVectorSubLayerId() const = 0;
};

// One style's share of a tile-geometry layer's tiles.
class IW8qSubLayer : public ILayer {
public:
    // 0 vector and raster-mesh sub-layers, 1 label sub-layers.
    virtual int getW8qType() const = 0;
    virtual void addMesh(terrain::TileKey const& key, node::shape::IShape const* shape, mesh::IMesh const* mesh) = 0;
    virtual void removeMesh(terrain::TileKey const& key, node::shape::IShape const* shape) = 0;
};

}  // namespace varmo::scene::layer
