#pragma once

#include <cstdint>

#include "varmo/app/api/animation/MoverBase.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::app::api::gui {
class InfoWindow;
}

namespace varmo::app::api::gui::animation {

// Slides one info window in a straight line to a map position. A running
// move can be handed to another mover (clone, then copyFrom with the time
// spent in between) and goes on there without a jump.
class InfoWindowMoveAt : public api::animation::MoverBase {
public:
    using Vector3 = math::algebra::Vector3T<double, double>;

    // `window` is not owned; null makes a mover that only holds a snapshot.
    InfoWindowMoveAt(IAppEngine* engine, view::IRenderView* view, InfoWindow* window);

    // From where the window is now; a move already running starts again
    // from there.
    void moveAt(Vector3 const& target, std::uint32_t durationMs);
    bool isMoving() const { return isRunning(); }

    // Takes this mover's state into `target`, which neither listens nor
    // runs: it only holds the state for copyFrom.
    void clone(InfoWindowMoveAt& target) const;
    // Goes on with the move `other` holds, `extraMs` later than it was taken.
    void copyFrom(InfoWindowMoveAt& other, std::uint32_t extraMs);

protected:
    void _apply(float progress) override;

private:
    InfoWindow* _window;
    Vector3 _from{0.0, 0.0, 0.0};
    Vector3 _direction{0.0, 0.0, 0.0};
    double _distance = 0.0;
};

}  // namespace varmo::app::api::gui::animation
