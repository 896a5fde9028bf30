#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "varmo/app/api/CameraManagerBase.h"
#include "varmo/app/event/CameraApplicationEvent.h"
#include "varmo/base/toolkit/SizeT.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::app::api::label {
class IPointLabel;
}
namespace varmo::app::api::gui {
class IInfoWindow;
}
namespace varmo::app::api {

// Every camera change of a map view that is not a gesture: jumps, animated
// moves to an absolute or relative target, rotations, the return to north,
// bringing a label or an information window into view, and the camera level
// limits. Targets are (position, orientation): the ground point to show at
// the virtual viewport's centre with the camera height as z, and (0, tilt,
// rotation) in radians. Moves are reported on the view's camera category as
// start (0), end (1) and completion notice (2), all with event code 17.
// Every request made with notify yields exactly one notice. Render thread.
class MapCameraManager : public CameraManagerBase {
public:
    using Vector2f = math::algebra::Vector2T<float, float>;
    using Size = base::toolkit::SizeT<unsigned int>;

    // The notice of a request, on the camera category after its end.
    static constexpr std::uint32_t kEventNotice = 2;

    MapCameraManager(IAppEngine* engine, view::IRenderView* view, bool stopOnGesture);
    ~MapCameraManager() override;

    static std::string const& GetName();
    static std::shared_ptr<MapCameraManager> Get(IAppEngine* engine, view::IRenderView* view);

    // The level limits from the terrain's option; the view builder calls it
    // whenever the view is built.
    void initLevel();

    void jumpAt(Vector3 const& position, EulerAngle const& orientation, bool notify);
    void jumpAt(Vector3 const& position, bool notify);
    void jumpAt(Vector3 const& position, Quaternion const& orientation, bool notify);
    void jumpAt(EulerAngle const& orientation, bool notify);

    // duration in milliseconds, 0 for one that follows distance and angle.
    // With queue set a request made while an animation runs plays after it;
    // otherwise it replaces it.
    void moveAt(Vector3 const& position, EulerAngle const& orientation, std::uint32_t duration, bool autoElevation,
                bool queue, bool notify);
    void moveAt(Vector3 const& position, Quaternion const& orientation, std::uint32_t duration,
                bool autoElevation, bool queue, bool notify);
    void moveAt(Vector3 const& position, std::uint32_t duration, bool autoElevation, bool queue, bool notify);
    void moveBy(Vector3 const& offset, EulerAngle const& orientationOffset, std::uint32_t duration,
                bool autoElevation, bool queue, bool notify);
    // As moveBy, the offset's x and y in degrees of longitude and latitude
    // added to the target's when the request starts (the latitude held within
    // the map's), its z in metres; the same distance on the ground at every
    // latitude.
    void moveByDegrees(Vector3 const& offset, EulerAngle const& orientationOffset, std::uint32_t duration,
                       bool autoElevation, bool queue, bool notify);
    // moveByDegrees at once, whatever the animation switch.
    void jumpByDegrees(Vector3 const& offset, EulerAngle const& orientationOffset, bool notify);
    // Turns about the view centre; animates even with animation off.
    void rotateAt(EulerAngle const& orientation, std::uint32_t duration, bool queue, bool notify);
    // Untilts, then turns to north.
    void getBackNorth(bool notify);
    // The notice of a request that was asked for one but moves nothing (its
    // target could not be found): after the notices of the requests before
    // it, as its hosts match notices to requests by order.
    void noticeWithoutMoving();
    // Ends the animation, sends the pending notices and drops the queue.
    void stop();
    void start();

    void setStopOnGesture(bool stop);
    void setEnableCameraAnimation(bool enable) { _animationEnabled = enable; }
    void enableGetBackNorthAtViaPoint(bool enable) { _backNorthAtViaPoint = enable; }

    // Moves so that the object's box, with a margin, lies inside the virtual
    // viewport; moves nothing when it already does.
    void moveToEnteringViewport(std::shared_ptr<label::IPointLabel> const& label, std::uint32_t duration,
                                bool notify);
    void moveToEnteringViewport(std::shared_ptr<gui::IInfoWindow> const& window, std::uint32_t duration,
                                bool notify);
    void moveToEnteringViewport(Vector3 const& position, Vector2f const& anchor, Size const& size,
                                std::uint32_t duration, bool notify);

    double getCameraHeightPerLevel(int level) const;
    Vector3 getCameraPositionFitScreen(Vector3 const& a, Vector3 const& b, double ratio) const;
    // Fewer than two points: the camera's position.
    Vector3 getCameraPositionFitScreen(std::vector<Vector3> const& points, double ratio) const;

    int getCameraMinLevel() const { return _cameraMinLevel; }
    int getCameraMaxLevel() const { return _cameraMaxLevel; }
    // Ignored outside the terrain's camera range.
    void setCameraMinLevel(int level);
    void setCameraMaxLevel(int level);

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override {}
    void _doDisable() override { stop(); }

private:
    struct Request {
        Vector3 position;
        Vector3 offset;
        EulerAngle orientation;
        EulerAngle orientationOffset;
        bool relative = false;
        bool autoElevation = false;
        std::uint32_t duration = 0;
        bool move = true;
        bool degrees = false;
    };

    EulerAngle _checkDestOrientation(EulerAngle const& orientation) const;
    Vector3 _getDestPosition(Vector3 const& position, EulerAngle const& orientation) const;
    void _moveBy(Vector3 const& offset, EulerAngle const& orientationOffset, std::uint32_t duration,
                 bool autoElevation, bool queue, bool notify, bool degrees);
    // The absolute target of a relative request, from the current camera;
    // with `degrees` the offset's x and y are degrees (see moveByDegrees).
    void _resolveRelative(Vector3 const& offset, EulerAngle const& orientationOffset, bool degrees,
                          Vector3* position, EulerAngle* orientation) const;
    void _doMoveAt(Vector3 const& position, EulerAngle const& orientation, std::uint32_t duration,
                   bool autoElevation);
    void _doRotateAt(EulerAngle const& orientation, std::uint32_t duration);
    void _dispatchNotice();
    void _onBeginCamera(base::event::Event const& event) override;
    void _onEndAnimation(base::event::Event const& event) override;

    std::deque<Request> _pending;
    std::deque<bool> _notices;
    event::CameraApplicationEvent _noticeEvent;
    bool _backNorthAtViaPoint = false;
    bool _animationEnabled = true;
    std::int32_t _cameraMinLevel = 0;
    std::int32_t _cameraMaxLevel = 0;
};

}  // namespace varmo::app::api
