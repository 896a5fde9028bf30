#pragma once

#include <memory>

#include "varmo/app/api/ApiManagerBase.h"
#include "varmo/app/api/IApiManager.h"
#include "varmo/app/input/touch/TouchTypes.h"
#include "varmo/base/event/Event.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::app::input::touch {
class ITouchEventManager;
}
namespace varmo::scene::pick {
class IPicker;
}

namespace varmo::app::api {

// What the two selection managers share: the view's touch event manager, a
// layer-order picker that fires on the picked layer, and a per-frame
// listener on one engine event, added while enabled. Render thread.
class SelectionManagerBase : public ApiManagerBase<IApiManager> {
public:
    using Vector2 = math::algebra::Vector2T<double, double>;

    // An engine that outlives an unreleased manager keeps no listener of it.
    ~SelectionManagerBase() override;

    // The picker in use; empty before initialisation and after release.
    std::shared_ptr<scene::pick::IPicker> const& getPicker() const { return _picker; }

protected:
    SelectionManagerBase(IAppEngine* engine, view::IRenderView* view, std::string const& name,
                         unsigned int engineEvent);

    virtual void _onUpdate() = 0;
    // Empties the derived manager's tables.
    virtual void _clearTargets() = 0;

    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override;
    void _doDisable() override;

    // Where the gesture was recognised (its first tap position), when the
    // view can be picked and the touch event manager reports the gesture
    // under way. Checks nothing about targets: callers ask only for gestures
    // that have some, since asking may consume a pan or a drag.
    bool _processingAt(input::touch::GestureType gesture, Vector2* point);

    std::shared_ptr<input::touch::ITouchEventManager> _touches;
    std::shared_ptr<scene::pick::IPicker> _picker;

private:
    unsigned int _engineEvent;
    base::event::EventListenerPtr _updateListener;
};

}  // namespace varmo::app::api
