/*
 * Builds vertex and index buffers for extruded footprints and ready triangle meshes, then packs a
 * tile's buffers into mesh data with 16-bit indices. The fill steps check their input first and
 * append at most one buffer, holding triangles and outline lines, to the caller's list; on failure
 * the list stays as it was. Indices in a filled buffer count from that buffer's own first vertex.
 * The final build groups the buffers by styles name into batches, shifts the indices to count from
 * the batch's first vertex and writes the bytes. That shift changes the input's buffers, so the
 * build comes last and once per input.
 */
#include "varmo/geometry/builder/VectorMeshDataBuilder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "varmo/common/Log.h"
#include "varmo/geometry/builder/VectorDataBuilder.h"
#include "varmo/geometry/polygon/processing/TriangulatorT.h"
#include "varmo/geometry/serialization/w8q/TileShapeDataBase.h"
#include "varmo/geometry/serialization/w8q/TileShapeRecords.h"
#include "varmo/geometry/style/IStyle.h"
#include "varmo/geometry/style/IStyles.h"
#include "varmo/geometry/style/IStylesSet.h"
#include "varmo/math/algebra/SaturatedInteger.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::geometry::builder {

namespace {

using serialization::w8q::BufferSet;
using serialization::w8q::RenderableParameter;
using serialization::w8q::TextureIndex;
using serialization::w8q::VectorMeshData;
using serialization::w8q::VectorMeshShapeData;

// A mesh uploads no more vertices than this, so a buffer's or a batch's
// 16-bit indices never wrap and never point past what was uploaded.
constexpr std::uint32_t kMaxVertices = VectorDataBuilder<float>::kMaxBlockVertices;

// Normals travel as signed bytes of the unit normal x 127.
constexpr float kNormalScale = 127.0f;
// Consecutive outline directions whose dot product is below this turn by
// more than about 41 degrees: the corner gets a vertical line.
constexpr float kCornerDot = 0.75f;

// A wall of no height or of one repeated point has no direction to face:
// normalising its vectors gives NaN, which no byte can hold. Such a wall gets
// the zero normal.
template <class T>
math::algebra::Vector4T<char, float> packedWallNormal(T x, T y, T z) {
    // One component that is not finite drops the whole normal, rather than leaving a direction
    // made of the remaining ones.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
        return {0, 0, 0, 0};
    }
    using math::algebra::saturatedInteger;
    // A component of 0.6 becomes 76.2 and is stored as 76.
    return {saturatedInteger<char>(static_cast<float>(x) * kNormalScale),
            saturatedInteger<char>(static_cast<float>(y) * kNormalScale),
            saturatedInteger<char>(static_cast<float>(z) * kNormalScale), 0};
}

// The vertex structs are copied byte for byte, so their memory layout has to agree with the vertex
// layout the mesh is created with.
template <class Vertex>
void appendRecords(base::container::ByteArray& bytes, std::vector<Vertex> const& records) {
    bytes.writeBuffer(records.data(), static_cast<unsigned int>(records.size() * sizeof(Vertex)));
}

void appendIndices(base::container::ByteArray& bytes, std::vector<std::uint16_t> const& indices) {
    bytes.writeBuffer(indices.data(), static_cast<unsigned int>(indices.size() * 2));
}

// Moves a buffer's numbering behind the `base` vertices already in the batch: with base 4 the
// indices 0, 1, 2 become 4, 5, 6. The shift is made in place, so a second call on the same buffer
// adds to the first. The sums fit 16 bits because a batch is held to kMaxVertices.
void rebase(std::vector<std::uint16_t>& indices, std::uint16_t base) {
    if (base == 0) {
        return;
    }
    for (auto& index : indices) {
        index = static_cast<std::uint16_t>(index + base);
    }
}

// Describes one draw over a whole index buffer. The length is narrowed to 16 bits, so `indexCount`
// must not exceed 65535. `styles` may be null and is held as a bare pointer, which does not keep
// the styles alive.
serialization::w8q::RenderableData paletteRenderable(std::uint32_t indexCount, style::IStyles* styles,
                                                     math::algebra::Vector2T<float, float> const& pixelUv) {
    serialization::w8q::RenderableData renderable;
    renderable.indexOffset = 0;
    renderable.indexLength = static_cast<std::uint16_t>(indexCount);
    renderable.styles = styles;
    renderable.parameters.push_back(
        RenderableParameter{graphics::effect::EffectParameterType::PaletteInfo,
                            math::algebra::Vector4T<float, float>(pixelUv.x, pixelUv.y, 0.0f, 1.0f)});
    renderable.textures.push_back(TextureIndex{0, 0});
    return renderable;
}

// Outline vertices of a buffer count only together with outline indices:
// without both the buffer adds no outline.
template <class T>
bool hasOutline(buffer::VectorMeshBufferT<T> const& buffer) {
    return !buffer.outlineVertices.empty() && !buffer.outlineIndices.empty();
}

// The roof's vertices (one per point) and the walls' (four per segment of a
// range), for ranges already checked.
template <class T>
std::size_t roofAndWallVertices(ExtrudedPolygonDataT<T> const& data) {
    std::size_t vertices = data.points.size();
    for (auto const& range : data.wallRanges) {
        // For a count of 0 the unsigned subtraction would wrap to a huge number, hence the need
        // for checked ranges. A closed square of five points with one range over them gives 5 + 4
        // * 4 = 21.
        vertices += 4u * (range.second - 1u);
    }
    return vertices;
}

// An empty index list passes, so a mesh without outline lines is accepted.
bool indicesWithin(std::vector<std::uint16_t> const& indices, std::size_t vertexCount) {
    return std::all_of(indices.begin(), indices.end(), [vertexCount](std::uint16_t i) { return i < vertexCount; });
}

}  // namespace

// Returns null when the polygon can be built, else the reason as text. The ranges are tested
// before the vertex totals are taken, since the totals subtract 1 from every range's count.
template <class T>
char const* VectorMeshDataBuilder<T>::CheckExtrudedPolygon(ExtrudedPolygonDataT<T> const& data) {
    std::size_t const points = data.points.size();
    if (points == 0) {
        return "no points";
    }
    std::size_t ringTotal = 0;
    for (auto const size : data.ringSizes) {
        ringTotal += size;
    }
    if (ringTotal != points) {
        return "ring sizes not matching the points";
    }
    // Walls and outline lines read the points of every range and the point
    // after its first one.
    std::size_t outlineVertices = points;
    for (auto const& [first, count] : data.wallRanges) {
        // A range of one point passes if another point follows it: the outline step reads `first +
        // 1` whatever the count.
        if (count == 0 || std::size_t(first) + count > points || std::size_t(first) + 1 >= points) {
            return "a wall range outside the points";
        }
        // A range of n points gets at most n - 1 vertical lines, each with one new vertex at the
        // base. The floor of 1 covers a one-point range, where the closing test can still add a
        // line. The closed square of five points needs at most 5 + 4 = 9 outline vertices.
        outlineVertices += std::max<std::size_t>(count - 1u, 1u);
    }
    if (roofAndWallVertices(data) > kMaxVertices || outlineVertices > kMaxVertices) {
        return "more vertices than a mesh holds";
    }
    return nullptr;
}

// Returns null when the mesh can be built, else the reason. Surplus normals are allowed, as they
// are read by position number. Indices must be below their own vertex count: with four positions 3
// passes and 4 does not.
template <class T>
char const* VectorMeshDataBuilder<T>::CheckPolygonMesh(PolygonMeshDataT<T> const& data) {
    if (data.normals.size() < data.positions.size()) {
        return "fewer normals than positions";
    }
    if (data.positions.size() > kMaxVertices || data.outlinePositions.size() > kMaxVertices) {
        return "more vertices than a mesh holds";
    }
    if (!indicesWithin(data.indices, data.positions.size()) ||
        !indicesWithin(data.outlineIndices, data.outlinePositions.size())) {
        return "indices past its vertices";
    }
    return nullptr;
}

// Files one buffer laid out in a fixed order the indices rely on: roof points, points added at
// crossings, then four vertices per wall segment. The outline has its own vertices: the roof
// points again, then one base point per vertical line.
template <class T>
bool VectorMeshDataBuilder<T>::FillExtrudedPolygon(BufferList* buffers, ExtrudedPolygonDataT<T> const& data) {
    if (!data.style || CheckExtrudedPolygon(data) != nullptr) {
        return false;
    }
    using Vector2 = math::algebra::Vector2T<T, T>;
    using Vector3 = math::algebra::Vector3T<T, T>;
    Buffer buffer;
    // Where a ring crosses itself the roof uses points added there, which
    // follow the roof's own vertices; past what a mesh holds the ring is
    // covered with its own points alone.
    std::vector<Vector2> added;
    polygon::processing::TriangulatorT<T>::EarCut(&buffer.indices, data.points, data.ringSizes, &added);
    if (roofAndWallVertices(data) + added.size() > kMaxVertices) {
        common::log2Warn(common::kTagCore,
                         "extruded polygon of %zu points drawn as it is: cut at its %zu crossings its roof and walls "
                         "would take %zu vertices, more than a mesh holds",
                         data.points.size(), added.size(), roofAndWallVertices(data) + added.size());
        // The reserve, the added roof vertices and the first wall index below all go by `added`,
        // so it has to be empty once the roof uses the ring's points alone.
        added.clear();
        polygon::processing::TriangulatorT<T>::EarCut(&buffer.indices, data.points, data.ringSizes, nullptr);
    }
    // Without a roof triangle nothing is filed, not even the walls.
    if (buffer.indices.empty()) {
        return false;
    }
    auto const& points = data.points;
    // The narrowing loses nothing: the check has held the points to kMaxVertices.
    auto const count = static_cast<std::uint16_t>(points.size());
    T const base = data.baseHeight;
    T const top = data.baseHeight + data.height;
    auto const& leftTop = data.style->getLeftTopUv();
    math::algebra::Vector2T<short, float> const uv(PaletteUnits(leftTop.x), PaletteUnits(leftTop.y));
    buffer.vertices.reserve(points.size() * 5 + added.size());
    buffer.outlineVertices.reserve(points.size() * 2);
    // Six indices per wall segment after the roof's, and at most two lines
    // per segment and one closing line per range.
    std::size_t segments = 0;
    for (auto const& range : data.wallRanges) {
        segments += range.second - 1u;
    }
    buffer.indices.reserve(buffer.indices.size() + 6 * segments);
    buffer.outlineIndices.reserve(4 * segments + 2 * data.wallRanges.size());

    math::algebra::Vector4T<char, float> const roofNormal(0, 0, static_cast<char>(kNormalScale), 0);
    // Both lists are filled in point order, so roof vertex i and outline vertex i are point i and
    // the outline lines below can use point numbers as indices.
    for (auto const& p : points) {
        buffer.vertices.push_back({{p.x, p.y, top, T(0)}, uv, roofNormal});
        buffer.outlineVertices.push_back({{p.x, p.y, top, T(0)}, uv});
    }
    // These go to the roof only. From here on the two numberings differ: new outline vertices
    // start at `count`, wall vertices at `count + added.size()`.
    for (auto const& p : added) {
        buffer.vertices.push_back({{p.x, p.y, top, T(0)}, uv, roofNormal});
    }

    // Ranges do not close on themselves: a closed ring repeats its first
    // point at its end.
    auto lastOf = [](std::uint16_t first, std::uint16_t size) {
        return static_cast<std::uint16_t>(first + size - 1);
    };
    // Lines along the roof's edge: the square's range of five points gives 0-1, 1-2, 2-3 and 3-4,
    // the last ending on the repeated first point.
    for (auto const& [first, size] : data.wallRanges) {
        for (std::uint16_t i = first, last = lastOf(first, size); i < last; ++i) {
            buffer.outlineIndices.push_back(i);
            buffer.outlineIndices.push_back(static_cast<std::uint16_t>(i + 1));
        }
    }

    // Index of the next wall's first vertex. It must match the number of vertices pushed so far,
    // so it moves on by the four vertices each segment pushes.
    auto w = static_cast<std::uint16_t>(count + added.size());
    for (auto const& [first, size] : data.wallRanges) {
        for (std::uint16_t i = first, last = lastOf(first, size); i < last; ++i) {
            Vector2 const& p = points[i];
            Vector2 const& q = points[i + 1];
            Vector3 up(T(0), T(0), top - base);
            up.normalize();
            Vector3 along(q.x - p.x, q.y - p.y, T(0));
            along.normalize();
            // A segment running along +x under a roof above its base gets the normal (0, 1, 0),
            // stored as 0, 127, 0. The direction in which the points run thus decides which side a
            // wall faces.
            Vector3 const n = up.cross(along);
            math::algebra::Vector4T<char, float> const normal = packedWallNormal(n.x, n.y, n.z);
            // Neighbouring walls do not share vertices at their corner, because each wall carries
            // its own flat normal.
            buffer.vertices.push_back({{p.x, p.y, base, T(0)}, uv, normal});
            buffer.vertices.push_back({{p.x, p.y, top, T(0)}, uv, normal});
            buffer.vertices.push_back({{q.x, q.y, base, T(0)}, uv, normal});
            buffer.vertices.push_back({{q.x, q.y, top, T(0)}, uv, normal});
            // Two triangles of the same winding over p base, p top, q base, q top. For the
            // square's first wall w is 5, which gives 5, 7, 6 and 6, 7, 8.
            for (int k : {0, 2, 1, 1, 2, 3}) {
                buffer.indices.push_back(static_cast<std::uint16_t>(w + k));
            }
            w = static_cast<std::uint16_t>(w + 4);
        }
    }

    auto k = count;
    // Draws a line from the roof's outline vertex `at` down to a new vertex below it. `k` is the
    // index of the vertex just pushed, so the push and the increment belong together.
    auto vertical = [&](std::uint16_t at) {
        buffer.outlineVertices.push_back({{points[at].x, points[at].y, base, T(0)}, uv});
        buffer.outlineIndices.push_back(at);
        buffer.outlineIndices.push_back(k);
        k = static_cast<std::uint16_t>(k + 1);
    };
    for (auto const& [first, size] : data.wallRanges) {
        std::uint16_t const last = lastOf(first, size);
        auto const second = static_cast<std::uint16_t>(first + 1);
        Vector2 dir = (points[second] - points[first]).normalizedCopy();
        bool ran = false;
        for (std::uint16_t i = second; i < last; ++i) {
            ran = true;
            Vector2 const next = (points[i + 1] - points[i]).normalizedCopy();
            // In the square consecutive directions have a dot product of 0, so points 1, 2 and 3
            // get a line here and point 4, equal to point 0, gets one after the loop. A bend of 30
            // degrees gives about 0.87 and no line.
            if (dir.dot(next) < kCornerDot) {
                vertical(i);
            }
            // Updated at small bends too: a turn is measured against the segment just before it,
            // so a curve of many small steps gets no vertical lines.
            dir = next;
        }
        // The outer ring's closing point: its corner was never turned.
        std::uint16_t const closing = ran ? last : second;
        if (points[closing] == points[0]) {
            vertical(closing);
        }
    }
    buffers->push_back(std::move(buffer));
    return true;
}

// Copies a ready mesh into one buffer, giving all its vertices the style's single palette
// coordinate. An empty index list, a missing style or a failed check gives false.
template <class T>
bool VectorMeshDataBuilder<T>::FillPolygonMesh(BufferList* buffers, PolygonMeshDataT<T> const& data) {
    if (data.indices.empty() || !data.style || CheckPolygonMesh(data) != nullptr) {
        return false;
    }
    auto const& leftTop = data.style->getLeftTopUv();
    math::algebra::Vector2T<short, float> const uv(PaletteUnits(leftTop.x), PaletteUnits(leftTop.y));
    Buffer buffer;
    buffer.indices = data.indices;
    buffer.outlineIndices = data.outlineIndices;
    buffer.vertices.reserve(data.positions.size());
    for (std::size_t i = 0; i < data.positions.size(); ++i) {
        auto const& n = data.normals[i];
        // The normal's components are taken as signed byte values as they stand, without the
        // scaling by 127 that wall normals get.
        buffer.vertices.push_back({data.positions[i], uv, {static_cast<char>(n[0]), static_cast<char>(n[1]),
                                                           static_cast<char>(n[2]), 0}});
    }
    buffer.outlineVertices.reserve(data.outlinePositions.size());
    for (auto const& position : data.outlinePositions) {
        buffer.outlineVertices.push_back({position, uv});
    }
    buffers->push_back(std::move(buffer));
    return true;
}

// Works in two passes: the first assigns buffers to batches and adds up their counts, the second
// creates each mesh with those totals and writes its bytes. Both passes have to leave out the same
// things, or the counts would not match the bytes.
template <class T>
std::shared_ptr<serialization::IShapeData> VectorMeshDataBuilder<T>::BuildVectorMeshData(VectorMeshDataT<T>* data) {
    auto result = std::make_shared<VectorMeshShapeData>();
    result->setTileKey(data->tileKey);

    std::map<std::string, std::vector<buffer::VectorMeshBufferInfoT<T>>> batches;
    for (auto& [name, buffers] : data->buffers) {
        auto& list = batches[name];
        // Starts with an empty batch so that `list.back()` is valid for the first buffer.
        list.emplace_back();
        for (auto& buffer : buffers) {
            auto const n = static_cast<std::uint32_t>(buffer.indices.size());
            auto const v = static_cast<std::uint32_t>(buffer.vertices.size());
            bool const outlined = hasOutline(buffer);
            auto const ov = outlined ? static_cast<std::uint32_t>(buffer.outlineVertices.size()) : 0u;
            auto const oi = outlined ? static_cast<std::uint32_t>(buffer.outlineIndices.size()) : 0u;
            // The outline lines are drawn by a 16-bit range as well: they are
            // bounded like the triangles.
            if (n > kMaxBatchIndices || oi > kMaxBatchIndices || v == 0 || v > kMaxVertices ||
                ov > kMaxVertices) {
                // A buffer over a limit by itself would not fit even an empty batch. With those
                // gone, the new batch opened below has room for whatever buffer comes next.
                continue;
            }
            // Only the newest batch is tried, which keeps the buffers in order. With 40000, 30000
            // and 20000 vertices, and indices within bounds, the second opens a new batch, as
            // 70000 is too many, and the third joins it at 50000.
            auto const& last = list.back();
            if (last.indexCount + n > kMaxBatchIndices || last.outlineIndexCount + oi > kMaxBatchIndices ||
                last.vertexCount + v > kMaxVertices || last.outlineVertexCount + ov > kMaxVertices) {
                list.emplace_back();
            }
            // Looked up again because `emplace_back` may have moved the batches, leaving `last`
            // dangling.
            auto& batch = list.back();
            // The batch points at the input's buffer rather than copying it, so the input's lists
            // must not grow or shrink until the bytes are written.
            batch.buffers.push_back(&buffer);
            batch.vertexCount += v;
            batch.indexCount += n;
            // Only what is written is counted, so that a set's counts are
            // the records its bytes hold.
            batch.outlineVertexCount += ov;
            batch.outlineIndexCount += oi;
        }
    }

    auto& meshes = result->getMeshes();
    for (auto const& [name, list] : batches) {
        std::shared_ptr<style::IStyles> styles = data->stylesSet ? data->stylesSet->getStyles(name) : nullptr;
        math::algebra::Vector2T<float, float> pixelUv(0.0f, 0.0f);
        if (styles) {
            pixelUv = styles->getPixelUv();
        }
        // Created before any batch is looked at, so a name whose buffers were all left out still
        // has an entry with an empty list.
        auto& out = meshes[name];
        for (auto const& batch : list) {
            // The case of a name's starting batch that received no buffer.
            if (batch.vertexCount == 0) {
                continue;
            }
            auto mesh = std::make_shared<VectorMeshData>(data->vertexLayout, batch.vertexCount, batch.indexCount,
                                                         data->outlineVertexLayout, batch.outlineVertexCount,
                                                         batch.outlineIndexCount);
            mesh->styles = styles;
            BufferSet& triangles = mesh->bufferSet;
            std::uint16_t base = 0;
            for (auto* buffer : batch.buffers) {
                // Shifted before being written, by the vertices of the buffers ahead of it. After
                // buffers of 4 and 6 vertices the base is 10.
                rebase(buffer->indices, base);
                appendRecords(*triangles.vertices, buffer->vertices);
                appendIndices(*triangles.indices, buffer->indices);
                base = static_cast<std::uint16_t>(base + buffer->vertices.size());
            }
            triangles.renderables.push_back(paletteRenderable(triangles.indexCount, styles.get(), pixelUv));
            if (batch.outlineVertexCount != 0 && batch.outlineIndexCount != 0) {
                BufferSet& lines = mesh->outlineBufferSet;
                // The outline lines index a vertex buffer of their own, so their numbering starts
                // again at 0.
                base = 0;
                for (auto* buffer : batch.buffers) {
                    // The same test as in the counting pass: such a buffer added nothing to the
                    // outline counts, so its bytes must stay out too.
                    if (!hasOutline(*buffer)) {
                        continue;
                    }
                    rebase(buffer->outlineIndices, base);
                    appendRecords(*lines.vertices, buffer->outlineVertices);
                    appendIndices(*lines.indices, buffer->outlineIndices);
                    base = static_cast<std::uint16_t>(base + buffer->outlineVertices.size());
                }
                lines.renderables.push_back(paletteRenderable(lines.indexCount, styles.get(), pixelUv));
            }
            out.push_back(std::move(mesh));
        }
    }
    result->getLabels() = data->labels;
    return result;
}

template class VectorMeshDataBuilder<float>;

}  // namespace varmo::geometry::builder
