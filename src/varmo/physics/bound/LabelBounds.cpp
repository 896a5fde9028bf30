/*
 * Decides whether two label bounds overlap on the screen and whether a pick rectangle touches a
 * label. A call with an unknown bound is turned round once, so that the concrete box overloads do
 * the work. Polyline labels are tested against the overall box first and then part by part, so the
 * overall box has to cover every part or real overlaps are rejected early.
 */
#include "varmo/physics/bound/PointLabelBound.h"
#include "varmo/physics/bound/PolylineLabelBound.h"

namespace varmo::physics::bound {

namespace {

bool anyOverlaps(ScreenBox const& box, std::vector<ScreenBox> const& boxes) {
    for (ScreenBox const& part : boxes) {
        if (box.intersect(part)) {
            return true;
        }
    }
    return false;
}

bool pickRectangleOverlaps(ScreenBox const& box, math::intersection::RayT<double, double> const& ray) {
    return box.intersect(ray.pickLower, ray.pickUpper);
}

}  // namespace

bool PointLabelBound::compete(ILabelBound const& other) const {
    // The static type of _bound selects the PointBound overload on the other side, so the dispatch
    // ends after one turn.
    return other.compete(_bound);
}

bool PointLabelBound::compete(PointBound const& point) const {
    return _bound.box.intersect(point.box);
}

bool PointLabelBound::compete(PolylineBound const& polyline) const {
    // With parts (0,0)-(10,10) and (90,90)-(100,100), a point box (40,40)-(50,50) meets the
    // overall box but no part, so the labels do not compete.
    return _bound.box.intersect(polyline.box) && anyOverlaps(_bound.box, polyline.boxes);
}

bool PointLabelBound::pick(math::intersection::RayT<double, double> const& ray) const {
    return pickRectangleOverlaps(_bound.box, ray);
}

bool PolylineLabelBound::compete(ILabelBound const& other) const {
    return other.compete(_bound);
}

bool PolylineLabelBound::compete(PointBound const& point) const {
    return point.box.intersect(_bound.box) && anyOverlaps(point.box, _bound.boxes);
}

bool PolylineLabelBound::compete(PolylineBound const& polyline) const {
    if (!polyline.box.intersect(_bound.box)) {
        return false;
    }
    for (ScreenBox const& theirs : polyline.boxes) {
        if (anyOverlaps(theirs, _bound.boxes)) {
            return true;
        }
    }
    return false;
}

bool PolylineLabelBound::pick(math::intersection::RayT<double, double> const& ray) const {
    if (!pickRectangleOverlaps(_bound.box, ray)) {
        return false;
    }
    for (ScreenBox const& part : _bound.boxes) {
        if (pickRectangleOverlaps(part, ray)) {
            return true;
        }
    }
    return false;
}

}  // namespace varmo::physics::bound
