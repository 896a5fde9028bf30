#pragma once

#include <algorithm>
#include <chrono>

#include "varmo/base/time/Clock.h"

namespace varmo::content {

// When content whose transfer timed out is asked again: first after
// kFirst, doubling with each time-out in a row up to kLongest, so a server
// that stalls is not asked in a tight loop and one that recovers is asked
// again without anything else happening. Tiles, styles and view documents
// share it. On the engine's clock.
class RetryBackOff {
public:
    static constexpr std::chrono::milliseconds kFirst{2000};
    static constexpr std::chrono::milliseconds kLongest{60000};

    // One more time-out in a row, at `now`: the retry falls due at due().
    void timedOut(base::time::TimePoint now) {
        _timeouts = std::min(_timeouts + 1, kMostCounted);
        auto wait = kFirst;
        for (int i = 1; i < _timeouts && wait < kLongest; ++i) {
            wait *= 2;
        }
        _due = now + std::min(wait, kLongest);
    }
    base::time::TimePoint due() const { return _due; }
    // Time-outs in a row so far.
    int timeouts() const { return _timeouts; }

private:
    // Far past the doubling that reaches kLongest: the count cannot overflow.
    static constexpr int kMostCounted = 16;
    int _timeouts = 0;
    base::time::TimePoint _due{};
};

}  // namespace varmo::content
