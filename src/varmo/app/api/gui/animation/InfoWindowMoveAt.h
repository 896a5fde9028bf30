#pragma once

#include <cstdint>

#include "varmo/app/api/ApiObjectBase.h"
#include "varmo/app/api/IApiObject.h"
#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/base/toolkit/TimeInterpolatorT.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::app::api::gui {
class InfoWindow;
}

namespace varmo::app::api::gui::animation {

// Slides one info window in a straight line to a map position on the
// engine's steady clock, listening to the engine's update event while it
// moves and is enabled. A running move can be handed to another mover
// (clone, then copyFrom with the time spent in between) and goes on there
// without a jump.
class InfoWindowMoveAt : public ApiObjectBase<IApiObject> {
public:
    using Vector3 = math::algebra::Vector3T<double, double>;
    using Interpolator = base::toolkit::TimeInterpolatorT<float>;

    // `window` is not owned; null makes a mover that only holds a snapshot.
    InfoWindowMoveAt(IAppEngine* engine, view::IRenderView* view, InfoWindow* window);

    // From where the window is now; a move already running starts again
    // from there.
    void moveAt(Vector3 const& target, std::uint32_t durationMs);
    // Leaves the window where it is.
    void stop();
    bool isMoving() const { return _moving; }
    bool isListening() const { return _listening; }

    // Takes this mover's state into `target`, which neither listens nor
    // runs: it only holds the state for copyFrom.
    void clone(InfoWindowMoveAt& target) const;
    // Goes on with the move `other` holds, `extraMs` later than it was taken.
    void copyFrom(InfoWindowMoveAt& other, std::uint32_t extraMs);

    // One step (engine event 0).
    void onUpdate(base::event::Event const& event);

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override;
    void _doDisable() override;

private:
    void _listen(bool on);

    InfoWindow* _window;
    Interpolator _interpolator;
    Vector3 _start{0.0, 0.0, 0.0};
    Vector3 _direction{0.0, 0.0, 0.0};
    double _distance = 0.0;
    base::event::EventListenerPtr _updateListener;
    bool _moving = false;
    bool _listening = false;
};

}  // namespace varmo::app::api::gui::animation
