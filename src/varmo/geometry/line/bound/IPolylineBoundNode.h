#pragma once

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "varmo/base/object/IObject.h"
#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/math/primitive/FrustumT.h"

namespace varmo::geometry::line::bound {

// A tree of boxes over short runs of a polyline level's points, asked on
// every route update which runs may be in view.
//
// A run (first, last) names the points first to last of one segment and the
// pieces that end at them (piece k joins point k - 1 to point k).
class IPolylineBoundNode : public base::object::IObject {
public:
    using Vector2 = math::algebra::Vector2T<double, double>;
    using Vector3 = math::algebra::Vector3T<double, double>;
    using Frustum = math::primitive::FrustumT<double, double>;
    using Run = std::pair<int, int>;
    using Segments = std::vector<std::pair<int, int>>;
    // Segment index to its visible runs, in tree (point) order.
    using VisibleLines = std::map<unsigned int, std::vector<Run>>;

    // Empties the box and drops the children.
    virtual void reset() = 0;
    // Partitions the points of each segment (inclusive ranges) into leaves of
    // at most maxPoints + 1 points. Called once, on a fresh node.
    virtual void build(std::vector<Vector2> const& points, Segments const& segments, int maxPoints) = 0;
    // Appends the runs of every leaf whose box and every ancestor's box meet
    // the frustum.
    virtual void extractVisibleLines(VisibleLines& visible, Frustum const& frustum) const = 0;
    // A new node of the same kind, with an empty box or the given one.
    virtual std::shared_ptr<IPolylineBoundNode> _createNode() const = 0;
    virtual std::shared_ptr<IPolylineBoundNode> _createNode(Vector3 const& min, Vector3 const& max) const = 0;
};

}  // namespace varmo::geometry::line::bound
