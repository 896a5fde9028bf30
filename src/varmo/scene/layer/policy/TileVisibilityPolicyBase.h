#pragma once

#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/scene/layer/policy/LayerPolicyBase.h"

namespace varmo::scene::terrain {
class ITileSystem;
}

namespace varmo::scene::layer::policy {

// A policy that follows the tile system's camera-in, camera-out and removed
// events. A layer that keeps its maximum level hears them through the
// handlers that also look at the tiles past that level; the choice is made
// once, when the listeners are first needed.
class TileVisibilityPolicyBase : public LayerPolicyBase {
public:
    using LayerPolicyBase::LayerPolicyBase;

protected:
    void _listen(terrain::ITileSystem& tiles);
    void _stopListening(terrain::ITileSystem& tiles);

    virtual void onCameraIn(base::event::Event const& event) = 0;
    virtual void onCameraOut(base::event::Event const& event) = 0;
    virtual void onRemoved(base::event::Event const& event) = 0;
    virtual void onCameraInKeepMaxLevel(base::event::Event const& event) = 0;
    virtual void onCameraOutKeepMaxLevel(base::event::Event const& event) = 0;
    virtual void onRemovedKeepMaxLevel(base::event::Event const& event) = 0;

private:
    void _makeEventListner();

    base::event::EventListenerPtr _cameraInListener;
    base::event::EventListenerPtr _cameraOutListener;
    base::event::EventListenerPtr _removedListener;
    bool _listenersMade = false;
};

}  // namespace varmo::scene::layer::policy
