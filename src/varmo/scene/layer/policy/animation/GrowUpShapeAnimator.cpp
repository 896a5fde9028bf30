/*
 * Moves shapes up from below the ground with an eased z position on each view update. addShape
 * stores a start height and an elapsed time in two maps that hold the same keys, onUpdate advances
 * them, and a shape leaves both when it finishes or removeShape is called. One interpolator serves
 * all shapes, so its start value is set again before each use.
 */
#include "varmo/scene/layer/policy/animation/GrowUpShapeAnimator.h"

#include <algorithm>

#include "varmo/base/event/Event.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/physics/IPhysicsModel.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/view/IRenderView.h"

namespace varmo::scene::layer::policy::animation {

GrowUpShapeAnimator::GrowUpShapeAnimator(view::IRenderView& view, ShapeAnimatorOption const& option)
    : ShapeAnimatorBase(view, option) {
    _interpolator.setMethod(math::interpolation::InterpolationMethod::CubicOut);
    _interpolator.setEndValue(0.0);
    // A duration of zero or less becomes 1 ms, which keeps the interpolator's time span positive.
    _interpolator.setDuration(std::max(static_cast<double>(option.duration), 1.0));
    _updateListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this](base::event::Event const& event) { onUpdate(event); });
}

void GrowUpShapeAnimator::addShape(ShapePtr const& shape) {
    if (!shape || shape->getMeshes().empty() || !shape->getMeshes().front()) {
        return;
    }
    auto const& model = shape->getMeshes().front()->getPhysicsModel();
    auto const bound = model ? model->getBound() : nullptr;
    if (!bound) {
        return;
    }
    auto const p = shape->getAbsolutePosition();
    double const h = bound->getMax().z;
    double const s =
        static_cast<double>(_view.getEffectParameter(graphics::view::ViewEffectParameterType::ViewScale).z);
    // With a bound top at 20 and a view z scale of 1.5 the start is -30. The rise ends at 0,
    // whatever z the shape had before.
    double const start = -(h * s);
    // A shape already rising keeps its stored start and elapsed time.
    _startHeights.emplace(shape, start);
    _elapsed.emplace(shape, 0);
    Own(*shape, false);
    shape->setPosition(node::Vector3(p.x, p.y, start));
    shape->updateTransform();
}

void GrowUpShapeAnimator::removeShape(ShapePtr const& shape) {
    // A shape not in the map is left untouched, since moving it to z = 0 could shift one that was
    // never lowered.
    if (_startHeights.erase(shape) == 0) {
        return;
    }
    _elapsed.erase(shape);
    auto const p = shape->getAbsolutePosition();
    shape->setPosition(node::Vector3(p.x, p.y, 0.0));
    shape->updateTransform();
    Settle(*shape);
}

std::shared_ptr<IShapeAnimator> GrowUpShapeAnimator::clone() const {
    return std::make_shared<GrowUpShapeAnimator>(_view, _option);
}

void GrowUpShapeAnimator::onUpdate(base::event::Event const&) {
    if (_startHeights.empty()) {
        return;
    }
    _view.needDrawingAtNextFrame();
    int const dt = static_cast<int>(_view.getTickMilliseconds());
    for (auto const& [shape, start] : _startHeights) {
        auto const p = shape->getAbsolutePosition();
        int& elapsed = _elapsed[shape];
        elapsed += dt;
        _interpolator.setStartValue(start);
        if (_interpolator.interpolate(static_cast<double>(elapsed))) {
            _finished.push_back(shape);
        }
        shape->setPosition(node::Vector3(p.x, p.y, _interpolator.getCurrentValue()));
        shape->updateTransform();
    }
    // Erasing inside the loop above would invalidate its iterator, so ended shapes are collected
    // and dropped here; _finished keeps them alive for Settle.
    for (auto const& shape : _finished) {
        _startHeights.erase(shape);
        _elapsed.erase(shape);
        Settle(*shape);
    }
    _finished.clear();
}

}  // namespace varmo::scene::layer::policy::animation
