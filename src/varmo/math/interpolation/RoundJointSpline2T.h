#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::math::interpolation {

// A 2-D polyline turned into a path whose corners are rounded by quadratic
// Bezier arcs of a given radius, travelled by fraction of its length. The
// path is a list of nodes joined by links: a one-node link is a resting
// point, a two-node link a straight piece, a three-node link a rounded
// corner (its middle node is the Bezier control point).
template <class T, class R>
class RoundJointSpline2T {
public:
    using Vector2 = algebra::Vector2T<T, R>;
    using Vector3 = algebra::Vector3T<T, R>;

    struct NodeT {
        Vector2 position{};
        // Unit direction of travel; for a resting node, the heading given
        // to build.
        Vector2 direction{};
        // In a built path: the distance from the previous node along the
        // polyline. In a link's current location: how far into the link.
        R distance{};
        // Heading in radians from +y towards +x ((1, 0) is +pi/2).
        float angle{};
    };

    class LinkT {
    public:
        // Nodes of the owning spline; the spline keeps its node list
        // unchanged while links refer to it.
        std::vector<NodeT const*> nodes;
        R length{};
        NodeT current{Vector2{}, Vector2::UnitX(), R(0), 0.0f};

        // Places `current` on the first node. Throws std::out_of_range for a
        // link with no nodes.
        void build();
        // `current` placed at distance d from the start of the link.
        NodeT const& getLocation(R const& d);
        NodeT const& getLocationFromPoint(R const& d);
        NodeT const& getLocationFromLine(R const& d);
        // Throws std::out_of_range with fewer than three nodes.
        NodeT const& getLocationFromCurve(R const& d);

    private:
        // d / length in [0.001, 1]; NaN (a zero-length link at its start)
        // takes the end, which on such a link is its start as well.
        R portion(R const& d) const noexcept;
    };

    RoundJointSpline2T() = default;
    // Links point into the node list and the current link into the link
    // list: a copy would point into its source. Moving keeps both buffers.
    RoundJointSpline2T(RoundJointSpline2T const&) = delete;
    RoundJointSpline2T& operator=(RoundJointSpline2T const&) = delete;
    RoundJointSpline2T(RoundJointSpline2T&&) noexcept = default;
    RoundJointSpline2T& operator=(RoundJointSpline2T&&) noexcept = default;

    // Replaces the path by the rounded path through `points`. An empty list
    // leaves the spline empty.
    void build(std::vector<Vector2> const& points, R const& radius, float angle);
    void build(std::vector<Vector3> const& points, R const& radius, float angle);
    // Continues from the location last returned, through the rest of the
    // current path, into `points`; with no path reached, a plain build.
    void stitch(std::vector<Vector2> const& points, R const& radius, float angle);
    void stitch(std::vector<Vector3> const& points, R const& radius, float angle);

    // The location at fraction x total length. The search only moves
    // forward. Throws std::out_of_range on a spline with no links.
    NodeT const& getLocation(R const& fraction);
    void reset() noexcept;
    // The last node: the last input point kept. Throws std::out_of_range on
    // an empty spline.
    NodeT const& getDestination() const;

    void setPositionThreshold(R threshold) noexcept { _positionThreshold = threshold; }
    void setJumpThreshold(R threshold) noexcept { _jumpThreshold = threshold; }

    std::vector<NodeT> const& getNodes() const noexcept { return _nodes; }
    std::vector<LinkT> const& getLinks() const noexcept { return _links; }
    R getTotalLength() const noexcept { return _totalLength; }

protected:
    // The steps of build.
    void _resetAll() noexcept;
    void _makeNode(Vector2 const& point, float angle);
    // Throws std::out_of_range with fewer than two points.
    void _makeNodes(std::vector<Vector2> const& points, R const& radius);
    void _makeLinks();

private:
    static std::vector<Vector2> dropZ(std::vector<Vector3> const& points);

    std::vector<NodeT> _nodes;
    std::vector<LinkT> _links;
    std::uint32_t _linkIndex{0};
    R _linkEndDistance{0};
    R _totalLength{0};
    LinkT* _currentLink{nullptr};
    // Neutral until the owner sets them: nothing is jumped and only exact
    // repeats are dropped.
    R _jumpThreshold{std::numeric_limits<R>::max()};
    R _positionThreshold{0};
};

extern template class RoundJointSpline2T<double, double>;
extern template class RoundJointSpline2T<float, float>;

}  // namespace varmo::math::interpolation
