#pragma once

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "varmo/base/container/ByteArray.h"
#include "varmo/common/Log.h"
#include "varmo/geometry/serialization/w8q/ChunkGroupSupport.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::geometry::serialization::w8q {

// Float coordinates are tile units; far beyond any tile, and enough to keep
// the squares of differences finite.
inline constexpr double kMaxFloatCoordinate = 1e9;

// Reads `count` coordinates stored in the tile's coordinate type, in one
// block. The byte count is checked against what remains before anything is
// allocated for them.
template <class Coordinate>
std::vector<Coordinate> ReadCoordinates(base::container::ByteArray* bytes, std::uint64_t count) {
    std::uint64_t const byteCount = count * sizeof(Coordinate);
    if (byteCount > bytes->getAvailLength()) {
        throw std::out_of_range("buffer overflow");
    }
    std::vector<Coordinate> raw(static_cast<std::size_t>(count));
    bytes->readBuffer(raw.data(), 0, static_cast<unsigned int>(byteCount));
    if constexpr (std::is_floating_point_v<Coordinate>) {
        // NaN, infinities and magnitudes no tile has would overflow the
        // builders' arithmetic: the chunk is refused.
        for (Coordinate const c : raw) {
            if (!(std::fabs(c) <= kMaxFloatCoordinate)) {
                common::log2Error(common::kTagCore, "w8q chunk with a coordinate of %g skipped",
                                  static_cast<double>(c));
                throw RefusedChunk();
            }
        }
    }
    return raw;
}

// Reads `count` points of two components and converts them to the builders'
// value type without scaling.
template <class Coordinate, class Value>
void ReadPoints(base::container::ByteArray* bytes, unsigned int count,
                std::vector<math::algebra::Vector2T<Value, Value>>* out) {
    auto const raw = ReadCoordinates<Coordinate>(bytes, static_cast<std::uint64_t>(count) * 2u);
    out->reserve(out->size() + count);
    for (unsigned int i = 0; i < count; ++i) {
        out->emplace_back(static_cast<Value>(raw[2u * i]), static_cast<Value>(raw[2u * i + 1u]));
    }
}

// Points with other than two components are not (x, y) pairs: the chunk is
// refused and its group skips it by its length.
inline void CheckComponents(unsigned int components, std::string const& name) {
    if (components != 2) {
        common::log2Error(common::kTagCore, "%s, w8q chunk with %u components per point skipped", name.c_str(),
                          components);
        throw RefusedChunk();
    }
}

}  // namespace varmo::geometry::serialization::w8q
