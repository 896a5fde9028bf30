#include "varmo/geometry/line/clip/PolylineViewportClipper.h"

#include "varmo/math/intersection/IntersectionT.h"
#include "varmo/math/primitive/PlaneT.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/view/IRenderView.h"

namespace varmo::geometry::line::clip {

namespace {

using Vector2 = IPolylineClipper::Vector2;
using Vector3 = math::algebra::Vector3T<double, double>;
using Intersection = math::intersection::IntersectionT<double, double>;
using Plane = math::primitive::PlaneT<double, double>;

Vector2 groundUnder(view::IRenderView const& view, Vector2 const& screen) {
    Vector3 const p = view.getViewPosition(screen);
    return {p.x, p.y};
}

// Where the ray through the screen point meets the plane through `reference`
// with the given normal; worked relative to the reference so that map
// coordinates in the millions keep their precision.
Vector3 onPlane(view::IRenderView const& view, Vector2 const& screen, Vector3 const& reference,
                Vector3 const& normal) {
    view::IRenderView::Ray ray;
    view.unproject(&ray, screen);
    ray.origin = ray.origin - reference;
    double t = 0.0;
    Intersection::Intersect(&t, ray, Plane(normal, 0.0));
    return ray.direction * t + ray.origin + reference;
}

}  // namespace

bool PolylineViewportClipper::clip(view::IRenderView const& view, std::vector<PolylineData> const& lines, int count,
                                   Rectangle const& viewport, Corners const& corners) {
    clippedCount = 0;
    auto const& terrain = view.getSceneManager()->getTerrain();
    auto const heightAt = [&terrain](Vector2 const& p) {
        return terrain ? static_cast<float>(terrain->getHeightAt(p.x, p.y)) : 0.0f;
    };
    for (int i = 0; i < count; ++i) {
        PolylineData const& line = lines.at(static_cast<std::size_t>(i));
        _addClipLine();
        if (line.points.empty()) {
            continue;
        }
        Vector2 const& p0 = line.points[0];
        height = heightAt(p0);
        Vector2 prev = view.project2d(Vector3(p0.x, p0.y, height));
        prevInside = viewport.containPoint(prev);
        prevHeight = height;
        if (prevInside) {
            _append(p0, height);
        }
        for (std::size_t j = 1; j < line.points.size(); ++j) {
            Vector2 const& p = line.points[j];
            height = heightAt(p);
            Vector2 const cur = view.project2d(Vector3(p.x, p.y, height));
            curInside = viewport.containPoint(cur);
            if (prevInside && curInside) {
                _append(p, height);
            } else {
                _makeEdgePoints(view, line, prev, cur, static_cast<int>(j), corners);
            }
            prevInside = curInside;
            prev = cur;
            prevHeight = height;
        }
        if (current->points.size() > 1) {
            current->width = line.width;
            current->style = line.style;
            ++clippedCount;
        }
    }
    return clippedCount > 0;
}

void PolylineViewportClipper::_addClipLine() {
    if (clippedCount < clipped.size()) {
        current = &clipped[clippedCount];
        current->points.clear();
        current->heights.clear();
    } else {
        clipped.emplace_back();
        current = &clipped.back();
    }
}

void PolylineViewportClipper::_finishClipLine(PolylineData const& line) {
    ++clippedCount;
    current->width = line.width;
    current->style = line.style;
    _addClipLine();
}

void PolylineViewportClipper::_append(Vector2 const& point, float pointHeight) {
    current->points.push_back(point);
    current->heights.push_back(pointHeight);
}

void PolylineViewportClipper::_intersectViewportEdge(std::vector<Vector2>& out, Vector2 const& a, Vector2 const& b,
                                                     Corners const& corners) {
    out.clear();
    for (std::size_t k = 0; k < 4; ++k) {
        Vector2 crossing;
        if (Intersection::IntersectSegmentAndSegment(&crossing, a, b, corners[k], corners[(k + 1) % 4])) {
            out.push_back(crossing);
        }
    }
}

bool PolylineViewportClipper::_makeEdgePoints(view::IRenderView const& view, PolylineData const& line,
                                              Vector2 const& prev, Vector2 const& cur, int j,
                                              Corners const& corners) {
    _intersectViewportEdge(edges, prev, cur, corners);
    std::size_t const at = static_cast<std::size_t>(j);
    if (edges.size() >= 2) {
        Vector2 const q = groundUnder(view, edges[0]);
        Vector2 const r = groundUnder(view, edges[1]);
        Vector2 const d = (line.points.at(at) - line.points.at(at - 1)).normalizedCopy();
        Vector2 const f = (r - q).normalizedCopy();
        bool const along = d == f;
        _append(along ? q : r, prevHeight);
        _append(along ? r : q, height);
        _finishClipLine(line);
    } else if (edges.size() == 1) {
        Vector2 const crossing = groundUnder(view, edges[0]);
        if (prevInside) {
            _append(crossing, height);
            _finishClipLine(line);
        } else {
            _append(crossing, prevHeight);
            _append(line.points.at(at), height);
        }
    }
    return clippedCount > 0;
}

bool PolylineOnTerrainHeightViewportClipper::_makeEdgePoints(view::IRenderView const& view, PolylineData const& line,
                                                             Vector2 const& prev, Vector2 const& cur, int j,
                                                             Corners const& corners) {
    _intersectViewportEdge(edges, prev, cur, corners);
    if (edges.empty()) {
        return false;
    }
    std::size_t const at = static_cast<std::size_t>(j);
    Vector2 const& pa = line.points.at(at - 1);
    Vector2 const& pb = line.points.at(at);
    Vector3 const a(pa.x, pa.y, prevHeight);
    Vector3 const b(pb.x, pb.y, height);
    Vector3 normal;
    Vector3::MakeUpDirection(&normal, b, a, Vector3::UnitZ());
    auto const append3 = [this](Vector3 const& p) { _append(Vector2(p.x, p.y), static_cast<float>(p.z)); };
    if (edges.size() >= 2) {
        Vector3 const first = onPlane(view, edges[0], a, normal);
        Vector3 const second = onPlane(view, edges[1], b, normal);
        Vector2 const d = (pb - pa).normalizedCopy();
        Vector2 const f = (Vector2(second.x, second.y) - Vector2(first.x, first.y)).normalizedCopy();
        bool const along = d.dot(f) > 0.0;
        append3(along ? first : second);
        append3(along ? second : first);
        _finishClipLine(line);
    } else if (prevInside) {
        append3(onPlane(view, edges[0], b, normal));
        _finishClipLine(line);
    } else {
        append3(onPlane(view, edges[0], a, normal));
        _append(pb, height);
    }
    return clippedCount > 0;
}

}  // namespace varmo::geometry::line::clip
