#pragma once

#include <memory>

#include "varmo/base/event/EventDispatcherBase.h"
#include "varmo/scene/terrain/ITerrain.h"

namespace varmo::scene::node::camera {
class ICamera;
}

namespace varmo::scene::terrain {

// What every terrain shares: traverser, area, reference position, option,
// terrain layer and the two flags. Terrains fire no events of their own.
class TerrainBase : public base::event::EventDispatcherBase<ITerrain> {
public:
    // The area is the shared unbounded volume and the terrain layer one that
    // draws nothing, until replaced.
    TerrainBase();

    void release() override {}
    double getHeightAt(double, double) const override { return 0.0; }
    double getHeightAt(TileKey const&, double, double) const override { return 0.0; }
    Vector3 getTerrainCoordinate(Ray const&) const override { return Vector3::Zero(); }
    std::shared_ptr<traverser::ITileTraverser> const& getTraverser() const override { return _traverser; }
    // Stored only; updates do not consult it.
    void setEnable(bool enable) override { _enable = enable; }
    // Copies every field, then derives the detail factor from the resolutions.
    void setOption(TerrainOption const& option) override;
    TerrainOption const& getOption() const override { return _option; }
    std::shared_ptr<physics::bound::IBoundingVolume> getArea() const override { return _area; }
    std::shared_ptr<layer::ILayer> const& getTerrainLayer() const override { return _terrainLayer; }
    void setTerrainLayer(std::shared_ptr<layer::ILayer> const& layer) override { _terrainLayer = layer; }
    Vector3 const& getReferencePosition() const override { return _referencePosition; }
    void needUpdate() override { _needUpdate = true; }
    bool isUpdate() const override { return _needUpdate; }
    // The traverser's highest leaf top; 0 without a traverser.
    double getMaxHeight() const override;

protected:
    // A tile traverser (with heights when hasHeight()) looking through the
    // camera.
    void _makeTraverser(std::shared_ptr<node::camera::ICamera> const& camera);
    // Replaces the listener of an earlier call by one on the camera's event 2
    // that recomputes the tile system's per-level records; the system is
    // held weakly.
    void _listenToCamera(std::shared_ptr<node::camera::ICamera> const& camera,
                         std::weak_ptr<ITileSystem> const& tiles);
    // What every terrain's release does first: off the camera, without its
    // terrain layer, its traverser reset and dropped.
    void _releaseViewParts(std::shared_ptr<node::camera::ICamera> const& camera);

    std::shared_ptr<traverser::ITileTraverser> _traverser;
    std::shared_ptr<physics::bound::IBoundingVolume> _area;
    Vector3 _referencePosition = Vector3::Zero();
    TerrainOption _option;
    std::shared_ptr<layer::ILayer> _terrainLayer;
    bool _enable = false;
    bool _needUpdate = false;
    base::event::EventListenerPtr _cameraListener;
};

}  // namespace varmo::scene::terrain
