#pragma once

#include <memory>
#include <set>
#include <string>

#include "varmo/app/api/ApiManagerBase.h"
#include "varmo/app/api/IApiManager.h"
#include "varmo/base/event/Event.h"

namespace varmo::scene::node::camera {
class ICamera;
}

namespace varmo::app::api {

// Names that follow the camera's tilt: layers and label policies shown only
// while the camera is tilted, and those shown only in top view.
struct OnOffSetAtTilting {
    std::set<std::string> tiltedLayers;
    std::set<std::string> untiltedLayers;
    std::set<std::string> tiltedLabels;
    std::set<std::string> untiltedLabels;
};

// Shows and hides the scene layers and label policies of its sets whenever
// the scene camera reports that its tilt state flipped. The sets hold names,
// not counts; names the scene does not have are skipped. A name in both the
// tilted and the untilted set ends in its untilted state. Render thread.
class LayerOnOffAtTiltingManager : public ApiManagerBase<IApiManager> {
public:
    LayerOnOffAtTiltingManager(IAppEngine* engine, view::IRenderView* view);
    ~LayerOnOffAtTiltingManager() override;

    static std::string const& GetName();
    static std::shared_ptr<LayerOnOffAtTiltingManager> Get(IAppEngine* engine, view::IRenderView* view);

    void addSet(OnOffSetAtTilting const& set);
    void removeSet(OnOffSetAtTilting const& set);
    void clearAll();
    // Applies the sets for the camera's current tilt state.
    void update();
    void onChangedCameraTilting(base::event::Event const& event);

    OnOffSetAtTilting const& getSets() const { return _sets; }

protected:
    void _doInitialize() override;
    void _doRelease() override;
    // Listens to the scene camera's tilt flips and applies the sets at once.
    void _doEnable() override;
    // Layers keep the state they were last given.
    void _doDisable() override;

private:
    void _onOffLayersAndLabels();
    void _stopListening();

    base::event::EventListenerPtr _tiltListener;
    // The camera the listener was added to: a rebuilt view gets a new camera,
    // and the old one must still lose the listener.
    std::weak_ptr<scene::node::camera::ICamera> _listenedCamera;
    OnOffSetAtTilting _sets;
};

}  // namespace varmo::app::api
