#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "varmo/base/time/Clock.h"

namespace varmo::demo {

// What one frame tick cost, for the frame log.
struct FrameRecord {
    base::time::TimePoint scheduled{};
    base::time::TimePoint began{};
    // The container's frame and, when it drew, showing the frame.
    base::time::SteadyClock::duration render{};
    base::time::SteadyClock::duration present{};
    bool ran = false;  // the container could draw (engine started, application active)
    bool drawn = false;
};

// Frame times of a run, in milliseconds, for the percentile figures: frames
// that drew (the map loading or moving) apart from idle ones.
class FrameLog {
public:
    struct Entry {
        double intervalMs = 0.0;  // since the previous tick began; 0 for the first
        double renderMs = 0.0;
        double presentMs = 0.0;
        bool drawn = false;
    };

    struct Percentiles {
        std::size_t count = 0;
        double p50 = 0.0;
        double p90 = 0.0;
        double p99 = 0.0;
        double max = 0.0;
    };

    // Records a tick in which the container drew or asked the engine to.
    void add(FrameRecord const& record);
    std::vector<Entry> const& entries() const { return entries_; }

    // Render plus present times of the drawn frames, or of the idle ones.
    Percentiles frameTimes(bool drawn) const;
    Percentiles intervals() const;

    // "frame interval_ms render_ms present_ms drawn" and one line per frame,
    // then the percentile lines as comments. False when the file cannot be
    // written.
    bool write(std::string const& path) const;
    // The three percentile lines.
    std::string summary() const;

    // Nearest-rank percentile (p in (0, 100]) of unsorted values; 0 for none.
    static double percentile(std::vector<double> values, double p);

private:
    std::vector<Entry> entries_;
    base::time::TimePoint lastBegan_{};
    bool any_ = false;
};

}  // namespace varmo::demo
