/*
 * Turns a polyline into a path with curved corners and returns positions and headings along it by
 * fraction of its length. build filters the points, lays out _nodes and groups them into links of
 * one node (a fixed spot), two (a straight piece) or three (a curve pulled towards the middle
 * one). Links point into _nodes, so that vector must not grow once links exist. getLocation moves
 * a cursor through the links and lets the current one compute the place; stitch uses that cursor
 * to carry the untravelled rest into a new build.
 */
#include "varmo/math/interpolation/RoundJointSpline2T.h"

#include <cmath>
#include <stdexcept>

#include "varmo/math/algebra/ScalarOps.h"
#include "varmo/math/interpolation/Splines.h"

namespace varmo::math::interpolation {

namespace {

template <class R>
bool nearZero(R v) noexcept {
    return algebra::detail::within(R(0), v, algebra::detail::kEpsilon<R>);
}

// v / |v|, or v itself when its length is within the tolerance of zero.
template <class V, class R>
V unitOf(V const& v, R* length = nullptr) noexcept {
    R const len = v.length();
    if (nearZero(len)) {
        if (length) {
            *length = R(0);
        }
        return v;
    }
    if (length) {
        *length = len;
    }
    return v / len;
}

[[noreturn]] void throwNotEnoughNodes() {
    throw std::out_of_range("round-joint spline: not enough nodes");
}

}  // namespace

template <class T, class R>
void RoundJointSpline2T<T, R>::LinkT::build() {
    if (nodes.empty()) {
        throwNotEnoughNodes();
    }
    NodeT const& first = *nodes.front();
    current.position = first.position;
    current.direction = first.direction;
    // Past a corner whose segments are opposite, the piece from the corner
    // point runs back along the new segment while the corner point still
    // carries the incoming direction; travel towards the second node.
    if (nodes.size() == 2 && first.direction.dot(nodes[1]->position - first.position) < R(0)) {
        current.direction = nodes[1]->direction;
    }
    current.angle = static_cast<float>(current.direction.getRadian());
}

// Share of the link covered at distance d, held in [0.001, 1]. The negated comparison also catches
// NaN, so 0 / 0 in a link of no length yields 1. At d = 0 a link of length 2 answers for 0.002.
template <class T, class R>
R RoundJointSpline2T<T, R>::LinkT::portion(R const& d) const noexcept {
    R u = d / length;
    if (!(u <= R(1))) {
        u = R(1);
    }
    if (!(u >= R(0.001))) {
        u = R(0.001);
    }
    return u;
}

// The result refers to the link's own current node, which the next call overwrites. An empty link
// takes the default case, whose size test throws.
template <class T, class R>
auto RoundJointSpline2T<T, R>::LinkT::getLocation(R const& d) -> NodeT const& {
    switch (nodes.size()) {
        case 1:
            return getLocationFromPoint(d);
        case 2:
            return getLocationFromLine(d);
        default:
            return getLocationFromCurve(d);
    }
}

template <class T, class R>
auto RoundJointSpline2T<T, R>::LinkT::getLocationFromPoint(R const&) -> NodeT const& {
    if (nodes.empty()) {
        throwNotEnoughNodes();
    }
    current.distance = R(0);
    current.position = nodes[0]->position;
    return current;
}

template <class T, class R>
auto RoundJointSpline2T<T, R>::LinkT::getLocationFromLine(R const& d) -> NodeT const& {
    if (nodes.size() < 2) {
        throwNotEnoughNodes();
    }
    R const s = portion(d) * length;
    current.distance = s;
    current.position = nodes[0]->position + current.direction * s;
    return current;
}

template <class T, class R>
auto RoundJointSpline2T<T, R>::LinkT::getLocationFromCurve(R const& d) -> NodeT const& {
    if (nodes.size() < 3) {
        throwNotEnoughNodes();
    }
    R const u = portion(d);
    Vector2 const b =
        BezierSpline2T<T, R>::GetPoint(nodes[0]->position, nodes[1]->position, nodes[2]->position, u);
    // The heading follows the step from the previous location. A repeated
    // evaluation makes no step and would leave a near-zero direction whose
    // angle means nothing: the previous heading is kept then.
    R step = R(0);
    Vector2 const direction = unitOf(b - current.position, &step);
    if (step != R(0)) {
        current.direction = direction;
        current.angle = static_cast<float>(direction.getRadian());
    }
    current.distance = length;
    current.position = b;
    return current;
}

template <class T, class R>
void RoundJointSpline2T<T, R>::_resetAll() noexcept {
    _links.clear();
    _nodes.clear();
    _linkIndex = 0;
    _linkEndDistance = R(0);
    _totalLength = R(0);
    _currentLink = nullptr;
}

// The direction is (sin, cos) of the angle, so 0 points along +y and pi / 2 along +x. With a
// single node and no length, the link answers with this point for every fraction.
template <class T, class R>
void RoundJointSpline2T<T, R>::_makeNode(Vector2 const& point, float angle) {
    _nodes.push_back({point, Vector2(T(std::sin(angle)), T(std::cos(angle))), R(0), 0.0f});
    LinkT link;
    link.nodes.push_back(&_nodes.back());
    link.length = R(0);
    _links.push_back(std::move(link));
    _totalLength = R(0);
    _links.back().build();
}

// A node's distance is the length from the node before it, and its direction is that of its
// segment. On a segment of length 10, radius 2 gives nodes at 2, 8 and 10; radius 6 is cut to half
// the segment and gives 5 and 10, so neighbouring arcs cannot overlap.
template <class T, class R>
void RoundJointSpline2T<T, R>::_makeNodes(std::vector<Vector2> const& points, R const& radius) {
    std::size_t const n = points.size();
    if (n < 2) {
        throwNotEnoughNodes();
    }
    _nodes.reserve(_nodes.size() + 3 * n - 2);
    _nodes.push_back({points[0], unitOf<Vector2, R>(points[1] - points[0]), R(0), 0.0f});
    for (std::size_t i = 1; i < n; ++i) {
        Vector2 const& a = points[i - 1];
        Vector2 const& g = points[i];
        R l = R(0);
        Vector2 const e = unitOf(g - a, &l);
        _totalLength += l;
        R t;
        if (radius >= l * R(0.5)) {
            t = l * R(0.5);
            _nodes.push_back({a + e * t, e, t, 0.0f});
        } else {
            t = radius;
            _nodes.push_back({a + e * radius, e, radius, 0.0f});
            _nodes.push_back({g - e * radius, e, l - R(2) * radius, 0.0f});
        }
        _nodes.push_back({g, e, t, 0.0f});
    }
    // The path stops where the last arc would begin; the last point stays the
    // last node, the destination.
    _totalLength -= _nodes.back().distance;
}

// Two successive nodes with the same direction continue straight and yield a line; a change of
// direction marks a corner, which becomes the middle node of a curve. For (0,0), (10,0), (10,10)
// with radius 2 the links measure 2, 6, 4 and 6, the curve counted along its two legs, and add up
// to _totalLength, 18.
template <class T, class R>
void RoundJointSpline2T<T, R>::_makeLinks() {
    std::size_t const c = _nodes.size();
    _links.reserve(c);
    std::size_t i = 1;
    while (i + 1 < c) {
        R const x = _nodes[i].direction.dot(_nodes[i + 1].direction);
        LinkT link;
        if (x > R(0.99999) || x < R(-0.99999)) {
            link.nodes = {&_nodes[i - 1], &_nodes[i]};
            link.length = _nodes[i].distance;
            i += 1;
        } else {
            link.nodes = {&_nodes[i - 1], &_nodes[i], &_nodes[i + 1]};
            link.length = _nodes[i].distance + _nodes[i + 1].distance;
            i += 2;
        }
        _links.push_back(std::move(link));
    }
    for (LinkT& link : _links) {
        link.build();
    }
}

template <class T, class R>
void RoundJointSpline2T<T, R>::build(std::vector<Vector2> const& points, R const& radius, float angle) {
    std::vector<Vector2> kept;
    kept.reserve(points.size());
    R const limit = _positionThreshold * _positionThreshold;
    for (Vector2 const& p : points) {
        // Each point is tested against the last one kept, not against its neighbour in the input,
        // so many tiny steps still add up to a kept point.
        if (kept.empty() || static_cast<R>(kept.back().distanceSquared(p)) > limit) {
            kept.push_back(p);
        }
    }

    _resetAll();
    if (kept.empty()) {
        return;
    }
    if (kept.size() == 1) {
        _makeNode(kept[0], angle);
    } else if (kept.size() == 2) {
        R l = R(0);
        Vector2 const d = unitOf(kept[1] - kept[0], &l);
        // A two-point path longer than the jump threshold is not travelled: it becomes a fixed
        // spot at the target. A shorter one runs all the way to the target, and the radius plays
        // no part.
        if (l > _jumpThreshold) {
            _makeNode(kept[1], angle);
        } else {
            _nodes.push_back({kept[0], d, R(0), 0.0f});
            _nodes.push_back({kept[1], d, l, 0.0f});
            LinkT link;
            link.nodes = {&_nodes[0], &_nodes[1]};
            link.length = l;
            _links.push_back(std::move(link));
            _totalLength = l;
            _links.back().build();
        }
    } else {
        _makeNodes(kept, radius);
        _makeLinks();
    }
    _currentLink = &_links.front();
    _linkEndDistance = _currentLink->length;
}

template <class T, class R>
std::vector<typename RoundJointSpline2T<T, R>::Vector2> RoundJointSpline2T<T, R>::dropZ(
    std::vector<Vector3> const& points) {
    std::vector<Vector2> flat;
    flat.reserve(points.size());
    for (Vector3 const& p : points) {
        flat.emplace_back(p.x, p.y);
    }
    return flat;
}

template <class T, class R>
void RoundJointSpline2T<T, R>::build(std::vector<Vector3> const& points, R const& radius, float angle) {
    build(dropZ(points), radius, angle);
}

// The new path starts at the last computed position, passes the ends of the current and later
// links (for a curve its exit, not its corner) and goes on through the new points. Positions are
// copied first, because build clears the nodes.
template <class T, class R>
void RoundJointSpline2T<T, R>::stitch(std::vector<Vector2> const& points, R const& radius, float angle) {
    // After reset() or an empty build no link is current, and the new points simply replace the
    // path.
    if (_currentLink == nullptr || _links.empty() || _linkIndex >= _links.size()) {
        build(points, radius, angle);
        return;
    }
    std::vector<Vector2> joined;
    joined.reserve(1 + (_links.size() - _linkIndex) + points.size());
    Vector2 const& here = _currentLink->current.position;
    if (!here.equal(_currentLink->nodes.back()->position, algebra::detail::kEpsilon<T>)) {
        joined.push_back(here);
    }
    for (std::size_t i = _linkIndex; i < _links.size(); ++i) {
        joined.push_back(_links[i].nodes.back()->position);
    }
    joined.insert(joined.end(), points.begin(), points.end());
    build(joined, radius, angle);
}

template <class T, class R>
void RoundJointSpline2T<T, R>::stitch(std::vector<Vector3> const& points, R const& radius, float angle) {
    stitch(dropZ(points), radius, angle);
}

// _linkEndDistance is the path length up to the end of the current link. The cursor only moves
// forward, so fractions should not decrease until reset(). With links of 2, 6, 4 and 6, fraction
// 0.5 means 9: the cursor stops on the third link, which ends at 12, and asks it for 9 - 12 + 4 =
// 1.
template <class T, class R>
auto RoundJointSpline2T<T, R>::getLocation(R const& fraction) -> NodeT const& {
    if (_linkIndex >= _links.size()) {
        throw std::out_of_range("round-joint spline: no path");
    }
    R const d = _totalLength * fraction;
    _currentLink = &_links[_linkIndex];
    // The last link is never left, so a fraction above 1 stays at its end through the limit in
    // portion().
    while (_linkIndex + 1 < _links.size() && d > _linkEndDistance) {
        ++_linkIndex;
        _currentLink = &_links[_linkIndex];
        _linkEndDistance += _currentLink->length;
    }
    return _currentLink->getLocation(d - _linkEndDistance + _currentLink->length);
}

template <class T, class R>
void RoundJointSpline2T<T, R>::reset() noexcept {
    _linkIndex = 0;
    _linkEndDistance = _links.empty() ? R(0) : _links.front().length;
    _currentLink = nullptr;
}

// For three or more kept points this is the final point itself, which the travelled path stops
// short of.
template <class T, class R>
auto RoundJointSpline2T<T, R>::getDestination() const -> NodeT const& {
    if (_nodes.empty()) {
        throw std::out_of_range("round-joint spline: no path");
    }
    return _nodes.back();
}

template class RoundJointSpline2T<double, double>;
template class RoundJointSpline2T<float, float>;

}  // namespace varmo::math::interpolation
