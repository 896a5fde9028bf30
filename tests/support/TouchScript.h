#pragma once

#include <chrono>
#include <cstdint>
#include <tuple>
#include <vector>

#include "varmo/base/time/Clock.h"
#include "varmo/platform/HostInput.h"

namespace varmo::app::input::touch {
class TouchEventConverter;
}

namespace varmo::test {

// One host touch of a script: when (milliseconds from the script's origin),
// in which phase, which finger, where (window points).
struct TouchRow {
    double timeMs = 0.0;
    platform::TouchPhase phase = platform::TouchPhase::Began;
    std::uint64_t id = 0;
    double x = 0.0;
    double y = 0.0;
};

// Plays touch rows into a converter as the host's touch callbacks would.
// Consecutive rows with the same time and phase form one touch set; before
// each set the manual clock (installed by the test) is set to the row's time,
// which is also the touches' time stamp in seconds. Every set lists the
// touches on the window as its allTouches: the ones down before it plus its
// own.
class TouchScript {
public:
    explicit TouchScript(app::input::touch::TouchEventConverter& converter,
                         base::time::TimePoint origin = base::time::TimePoint{} + std::chrono::hours(1));

    void play(std::vector<TouchRow> const& rows);
    // One finger of a set: phase, finger, where in view pixels.
    using Finger = std::tuple<platform::TouchPhase, std::uint64_t, double, double>;
    // One set `ms` after the clock's now, the view pixels divided by the
    // display density to give window points.
    void playFromNow(double ms, std::vector<Finger> const& fingers, double density);
    // The window forgets the finger without an ended callback: later sets
    // leave it out of their allTouches.
    void lose(std::uint64_t id);
    // The time stamp, in host seconds, of a row at `timeMs`.
    double timestamp(double timeMs) const;
    // Every set posted so far, in order.
    std::vector<platform::TouchEvent> const& sets() const { return _sets; }

private:
    void _post(std::vector<TouchRow>::const_iterator begin, std::vector<TouchRow>::const_iterator end);

    app::input::touch::TouchEventConverter& _converter;
    base::time::TimePoint _origin;
    std::vector<platform::HostTouch> _down;
    std::vector<platform::TouchEvent> _sets;
};

}  // namespace varmo::test
