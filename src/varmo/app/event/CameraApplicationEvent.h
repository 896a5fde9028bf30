#pragma once

#include "varmo/base/event/Event.h"
#include "varmo/math/algebra/QuaternionT.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::app::event {

// A camera move on the camera category: 0 start, 1 end, 2 completion notice.
// The event code is the gesture id, or 17 for a move asked of the camera
// manager.
class CameraApplicationEvent : public base::event::Event {
public:
    using Vector3 = math::algebra::Vector3T<double, double>;
    using Quaternion = math::algebra::QuaternionT<double, double>;

    Vector3 const& getPosition() const { return _position; }
    void setPosition(Vector3 const& position) { _position = position; }
    Quaternion const& getOrientation() const { return _orientation; }
    void setOrientation(Quaternion const& orientation) { _orientation = orientation; }

private:
    Vector3 _position;
    Quaternion _orientation;
};

}  // namespace varmo::app::event
