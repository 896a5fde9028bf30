#include "varmo/geometry/builder/VectorDataBuilder.h"

#include <algorithm>
#include <cstddef>

#include "varmo/common/Log.h"
#include "varmo/geometry/line/TesselatedLineT.h"
#include "varmo/geometry/line/processing/DfPolylineBufferingT.h"
#include "varmo/geometry/polygon/processing/TriangulatorT.h"
#include "varmo/geometry/serialization/w8q/TileShapeDataBase.h"
#include "varmo/geometry/serialization/w8q/TileShapeRecords.h"
#include "varmo/geometry/style/IStyle.h"
#include "varmo/geometry/style/IStyles.h"
#include "varmo/geometry/style/IStylesSet.h"
#include "varmo/graphics/buffer/VertexComponent.h"
#include "varmo/math/MathConstants.h"
#include "varmo/math/primitive/AxisAlignedBox2T.h"
#include "varmo/scene/label/Labels.h"

namespace varmo::geometry::builder {

namespace {

using serialization::w8q::BufferSet;
using serialization::w8q::RenderableParameter;
using serialization::w8q::TextureIndex;
using serialization::w8q::VectorData;
using serialization::w8q::VectorShapeData;

template <class T>
using Buffering = line::processing::DfPolylineBufferingT<T>;

template <class T>
typename Buffering<T>::Param bufferingParam(buffer::DFBufferT<T>& target, T extrusion, buffer::LineType type) {
    typename Buffering<T>::Param param;
    param.indexBase = 0;
    param.bodyExtrusion = extrusion;
    param.cornerExtrusion = static_cast<T>(math::Root_2f) * extrusion;
    param.lineType = type;
    param.dashType = buffer::DashType::Solid;
    param.uv = math::algebra::Vector2T<T, T>::Zero();
    param.vertices = &target.vertices;
    param.indices = &target.indices;
    return param;
}

// The densest display a tile's lines are drawn on (device pixels per style
// pixel). A tile is built once for whatever view draws it, so a line's
// joints are left out only at turns too small to show at this density.
constexpr float kDensestDisplay = 3.0f;

// The joint threshold of a line of `style` pushed out by `extrusion` times
// its half width plus the shader's pixel of edge.
template <class T>
T jointDot(style::IStyle const& style, T extrusion) {
    T const halfWidth = static_cast<T>(style.getWidestHalfWidth() * kDensestDisplay);
    return Buffering<T>::JointDot(extrusion * (halfWidth + T(1)));
}

// How far, in its own half widths, an area's edge band is mitred before it
// is bevelled.
constexpr float kEdgeMitreLimit = 2.0f;

// The side of its travel (1 left, -1 right) on which the area lies along the
// ring holding point `first`: the first ring is the outer one, the others
// holes, as the fill's triangulation takes them. 0 for a ring without area
// or an index outside the rings.
template <class T>
std::int8_t areaSide(std::vector<math::algebra::Vector2T<T, T>> const& points, std::vector<std::uint16_t> const& rings,
                     std::size_t first) {
    std::size_t start = 0;
    for (std::size_t r = 0; r < rings.size(); ++r) {
        std::size_t const end = std::min(start + rings[r], points.size());
        if (first >= end) {
            start = end;
            continue;
        }
        double twiceArea = 0.0;
        for (std::size_t i = start; i < end; ++i) {
            auto const& a = points[i];
            auto const& b = points[i + 1 < end ? i + 1 : start];
            twiceArea += static_cast<double>(a.x) * static_cast<double>(b.y) -
                         static_cast<double>(b.x) * static_cast<double>(a.y);
        }
        if (twiceArea == 0.0) {
            return 0;
        }
        // A ring running anticlockwise has its inside on the left.
        bool const insideLeft = twiceArea > 0.0;
        return (r == 0) == insideLeft ? 1 : -1;
    }
    return 0;
}

// A buffered line makes about five vertices and ten indices per point (a
// pair, plus joint and cap quads); reserving a little more keeps its buffer
// from growing piecemeal.
constexpr std::size_t kVerticesPerPoint = 6;
constexpr std::size_t kIndicesPerPoint = 12;
// An edge band's quad and, at most, a bevel.
constexpr std::size_t kEdgeIndicesPerPoint = 9;

// A kept buffer's room when the caller keeps spares, else a new buffer.
template <class T>
buffer::DFBufferT<T> takeBuffer(typename VectorDataBuilder<T>::Spares* spares) {
    return spares != nullptr ? spares->take() : buffer::DFBufferT<T>{};
}

// Whether none of `count` packed vertices is dashed. Read from the block
// itself rather than from the styles filed into it, so that no way of
// filing a buffer can leave a dashed vertex behind a solid-only mark.
template <class T>
bool noDashedVertex(unsigned char const* vertices, std::uint32_t count) {
    using Vertex = buffer::DFVertexT<T>;
    using Flag = decltype(Vertex::flag);
    constexpr std::size_t kDashByte = offsetof(Vertex, flag) + offsetof(Flag, y);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (vertices[i * sizeof(Vertex) + kDashByte] !=
            static_cast<unsigned char>(buffer::DashType::Solid)) {
            return false;
        }
    }
    return true;
}

}  // namespace

template <class T>
typename VectorDataBuilder<T>::Buffer VectorDataBuilder<T>::Spares::take() {
    if (_kept.empty()) {
        return {};
    }
    Buffer buffer = std::move(_kept.back());
    _kept.pop_back();
    return buffer;
}

template <class T>
void VectorDataBuilder<T>::Spares::keep(Buffer&& buffer) {
    if (_kept.size() >= kKeptBuffers || buffer.vertices.capacity() > kMaxKeptVertices ||
        buffer.indices.capacity() > kMaxKeptVertices * 2) {
        return;
    }
    buffer.vertices.clear();
    buffer.indices.clear();
    buffer.entity.reset();
    _kept.push_back(std::move(buffer));
}

template <class T>
void VectorDataBuilder<T>::Spares::keep(BufferList& list) {
    for (auto& buffer : list) {
        keep(std::move(buffer));
    }
    list.clear();
}

template <class T>
typename VectorDataBuilder<T>::Spares& VectorDataBuilder<T>::Spares::OfThread() {
    thread_local Spares spares;
    return spares;
}

template <class T>
bool VectorDataBuilder<T>::FillPolyline(BufferList* list, BufferList* bodies, PolylineDataT<T> const& record,
                                        Spares* spares) {
    // A styles group without any style hands out an empty style: the line
    // has nothing to be drawn with.
    if (record.points.size() < 2 || !record.style) {
        return false;
    }
    bool const stroked = record.style->hasStroke();
    BufferList* const target = stroked ? list : bodies;
    std::size_t const last = record.points.size() - 1;
    double startDistance = record.startDistance;
    // Consecutive pieces share their cut point, so the line stays whole and
    // its distance (and with it any dash) runs on across the cut.
    for (std::size_t first = 0; first < last; first += kMaxPiecePoints - 1) {
        std::size_t const count = std::min(kMaxPiecePoints, last - first + 1);
        line::TesselatedLineT<T> line;
        line.style = record.style.get();
        if (record.capFlags < 4) {
            line.hasStartCap = first == 0 && (record.capFlags & 1u) != 0;
            line.hasEndCap = first + count - 1 == last && (record.capFlags & 2u) != 0;
        }
        auto const from = record.points.begin() + static_cast<std::ptrdiff_t>(first);
        line::TesselatedLineT<T>::MakeTesselatedLine(&line, startDistance, static_cast<double>(record.scale),
                                                     record.attribute, from, static_cast<int>(count));
        for (std::size_t i = first + 1; i < first + count; ++i) {
            startDistance += static_cast<double>((record.points[i] - record.points[i - 1]).length()) *
                             static_cast<double>(record.scale);
        }
        target->push_back(takeBuffer<T>(spares));
        Buffer& buffer = target->back();
        buffer.vertices.reserve(count * kVerticesPerPoint);
        buffer.indices.reserve(count * kIndicesPerPoint);
        auto param = bufferingParam(buffer, T(1), stroked ? buffer::LineType::Stroke : buffer::LineType::Body);
        param.jointDot = jointDot(*record.style, T(1));
        Buffering<T>::MakeVertices(&param, line);
        if (stroked) {
            Buffer& body = bodies->emplace_back(takeBuffer<T>(spares));
            body.vertices.assign(buffer.vertices.begin(), buffer.vertices.end());
            body.indices.assign(buffer.indices.begin(), buffer.indices.end());
            body.entity = buffer.entity;
            for (auto& vertex : body.vertices) {
                vertex.flag.x = static_cast<char>(buffer::LineType::Body);
            }
        }
    }
    return true;
}

template <class T>
bool VectorDataBuilder<T>::FillPolygon(BufferList* list, PolygonDataT<T> const& record, Spares* spares) {
    if (!record.style) {
        return false;
    }
    Buffer fill = takeBuffer<T>(spares);
    // Where a ring crosses itself the triangles use points added there,
    // which follow the record's points as vertices; past what a block holds
    // (vertices or indices: a ring cut at thousands of crossings makes
    // triangles by the crossing) the ring is covered with its own points
    // alone.
    using Points = std::vector<math::algebra::Vector2T<T, T>>;
    Points added;
    polygon::processing::TriangulatorT<T>::EarCut(&fill.indices, record.points, record.rings, &added);
    if (record.points.size() + added.size() > kMaxBlockVertices || fill.indices.size() > kMaxBlockIndices) {
        common::log2Warn(common::kTagCore,
                         "polygon of %zu points drawn as it is: cut at its %zu crossings it would take %zu "
                         "vertices and %zu indices, more than a block holds",
                         record.points.size(), added.size(), record.points.size() + added.size(),
                         fill.indices.size());
        added.clear();
        polygon::processing::TriangulatorT<T>::EarCut(&fill.indices, record.points, record.rings, nullptr);
    }
    if (fill.indices.empty()) {
        if (spares != nullptr) {
            spares->keep(std::move(fill));
        }
        return false;
    }
    Points const* const sources[] = {&record.points, &added};
    auto const& leftTop = record.style->getLeftTopUv();
    fill.vertices.reserve(record.points.size() + added.size());
    for (Points const* points : sources) {
        for (auto const& point : *points) {
            buffer::DFVertexT<T> vertex;
            vertex.position = {point.x, point.y, T(0), T(0)};
            vertex.uv = {PaletteUnits(leftTop.x), PaletteUnits(leftTop.y)};
            vertex.line = {T(0), T(0), T(1), T(0)};
            vertex.flag = {1, 0, 0, 0};
            fill.vertices.push_back(vertex);
        }
    }
    if (!record.tags.empty() && record.tags.count("entity") != 0) {
        auto entity = std::make_shared<buffer::DFEntity>();
        entity->collisionVertices = std::make_shared<std::vector<math::algebra::Vector4T<float, float>>>();
        entity->collisionVertices->reserve(record.points.size() + added.size());
        math::primitive::AxisAlignedBox2T<T, T> box;
        for (Points const* points : sources) {
            for (auto const& point : *points) {
                entity->collisionVertices->emplace_back(static_cast<float>(point.x), static_cast<float>(point.y),
                                                        0.0f, 0.0f);
                box.expand(point);
            }
        }
        entity->collisionIndices = fill.indices;
        entity->boundMin = {static_cast<float>(box.min.x), static_cast<float>(box.min.y), 0.0f};
        entity->boundMax = {static_cast<float>(box.max.x), static_cast<float>(box.max.y), 0.0f};
        entity->tags = record.tags;
        fill.entity = std::move(entity);
    }
    if (record.outlineRuns.empty()) {
        list->push_back(std::move(fill));
        return true;
    }
    Buffer outline = takeBuffer<T>(spares);
    std::size_t runPoints = 0;
    for (auto const& run : record.outlineRuns) {
        runPoints += run.second + 1u;
    }
    runPoints = std::min(runPoints, record.points.size() * 2);
    auto param = bufferingParam(outline, record.outlineReach, buffer::LineType::Stroke);
    param.jointDot = jointDot(*record.style, record.outlineReach);
    // Without a width or stroke of its own the outline is the fill's
    // anti-aliased edge: half a pixel outside the fill in the fill's
    // colour, its coverage fading out over that half pixel. A bevel falls
    // short of the round joint's fringe by as much as a mitre at the same
    // turn passes it, so such an edge is mitred up to a mitre limit of 2
    // and bevelled past it, and not joined at all where the fill covers
    // the turn.
    bool const edgeBand = !record.style->hasStroke() && !(record.style->getWidestHalfWidth() > 0.0f);
    if (edgeBand) {
        param.jointDot = Buffering<T>::MitreLimitDot(static_cast<T>(kEdgeMitreLimit));
        param.bevelJoints = true;
    }
    // The band's fill-side corners are the fill's own vertices, which the
    // shaders draw as the band's there when both read one palette cell:
    // about half the vertices an outline of its own would take. It goes
    // into the fill's buffer when the two fit a block together.
    bool const bandInFill = edgeBand && !record.style->hasDash() &&
                            record.style->getLeftTopUv() == record.style->getCenterUv() &&
                            fill.vertices.size() + 2 * runPoints <= kMaxBlockVertices &&
                            fill.indices.size() + kEdgeIndicesPerPoint * runPoints <= kMaxBlockIndices;
    auto band = bufferingParam(fill, record.outlineReach, buffer::LineType::Stroke);
    band.jointDot = param.jointDot;
    band.bevelJoints = true;
    band.indexBase = static_cast<std::int32_t>(fill.vertices.size());
    if (!bandInFill) {
        outline.vertices.reserve(runPoints * kVerticesPerPoint);
        outline.indices.reserve(runPoints * kIndicesPerPoint);
    }
    Points ring;
    for (auto const& [first, count] : record.outlineRuns) {
        // A run must lie within the points and make at least one segment;
        // anything else is not a line to draw.
        if (count < 2 || std::size_t(first) + count > record.points.size()) {
            continue;
        }
        line::TesselatedLineT<T> line;
        line.style = record.style.get();
        // An edge band's run ends where the outline meets an edge that is
        // not drawn, a tile's cut, and the band beyond it starts from the
        // same end: a cap there would only cover the neighbour's band again.
        line.hasStartCap = !edgeBand;
        line.hasEndCap = !edgeBand;
        param.fillSide = edgeBand ? areaSide(record.points, record.rings, first) : std::int8_t{0};
        auto source = record.points.cbegin() + first;
        int points = count;
        // A ring the tile edge did not cut comes back to its first point:
        // it has no ends to cap. A whole ring given without that point is
        // taken round to it, or its last edge would be missing.
        line.closed = record.points[first] == record.points[first + count - 1u];
        if (!line.closed && record.outlineRunsAreRings && count > 2) {
            ring.assign(source, source + count);
            ring.push_back(record.points[first]);
            source = ring.cbegin();
            points = count + 1;
            line.closed = true;
        }
        line::TesselatedLineT<T>::MakeTesselatedLine(&line, 0.0, static_cast<double>(record.scale), T(0), source,
                                                     points);
        if (bandInFill && param.fillSide != 0) {
            band.fillSide = param.fillSide;
            Buffering<T>::MakeEdgeBand(&band, line, first, count);
        } else {
            Buffering<T>::MakeVertices(&param, line);
        }
    }
    list->push_back(std::move(fill));
    if (bandInFill && outline.vertices.empty()) {
        if (spares != nullptr) {
            spares->keep(std::move(outline));
        }
        return true;
    }
    list->push_back(std::move(outline));
    return true;
}

template <class T>
PackedBuffers& VectorDataBuilder<T>::Blocks(VectorDataT<T>& input, std::string const& name) {
    return input.packed.try_emplace(name, MakeBlocks()).first->second;
}

template <class T>
PackedBuffers VectorDataBuilder<T>::MakeBlocks() {
    return PackedBuffers(sizeof(buffer::DFVertexT<T>), kMaxBlockVertices, kMaxBlockIndices);
}

template <class T>
void VectorDataBuilder<T>::Expect(PackedBuffers& blocks, std::size_t points) {
    blocks.expect(points * kVerticesPerPoint, points * kIndicesPerPoint);
}

template <class T>
bool VectorDataBuilder<T>::Fits(Buffer const& buffer) {
    return buffer.indices.size() <= kMaxBlockIndices && buffer.vertices.size() <= kMaxBlockVertices;
}

template <class T>
void VectorDataBuilder<T>::File(PackedBuffers& blocks, Buffer const& buffer, std::string const& name,
                                scene::terrain::TileKey const& key) {
    auto const n = static_cast<std::uint32_t>(buffer.indices.size());
    auto const v = static_cast<std::uint32_t>(buffer.vertices.size());
    // An invisible style or a too-short outline leaves an empty buffer: it
    // has nothing to draw.
    if (n == 0 || v == 0) {
        return;
    }
    if (!Fits(buffer)) {
        common::log2Warn(common::kTagCore,
                         "a buffer of %u vertices and %u indices in \"%s\" of tile %d/%d/%d does not fit a "
                         "block and is not drawn",
                         v, n, name.c_str(), scene::terrain::GetLevel(key), scene::terrain::GetRow(key),
                         scene::terrain::GetColumn(key));
        return;
    }
    blocks.add(buffer.vertices.data(), v, buffer.indices.data(), n, buffer.entity);
}

template <class T>
std::shared_ptr<serialization::IShapeData> VectorDataBuilder<T>::BuildVectorData(VectorDataT<T>& input) {
    auto result = std::make_shared<VectorShapeData>();
    result->setTileKey(input.tileKey);

    for (auto& [name, buffers] : input.buffers) {
        auto& blocks = Blocks(input, name);
        // Announced whole, so that the arrays are of the buffers' size.
        std::size_t vertices = 0;
        std::size_t indices = 0;
        for (auto const& buffer : buffers) {
            if (Fits(buffer)) {
                vertices += buffer.vertices.size();
                indices += buffer.indices.size();
            }
        }
        blocks.expect(vertices, indices);
        for (auto const& buffer : buffers) {
            File(blocks, buffer, name, input.tileKey);
        }
    }

    auto& meshes = result->getMeshes();
    for (auto& [name, blocks] : input.packed) {
        auto const given = input.palettes.find(name);
        std::shared_ptr<style::IStyles> styles = given != input.palettes.end() ? given->second
                                                 : input.stylesSet             ? input.stylesSet->getStyles(name)
                                                                               : nullptr;
        math::algebra::Vector2T<float, float> pixelUv(0.0f, 0.0f);
        if (styles) {
            pixelUv = styles->getPixelUv();
        }
        auto& list = meshes[name];
        for (auto& block : blocks.take()) {
            auto data = std::make_shared<VectorData>(BufferSet(input.vertexLayout, block.vertices, block.indices));
            data->styles = styles;
            BufferSet& set = data->bufferSet;
            for (auto const& entity : block.entities) {
                set.entities.push_back(ToEntityData(*entity));
            }
            serialization::w8q::RenderableData renderable;
            renderable.indexOffset = 0;
            renderable.indexLength = static_cast<std::uint16_t>(block.indexCount);
            renderable.styles = styles.get();
            renderable.parameters.push_back(
                RenderableParameter{graphics::effect::EffectParameterType::PaletteInfo,
                                    math::algebra::Vector4T<float, float>(pixelUv.x, pixelUv.y, 0.0f, 1.0f)});
            renderable.textures.push_back(TextureIndex{0, 0});
            renderable.solidOnly = noDashedVertex<T>(block.vertices->getBegin(), block.vertexCount);
            set.renderables.push_back(std::move(renderable));
            list.push_back(std::move(data));
        }
    }
    input.packed.clear();
    result->getLabels() = input.labels;
    return result;
}

serialization::w8q::EntityData ToEntityData(buffer::DFEntity const& entity) {
    serialization::w8q::EntityData data;
    data.indexOffset = static_cast<std::uint16_t>(entity.indexOffset);
    data.indexLength = static_cast<std::uint16_t>(entity.indexLength);
    data.boundMin = entity.boundMin;
    data.boundMax = entity.boundMax;
    data.collisionVertices = entity.collisionVertices;
    data.collisionIndices = entity.collisionIndices;
    data.tags = entity.tags;
    return data;
}

template class VectorDataBuilder<float>;

}  // namespace varmo::geometry::builder
