#pragma once

#include <memory>

#include "varmo/base/event/Event.h"
#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/math/primitive/PlaneT.h"
#include "varmo/scene/terrain/TerrainBase.h"

namespace varmo::view {
class IRenderView;
}
namespace varmo::scene::pick {
class IPicker;
}
namespace varmo::scene::panorama {
class PanoramaInfo;
class PanoramaSphere;
}  // namespace varmo::scene::panorama

namespace varmo::scene::terrain {

class PanoramaSphereTileSystem;

// The ground of a panorama view: the panorama sphere around the camera and
// its tile system. A requested panorama becomes the current one at the next
// update, which dispatches event 0 and tiles the sphere for it.
class PanoramaSphereTerrain : public TerrainBase {
public:
    using Plane = math::primitive::PlaneT<double, double>;
    using PanoramaInfoPtr = std::shared_ptr<panorama::PanoramaInfo>;

    static constexpr std::uint32_t kPanoramaChangedEvent = 0;

    // The radius is not used: the sphere has its own.
    PanoramaSphereTerrain(int radius, std::shared_ptr<physics::bound::IBoundingVolume> const& area,
                          view::IRenderView const& view);
    ~PanoramaSphereTerrain() override;

    // The sphere, traverser and tile system; the first update tiles.
    void initialize() override;
    void release() override;
    void update() override;
    double getHeightAt(double, double) const override { return 0.0; }
    using TerrainBase::getHeightAt;
    // The ray's point on z = 0, behind its origin as well; a ray parallel to
    // the ground gives its origin.
    Vector3 getTerrainCoordinate(Ray const& ray) const override;
    std::shared_ptr<ITileSystem> getTileSystem() const override;
    bool hasHeight() const override { return false; }

    std::shared_ptr<PanoramaSphereTileSystem> const& getPanoramaTileSystem() const { return _tileSystem; }
    std::shared_ptr<panorama::PanoramaSphere> const& getPanoramaSphere() const { return _sphere; }
    void requestPanoramaUpdate(PanoramaInfoPtr const& record);
    // "0" without a panorama.
    std::string getPanoramaId() const;
    std::string getPrevPanoramaId() const;
    PanoramaInfoPtr const& getCurrentPanoramaInfo() const { return _current; }
    PanoramaInfoPtr const& getPrevPanoramaInfo() const { return _previous; }
    void correctTreePosition();

private:
    Plane _plane;
    view::IRenderView const& _view;
    std::shared_ptr<scene::pick::IPicker> _picker;
    std::shared_ptr<PanoramaSphereTileSystem> _tileSystem;
    bool _panoramaRequested = false;
    base::event::Event _event;
    PanoramaInfoPtr _requested;
    PanoramaInfoPtr _current;
    PanoramaInfoPtr _previous;
    std::shared_ptr<panorama::PanoramaSphere> _sphere;
};

}  // namespace varmo::scene::terrain
