#pragma once

#include <memory>
#include <string>

#include "varmo/app/api/animation/MoverBase.h"
#include "varmo/app/api/label/animation/PathData.h"
#include "varmo/math/algebra/QuaternionT.h"
#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/math/interpolation/RoundJointSpline2T.h"

namespace varmo::app::api::label {
class API_PointLabel;
}

namespace varmo::app::api::label::animation {

// A mover of one POI.
class PointLabelMover : public api::animation::MoverBase {
public:
    PointLabelMover(IAppEngine* engine, view::IRenderView* view, std::string const& name, API_PointLabel* label);

protected:
    API_PointLabel* _label;
};

// Straight to a target position.
class PointLabelMoveAt : public PointLabelMover {
public:
    PointLabelMoveAt(IAppEngine* engine, view::IRenderView* view, API_PointLabel* label);
    void moveAt(math::algebra::Vector3T<double, double> const& target, std::uint32_t duration);

protected:
    void _apply(float progress) override;

private:
    math::algebra::Vector3T<double, double> _start;
    math::algebra::Vector3T<double, double> _direction;
    double _distance = 0.0;
};

// Along a rounded path; a new path while moving is stitched on behind the
// rest of the present one.
class PointLabelMoveOnPath : public PointLabelMover {
public:
    using Spline = math::interpolation::RoundJointSpline2T<double, double>;

    PointLabelMoveOnPath(IAppEngine* engine, view::IRenderView* view, API_PointLabel* label);
    // A path without points is ignored; one point makes the label jump.
    void moveOnPath(PathData const& path);

protected:
    PointLabelMoveOnPath(IAppEngine* engine, view::IRenderView* view, std::string const& name,
                         API_PointLabel* label);
    void _apply(float progress) override;
    virtual void _doUpdate(API_PointLabel* label, Spline::NodeT const& node);

private:
    Spline _spline;
};

// Along a rounded path, turning to the direction of travel.
class PointLabelMoveAndRotateOnPath : public PointLabelMoveOnPath {
public:
    PointLabelMoveAndRotateOnPath(IAppEngine* engine, view::IRenderView* view, API_PointLabel* label);

protected:
    void _doUpdate(API_PointLabel* label, Spline::NodeT const& node) override;
};

// To an orientation, the short way round.
class PointLabelRotateAt : public PointLabelMover {
public:
    PointLabelRotateAt(IAppEngine* engine, view::IRenderView* view, API_PointLabel* label);
    void rotateAt(float angle, std::uint32_t duration);

protected:
    void _apply(float progress) override;

private:
    math::algebra::QuaternionT<float, float> _startRotation;
    math::algebra::QuaternionT<float, float> _targetRotation;
};

// To a scale of the icon.
class PointLabelScaleAt : public PointLabelMover {
public:
    PointLabelScaleAt(IAppEngine* engine, view::IRenderView* view, API_PointLabel* label);
    void scaleAt(math::algebra::Vector2T<float, float> const& scale, std::uint32_t duration);

protected:
    void _apply(float progress) override;

private:
    math::algebra::Vector2T<float, float> _startScale;
    math::algebra::Vector2T<float, float> _targetScale;
};

}  // namespace varmo::app::api::label::animation
