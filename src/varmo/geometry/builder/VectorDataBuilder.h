#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "varmo/geometry/buffer/DFEntity.h"
#include "varmo/geometry/buffer/DFVertexT.h"
#include "varmo/geometry/builder/PackedBuffers.h"
#include "varmo/geometry/builder/TileDataInput.h"
#include "varmo/math/algebra/SaturatedInteger.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::geometry::style {
class IStyle;
}
namespace varmo::geometry::serialization {
class IShapeData;
}
namespace varmo::geometry::serialization::w8q {
struct EntityData;
}

namespace varmo::geometry::builder {

// One polyline feature as the chunk reader hands it over.
template <class T>
struct PolylineDataT {
    std::vector<math::algebra::Vector2T<T, T>> points;
    std::shared_ptr<style::IStyle> style;
    T attribute = T(0);
    // The tile scale: one coordinate unit spans this many world units.
    T scale = T(1);
    // Bit 0 start cap, bit 1 end cap; 4 and above neither.
    std::uint16_t capFlags = 0;
    double startDistance = 0.0;
};

// One polygon feature: its rings one after the other, outer ring first.
template <class T>
struct PolygonDataT {
    std::vector<math::algebra::Vector2T<T, T>> points;
    std::vector<std::uint16_t> rings;
    // (first point, point count) of each outline stretch.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> outlineRuns;
    // Every outline run is a whole ring (a host's polygon), not a stretch a
    // tile edge cut: one that does not repeat its first point at its end is
    // still outlined round to it, as its fill is.
    bool outlineRunsAreRings = false;
    // How far the outline reaches to each side of an edge, as a share of
    // the style's outer half width: a tile's polygon stroke is the band's
    // whole width, a host's shape outline reaches its width to each side.
    T outlineReach = T(0.5);
    std::shared_ptr<style::IStyle> style;
    T scale = T(1);
    std::map<std::string, std::string> tags;
};

// Turns line and polygon features into distance-field buffers and packs the
// buffers of a tile into 16-bit indexed blocks.
template <class T>
class VectorDataBuilder {
public:
    using Buffer = buffer::DFBufferT<T>;
    using BufferList = std::vector<Buffer>;

    // A block draws at most this many indices; a buffer above it is left out
    // with a log line.
    static constexpr std::uint32_t kMaxBlockIndices = 48000;
    // A block holds no more vertices than a mesh uploads, so its 16-bit
    // indices never wrap and never point past the uploaded vertices.
    static constexpr std::uint32_t kMaxBlockVertices = 65534;

    // A line of more points is filled as consecutive pieces of at most this
    // many, each its own buffer: at about six vertices and twelve indices a
    // point (more at sharp joints) a piece always fits a block.
    static constexpr std::size_t kMaxPiecePoints = 2048;

    // Spent feature buffers kept for the next feature. A tile reader builds
    // every feature into buffers of its own before filing them into the
    // blocks; allocated and freed per feature, a dense tile's thousands of
    // features make the worker's heap grow, give its top back and fault its
    // pages in again all through the import. Kept, the next feature writes
    // into arrays whose pages are already in. At most kKeptBuffers of them,
    // none larger than a line piece makes, so what stays is bounded.
    class Spares {
    public:
        static constexpr std::size_t kKeptBuffers = 4;
        static constexpr std::size_t kMaxKeptVertices = kMaxPiecePoints * 6;

        // An empty buffer, with a kept one's room when there is one.
        Buffer take();
        // Keeps the room of `buffer` within the bound, its contents gone.
        void keep(Buffer&& buffer);
        // Empties `list`, keeping its buffers' room within the bound.
        void keep(BufferList& list);
        std::size_t kept() const { return _kept.size(); }

        // The spares of the calling thread: a worker's reader keeps them
        // from tile to tile.
        static Spares& OfThread();

    private:
        BufferList _kept;
    };

    // Files a stroked line's stroke pass in `list` and its body pass in
    // `bodies`, an unstroked line only its body pass: one buffer each per
    // piece, taken from `spares` when given. False for fewer than two points.
    static bool FillPolyline(BufferList* list, BufferList* bodies, PolylineDataT<T> const& line,
                             Spares* spares = nullptr);
    // Files the fill and, with outline runs, the outline. False when the
    // polygon makes no triangle.
    static bool FillPolygon(BufferList* list, PolygonDataT<T> const& polygon, Spares* spares = nullptr);
    // The blocks of a styles name that its buffers are filed into, made on
    // first use: a name whose buffers all come to nothing still has its
    // (empty) mesh list.
    static PackedBuffers& Blocks(VectorDataT<T>& input, std::string const& name);
    // Blocks of their own, to be appended to a name's later.
    static PackedBuffers MakeBlocks();
    // Tells `blocks` what a chunk whose payload holds `points` points at most
    // can make: as many line vertices as buffering makes for them.
    static void Expect(PackedBuffers& blocks, std::size_t points);
    // Whether a buffer keeps within a block's limits.
    static bool Fits(Buffer const& buffer);
    // Files one buffer into `blocks`. An empty buffer has nothing to draw;
    // one past a block's limits is left out with a log line naming `name`
    // and `key`.
    static void File(PackedBuffers& blocks, Buffer const& buffer, std::string const& name,
                     scene::terrain::TileKey const& key);
    // Packs every name's filed blocks and then its `buffers`, into one mesh
    // data per block; the filed blocks are taken.
    static std::shared_ptr<serialization::IShapeData> BuildVectorData(VectorDataT<T>& input);
};

// Palette coordinates travel as fixed point with 16384 as the unit,
// truncated toward zero (NaN as 0, beyond the field its nearest end).
inline short PaletteUnits(float uv) { return math::algebra::saturatedInteger<short>(uv * 16384.0f); }

serialization::w8q::EntityData ToEntityData(buffer::DFEntity const& entity);

extern template class VectorDataBuilder<float>;

}  // namespace varmo::geometry::builder
