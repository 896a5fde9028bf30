#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/math/primitive/PlaneT.h"
#include "varmo/scene/terrain/TerrainBase.h"

namespace varmo::view {
class IRenderView;
}
namespace varmo::scene::node::shape {
class IShape;
}
namespace varmo::scene::pick {
class IPicker;
}

namespace varmo::scene::terrain {

// The map's flat ground at height 0. It chooses its tile system by the
// option's tile-system name and refines the tiles around the ground point
// under the screen, moved down the screen as the camera tilts past 45°.
class FlatTerrain : public TerrainBase {
public:
    using Plane = math::primitive::PlaneT<double, double>;

    // The picker is made here, silent: a ground query is no tap, so no layer
    // hears of it.
    FlatTerrain(std::shared_ptr<physics::bound::IBoundingVolume> area, view::IRenderView const& view);

    // Traverser, plane and tile system; the first update builds the tiles.
    void initialize() override;
    // Detaches from the camera and the terrain layer, drops the traverser and
    // releases the tile system (which it keeps).
    void release() override;
    // Works only when the needs-update flag is up.
    void update() override;
    double getHeightAt(double, double) const override { return 0.0; }
    using TerrainBase::getHeightAt;
    // The ray's point on z = 0; a ray that misses the plane gives its origin.
    Vector3 getTerrainCoordinate(Ray const& ray) const override;
    std::shared_ptr<ITileSystem> getTileSystem() const override { return _tileSystem; }
    bool hasHeight() const override { return false; }

protected:
    Vector3 _groundPoint(Ray const& ray) const;

    Plane _plane;
    std::shared_ptr<ITileSystem> _tileSystem;
    view::IRenderView const& _view;
    std::shared_ptr<scene::pick::IPicker> _picker;
};

// The flat tiling with heights taken from the grid meshes of its terrain
// layer's tiles.
class FlatTerrain3d : public FlatTerrain {
public:
    using ShapePtr = std::shared_ptr<node::shape::IShape>;
    using HeightShapes = std::map<TileKey, ShapePtr>;

    FlatTerrain3d(std::shared_ptr<physics::bound::IBoundingVolume> area, view::IRenderView const& view);
    // The listeners call into this terrain: a layer that outlives it must
    // not keep them.
    ~FlatTerrain3d() override { _unhookLayer(); }

    // Also takes the content listeners off the dropped terrain layer.
    void release() override {
        _unhookLayer();
        FlatTerrain::release();
    }

    // An empty layer is ignored. The content listeners move to the new layer.
    void setTerrainLayer(std::shared_ptr<layer::ILayer> const& layer) override;
    // The tile's own height shape, none when it has none.
    double getHeightAt(TileKey const& key, double x, double y) const override;
    // The current level's tile, or its nearest ancestor with a height shape.
    double getHeightAt(double x, double y) const override;
    // The first hit of the ray on the terrain layer's shapes as drawn in the
    // last frame, else the ray's point on z = 0. Exceptions of a malformed
    // mesh's hierarchy reach the caller.
    Vector3 getTerrainCoordinate(Ray const& ray) const override;
    bool hasHeight() const override { return true; }

    HeightShapes const& getHeightShapes() const { return _heightShapes; }
    // The layer under whose name the terrain layer's shapes are picked.
    std::string const& getPickName() const { return _pickName; }

    // Heights from a shape whose first chunk is a grid of cells of two
    // triangles; 0 for anything else.
    double lookUpHeight(node::shape::IShape const* shape, int level, double x, double y) const;

private:
    void _unhookLayer();
    void onAddContent(base::event::Event const& event);
    void onRemoveContent(base::event::Event const& event);

    HeightShapes _heightShapes;
    base::event::EventListenerPtr _contentAddedListener;
    base::event::EventListenerPtr _contentRemovedListener;
    std::string _pickName;
    // One log line for a terrain whose meshes cannot be picked, not one a frame.
    mutable std::atomic<bool> _pickFailureLogged{false};
};

}  // namespace varmo::scene::terrain
