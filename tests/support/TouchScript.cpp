/*
 * Turns a flat list of touch rows into the touch sets a host would deliver, driving the manual
 * clock along with them. play cuts the rows into sets, and _post stamps each one, merges it into
 * the list of fingers still down, records it and dispatches it to the converter. That list
 * survives between play calls, so a gesture can be spread over several of them.
 */
#include "support/TouchScript.h"

#include <algorithm>

#include "varmo/app/input/touch/TouchEventConverter.h"

namespace varmo::test {

using platform::HostTouch;
using platform::TouchPhase;

TouchScript::TouchScript(app::input::touch::TouchEventConverter& converter, base::time::TimePoint origin)
    : _converter(converter), _origin(origin) {}

double TouchScript::timestamp(double timeMs) const {
    // With an origin of one hour, row time 250 gives 3600.25 seconds. The cast to clock ticks is
    // the one _post uses, so stamp and clock agree.
    auto const at = _origin + std::chrono::duration_cast<base::time::SteadyClock::duration>(
                                  std::chrono::duration<double, std::milli>(timeMs));
    return std::chrono::duration<double>(at.time_since_epoch()).count();
}

void TouchScript::play(std::vector<TouchRow> const& rows) {
    auto begin = rows.begin();
    while (begin != rows.end()) {
        // Only neighbours are grouped: two Began rows and a Moved row at the same time make two
        // sets.
        auto end = std::find_if(begin, rows.end(), [&](TouchRow const& row) {
            return row.timeMs != begin->timeMs || row.phase != begin->phase;
        });
        _post(begin, end);
        begin = end;
    }
}

void TouchScript::playFromNow(double ms, std::vector<Finger> const& fingers, double density) {
    // Expresses the current clock time in script milliseconds, the unit play expects. Fingers with
    // differing phases would still be split into several sets.
    double const now = std::chrono::duration<double, std::milli>(base::time::steadyNow() - _origin).count();
    std::vector<TouchRow> rows;
    for (auto const& [phase, id, x, y] : fingers) {
        rows.push_back({now + ms, phase, id, x / density, y / density});
    }
    play(rows);
}

void TouchScript::lose(std::uint64_t id) {
    _down.erase(
        std::remove_if(_down.begin(), _down.end(), [id](HostTouch const& touch) { return touch.id == id; }),
        _down.end());
}

void TouchScript::_post(std::vector<TouchRow>::const_iterator begin,
                        std::vector<TouchRow>::const_iterator end) {
    base::time::ManualClock::set(_origin + std::chrono::duration_cast<base::time::SteadyClock::duration>(
                                               std::chrono::duration<double, std::milli>(begin->timeMs)));
    platform::TouchEvent event;
    event.phase = begin->phase;
    for (auto row = begin; row != end; ++row) {
        HostTouch const touch{row->id, row->phase, {row->x, row->y}, timestamp(row->timeMs)};
        event.touches.push_back(touch);
        auto const down = std::find_if(_down.begin(), _down.end(),
                                       [&](HostTouch const& other) { return other.id == touch.id; });
        if (down != _down.end()) {
            *down = touch;
        } else {
            _down.push_back(touch);
        }
    }
    // Copied before lifted fingers are removed, so the set that ends a touch still lists it.
    event.allTouches = _down;
    for (HostTouch& touch : event.allTouches) {
        bool const changed = std::any_of(event.touches.begin(), event.touches.end(),
                                         [&](HostTouch const& other) { return other.id == touch.id; });
        if (!changed) {
            // Changes the copy only; _down keeps the finger's last played phase.
            touch.phase = TouchPhase::Stationary;
        }
    }
    if (event.phase == TouchPhase::Ended || event.phase == TouchPhase::Cancelled) {
        for (HostTouch const& touch : event.touches) {
            lose(touch.id);
        }
    }
    _sets.push_back(event);
    _converter.dispatchConvertEvent(event);
}

}  // namespace varmo::test
