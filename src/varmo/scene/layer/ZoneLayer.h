#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/primitive/AxisAlignedBoxT.h"
#include "varmo/scene/layer/IZoneLayer.h"
#include "varmo/scene/layer/LinkingInfo.h"
#include "varmo/scene/layer/W8qLayer.h"
#include "varmo/scene/layer/event/ZoneLayerEvent.h"

namespace varmo::view {
class IRenderView;
}

namespace varmo::scene::layer {

class IZoneDetail;

// A tile-geometry layer that also tracks the zones of its loaded tiles: the
// polygons tagged "zone", each naming its detailed maps and its links to
// other zones. After every drawn frame it enters the zone in view nearest to
// the camera (event 0) and leaves the previous one (event 1), but only while
// a ready detail-zone layer is attached and the map is zoomed in to its
// detail level.
class ZoneLayer : public W8qLayer, public IZoneLayer {
public:
    using Vector2 = math::algebra::Vector2T<double, double>;
    using Box = math::primitive::AxisAlignedBoxT<double, double>;

    struct ZoneInfo {
        // The first entry is the zone's own detail id.
        std::vector<std::string> details;
        std::map<std::string, std::vector<LinkingInfo>> linkings;
        // The zone polygons of loaded tiles that carry the zone.
        int refCount = 0;
    };
    struct ZoneBoundInfo {
        std::string zoneId;
        Box box;
    };
    using ZoneInfos = std::map<std::string, ZoneInfo>;
    using ZoneBounds = std::map<terrain::TileKey, std::vector<ZoneBoundInfo>>;

    // The view outlives the layer.
    explicit ZoneLayer(view::IRenderView* view);
    ~ZoneLayer() override;

    void addShape(terrain::TileKey const& key, ShapePtr const& shape) override;
    void removeShape(terrain::TileKey const& key) override;

    // Levels outside 0 to the terrain's maximum level are ignored.
    void setZoneScale(int level, Vector2 const& scale) override;
    void setDetailZoneMinLevel(int level) override { _detailZoneMinLevel = level; }
    // Replaces an earlier one and takes its minimum level.
    void addZoneDetailLayer(std::shared_ptr<IZoneDetail> const& detailLayer) override;

    // The detection after a drawn frame (view event 1).
    void onPostDraw(base::event::Event const& event);

    ZoneInfos const& getZoneInfos() const { return _zoneInfos; }
    ZoneBounds const& getZoneBounds() const { return _zoneBounds; }
    std::string const& getCurrentZoneId() const { return _currentZoneId; }
    std::string const& getCurrentDetailId() const { return _currentDetailId; }
    int getDetailZoneMinLevel() const { return _detailZoneMinLevel; }
    std::vector<Vector2> const& getZoneScales() const { return _zoneScales; }

protected:
    void _doEnable() override;
    // Leaves the current zone before the policy is disabled.
    void _doDisable() override;
    // The zone-left step: nothing without a current zone.
    void _dispatchRemovalEvent();

private:
    event::ZoneLayerEvent _zoneEnteredEvent;
    event::ZoneLayerEvent _zoneLeftEvent;
    ZoneInfos _zoneInfos;
    ZoneBounds _zoneBounds;
    std::string _currentZoneId;
    std::string _currentDetailId;
    view::IRenderView* _renderView;
    base::event::EventListenerPtr _postDrawListener;
    std::vector<Vector2> _zoneScales;
    int _detailZoneMinLevel = 0;
    std::shared_ptr<IZoneDetail> _detailLayer;
};

}  // namespace varmo::scene::layer
