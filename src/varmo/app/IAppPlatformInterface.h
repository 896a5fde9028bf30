#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "varmo/base/object/IObject.h"
#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/scene/layer/LinkingInfo.h"

namespace varmo::image {
class ImageData;
}

namespace varmo::app {

// The host's side of the engine: what the host-facing layer answers events
// and image requests with. The engine only keeps it; each view's event
// mediator calls it inside the frame that dispatched the event, on the
// render thread. Positions are EPSG:3857 metres, points are pixels. An
// operation a host leaves alone drops the event (or answers no image).
class IAppPlatformInterface : public base::object::IObject {
public:
    using Position = math::algebra::Vector3T<double, double>;
    using Point = math::algebra::Vector2T<float, float>;
    using Strings = std::vector<std::string>;
    using LinkInfos = std::map<std::string, std::vector<scene::layer::LinkingInfo>>;
    using ImagePtr = std::shared_ptr<image::ImageData>;

    // The third argument is always 0.
    virtual void onPOIClicked(std::string const& /*viewName*/, std::string const& /*type*/,
                              std::int32_t /*unused*/, std::string const& /*id*/,
                              Position const& /*position*/, std::int32_t /*clickType*/) {}
    virtual void onTerrainClicked(std::string const& /*viewName*/, std::int32_t /*clickType*/,
                                  Position const& /*position*/) {}
    virtual void onMapObjectClicked(std::string const& /*viewName*/, std::string const& /*layerName*/,
                                    std::string const& /*id*/, std::int32_t /*clickType*/,
                                    Position const& /*position*/) {}
    virtual void onMapMoveStart(std::string const& /*viewName*/, std::int32_t /*moveType*/) {}
    virtual void onMapMoveEnd(std::string const& /*viewName*/, std::int32_t /*moveType*/) {}
    virtual void onCameraCallback(std::string const& /*viewName*/, bool /*finished*/) {}
    virtual void onFocusChanged(std::string const& /*viewName*/, bool /*focused*/, Position /*position*/) {}
    virtual void onRenderViewClicked(std::string const& /*viewName*/, std::int32_t /*clickType*/,
                                     Point const& /*point*/) {}
    virtual void onWayscopeRequestResultReceived(std::string const& /*viewName*/, std::uint32_t /*outcome*/,
                                                 std::string const& /*panoramaId*/, Strings const& /*menus*/,
                                                 Strings const& /*addresses*/, Position const& /*position*/) {
    }
    virtual void onShelfscopeRequestResultReceived(std::string const& /*viewName*/, std::uint32_t /*outcome*/,
                                                   std::string const& /*first*/,
                                                   std::string const& /*second*/,
                                                   std::string const& /*third*/, Strings const& /*list*/,
                                                   std::string const& /*fourth*/,
                                                   Position const& /*position*/) {}
    virtual void onPanoramaUpdated(std::string const& /*viewName*/, std::string const& /*panoramaId*/) {}
    virtual void onGuiEvent(std::string const& /*viewName*/, std::string const& /*guiName*/,
                            std::string const& /*componentName*/, std::int32_t /*eventType*/) {}
    virtual void onGuiMoveEvent(std::string const& /*viewName*/, std::string const& /*guiName*/,
                                std::int32_t /*eventType*/, Position const& /*position*/) {}
    virtual void onZoneCreated(std::string const& /*viewName*/, std::string const& /*zoneType*/,
                               std::string const& /*zoneId*/, std::string const& /*zoneDetailId*/,
                               Strings const& /*details*/, LinkInfos /*linkInfos*/) {}
    virtual void onZoneRemoved(std::string const& /*viewName*/, std::string const& /*zoneType*/,
                               std::string const& /*zoneId*/, std::string const& /*zoneDetailId*/,
                               Strings const& /*details*/) {}
    // POI labels the engine took out of a label layer by itself (an
    // animator that removes its labels at its stop), so that the host's
    // table of the layer lets them go too. Called on the render thread.
    virtual void onPoisRemoved(std::string const& /*viewName*/, std::string const& /*layerId*/,
                               Strings const& /*ids*/) {}
    virtual ImagePtr getBitmapResource(std::string const& /*name*/, bool /*packing*/) { return nullptr; }
    virtual ImagePtr getBitmapResource(std::int32_t /*id*/, bool /*packing*/) { return nullptr; }
};

}  // namespace varmo::app
