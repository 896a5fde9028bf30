#pragma once

// The frame profile's split of a run as benchmark counters, per frame: the
// render thread's CPU per stage (<stage>_ms), the time inside GL calls
// (gl_ms), the engine's own rest (engine_ms), GL calls, draws, indices and
// the kilobytes uploaded to buffers and textures, each name after `prefix`.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "varmo/base/time/FrameProfile.h"

namespace varmo::bench {

inline void reportFrameSplit(benchmark::State& state, std::string const& prefix,
                             base::time::FrameProfile::Totals const& profile) {
    if (profile.frames == 0) {
        return;
    }
    double const frames = static_cast<double>(profile.frames);
    auto const perFrameMs = [frames](double ns) { return ns / 1e6 / frames; };
    for (std::size_t i = 0; i < base::time::kFrameStageCount; ++i) {
        state.counters[prefix + base::time::frameStageName(base::time::FrameStage(i)) + "_ms"] =
            perFrameMs(static_cast<double>(profile.stageCpuNs[i]));
    }
    state.counters[prefix + "gl_ms"] = perFrameMs(static_cast<double>(profile.glNs));
    state.counters[prefix + "engine_ms"] =
        perFrameMs(static_cast<double>(profile.cpuNs()) - static_cast<double>(profile.glNs));
    state.counters[prefix + "gl_calls"] = static_cast<double>(profile.glCalls) / frames;
    state.counters[prefix + "draws"] = static_cast<double>(profile.draws) / frames;
    state.counters[prefix + "indices"] = static_cast<double>(profile.indices) / frames;
    state.counters[prefix + "buffer_kb"] = static_cast<double>(profile.bufferBytes) / 1024.0 / frames;
    state.counters[prefix + "texture_kb"] = static_cast<double>(profile.textureBytes) / 1024.0 / frames;
}

}  // namespace varmo::bench
