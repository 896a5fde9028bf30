#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "varmo/app/api/CameraManagerBase.h"

namespace varmo::app::api {

// "panorama_camera_manager": the programmatic camera of a panorama view: a
// jump, animated moves and rotations played one key at a time, queued moves
// played in order, and the turn back to north. Each change is announced on
// the view's camera category (start 0, end 1) with the gesture code 17, so
// that gesture inertia gives way to it; with stop-on-gesture the manager
// gives way in turn to any other camera change that begins. A move request
// adds its key and enables the manager; start() then plays the keys. Render
// thread only.
class PanoramaCameraManager : public CameraManagerBase {
public:
    PanoramaCameraManager(IAppEngine* engine, view::IRenderView* view, bool stopOnGesture);
    ~PanoramaCameraManager() override;

    static std::string const& GetName();
    static std::shared_ptr<PanoramaCameraManager> Get(IAppEngine* engine, view::IRenderView* view);

    // Plays the keys added by the move requests; nothing without one.
    void start();
    // Ends the animation with the end event and drops the queue; nothing
    // unless started.
    void stop();

    void jumpAt(Vector3 const& position, Quaternion const& orientation);
    // durationMs over every channel, linear. With queue set, a request made
    // while an animation runs plays after it; without, it replaces it. The
    // fourth argument is accepted for the callers' sake and does nothing.
    void moveAt(Vector3 const& position, EulerAngle const& angles, unsigned durationMs, bool, bool queue);
    void moveAt(Vector3 const& position, Quaternion const& orientation, unsigned durationMs, bool, bool queue);
    // Turns the camera where it stands (the sphere's centre) to the angles;
    // distance is accepted for the callers' sake and does not move it.
    void rotateAt(EulerAngle const& angles, double distance, unsigned durationMs, bool queue);
    // Heading to north at once; a tilted camera keeps its tilt.
    void getBackNorth();
    // Takes effect at the next start().
    void setStopOnGesture(bool flag);

    bool isStarted() const { return _started; }

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override {}
    void _doDisable() override { stop(); }
    void _onBeginCamera(base::event::Event const& event) override;
    void _onEndAnimation(base::event::Event const& event) override;

private:
    struct PendingMove {
        // Empty: wherever the camera stands when the move plays.
        std::optional<Vector3> position;
        EulerAngle angles;
        unsigned duration = 0;
    };

    void _doMoveAt(Vector3 const& position, Quaternion const& orientation, unsigned durationMs);
    void _clearKeys();

    std::deque<PendingMove> _pending;
    // The keys the animator holds: it cannot start without one.
    std::size_t _keyCount = 0;
};

}  // namespace varmo::app::api
