#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "varmo/scene/label/ILabelLayer.h"
#include "varmo/scene/layer/IW8qLayer.h"
#include "varmo/scene/layer/Layer.h"

namespace varmo::scene::label {
class ILabelsContainer;
}
namespace varmo::scene::layer {

class W8qSubLayer;

// A tile-geometry layer. It selects the visible tile shapes once a frame
// through its policy but draws none of them: each mesh of a tile shape goes
// to the sub-layer named like the mesh, and the sub-layers draw them at
// their own depths. It files only its ground, the plane z = 0 that answers
// picks no tile mesh took.
class W8qLayer : public Layer<IW8qLayer> {
public:
    W8qLayer();
    // Detaches every sub-layer made on it.
    ~W8qLayer() override;

    // An occupied key has its old shape removed first (sub-layers told,
    // event 5), so no sub-layer keeps meshes of a shape the layer dropped.
    void addShape(terrain::TileKey const& key, ShapePtr const& shape) override;
    // Every sub-layer forgets the tile; event 5 once. A free key does nothing.
    void removeShape(terrain::TileKey const& key) override;
    // The sub-layers file the new shape's meshes in place of the old ones';
    // no event.
    bool replaceShape(terrain::TileKey const& key, ShapePtr const& shape) override;
    using Layer<IW8qLayer>::extractVisibleShape;
    // Fills the own collector with the visible tile shapes for the
    // sub-layers and files the ground collector; files nothing while
    // disabled or invisible.
    void extractVisibleShape(traverser::ShapeCollectorTable* collectors) override;
    void setCollisionable(bool collisionable) override;
    // Then detaches the sub-layers and empties the table.
    void release() override;

    // An id already in the table keeps its earlier sub-layer; the levels are
    // copied into the given one in any case.
    void addSubLayer(IW8qSubLayer* subLayer) override;
    void removeSubLayer(std::string const& id) override;
    SubLayerTable& getSubLayerTable() override { return _subLayerTable; }
    std::string const& getLastVectorSubLayerId() const override { return _lastVectorSubLayerId; }

    ShapePtr const& getGroundShape() const { return _groundShape; }
    std::shared_ptr<traverser::IShapeCollector> const& getGroundCollector() const { return _groundCollector; }

protected:
    SubLayerTable _subLayerTable;

private:
    friend class W8qSubLayer;
    // The sub-layers made on this layer, in or out of the table.
    void _attach(W8qSubLayer* subLayer) { _attached.insert(subLayer); }
    void _detach(W8qSubLayer* subLayer);
    void _detachAll();
    // The frame profile's count of the tiles handed to the sub-layers.
    void _profileTiles() const;
    // Each mesh to the sub-layer of its name.
    void _fileMeshes(terrain::TileKey const& key, ShapePtr const& shape);

    ShapePtr _groundShape;
    std::shared_ptr<traverser::IShapeCollector> _groundCollector;
    std::string _lastVectorSubLayerId;
    std::set<W8qSubLayer*> _attached;
};

// One style's share of a tile-geometry layer: for the parent's visible tile
// shapes it draws the meshes it was given. It is drawn after its parent in
// a frame, since it reads the collector the parent fills.
class W8qSubLayer : public Layer<IW8qSubLayer> {
public:
    explicit W8qSubLayer(W8qLayer& parent);
    // Leaves the parent's table when it is still filed there.
    ~W8qSubLayer() override;

    // Content arrives through addMesh only.
    void addShape(terrain::TileKey const&, ShapePtr const&) override {}
    void removeShape(terrain::TileKey const&) override {}
    // Files the own collector only when visible, attached and the terrain's
    // current level has reached the parent's minimum level.
    void extractVisibleShape(traverser::ShapeCollectorTable* collectors) override;
    // The own meshes of each of the parent's visible shapes, and every such
    // shape itself.
    void extractVisibleShape(traverser::IShapeCollector* collector) override;

    int getW8qType() const override { return _type; }
    void addMesh(terrain::TileKey const& key, node::shape::IShape const* shape, mesh::IMesh const* mesh) override;
    void removeMesh(terrain::TileKey const& key, node::shape::IShape const* shape) override;

    // Null once the parent was released or destroyed.
    W8qLayer* getW8qLayer() const { return _parent; }

protected:
    friend class W8qLayer;
    // The parent is gone or released: nothing is drawn from here on, and
    // nothing that points into the parent's shapes is kept.
    virtual void _onDetached();
    // The frame profile's estimate of the screen this frame's meshes cover.
    void _profileCoverage() const;

    W8qLayer* _parent;
    std::unordered_map<node::shape::IShape const*, std::vector<mesh::IMesh const*>> _meshTable;
    int _type = 0;
};

// A sub-layer of raster meshes: it also raises the tile node to the top of
// the meshes it receives.
class RasterMeshSubLayer : public W8qSubLayer {
public:
    using W8qSubLayer::W8qSubLayer;

    // Records the mesh, then passes the top of its physics bound to the tile
    // node of the key, or its nearest ancestor in the tree.
    void addMesh(terrain::TileKey const& key, node::shape::IShape const* shape, mesh::IMesh const* mesh) override;
};

// A sub-layer of label meshes. It puts nothing into the frame; the label
// manager takes its labels.
class LabelSubLayer : public W8qSubLayer, public scene::label::ILabelLayer {
public:
    using PolicyTable = std::map<std::string, std::shared_ptr<physics::label::policy::ILabelPolicy>>;

    explicit LabelSubLayer(W8qLayer& parent);

    void extractVisibleShape(traverser::ShapeCollectorTable*) override {}
    void extractVisibleShape(traverser::IShapeCollector*) override {}
    // Only label-container meshes are kept; their labels take the heights
    // of the tiles loaded so far.
    void addMesh(terrain::TileKey const& key, node::shape::IShape const* shape, mesh::IMesh const* mesh) override;
    void removeMesh(terrain::TileKey const& key, node::shape::IShape const* shape) override;

    // The labels of the parent's visible shapes.
    void extractVisibleLables(PolicyTable* policyTable) override;
    void updateTerrainHeight(terrain::TileKey const& key) override;

protected:
    void _onDetached() override;

private:
    std::unordered_map<node::shape::IShape const*, std::vector<scene::label::ILabelsContainer*>>
        _containerTable;
    std::map<terrain::TileKey, scene::label::ILabelsContainer*> _tileContainers;
};

}  // namespace varmo::scene::layer
