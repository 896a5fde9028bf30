#include "varmo/geometry/line/tesselation/PolylineQuadRoundTesselator.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "varmo/geometry/style/IStyle.h"
#include "varmo/math/interpolation/Splines.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/view/IRenderView.h"

namespace varmo::geometry::line::tesselation {

namespace {

using Bezier = math::interpolation::BezierCoefficients2T<float, float>;

constexpr double kTouchTolerance = 1e-7;

}  // namespace

bool PolylineQuadRoundTesselator::tesselate(view::IRenderView const& view, std::vector<PolylineData> const& lines,
                                            int count) {
    if (count <= 0 || lines.empty()) {
        return false;
    }
    auto const& camera = view.getSceneManager()->getCamera();
    auto const& position = camera->getAbsolutePosition();
    origin = math::algebra::Vector3T<double, double>(position.x, position.y, 0.0);
    pointCount = 0;
    infoCount = 0;
    currentLine = tesselatedPoints.data();
    auto const walk = [&](PolylineData const& prev, std::size_t i, PolylineData const& next) {
        PolylineData const& cur = lines.at(i);
        joinRadius = cur.width * 0.5f;
        pointCount += static_cast<std::uint32_t>(cur.points.size());
        _makeLine(prev, cur, next);
    };
    std::size_t const n = static_cast<std::size_t>(count);
    if (n == 1) {
        walk(emptyData, 0, emptyData);
    } else {
        walk(emptyData, 0, lines.at(1));
        for (std::size_t i = 1; i + 1 < n; ++i) {
            walk(lines[i - 1], i, lines.at(i + 1));
        }
        walk(lines[n - 2], n - 1, emptyData);
    }
    return pointCount != 0;
}

bool PolylineQuadRoundTesselator::_touches(PolylineData const& earlier, PolylineData const& later) {
    if (earlier.style == nullptr || later.style == nullptr || earlier.points.empty() || later.points.empty()) {
        return false;
    }
    Vector2d const& a = earlier.points.back();
    Vector2d const& b = later.points.front();
    return std::abs(a.x - b.x) <= kTouchTolerance && std::abs(a.y - b.y) <= kTouchTolerance &&
           earlier.style->getSize().x == later.style->getSize().x;
}

PolylineQuadRoundTesselator::Vector2f PolylineQuadRoundTesselator::_relative(Vector2d const& point) const {
    return {static_cast<float>(point.x - origin.x), static_cast<float>(point.y - origin.y)};
}

void PolylineQuadRoundTesselator::_append(Vector2f const& position, Vector2f const& direction, float distance) {
    TesselatedPointT<float>& p = currentLine->points.emplace_back();
    p.position = position;
    p.direction = direction;
    p.distance = distance;
    p.height = value;
    p.attribute = 0.0f;
}

void PolylineQuadRoundTesselator::_appendFollowing(Vector2f const& position) {
    Vector2f direction = position - currentLine->points.back().position;
    float const length = direction.normalize();
    _append(position, direction, length);
}

void PolylineQuadRoundTesselator::_makeLine(PolylineData const& prev, PolylineData const& cur,
                                            PolylineData const& following) {
    std::size_t const n = cur.points.size();
    if (n < 2) {
        return;
    }
    auto const shift = [this] {
        prevPoint = current;
        current = next;
        prevDir = nextDir;
        prevLen = nextLen;
    };
    auto const advance = [this, &cur](std::size_t i) {
        value = cur.heights.at(i);
        next = _relative(cur.points[i + 1]);
        nextDir = next - current;
        nextLen = nextDir.normalize();
    };
    // A previous run of fewer than 2 points was skipped and left the walk
    // where the run before it ended: continuing from there would join points
    // the route never joined.
    if (prev.points.size() >= 2 && _touches(prev, cur)) {
        // The walk goes on from the previous run's last point.
        advance(0);
        if (_interpolationLine()) {
            currentLine = _addTesselationResult(false, false, cur.style);
            _append(current, prevDir, 0.0f);
        } else {
            currentLine->hasEndCap = true;
            currentLine = _addTesselationResult(false, false, cur.style);
            _append(current, nextDir, 0.0f);
        }
        shift();
    } else {
        currentLine = _addTesselationResult(true, false, cur.style);
        prevPoint = _relative(cur.points[0]);
        current = _relative(cur.points[1]);
        value = cur.heights.at(0);
        prevDir = current - prevPoint;
        prevLen = prevDir.normalize();
        _append(prevPoint, prevDir, 0.0f);
    }
    for (std::size_t i = 1; i + 1 < n; ++i) {
        advance(i);
        if (!_interpolationLine()) {
            currentLine->hasEndCap = true;
            currentLine = _addTesselationResult(false, false, cur.style);
            _append(current, nextDir, 0.0f);
        }
        shift();
    }
    if (_touches(cur, following) && following.points.size() >= 2) {
        return;
    }
    value = cur.heights.at(n - 1);
    _append(current, prevDir, prevLen);
    currentLine->hasEndCap = true;
}

bool PolylineQuadRoundTesselator::_interpolationLine() {
    float const e = prevDir.dot(nextDir);
    if (e < breakCosine) {
        _append(current, prevDir, prevLen);
        return false;
    }
    if (e > 0.999f) {
        _append(current, prevDir, prevLen);
        return true;
    }
    float const l = std::max(1.5f * (1.0f - e), 1.01f) * joinRadius;
    Vector2f const a = current - prevDir * std::min(l, 0.5f * prevLen);
    Vector2f const c = current + nextDir * std::min(l, 0.5f * nextLen);
    if (a.distanceSquared(c) < joinRadius * joinRadius) {
        // Too tight to round within the width: break instead.
        _append(current, prevDir, prevLen);
        return false;
    }
    _appendFollowing(a);
    auto const k = static_cast<int>((static_cast<double>(e) - 1.0) / -0.2);
    int const m = k >= 3 ? k + 1 : 3;
    for (Bezier const& w : Bezier::GetCoefficients(m + 1)) {
        _appendFollowing(c * w.b1 + current * w.b2 + a * w.b3);
    }
    prevPoint = currentLine->points.back().position;
    _appendFollowing(c);
    current = c;
    prevDir = c - prevPoint;
    prevLen = prevDir.normalize();
    nextDir = next - c;
    nextLen = nextDir.normalize();
    return true;
}

}  // namespace varmo::geometry::line::tesselation
