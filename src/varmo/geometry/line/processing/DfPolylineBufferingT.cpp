#include "varmo/geometry/line/processing/DfPolylineBufferingT.h"

#include <algorithm>
#include <tuple>

#include "varmo/common/Log.h"
#include "varmo/geometry/style/IStyle.h"

namespace varmo::geometry::line::processing {

namespace {

using buffer::CapType;
using buffer::DashType;
using buffer::LineType;

constexpr float kFixedUnit = 16384.0f;
constexpr float kSqrt5 = 2.236068f;
// Codes across the line and along a cap.
constexpr char kRight = 2;
constexpr char kLeft = -2;
constexpr char kOnSection = 0;
constexpr char kOuter = 2;

template <class V>
math::algebra::Vector2T<short, float> fixedPoint(V const& v) {
    return {static_cast<short>(v.x * kFixedUnit), static_cast<short>(v.y * kFixedUnit)};
}

template <class V>
V rightOf(V const& d) {
    return {d.y, -d.x};
}

template <class V>
V leftOf(V const& d) {
    return {-d.y, d.x};
}

int capCode(style::IStyle const& style) {
    style::StyleData const* data = style.getData();
    return data == nullptr ? 2 : data->cap;
}

// Runs `build` unless it would take the buffer past `limit` vertices: a line
// too long by `leastPerPoint` vertices a point alone is refused before
// anything is written, one found too long after is taken back whole.
template <class Param, class Build>
bool withinIndexRange(Param* param, std::size_t points, std::size_t leastPerPoint, std::size_t limit, Build build) {
    std::size_t const vertexStart = param->vertices->size();
    if (vertexStart + leastPerPoint * points <= limit) {
        std::size_t const indexStart = param->indices->size();
        Param const saved = *param;
        build();
        if (param->vertices->size() <= limit) {
            return true;
        }
        param->vertices->resize(vertexStart);
        param->indices->resize(indexStart);
        *param = saved;
    }
    common::log2Warn(common::kTagCore,
                     "line of %zu points refused: the buffer of %zu vertices would pass 16-bit indices", points,
                     vertexStart);
    return false;
}

}  // namespace

template <class T>
bool DfPolylineBufferingT<T>::MakeVertices(Param* param, Line const& line) {
    if (line.style == nullptr || !line.style->isVisible() || line.points.size() < 2) {
        return true;
    }
    return withinIndexRange(param, line.points.size(), 2, kMaxVertices, [&] { _BuildLine(param, line); });
}

template <class T>
bool DfPolylineBufferingT<T>::MakeEdgeBand(Param* param, Line const& line, std::uint32_t innerFirst,
                                           std::uint32_t innerCount) {
    if (line.style == nullptr || !line.style->isVisible() || line.points.size() < 2 || innerCount == 0) {
        return true;
    }
    return withinIndexRange(param, line.points.size(), 1, kMaxVertices,
                            [&] { _BuildEdgeBand(param, line, innerFirst, innerCount); });
}

template <class T>
T DfPolylineBufferingT<T>::JointDot(T extrudedHalfWidth) {
    T const fallback = Param{}.jointDot;
    if (!(extrudedHalfWidth > kJointGap)) {
        // Narrower than the gap allowed: no turn short of a reversal shows one.
        return std::min(fallback, T(-0.999));
    }
    // cos(a) from cos(a / 2) = width / (width + gap).
    T const half = extrudedHalfWidth / (extrudedHalfWidth + kJointGap);
    return std::min(fallback, T(2) * half * half - T(1));
}

template <class T>
T DfPolylineBufferingT<T>::MitreLimitDot(T limit) {
    // cos(a) = 2 cos(a / 2)^2 - 1.
    T const cosHalf = T(1) / std::max(limit, T(1));
    return std::min(Param{}.jointDot, T(2) * cosHalf * cosHalf - T(1));
}

template <class T>
void DfPolylineBufferingT<T>::_BuildLine(Param* param, Line const& line) {
    style::IStyle const& style = *line.style;
    param->dashType = style.hasDash() ? DashType::Dashed : DashType::Solid;
    param->uv = style.getCenterUv() * T(kFixedUnit);

    std::vector<Point> const& p = line.points;
    std::size_t const n = p.size();
    T const jointDot = param->jointDot;
    auto sharp = [&p, jointDot](std::size_t i) { return p[i].direction.dot(p[i + 1].direction) < jointDot; };

    // The pair that ends the segment into point k: where the line goes on
    // without a joint, it is the pair both segments share.
    auto segmentEnd = [&](std::size_t k) { _FillSegmentEnd(param, line, k, k + 1 < n && !sharp(k)); };

    if (param->dashType == DashType::Dashed) {
        _FillVertices(param, p[0], p[0].direction, CapType::Rounded);
        segmentEnd(1);
        for (std::size_t i = 1; i + 1 < n; ++i) {
            if (sharp(i)) {
                param->indexBase += 2;
                _MakeDashJointCap(param, p[i], -p[i + 1].direction);
                _FillVerticesAndIndices(param, p[i], p[i + 1].direction, CapType::Rounded);
            }
            segmentEnd(i + 1);
        }
        param->indexBase += 2;
        return;
    }

    if (line.closed && n > 2) {
        _BuildRing(param, line);
        return;
    }
    _MakeStartVertex(param, line);
    segmentEnd(1);
    for (std::size_t i = 1; i + 1 < n; ++i) {
        if (sharp(i)) {
            _MakeJoint(param, p[i], p[i].direction, p[i + 1].direction);
        }
        segmentEnd(i + 1);
    }
    int const cap = line.hasEndCap ? capCode(style) : 2;
    switch (cap) {
        case 0:
            _MakeJointCap(param, p[n - 1], p[n - 1].direction);
            break;
        case 1:
            _MakeEndSquareCapVertex(param, line);
            break;
        case 3:
            _MakeEndArrowCapVertex(param, line, CapType::Square);
            break;
        case 4:
            _MakeEndArrowCapVertex(param, line, CapType::Rounded);
            break;
        default:
            param->indexBase += 2;
            break;
    }
}

template <class T>
void DfPolylineBufferingT<T>::_BuildRing(Param* param, Line const& line) {
    std::vector<Point> const& p = line.points;
    std::size_t const n = p.size();
    // The closing point turns from the last segment into the first: the
    // same rule as any other point, where the first point's pair stands for
    // the pair after the turn and the last point's for the one before.
    Vector2 const& into = p[n - 1].direction;
    Vector2 const& out = p[1].direction;
    bool const closingSharp = into.dot(out) < param->jointDot;
    std::int32_t const first = param->indexBase;
    if (closingSharp) {
        _FillVertices(param, p[0], out, CapType::Rounded);
    } else {
        auto const [direction, reach] = _Mitre(into, out);
        _FillVertices(param, p[0], direction, CapType::Rounded, reach);
    }
    for (std::size_t i = 1; i + 1 < n; ++i) {
        bool const sharpHere = p[i].direction.dot(p[i + 1].direction) < param->jointDot;
        _FillSegmentEnd(param, line, i, !sharpHere);
        if (sharpHere) {
            _MakeJoint(param, p[i], p[i].direction, p[i + 1].direction);
        }
    }
    if (closingSharp) {
        _FillVerticesAndIndices(param, p[n - 1], into, CapType::Rounded);
        if (_FillCoversJoint(*param, into, out)) {
            param->indexBase += 2;
        } else if (param->bevelJoints) {
            _AppendBevel(param, param->indexBase, first, into, out);
            param->indexBase += 2;
        } else {
            _MakeJointCap(param, p[n - 1], into);
        }
    } else {
        auto const [direction, reach] = _Mitre(into, out);
        _FillVerticesAndIndices(param, p[n - 1], direction, CapType::Rounded, reach);
        param->indexBase += 2;
    }
}

template <class T>
std::pair<typename DfPolylineBufferingT<T>::Vector2, T> DfPolylineBufferingT<T>::_Mitre(Vector2 const& into,
                                                                                        Vector2 const& out) {
    // Across the bisector, reaching 1 / cos(half the turn) out: both
    // segments' sides meet there, each at its full width from its own centre
    // line, so the quads are exact and the across coordinate they
    // interpolate is the distance from each segment's centre line. A
    // zero-length segment (no direction) keeps the plain pair.
    Vector2 const sum = into + out;
    T const length = sum.length();
    if (length > T(1e-3)) {
        Vector2 const bisector = sum / length;
        T const cosHalf = bisector.dot(into);
        if (cosHalf > T(0.1)) {
            return {bisector, T(1) / cosHalf};
        }
    }
    return {into, T(1)};
}

namespace {

template <class T>
buffer::DFVertexT<T> makeVertex(math::algebra::Vector2T<T, T> const& position,
                                math::algebra::Vector2T<T, T> const& normal, T factor, T distance,
                                T attribute, T cap, LineType lineType, DashType dashType,
                                math::algebra::Vector2T<T, T> const& uv, char yDir, char xDir) {
    buffer::DFVertexT<T> v;
    v.position = {position.x, position.y, T(0), T(0)};
    v.normal = fixedPoint(normal);
    v.uv = {static_cast<short>(uv.x), static_cast<short>(uv.y)};
    v.line = {factor, distance, attribute, cap};
    v.flag = {static_cast<char>(lineType), static_cast<char>(dashType), yDir, xDir};
    return v;
}

void appendQuad(std::vector<std::uint16_t>* indices, std::int32_t b) {
    auto const at = [b](int k) { return static_cast<std::uint16_t>(b + k); };
    indices->insert(indices->end(), {at(0), at(3), at(1), at(0), at(2), at(3)});
}

}  // namespace

template <class T>
void DfPolylineBufferingT<T>::_FillVertices(Param* param, Point const& point, Vector2 const& direction,
                                            CapType cap, T reach) {
    T const c = static_cast<T>(cap);
    auto emit = [&](Vector2 const& normal, char yDir, std::int8_t side) {
        // An edge band's vertex on the fill's side stays on the outline at
        // full coverage: the fill already covers that half, and blending the
        // band over it again would show a rim wherever the fill is not
        // opaque (a translucent style, a tile fading in).
        bool const onFill = side == param->fillSide;
        param->vertices->push_back(makeVertex(point.position, normal,
                                              onFill ? T(0) : param->bodyExtrusion * reach, point.distance,
                                              point.attribute, c, param->lineType, param->dashType, param->uv,
                                              onFill ? char{0} : yDir, kOnSection));
    };
    emit(rightOf(direction), kRight, -1);
    emit(leftOf(direction), kLeft, 1);
}

template <class T>
void DfPolylineBufferingT<T>::_FillSegmentEnd(Param* param, Line const& line, std::size_t k, bool shared) {
    Point const& point = line.points[k];
    if (!shared) {
        _FillVerticesAndIndices(param, point, point.direction, CapType::Rounded);
        return;
    }
    auto const [direction, reach] = _Mitre(point.direction, line.points[k + 1].direction);
    _FillVerticesAndIndices(param, point, direction, CapType::Rounded, reach);
}

template <class T>
void DfPolylineBufferingT<T>::_FillVerticesAndIndices(Param* param, Point const& point,
                                                      Vector2 const& direction, CapType cap, T reach) {
    _FillVertices(param, point, direction, cap, reach);
    appendQuad(param->indices, param->indexBase);
    param->indexBase += 2;
}

template <class T>
void DfPolylineBufferingT<T>::_MakeStartVertex(Param* param, Line const& line) {
    Point const& p0 = line.points[0];
    Vector2 const& d = p0.direction;
    int const code = capCode(*line.style);
    if (!line.hasStartCap || param->dashType == DashType::Dashed || code == 2) {
        _FillVertices(param, p0, d, CapType::Rounded);
    } else {
        // A start never gets an arrow: anything but rounded is square.
        CapType const cap = code == 0 ? CapType::Rounded : CapType::Square;
        T const c = static_cast<T>(cap);
        param->vertices->push_back(makeVertex(p0.position, (rightOf(d) - d).normalizedCopy(),
                                              param->cornerExtrusion, p0.distance, p0.attribute, c,
                                              param->lineType, param->dashType, param->uv, kRight, kOuter));
        param->vertices->push_back(makeVertex(p0.position, (leftOf(d) - d).normalizedCopy(),
                                              param->cornerExtrusion, p0.distance, p0.attribute, c,
                                              param->lineType, param->dashType, param->uv, kLeft, kOuter));
        _FillVerticesAndIndices(param, p0, d, cap);
    }
}

template <class T>
void DfPolylineBufferingT<T>::_MakeJointCap(Param* param, Point const& point, Vector2 const& direction) {
    auto emit = [&](Vector2 const& normal, char yDir) {
        param->vertices->push_back(makeVertex(point.position, normal.normalizedCopy(), param->cornerExtrusion,
                                              point.distance, point.attribute, T(0), param->lineType,
                                              param->dashType, param->uv, yDir, kOuter));
    };
    emit(direction + rightOf(direction), kRight);
    emit(direction + leftOf(direction), kLeft);
    appendQuad(param->indices, param->indexBase);
    param->indexBase += 4;
}

template <class T>
void DfPolylineBufferingT<T>::_MakeJoint(Param* param, Point const& point, Vector2 const& into,
                                         Vector2 const& out) {
    if (_FillCoversJoint(*param, into, out)) {
        _FillVertices(param, point, out, CapType::Rounded);
        param->indexBase += 2;
        return;
    }
    if (!param->bevelJoints) {
        _MakeJointCap(param, point, into);
        _FillVertices(param, point, out, CapType::Rounded);
        return;
    }
    std::int32_t const from = param->indexBase;
    _FillVertices(param, point, out, CapType::Rounded);
    param->indexBase += 2;
    _AppendBevel(param, from, param->indexBase, into, out);
}

template <class T>
bool DfPolylineBufferingT<T>::_FillCoversJoint(Param const& param, Vector2 const& into, Vector2 const& out) {
    if (param.fillSide == 0) {
        return false;
    }
    // A left turn opens on the right (-1).
    T const turn = into.x * out.y - into.y * out.x;
    return turn != T(0) && (turn > T(0) ? -1 : 1) == param.fillSide;
}

template <class T>
void DfPolylineBufferingT<T>::_AppendBevel(Param* param, std::int32_t from, std::int32_t to, Vector2 const& into,
                                           Vector2 const& out) {
    // A pair is its right vertex, then its left. A left turn opens on the
    // right. The inner vertex of the first pair is the point itself (an
    // edge band's fill side) or lies as far across the centre as the outer
    // one, so the across coordinate is zero at the point and rises to the
    // edge at both outer corners: the band's coverage fades out over the
    // bevel as it does along the segments.
    bool const leftTurn = into.x * out.y - into.y * out.x > T(0);
    std::int32_t const outer = leftTurn ? 0 : 1;
    param->indices->insert(param->indices->end(), {static_cast<std::uint16_t>(from + outer),
                                                   static_cast<std::uint16_t>(to + outer),
                                                   static_cast<std::uint16_t>(from + 1 - outer)});
}

template <class T>
void DfPolylineBufferingT<T>::_MakeDashJointCap(Param* param, Point const& point, Vector2 const& v) {
    auto emit = [&](Vector2 const& normal, char yDir) {
        param->vertices->push_back(makeVertex(point.position, normal.normalizedCopy(), param->bodyExtrusion,
                                              point.distance, point.attribute, T(0), param->lineType,
                                              param->dashType, param->uv, yDir, kOuter));
    };
    emit(v + Vector2(-v.y, v.x), kRight);
    emit(v + Vector2(v.y, -v.x), kLeft);
}

template <class T>
void DfPolylineBufferingT<T>::_MakeEndSquareCapVertex(Param* param, Line const& line) {
    Point const& p = line.points.back();
    Vector2 const& d = p.direction;
    param->indexBase += 2;
    T const c = T(1);
    auto emit = [&](Vector2 const& normal, T factor, char yDir, char xDir) {
        param->vertices->push_back(makeVertex(p.position, normal, factor, p.distance, p.attribute, c,
                                              param->lineType, param->dashType, param->uv, yDir, xDir));
    };
    emit(rightOf(d), T(1), kRight, kOnSection);
    emit(leftOf(d), T(1), kLeft, kOnSection);
    emit((d + rightOf(d)).normalizedCopy(), param->cornerExtrusion, kRight, kOuter);
    emit((d + leftOf(d)).normalizedCopy(), param->cornerExtrusion, kLeft, kOuter);
    appendQuad(param->indices, param->indexBase);
    param->indexBase += 4;
}

template <class T>
void DfPolylineBufferingT<T>::_MakeEndArrowCapVertex(Param* param, Line const& line, CapType edge) {
    Point const& p = line.points.back();
    Vector2 const& d = p.direction;
    Vector2 const r = rightOf(d);
    Vector2 const l = leftOf(d);
    T const e = param->bodyExtrusion;
    T const k = T(kSqrt5);
    T const f = static_cast<T>(edge);
    param->indexBase += 2;
    std::int32_t const b = param->indexBase;
    auto emit = [&](Vector2 const& normal, T factor, char yDir, char xDir, T cap) {
        param->vertices->push_back(makeVertex(p.position, normal, factor, p.distance, p.attribute, cap,
                                              param->lineType, param->dashType, param->uv, yDir, xDir));
    };
    // Wing tips one unit behind the end and two across, the tip two units
    // ahead, a notch at the end, and a quad carrying the body half a unit on.
    emit((-d + l * T(2)).normalizedCopy(), k * e, 2, 2, f);
    emit((d + l * T(2)).normalizedCopy(), k * e / T(2), 2, 0, T(1));
    emit(Vector2::Zero(), T(0), 0, 2, T(1));
    emit(Vector2::Zero(), T(0), 0, 0, T(1));
    emit(d, e, 1, 0, T(1));
    emit(d, T(2) * e, 2, 2, f);
    emit((d + r * T(2)).normalizedCopy(), k * e / T(2), 2, 0, T(1));
    emit((-d + r * T(2)).normalizedCopy(), k * e, 2, 2, f);
    emit(r, e, 2, 0, T(1));
    emit(l, e, -2, 0, T(1));
    emit((d + r * T(2)).normalizedCopy(), k * e / T(2), 2, 2, T(1));
    emit((d + l * T(2)).normalizedCopy(), k * e / T(2), -2, 2, T(1));
    static constexpr int kTriangles[8][3] = {{0, 2, 1}, {1, 3, 4}, {1, 4, 5},  {2, 7, 6},
                                             {4, 3, 6}, {4, 6, 5}, {8, 11, 9}, {8, 10, 11}};
    for (auto const& t : kTriangles) {
        for (int k3 : t) {
            param->indices->push_back(static_cast<std::uint16_t>(b + k3));
        }
    }
    param->indexBase += 12;
}

template <class T>
void DfPolylineBufferingT<T>::_BuildEdgeBand(Param* param, Line const& line, std::uint32_t innerFirst,
                                             std::uint32_t innerCount) {
    std::vector<Point> const& p = line.points;
    std::size_t const n = p.size();
    param->dashType = DashType::Solid;
    param->uv = line.style->getCenterUv() * T(kFixedUnit);
    bool const fillLeft = param->fillSide > 0;
    auto inner = [&](std::size_t k) { return static_cast<std::uint16_t>(innerFirst + k % innerCount); };
    auto outer = [&](Point const& point, Vector2 const& direction, T reach) {
        auto const index = static_cast<std::uint16_t>(param->vertices->size());
        param->vertices->push_back(makeVertex(point.position, fillLeft ? rightOf(direction) : leftOf(direction),
                                              param->bodyExtrusion * reach, point.distance, point.attribute,
                                              static_cast<T>(CapType::Rounded), param->lineType, DashType::Solid,
                                              param->uv, fillLeft ? kRight : kLeft, kOnSection));
        return index;
    };
    // Split as a line's pair of vertices is (right, left), so that the
    // across coordinate is interpolated over the same triangles as there.
    auto quad = [&](std::uint16_t inner0, std::uint16_t outer0, std::uint16_t inner1, std::uint16_t outer1) {
        std::uint16_t const r0 = fillLeft ? outer0 : inner0;
        std::uint16_t const l0 = fillLeft ? inner0 : outer0;
        std::uint16_t const r1 = fillLeft ? outer1 : inner1;
        std::uint16_t const l1 = fillLeft ? inner1 : outer1;
        param->indices->insert(param->indices->end(), {r0, l1, l0, r0, r1, l1});
    };
    // The outer vertices ending the segment into point k and starting the
    // one out of it.
    auto turn = [&](std::size_t k, Vector2 const& into, Vector2 const& out) {
        if (!(into.dot(out) < param->jointDot)) {
            auto const [direction, reach] = _Mitre(into, out);
            std::uint16_t const shared = outer(p[k], direction, reach);
            return std::pair{shared, shared};
        }
        std::uint16_t const before = outer(p[k], into, T(1));
        std::uint16_t const after = outer(p[k], out, T(1));
        if (!_FillCoversJoint(*param, into, out)) {
            param->indices->insert(param->indices->end(), {before, after, inner(k)});
        }
        return std::pair{before, after};
    };
    bool const closed = line.closed && n > 2;
    std::uint16_t start = 0;
    std::uint16_t closing = 0;
    if (closed) {
        std::tie(closing, start) = turn(n - 1, p[n - 1].direction, p[1].direction);
    } else {
        start = outer(p[0], p[0].direction, T(1));
    }
    for (std::size_t k = 1; k < n; ++k) {
        std::uint16_t end = 0;
        std::uint16_t next = 0;
        if (k + 1 < n) {
            std::tie(end, next) = turn(k, p[k].direction, p[k + 1].direction);
        } else {
            end = closed ? closing : outer(p[k], p[k].direction, T(1));
        }
        quad(inner(k - 1), start, inner(k), end);
        start = next;
    }
    param->indexBase = static_cast<std::int32_t>(param->vertices->size());
}

template class DfPolylineBufferingT<float>;

}  // namespace varmo::geometry::line::processing
