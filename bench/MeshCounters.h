#pragma once

// A built vector tile's meshes as benchmark counters: its vertices, indices
// and blocks (the buffers its upload makes), over every mesh name, and a
// digest of what the blocks hold (names, vertex and index bytes, entity
// ranges), so that two builds of the importer can be shown to make the same
// tile (read it from --benchmark_format=json: the console rounds it).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "varmo/geometry/serialization/w8q/TileShapeDataBase.h"

namespace varmo::bench {

// 32-bit FNV-1a, carried on from `hash`.
inline std::uint32_t fnv1a(std::uint32_t hash, void const* bytes, std::size_t length) {
    auto const* p = static_cast<unsigned char const*>(bytes);
    for (std::size_t i = 0; i < length; ++i) {
        hash = (hash ^ p[i]) * 16777619u;
    }
    return hash;
}

inline void reportMeshCounters(benchmark::State& state, geometry::serialization::w8q::VectorShapeData const& data) {
    double vertices = 0, indices = 0, blocks = 0;
    std::uint32_t digest = 2166136261u;
    for (auto const& [name, list] : data.getMeshes()) {
        for (auto const& block : list) {
            auto const& set = block->bufferSet;
            vertices += set.vertexCount;
            indices += set.indexCount;
            ++blocks;
            digest = fnv1a(digest, name.data(), name.size());
            digest = fnv1a(digest, set.vertices->getBegin(),
                           std::size_t(set.vertexCount) * set.vertexLayout->getVertexSize());
            digest = fnv1a(digest, set.indices->getBegin(), std::size_t(set.indexCount) * 2);
            for (auto const& entity : set.entities) {
                std::uint16_t const range[] = {entity.indexOffset, entity.indexLength};
                digest = fnv1a(digest, range, sizeof(range));
            }
        }
    }
    state.counters["digest"] = double(digest);
    state.counters["vertices"] = vertices;
    state.counters["indices"] = indices;
    state.counters["blocks"] = blocks;
}

}  // namespace varmo::bench
