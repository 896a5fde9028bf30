#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "varmo/app/api/ApiManagerBase.h"
#include "varmo/app/api/IApiManager.h"
#include "varmo/app/api/WayscopePanoramaEvents.h"
#include "varmo/app/api/WayscopeSceneManager.h"
#include "varmo/base/event/Event.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::scene::layer {
class ILayer;
}

namespace varmo::app::api {

namespace gui {
class WayscopeMarkerGui;
}

// "wayscope_marker_manager": the host's pins in a panorama view. Markers
// handed in with a request wait until the next panorama of a request result
// is on the sphere, then become billboard GUIs on one sprite layer: a
// position marker stands at its map position and shows while the panorama
// is less than 100 m away; a direction marker floats 100 m from the centre
// of the panorama it was made for and shows with that panorama. Render
// thread.
class WayscopeMarkerManager : public ApiManagerBase<IApiManager> {
public:
    using Vector3 = math::algebra::Vector3T<double, double>;
    using MarkerGuiPtr = std::shared_ptr<gui::WayscopeMarkerGui>;

    // Below this distance (metres) a position marker shows; direction
    // markers stand this far from their panorama's centre.
    static constexpr double kMarkerDistance = 100.0;
    // The z-order of the first marker of a request; each next one is one
    // lower.
    static constexpr int kFirstMarkerZOrder = 20000;
    static constexpr int kLayerZOrder = 11000;
    static constexpr const char* kPinImage = "svc/images/symbols/wayscope_search_ico_pin_map.png";

    WayscopeMarkerManager(IAppEngine* engine, view::IRenderView* view);

    static std::string const& GetName();
    static std::shared_ptr<WayscopeMarkerManager> Get(IAppEngine* engine, view::IRenderView* view);

    // Replaces every marker: the GUIs made so far are released and the new
    // markers wait for the next panorama. A marker with a coordinate or
    // angle that is not a finite number is dropped with a log line.
    void addMarkerData(std::vector<content::data::PanoramaMarkerData> const& markers);

    // Panorama events of type 2 (state).
    void onPanoramaUpdate(base::event::Event const& event);
    // View event 0: places the shown markers for the frame about to draw.
    void preDraw(base::event::Event const& event);
    // Marker pins take no clicks.
    void onClick(base::event::Event const& event);

    std::vector<std::pair<Vector3, MarkerGuiPtr>> const& getPositionMarkers() const { return _positionMarkers; }
    std::unordered_map<std::string, std::vector<MarkerGuiPtr>> const& getDirectionMarkers() const {
        return _directionMarkers;
    }
    std::vector<content::data::PanoramaMarkerData> const& getPendingMarkers() const { return _pending; }
    std::shared_ptr<scene::layer::ILayer> const& getLayer() const { return _layer; }

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override;
    void _doDisable() override;

private:
    void _createGuis();
    void _showGuis();
    void _removeGuis();
    void _hideGuis();
    void _forEachGui(std::function<void(gui::WayscopeMarkerGui&)> const& act) const;

    std::vector<std::pair<Vector3, MarkerGuiPtr>> _positionMarkers;
    std::unordered_map<std::string, std::vector<MarkerGuiPtr>> _directionMarkers;
    std::vector<content::data::PanoramaMarkerData> _pending;
    std::shared_ptr<scene::layer::ILayer> _layer;
    base::event::EventListenerPtr _preDrawListener;
    base::event::EventListenerPtr _panoramaListener;
    base::event::EventListenerPtr _clickListener;
    WayscopeStateListening _panoramaState;
    bool _otherPanoramaShown = false;
};

}  // namespace varmo::app::api
