#pragma once

// A built vector tile's meshes as benchmark counters: its vertices, indices
// and blocks (the buffers its upload makes), over every mesh name.
#include <benchmark/benchmark.h>

#include "varmo/geometry/serialization/w8q/TileShapeDataBase.h"

namespace varmo::bench {

inline void reportMeshCounters(benchmark::State& state, geometry::serialization::w8q::VectorShapeData const& data) {
    double vertices = 0, indices = 0, blocks = 0;
    for (auto const& [name, list] : data.getMeshes()) {
        for (auto const& block : list) {
            vertices += block->bufferSet.vertexCount;
            indices += block->bufferSet.indexCount;
            ++blocks;
        }
    }
    state.counters["vertices"] = vertices;
    state.counters["indices"] = indices;
    state.counters["blocks"] = blocks;
}

}  // namespace varmo::bench
