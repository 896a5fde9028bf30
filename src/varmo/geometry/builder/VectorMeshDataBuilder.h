#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "varmo/geometry/buffer/VectorMeshBufferT.h"
#include "varmo/geometry/builder/TileDataInput.h"
#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector4T.h"

namespace varmo::geometry::style {
class IStyle;
}
namespace varmo::geometry::serialization {
class IShapeData;
}

namespace varmo::geometry::builder {

// One ready-made mesh feature: its positions with one normal each, a
// triangle list and a line list over its outline positions.
template <class T>
struct PolygonMeshDataT {
    std::vector<math::algebra::Vector4T<T, T>> positions;
    std::vector<std::array<std::int8_t, 3>> normals;
    std::vector<std::uint16_t> indices;
    std::vector<math::algebra::Vector4T<T, T>> outlinePositions;
    std::vector<std::uint16_t> outlineIndices;
    std::shared_ptr<style::IStyle> style;
};

// One building footprint: all rings one after the other, the outer ring
// first, and the runs of points along which walls stand.
template <class T>
struct ExtrudedPolygonDataT {
    std::vector<math::algebra::Vector2T<T, T>> points;
    std::vector<std::uint16_t> ringSizes;
    // (first point, point count); a closed ring repeats its first point.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> wallRanges;
    std::shared_ptr<style::IStyle> style;
    T baseHeight = T(0);
    // The roof lies at baseHeight + height.
    T height = T(0);
};

// Turns building and polygon-mesh features into vector-mesh buffers and packs
// a tile's buffers into batches that one 16-bit indexed mesh draws.
template <class T>
class VectorMeshDataBuilder {
public:
    using Buffer = buffer::VectorMeshBufferT<T>;
    using BufferList = std::vector<Buffer>;

    // A batch draws at most this many indices; a buffer above it is left
    // out.
    static constexpr std::uint32_t kMaxBatchIndices = 48000;

    // Why a feature cannot be built, or null when it can: its buffer must
    // index only its own points and fit one mesh.
    static char const* CheckExtrudedPolygon(ExtrudedPolygonDataT<T> const& data);
    static char const* CheckPolygonMesh(PolygonMeshDataT<T> const& data);

    // Appends the feature's buffer to `buffers`. False (nothing appended)
    // when it has no style, makes no triangle or fails its check.
    static bool FillExtrudedPolygon(BufferList* buffers, ExtrudedPolygonDataT<T> const& data);
    static bool FillPolygonMesh(BufferList* buffers, PolygonMeshDataT<T> const& data);

    // Packs every name's buffers into batches and writes them for the
    // device. Rebases the input's indices in place.
    static std::shared_ptr<serialization::IShapeData> BuildVectorMeshData(VectorMeshDataT<T>* data);
};

extern template class VectorMeshDataBuilder<float>;

}  // namespace varmo::geometry::builder
