#pragma once

// The console table, then every benchmark against its floor run with the same
// arguments and thread count: medians when repetitions were asked for, else
// the single run. Throughput (items per second) where both report it,
// otherwise time per iteration. With several threads the real time per
// iteration is the run's wall time over the iterations of all threads, so
// the CPU time one iteration took in its thread is printed beside it: on a
// busy machine a thread's wall time also holds the time others ran.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace varmo::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Pairs of benchmark function names: {measured, floor}.
    explicit RatioReporter(std::vector<std::pair<std::string, std::string>> pairs)
        : ConsoleReporter(OO_Tabular), _pairs(std::move(pairs)) {}

    void ReportRuns(std::vector<Run> const& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (Run const& run : runs) {
            if (run.error_occurred) continue;
            bool const median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            std::string rest = run.run_name.str().substr(run.run_name.function_name.size());
            Figure& figure = _figures[{run.run_name.function_name, rest}];
            if (figure.median && !median) continue;
            figure.median = median;
            figure.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            figure.cpuSeconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            figure.threads = run.threads;
            auto const items = run.counters.find("items_per_second");
            figure.itemsPerSecond = items != run.counters.end() ? static_cast<double>(items->second) : 0.0;
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        for (auto const& [measured, floor] : _pairs) {
            for (auto const& [key, figure] : _figures) {
                if (key.first != measured) continue;
                auto const base = _figures.find({floor, key.second});
                if (base == _figures.end()) continue;
                if (figure.itemsPerSecond > 0 && base->second.itemsPerSecond > 0) {
                    std::printf("ratio %s%s: %.0f/s against %s %.0f/s = %.2fx the floor's throughput\n",
                                measured.c_str(), key.second.c_str(), figure.itemsPerSecond, floor.c_str(),
                                base->second.itemsPerSecond, figure.itemsPerSecond / base->second.itemsPerSecond);
                } else if (base->second.seconds > 0) {
                    std::printf("ratio %s%s: %.3g ns against %s %.3g ns = %.1fx the floor's time\n", measured.c_str(),
                                key.second.c_str(), figure.seconds * 1e9, floor.c_str(), base->second.seconds * 1e9,
                                figure.seconds / base->second.seconds);
                    if (figure.threads > 1 && base->second.cpuSeconds > 0) {
                        std::printf("  CPU per iteration in its thread: %.3g ns against %.3g ns = %.1fx\n",
                                    figure.cpuSeconds * 1e9, base->second.cpuSeconds * 1e9,
                                    figure.cpuSeconds / base->second.cpuSeconds);
                    }
                }
            }
        }
        std::fflush(stdout);
    }

private:
    struct Figure {
        bool median = false;
        double seconds = 0;
        double cpuSeconds = 0;
        double itemsPerSecond = 0;
        int threads = 1;
    };
    std::vector<std::pair<std::string, std::string>> _pairs;
    std::map<std::pair<std::string, std::string>, Figure> _figures;
};

// main() of a benchmark binary that ends with the ratios of `pairs`;
// `afterRuns` (where the binary ends its world) runs once the runs are done.
inline int runWithRatios(int argc, char** argv, std::vector<std::pair<std::string, std::string>> pairs,
                         std::function<void()> const& afterRuns = {}) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter(std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (afterRuns)
        afterRuns();
    benchmark::Shutdown();
    return 0;
}

}  // namespace varmo::bench
