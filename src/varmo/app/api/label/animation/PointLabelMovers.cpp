/*
 * Moves, turns and scales a single POI over a given time. Each public call records the start and
 * target state and then starts the timer of the mover base; from there `_apply` receives the
 * progress and computes the label's value from that recorded state, without adding steps to the
 * last one. The path movers leave the geometry to a rounded spline, and the rotating one only
 * extends what is done with each spline node. The label is a raw pointer used without a check, so
 * it must outlive the mover.
 */
#include "varmo/app/api/label/animation/PointLabelMovers.h"

#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/label/API_PointLabel.h"
#include "varmo/math/algebra/EulerAngleT.h"

namespace varmo::app::api::label::animation {

namespace {

math::algebra::QuaternionT<float, float> TurnedBy(float angle) {
    return math::algebra::EulerAngleT<float, float>(0.0f, 0.0f, angle).toQuaternion();
}

}  // namespace

PointLabelMover::PointLabelMover(IAppEngine* engine, view::IRenderView* view, std::string const& name,
                                 API_PointLabel* label)
    : MoverBase(engine, view, name), _label(label) {}

PointLabelMoveAt::PointLabelMoveAt(IAppEngine* engine, view::IRenderView* view, API_PointLabel* label)
    : PointLabelMover(engine, view, "point_label_move_at", label) {}

// Splits the way into a unit direction and a length. From (0, 0, 0) to (3, 4, 0) the distance is 5
// and the direction (0.6, 0.8, 0), so progress 0.5 puts the label at (1.5, 2, 0).
void PointLabelMoveAt::moveAt(math::algebra::Vector3T<double, double> const& target, std::uint32_t duration) {
    _start = _label->getPosition();
    auto const d = target - _start;
    _distance = d.length();
    // Closer than this the label stays where it is for the whole duration.
    _direction = _distance < 1e-7 ? math::algebra::Vector3T<double, double>{0.0, 0.0, 0.0} : d * (1.0 / _distance);
    // The call is qualified because the field `_start`, the starting position, hides the inherited
    // method of that name.
    PointLabelMover::_start(duration);
}

void PointLabelMoveAt::_apply(float progress) {
    _label->setPositionFromAnimator(_start + _direction * (double(progress) * _distance));
}

PointLabelMoveOnPath::PointLabelMoveOnPath(IAppEngine* engine, view::IRenderView* view, API_PointLabel* label)
    : PointLabelMoveOnPath(engine, view, "point_label_move_on_path", label) {}

PointLabelMoveOnPath::PointLabelMoveOnPath(IAppEngine* engine, view::IRenderView* view, std::string const& name,
                                           API_PointLabel* label)
    : PointLabelMover(engine, view, name, label) {
    // Starting values only: `moveOnPath` replaces both thresholds with those of the path before it
    // builds or stitches.
    _spline.setJumpThreshold(150.0);
    _spline.setPositionThreshold(1.0);
}

void PointLabelMoveOnPath::moveOnPath(PathData const& path) {
    // The spline would read a first point that is not there.
    if (path.path.empty()) {
        return;
    }
    _spline.setJumpThreshold(double(path.jumpThreshold));
    _spline.setPositionThreshold(double(path.positionThreshold));
    // Has to be asked before `_start` below begins the new run. A moving label keeps the rest of
    // its path and gets the new one joined on; a resting one gets a fresh spline.
    if (isRunning()) {
        _spline.stitch(path.path, double(path.cornerRadius), path.baseRadian);
    } else {
        _spline.build(path.path, double(path.cornerRadius), path.baseRadian);
    }
    _start(path.duration);
}

void PointLabelMoveOnPath::_apply(float progress) {
    // A single point has no link to walk: the label goes straight there. The
    // last frame ends on the last point itself: a stitched path's rounded
    // length can stop short of it.
    if (_spline.getLinks().empty()) {
        _doUpdate(_label, _spline.getDestination());
        return;
    }
    auto node = _spline.getLocation(double(progress));
    if (progress >= 1.0f) {
        // Heading as travelled, position exactly on the last point.
        node.position = _spline.getDestination().position;
    }
    _doUpdate(_label, node);
}

// The spline is flat, so the label keeps the height it has at this moment.
void PointLabelMoveOnPath::_doUpdate(API_PointLabel* label, Spline::NodeT const& node) {
    label->setPositionFromAnimator({node.position.x, node.position.y, label->getPosition().z});
}

PointLabelMoveAndRotateOnPath::PointLabelMoveAndRotateOnPath(IAppEngine* engine, view::IRenderView* view,
                                                             API_PointLabel* label)
    : PointLabelMoveOnPath(engine, view, "point_label_move_on", label) {}

// The position comes from the base version; only the heading is added, also for a path of a single
// point, where it is the destination node's angle.
void PointLabelMoveAndRotateOnPath::_doUpdate(API_PointLabel* label, Spline::NodeT const& node) {
    PointLabelMoveOnPath::_doUpdate(label, node);
    label->setOrientationFromAnimator(node.angle);
}

PointLabelRotateAt::PointLabelRotateAt(IAppEngine* engine, view::IRenderView* view, API_PointLabel* label)
    : PointLabelMover(engine, view, "point_label_rotate_at", label) {}

// Keeps both headings as rotations so that `_apply` can slerp between them along the shorter arc:
// from 0.1 to 6.2 radians the label turns back by about 0.18 instead of forward by 6.1.
void PointLabelRotateAt::rotateAt(float angle, std::uint32_t duration) {
    _startRotation = TurnedBy(_label->getOrientation());
    _targetRotation = TurnedBy(angle);
    _start(duration);
}

void PointLabelRotateAt::_apply(float progress) {
    math::algebra::QuaternionT<float, float> current;
    math::algebra::QuaternionT<float, float>::Slerp(&current, _startRotation, _targetRotation, progress, true);
    _label->setOrientationFromAnimator(current.toEulerAngle().third);
}

PointLabelScaleAt::PointLabelScaleAt(IAppEngine* engine, view::IRenderView* view, API_PointLabel* label)
    : PointLabelMover(engine, view, "point_label_scale_at", label) {}

// A call during a run starts from the scale the label has reached, so the size does not jump.
void PointLabelScaleAt::scaleAt(math::algebra::Vector2T<float, float> const& scale, std::uint32_t duration) {
    _startScale = _label->getScale();
    _targetScale = scale;
    _start(duration);
}

// Both axes are blended evenly and separately: from (1, 1) to (2, 3), progress 0.25 gives (1.25,
// 1.5).
void PointLabelScaleAt::_apply(float progress) {
    _label->setScaleFromAnimator(_startScale * (1.0f - progress) + _targetScale * progress);
}

}  // namespace varmo::app::api::label::animation
