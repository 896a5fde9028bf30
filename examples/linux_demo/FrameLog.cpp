#include "FrameLog.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace varmo::demo {

namespace {

double toMs(base::time::SteadyClock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

FrameLog::Percentiles percentilesOf(std::vector<double> const& values) {
    FrameLog::Percentiles result;
    result.count = values.size();
    result.p50 = FrameLog::percentile(values, 50.0);
    result.p90 = FrameLog::percentile(values, 90.0);
    result.p99 = FrameLog::percentile(values, 99.0);
    result.max = values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
    return result;
}

std::string line(char const* name, FrameLog::Percentiles const& p) {
    char text[200];
    std::snprintf(text, sizeof text, "%-10s n=%-6zu p50=%8.3f p90=%8.3f p99=%8.3f max=%8.3f ms", name, p.count, p.p50,
                  p.p90, p.p99, p.max);
    return text;
}

}  // namespace

double FrameLog::percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(values.size())));
    rank = std::clamp<std::size_t>(rank, 1, values.size());
    return values[rank - 1];
}

void FrameLog::add(FrameRecord const& record) {
    if (!record.ran) {
        return;
    }
    Entry entry;
    entry.intervalMs = any_ ? toMs(record.began - lastBegan_) : 0.0;
    entry.renderMs = toMs(record.render);
    entry.presentMs = toMs(record.present);
    entry.drawn = record.drawn;
    entries_.push_back(entry);
    lastBegan_ = record.began;
    any_ = true;
}

FrameLog::Percentiles FrameLog::frameTimes(bool drawn) const {
    std::vector<double> values;
    for (auto const& entry : entries_) {
        if (entry.drawn == drawn) {
            values.push_back(entry.renderMs + entry.presentMs);
        }
    }
    return percentilesOf(values);
}

FrameLog::Percentiles FrameLog::intervals() const {
    std::vector<double> values;
    for (std::size_t i = 1; i < entries_.size(); ++i) {
        values.push_back(entries_[i].intervalMs);
    }
    return percentilesOf(values);
}

std::string FrameLog::summary() const {
    return line("drawn", frameTimes(true)) + "\n" + line("idle", frameTimes(false)) + "\n" +
           line("interval", intervals()) + "\n";
}

bool FrameLog::write(std::string const& path) const {
    std::ofstream out(path, std::ios::trunc);
    if (!out) {
        return false;
    }
    out << "frame interval_ms render_ms present_ms drawn\n";
    char text[160];
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        auto const& e = entries_[i];
        std::snprintf(text, sizeof text, "%zu %.3f %.3f %.3f %d\n", i, e.intervalMs, e.renderMs, e.presentMs,
                      e.drawn ? 1 : 0);
        out << text;
    }
    std::string const lines = summary();
    std::size_t start = 0;
    while (start < lines.size()) {
        auto const end = lines.find('\n', start);
        out << "# " << lines.substr(start, end - start) << "\n";
        start = end + 1;
    }
    return static_cast<bool>(out);
}

}  // namespace varmo::demo
