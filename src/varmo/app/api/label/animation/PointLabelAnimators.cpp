/*
 * Plays timed changes of position, scale, rotation and alpha on a list of POI labels. Labels are
 * added before the start, and their values are recorded at the same index in parallel lists. At
 * start the labels are shown and set to progress 0; each update then blends from recorded values,
 * not from the last drawn ones, so rounding does not build up within a run. At stop the animator
 * restores first, then labels are hidden or removed as asked, and the lists are emptied, so
 * another sequence needs its labels added again. Key-frame kinds share one template and differ in
 * their read, apply and restore overloads.
 */
#include "varmo/app/api/label/animation/PointLabelAnimators.h"

#include <map>
#include <string>
#include <vector>

#include "varmo/app/IAppEngine.h"
#include "varmo/app/IAppPlatformInterface.h"
#include "varmo/app/api/MapLabelManager.h"
#include "varmo/math/algebra/EulerAngleT.h"
#include "varmo/math/algebra/QuaternionT.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api::label::animation {

namespace {

using Vector2f = math::algebra::Vector2T<float, float>;
using Vector2d = math::algebra::Vector2T<double, double>;
using Vector3d = math::algebra::Vector3T<double, double>;
using Interpolator = base::toolkit::TimeInterpolatorT<float>;

// Weights both ends instead of adding a share of the difference, so finite values give exactly
// `from` at p = 0 and exactly `to` at p = 1. From 1 to 0.2 at p = 0.25 it gives 0.75 + 0.05 = 0.8.
// p is not clamped here.
float blend(float from, float to, float p) { return from * (1.0f - p) + to * p; }
Vector2f blend(Vector2f const& from, Vector2f const& to, float p) { return from * (1.0f - p) + to * p; }

// Puts a heading on the third Euler axis alone so that two headings can be slerped; the result has
// to be read back from the same axis, with `toEulerAngle().third`.
math::algebra::QuaternionT<float, float> aboutThirdAxis(float angle) {
    return math::algebra::EulerAngleT<float, float>(0.0f, 0.0f, angle).toQuaternion();
}

// The map position under the screen point `offset` pixels from where
// `position` shows; unchanged without a view.
Vector3d shiftedOnScreen(view::IRenderView* view, Vector3d const& position, Vector2d const& offset) {
    if (view == nullptr) {
        return position;
    }
    // A pixel count has no fixed length on the map, so the offset is added to the projected point
    // and the sum is mapped back.
    Vector2d screen = view->project2d(position);
    screen.x += offset.x;
    screen.y += offset.y;
    return view->getViewPosition(screen);
}

// What a key-frame kind reads from a label, blends towards a frame and gives
// back at a reset.
struct Context {
    // May be null: translations then have no effect, while scale, rotation and alpha still play.
    view::IRenderView* view;
    double ratio;
};

// The unnamed first parameter only selects the overload, because the label argument has the same
// type for every kind. `restore` and `apply` are told apart by their Values type instead.
AlphaKind::Values read(AlphaKind, IPointLabel const& label) { return {label.getAlpha()}; }
void restore(IPointLabel& label, AlphaKind::Values const& v) { label.setAlpha(v.alpha); }
void apply(IPointLabel& label, AlphaKind::Values const& s, AlphaAnimationData const& c, float p, Context const&) {
    label.setAlpha(blend(s.alpha, c.alpha, p));
}

ScaleKind::Values read(ScaleKind, IPointLabel const& label) { return {label.getScale()}; }
void restore(IPointLabel& label, ScaleKind::Values const& v) { label.setScale(v.scale); }
void apply(IPointLabel& label, ScaleKind::Values const& s, ScaleAnimationData const& c, float p, Context const&) {
    label.setScale(blend(s.scale, c.scale, p));
}

ScaleAlphaKind::Values read(ScaleAlphaKind, IPointLabel const& label) {
    return {label.getScale(), label.getAlpha()};
}
void restore(IPointLabel& label, ScaleAlphaKind::Values const& v) {
    label.setScale(v.scale);
    label.setAlpha(v.alpha);
}
void apply(IPointLabel& label, ScaleAlphaKind::Values const& s, ScaleAlphaAnimationData const& c, float p,
           Context const&) {
    label.setScale(blend(s.scale, c.scale, p));
    label.setAlpha(blend(s.alpha, c.alpha, p));
}

TransformKind::Values read(TransformKind, IPointLabel const& label) {
    // Follows the member order of Values, because the braces fill it by position. Orientation and
    // alpha are both floats, so swapping them would still compile.
    return {label.getPosition(), label.getScale(), label.getOrientation(), label.getAlpha()};
}
void restore(IPointLabel& label, TransformKind::Values const& v) {
    label.setPosition(v.position);
    label.setOrientation(v.orientation);
    label.setScale(v.scale);
    label.setAlpha(v.alpha);
}
void apply(IPointLabel& label, TransformKind::Values const& s, TransformAnimationData const& c, float p,
           Context const& context) {
    // With ratio 2 and p = 0.5 this is 1, so a translation of (30, -10) has by then moved the
    // label 30 pixels sideways and 10 up.
    double const along = context.ratio * double(p);
    label.setPosition(shiftedOnScreen(context.view, s.position,
                                      {double(c.translation.x) * along, double(c.translation.y) * along}));
    label.setScale(blend(s.scale, c.scale, p));
    // Shorter arc: a target more than half a turn away is reached the
    // other way round.
    math::algebra::QuaternionT<float, float> turned;
    // From 3.0 to -3.0 radians this turns about 0.28 across the half-turn mark, not 6.0 back
    // through zero.
    math::algebra::QuaternionT<float, float>::Slerp(&turned, aboutThirdAxis(s.orientation),
                                                    aboutThirdAxis(c.rotation), p, true);
    label.setOrientation(turned.toEulerAngle().third);
    label.setAlpha(blend(s.alpha, c.alpha, p));
}

}  // namespace

PointLabelAnimatorBase::PointLabelAnimatorBase(IAppEngine* engine, view::IRenderView* view, std::string const& id,
                                               api::animation::InterpolationData const& data)
    : AnimatorBase<IPointLabelAnimator>(engine, view, id, data) {}

// The values are recorded here and not at start, so a change made to the label in between is not
// seen by the animation. Refusing labels during a run keeps the label and value lists the same
// length while updates index both.
void PointLabelAnimatorBase::addPointLabel(LabelPtr const& label) {
    if (isStart() || !label) {
        return;
    }
    _labels.push_back(label);
    _initializeLabel(label);
}

void PointLabelAnimatorBase::clearPointLabels() {
    if (isStart()) {
        return;
    }
    _labels.clear();
    _clearLabelValues();
}

// Progress 0 is applied before `_start`, so it relies on what `_initializeLabel` has already set
// up: for key frames `_current` must be the first frame by now, and a drop lifts its labels to
// full height here.
void PointLabelAnimatorBase::_doStart() {
    for (auto const& label : _labels) {
        label->show();
    }
    _doUpdate(0.0f);
    _start();
}

// `_stop` comes first because it restores through `_labels`, and a label thus leaves its layer
// with its restored values. The list can be cleared only after hiding and removal have walked it;
// the last call empties the value lists with it.
void PointLabelAnimatorBase::_doStop() {
    _stop();
    if (_hideAtStop) {
        for (auto const& label : _labels) {
            label->hide();
        }
    }
    if (_removeAtStop) {
        _removeLabelsFromTheirLayers();
    }
    _labels.clear();
    _clearLabelValues();
}

// A group id of no label layer answers the default layer, which holds no
// such label: the label stays. The host keeps a table of each layer's POIs:
// it hears of every label that left its layer here, layer by layer.
void PointLabelAnimatorBase::_removeLabelsFromTheirLayers() {
    auto const manager = MapLabelManager::Get(_engine, _renderView);
    if (!manager) {
        return;
    }
    // Collects ids per layer so that the host gets one call for each: labels a and b of layer L1
    // and c of L2 lead to two calls, one with a and b, one with c.
    std::map<std::string, std::vector<std::string>> removed;
    for (auto const& label : _labels) {
        std::string const id = label->getId();
        std::string const groupId = label->getGroupId();
        auto const group = manager->getGroup(groupId);
        // `_labels` still shares ownership, so the pointer can be compared below after the layer
        // has let the label go.
        group->removeLabel(id, nullptr);
        // A layer's stand-in for a label it lacks answers every id, before
        // and after: only a label the layer held and no longer holds left it.
        if (group->getLabel(id) != label) {
            removed[groupId].push_back(id);
        }
    }
    auto const platform = _engine != nullptr ? _engine->getAppPlatformInterface() : nullptr;
    if (!platform || _renderView == nullptr) {
        return;
    }
    for (auto const& [groupId, ids] : removed) {
        platform->onPoisRemoved(_renderView->getName(), groupId, ids);
    }
}

double PointLabelAnimatorBase::_displayScaleRatio() const {
    if (_engine == nullptr) {
        return 1.0;
    }
    return _engine->getAppInfo().graphicsDeviceInfo.densityRatio;
}

DropAnimator::DropAnimator(IAppEngine* engine, view::IRenderView* view, DropAnimationData const& data)
    : PointLabelAnimatorBase(engine, view, data.id, data.interpolation), _pixelHeight(data.pixelHeight) {
    _setHideAtStop(data.hideAtStop);
    _setRemoveAtStop(data.removeAtStop);
}

void DropAnimator::_initializeLabel(LabelPtr const& label) { _initialValues.push_back({label->getPosition()}); }

// The lift shrinks evenly with progress: height 500, ratio 2 and progress 0.25 give 0.75 * 500 * 2
// = 750 pixels. It is negated because screen y grows downwards, and it is applied to the recorded
// place, so the next run starts at the top again.
void DropAnimator::_doUpdate(float progress) {
    double const lift = double(1.0f - progress) * double(_pixelHeight) * _displayScaleRatio();
    for (std::size_t i = 0; i < _labels.size() && i < _initialValues.size(); ++i) {
        _labels[i]->setPosition(shiftedOnScreen(_renderView, _initialValues[i].position, {0.0, -lift}));
    }
}

// Sets the recorded places directly, because a stop can come in mid-fall and a trip through screen
// coordinates need not return the same numbers.
void DropAnimator::_stop() {
    for (std::size_t i = 0; i < _labels.size() && i < _initialValues.size(); ++i) {
        _labels[i]->setPosition(_initialValues[i].position);
    }
    _initialValues.clear();
}

// Asks for one run per key frame, timed at first by the front frame. The base is built before
// `_data`, so the values must come from the parameter; the empty checks keep `front()` off an
// empty list.
template <class Kind>
KeyFrameLabelAnimator<Kind>::KeyFrameLabelAnimator(IAppEngine* engine, view::IRenderView* view, Datas const& datas)
    : PointLabelAnimatorBase(engine, view, datas.id,
                             {datas.datas.empty() ? Frame{}.duration : datas.datas.front().duration,
                              static_cast<std::int32_t>(datas.datas.size()),
                              datas.datas.empty() ? Frame{}.method : datas.datas.front().method}),
      _data(datas) {
    _setHideAtStop(datas.hideAtStop);
    _setRemoveAtStop(datas.removeAtStop);
}

// A method number outside the enum's range falls back to Linear, so the cast never makes an
// unknown value. Every option spans 0 to 1, the range the blends expect.
template <class Kind>
Interpolator::Option KeyFrameLabelAnimator<Kind>::_OptionOf(Frame const& frame) {
    auto method = math::interpolation::InterpolationMethod::Linear;
    if (frame.method >= 0 && frame.method < math::interpolation::InterpolationMethodCount) {
        method = static_cast<math::interpolation::InterpolationMethod>(frame.method);
    }
    return {frame.duration, 0.0f, 1.0f, method};
}

// Goes back to the first frame with each added label, because `_current` still holds the last
// frame played by an earlier sequence.
template <class Kind>
void KeyFrameLabelAnimator<Kind>::_initializeLabel(LabelPtr const& label) {
    auto const values = read(Kind{}, *label);
    _initialValues.push_back(values);
    _startValues.push_back(values);
    if (!_data.datas.empty()) {
        _current = _data.datas.front();
    }
}

// Every sequence begins with the first frame's timing, whatever frame the
// previous one ended on.
template <class Kind>
void KeyFrameLabelAnimator<Kind>::_start() {
    _getInterpolator().setOption(_OptionOf(_current));
}

template <class Kind>
void KeyFrameLabelAnimator<Kind>::_doUpdate(float progress) {
    Context const context{_renderView, _displayScaleRatio()};
    for (std::size_t i = 0; i < _labels.size() && i < _startValues.size(); ++i) {
        apply(*_labels[i], _startValues[i], _current, progress, context);
    }
}

// Moves on to frame `repeatIndex` and takes the labels' present values as its start. If one frame
// left a label 10 pixels to the right and the next translates by 5, it ends 15 pixels away. An
// index without a frame leaves frame, start values and timing as they are.
template <class Kind>
void KeyFrameLabelAnimator<Kind>::_changeInterpolationDataAtRepeat(Interpolator* interpolator,
                                                                   std::int32_t repeatIndex) {
    if (repeatIndex < 0 || std::size_t(repeatIndex) >= _data.datas.size()) {
        return;
    }
    _current = _data.datas[std::size_t(repeatIndex)];
    for (std::size_t i = 0; i < _labels.size() && i < _startValues.size(); ++i) {
        _startValues[i] = read(Kind{}, *_labels[i]);
    }
    interpolator->setOption(_OptionOf(_current));
}

// Restores from `_initialValues`, recorded when the label was added; `_startValues` holds only the
// start of the latest frame. Without `resetAtStop` the labels keep what the last update gave them.
template <class Kind>
void KeyFrameLabelAnimator<Kind>::_stop() {
    if (_data.resetAtStop) {
        for (std::size_t i = 0; i < _labels.size() && i < _initialValues.size(); ++i) {
            restore(*_labels[i], _initialValues[i]);
        }
    }
    _clearLabelValues();
}

template <class Kind>
void KeyFrameLabelAnimator<Kind>::_clearLabelValues() {
    _initialValues.clear();
    _startValues.clear();
}

// The template's members are defined only in this source file, so each kind must be instantiated
// here to match its extern declaration in the header. A new kind needs both lines as well as its
// own `read`, `restore` and `apply`.
template class KeyFrameLabelAnimator<AlphaKind>;
template class KeyFrameLabelAnimator<ScaleKind>;
template class KeyFrameLabelAnimator<ScaleAlphaKind>;
template class KeyFrameLabelAnimator<TransformKind>;

NullLabelAnimator::NullLabelAnimator(IAppEngine* engine, view::IRenderView* view)
    : PointLabelAnimatorBase(engine, view, std::string(), api::animation::InterpolationData{}) {}

}  // namespace varmo::app::api::label::animation
