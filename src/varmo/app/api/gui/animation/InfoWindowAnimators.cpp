/*
 * Plays an effect on a group of info windows and puts them back when it stops. Windows are added
 * before the start, each with a record made by the effect; start shows them and applies progress
 * 0, updates move them, and stop undoes the effect and forgets them. A further run therefore needs
 * its windows added again.
 */
#include "varmo/app/api/gui/animation/InfoWindowAnimators.h"

#include "varmo/view/IRenderView.h"

namespace varmo::app::api::gui::animation {

InfoWindowAnimatorBase::InfoWindowAnimatorBase(IAppEngine* engine, view::IRenderView* view, std::string const& id,
                                               api::animation::InterpolationData const& data)
    : AnimatorBase<IInfoWindowAnimator>(engine, view, id, data) {}

void InfoWindowAnimatorBase::addInfoWindow(WindowPtr const& window) {
    if (isStart() || !window) {
        return;
    }
    _windows.push_back(window);
    // The effect records its starting values here, not at start, so a window moved after being
    // added still returns to the place it had when added.
    _initializeWindow(window);
}

void InfoWindowAnimatorBase::clearInfoWindows() {
    if (isStart()) {
        return;
    }
    _windows.clear();
    _clearWindowValues();
}

void InfoWindowAnimatorBase::_doStart() {
    for (auto const& window : _windows) {
        window->show();
    }
    _doUpdate(0.0f);
    _start();
}

void InfoWindowAnimatorBase::_doStop() {
    // The effect is undone first because it needs both the window list and the per-window records,
    // which are emptied below.
    _stop();
    if (_hideAtStop) {
        for (auto const& window : _windows) {
            window->hide();
        }
    }
    _windows.clear();
    _clearWindowValues();
}

InfoWindowDropAnimator::InfoWindowDropAnimator(IAppEngine* engine, view::IRenderView* view,
                                               InfoWindowDropAnimationData const& data)
    : InfoWindowAnimatorBase(engine, view, data.id, data.interpolation), _pixelHeight(data.pixelHeight) {
    _setHideAtStop(data.hideAtStop);
}

void InfoWindowDropAnimator::_initializeWindow(WindowPtr const& window) {
    _initialValues.push_back({window->getPosition()});
}

void InfoWindowDropAnimator::_doUpdate(float progress) {
    if (_renderView == nullptr || _engine == nullptr) {
        return;
    }
    // The lift shrinks as progress grows: with height 500, density ratio 2 and progress 0.25 it is
    // 0.75 * 500 * 2 = 750 screen pixels, and at progress 1 it is 0.
    double const lift = double(1.0f - progress) * double(_pixelHeight) *
                        double(_engine->getAppInfo().graphicsDeviceInfo.densityRatio);
    for (std::size_t i = 0; i < _windows.size() && i < _initialValues.size(); ++i) {
        // Each update projects the recorded place, not the window's current one, so lifts do not
        // add up from update to update.
        auto screen = _renderView->project2d(_initialValues[i].position);
        screen.y -= lift;
        _windows[i]->setPosition(_renderView->getViewPosition(screen));
    }
}

void InfoWindowDropAnimator::_stop() {
    for (std::size_t i = 0; i < _windows.size() && i < _initialValues.size(); ++i) {
        _windows[i]->setPosition(_initialValues[i].position);
    }
    _initialValues.clear();
}

NullInfoWindowAnimator::NullInfoWindowAnimator(IAppEngine* engine, view::IRenderView* view)
    : InfoWindowAnimatorBase(engine, view, "", api::animation::InterpolationData{500, 1, 0}) {}

}  // namespace varmo::app::api::gui::animation
