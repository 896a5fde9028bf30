#pragma once

#include <memory>

#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/math/intersection/RayT.h"
#include "varmo/scene/terrain/TerrainOption.h"
#include "varmo/scene/terrain/TileKey.h"

namespace varmo::physics::bound {
class IBoundingVolume;
}
namespace varmo::scene::layer {
class ILayer;
}
namespace varmo::scene::traverser {
class ITileTraverser;
}

namespace varmo::scene::terrain {

class ITileSystem;

// The ground of a view. It owns the tile system and the traverser that walks
// it, keeps the reference position the tiles refine around, and answers
// height and ground-point queries. update does work only after needUpdate.
class ITerrain : public base::event::IEventDispatcher {
public:
    using Vector3 = math::algebra::Vector3T<double, double>;
    using Ray = math::intersection::RayT<double, double>;

    virtual void initialize() = 0;
    virtual void release() = 0;
    virtual void update() = 0;
    virtual double getHeightAt(double x, double y) const = 0;
    virtual double getHeightAt(TileKey const& key, double x, double y) const = 0;
    virtual Vector3 getTerrainCoordinate(Ray const& ray) const = 0;
    virtual std::shared_ptr<traverser::ITileTraverser> const& getTraverser() const = 0;
    virtual void setEnable(bool enable) = 0;
    virtual std::shared_ptr<ITileSystem> getTileSystem() const = 0;
    virtual void setOption(TerrainOption const& option) = 0;
    virtual TerrainOption const& getOption() const = 0;
    virtual std::shared_ptr<physics::bound::IBoundingVolume> getArea() const = 0;
    virtual std::shared_ptr<layer::ILayer> const& getTerrainLayer() const = 0;
    virtual void setTerrainLayer(std::shared_ptr<layer::ILayer> const& layer) = 0;
    virtual Vector3 const& getReferencePosition() const = 0;
    // Only raises the flag; the next update does the work.
    virtual void needUpdate() = 0;
    virtual bool isUpdate() const = 0;
    virtual double getMaxHeight() const = 0;
    virtual bool hasHeight() const = 0;
};

}  // namespace varmo::scene::terrain
