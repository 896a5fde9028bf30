/*
 * Gives scene tests short names for the double-precision math types, a rotation builder and a
 * scoped listener that records the events a dispatcher delivers.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>

#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/math/algebra/QuaternionT.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::scene::testing {

using Vector3 = math::algebra::Vector3T<double, double>;
using Quaternion = math::algebra::QuaternionT<double, double>;

// A rotation by `radians` about the unit axis.
inline Quaternion AxisAngle(Vector3 const& axis, double radians) {
    // Quaternions use the half angle: a turn of pi about z gives roughly {0, 0, 1, 0}. An axis
    // that is not unit length gives a non-unit result.
    double const s = std::sin(radians * 0.5);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(radians * 0.5)};
}

// Counts the events of one type that a dispatcher delivers while alive.
class EventCounter {
public:
    EventCounter(base::event::IEventDispatcher& source, std::uint32_t type)
        : _source(source),
          _type(type),
          _listener(base::functional::MakeDelegate<void(base::event::Event const&)>(
              [this](base::event::Event const& event) {
                  ++count;
                  lastSender = event.sender;
                  lastCode = event.actionType;
              })) {
        // The same pointer is kept for removal in the destructor.
        _source.addEventListener(_type, _listener);
    }
    ~EventCounter() { _source.removeEventListener(_type, _listener); }
    // The listener captures this, so a copy would share a listener that counts into the original.
    EventCounter(EventCounter const&) = delete;
    EventCounter& operator=(EventCounter const&) = delete;

    int count = 0;
    base::object::IObject* lastSender = nullptr;
    std::uint32_t lastCode = 0;

private:
    // Not owned: the dispatcher must outlive the counter, whose destructor still uses it.
    base::event::IEventDispatcher& _source;
    std::uint32_t _type;
    base::event::EventListenerPtr _listener;
};

}  // namespace varmo::scene::testing
