/*
 * Stretches shapes to their full z scale over time, leaving x and y alone. addShape stores an
 * interpolator and an elapsed time per shape, onUpdate steps each of them on the view's update,
 * and finishing or removeShape drops the entry and settles the shape.
 */
#include "varmo/scene/layer/policy/animation/ScaleUpShapeAnimator.h"

#include <algorithm>

#include "varmo/base/event/Event.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/view/IRenderView.h"

namespace varmo::scene::layer::policy::animation {

ScaleUpShapeAnimator::ScaleUpShapeAnimator(view::IRenderView& view, ShapeAnimatorOption const& option)
    : ShapeAnimatorBase(view, option) {
    _updateListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this](base::event::Event const& event) { onUpdate(event); });
}

void ScaleUpShapeAnimator::addShape(ShapePtr const& shape) {
    if (!shape || shape->getMeshes().empty()) {
        return;
    }
    auto const sc = shape->getAbsoluteScale();
    auto& set = _animators[shape];
    // A z scale of 2 starts at 0.02 and grows back to 2.
    double const start = 0.01 * sc.z;
    set.interpolator.setEndValue(sc.z);
    set.interpolator.setStartValue(start);
    set.interpolator.setDuration(std::max(static_cast<double>(_option.duration), 1.0));
    set.interpolator.setMethod(math::interpolation::InterpolationMethod::CubicOut);
    Own(*shape, false);
    shape->setScale(node::Vector3(sc.x, sc.y, start));
    shape->updateTransform();
}

void ScaleUpShapeAnimator::removeShape(ShapePtr const& shape) {
    auto const it = _animators.find(shape);
    if (it == _animators.end()) {
        return;
    }
    auto const sc = shape->getAbsoluteScale();
    // The interpolator's end value is the only record of the full z scale, as the shape itself
    // holds a partly grown one, so it is read before the entry is erased.
    shape->setScale(node::Vector3(sc.x, sc.y, it->second.interpolator.getEndValue()));
    shape->updateTransform();
    _animators.erase(it);
    Settle(*shape);
}

std::shared_ptr<IShapeAnimator> ScaleUpShapeAnimator::clone() const {
    return std::make_shared<ScaleUpShapeAnimator>(_view, _option);
}

void ScaleUpShapeAnimator::onUpdate(base::event::Event const&) {
    if (_animators.empty()) {
        return;
    }
    // Asks for another frame while a shape is still growing; with none left, the early return
    // above lets the requests stop.
    _view.needDrawingAtNextFrame();
    int const dt = static_cast<int>(_view.getTickMilliseconds());
    for (auto& [shape, set] : _animators) {
        auto const sc = shape->getAbsoluteScale();
        set.elapsed += dt;
        if (set.interpolator.interpolate(static_cast<double>(set.elapsed))) {
            _finished.push_back(shape);
        }
        shape->setScale(node::Vector3(sc.x, sc.y, set.interpolator.getCurrentValue()));
        shape->updateTransform();
    }
    // Erased after the loop, as erasing during it would invalidate the iterator in use.
    for (auto const& shape : _finished) {
        _animators.erase(shape);
        Settle(*shape);
    }
    _finished.clear();
}

}  // namespace varmo::scene::layer::policy::animation
