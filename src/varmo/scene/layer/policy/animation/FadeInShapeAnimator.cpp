#include "varmo/scene/layer/policy/animation/FadeInShapeAnimator.h"

#include "varmo/base/event/Event.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/view/IRenderView.h"

namespace varmo::scene::layer::policy::animation {

FadeInShapeAnimator::FadeInShapeAnimator(view::IRenderView& view, ShapeAnimatorOption const& option)
    : ShapeAnimatorBase(view, option),
      // A zero duration ends at the end alpha in the first update instead.
      _rate(option.duration > 0 ? (option.endAlpha - option.startAlpha) / static_cast<float>(option.duration)
                                : 0.0f) {
    _updateListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this](base::event::Event const& event) { onUpdate(event); });
}

namespace {

// Visits the material of every renderable of every mesh until `visit`
// answers false; false then.
template <class Visit>
bool EveryMaterial(node::shape::IShape const& shape, Visit const& visit) {
    for (auto const& mesh : shape.getMeshes()) {
        if (!mesh) {
            continue;
        }
        for (auto const& renderable : mesh->getRenderables()) {
            if (renderable && renderable->getMaterial() && !visit(*renderable->getMaterial())) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

void FadeInShapeAnimator::WriteAlpha(node::shape::IShape& shape, float alpha) {
    // Most tiles handed over without a fade are at the end alpha already:
    // a layer's own view of a shared tile then takes no materials of its own
    // just to write what they hold.
    if (HasAlpha(shape, alpha)) {
        return;
    }
    Own(shape, true);
    EveryMaterial(shape, [alpha](graphics::material::IMaterial& material) {
        auto colour = material.getParameter(graphics::material::MaterialType::DiffuseColor);
        colour.w = alpha;
        material.setParameter(graphics::material::MaterialType::DiffuseColor, colour);
        return true;
    });
}

bool FadeInShapeAnimator::HasAlpha(node::shape::IShape const& shape, float alpha) {
    return EveryMaterial(shape, [alpha](graphics::material::IMaterial const& material) {
        return material.getParameter(graphics::material::MaterialType::DiffuseColor).w == alpha;
    });
}

void FadeInShapeAnimator::addShape(ShapePtr const& shape) {
    // A shape arrives between the frame's update and its draw: unless it
    // starts at the start alpha now, it is drawn once in its full colour
    // before the first update dims it and the fade begins.
    if (shape && _elapsed.emplace(shape, 0).second) {
        WriteAlpha(*shape, _option.startAlpha);
    }
}

void FadeInShapeAnimator::removeShape(ShapePtr const& shape) {
    if (_elapsed.erase(shape) != 0) {
        Settle(*shape);
    }
}

void FadeInShapeAnimator::setEndAnimation(ShapePtr const& shape) {
    if (shape) {
        WriteAlpha(*shape, 1.0f);
        Settle(*shape);
    }
}

std::shared_ptr<IShapeAnimator> FadeInShapeAnimator::clone() const {
    return std::make_shared<FadeInShapeAnimator>(_view, _option);
}

void FadeInShapeAnimator::onUpdate(base::event::Event const&) {
    if (_elapsed.empty()) {
        return;
    }
    _view.needDrawingAtNextFrame();
    int const dt = static_cast<int>(_view.getTickMilliseconds());
    int const duration = _option.duration;
    for (auto& [shape, elapsed] : _elapsed) {
        elapsed += dt;
        float alpha;
        if (elapsed >= duration) {
            elapsed = duration > 0 ? duration : 0;
            alpha = duration > 0 ? static_cast<float>(elapsed) * _rate + _option.startAlpha : _option.endAlpha;
            _finished.push_back(shape);
        } else {
            alpha = static_cast<float>(elapsed) * _rate + _option.startAlpha;
        }
        WriteAlpha(*shape, alpha);
    }
    for (auto const& shape : _finished) {
        _elapsed.erase(shape);
        Settle(*shape);
    }
    _finished.clear();
}

}  // namespace varmo::scene::layer::policy::animation
