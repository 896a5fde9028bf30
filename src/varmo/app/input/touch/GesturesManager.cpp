#include "varmo/app/input/touch/GesturesManager.h"

#include <chrono>
#include <cstdint>
#include <utility>

#include "varmo/app/input/touch/ExclusiveRotateZoomTiltRecognizer.h"
#include "varmo/app/input/touch/GestureRecognizerManager.h"
#include "varmo/app/input/touch/PanGestureRecognizer.h"
#include "varmo/app/input/touch/TapGestureRecognizer.h"
#include "varmo/app/input/touch/TouchEventManager.h"
#include "varmo/base/time/Clock.h"
#include "varmo/graphics/device/IGraphicsDevice.h"

namespace varmo::app::input::touch {

GesturesManager::GesturesManager(IAppEngine* engine, view::IRenderView* view,
                                 std::shared_ptr<TouchEventManager> touches)
    : ApiManagerBase(engine, view, GetName()), _touches(std::move(touches)) {}

GesturesManager::~GesturesManager() = default;

std::string const& GesturesManager::GetName() {
    static std::string const& name = *new std::string("gestures");
    return name;
}

std::shared_ptr<GesturesManager> GesturesManager::Get(IAppEngine* engine, view::IRenderView* view) {
    return api::GetApiManager<GesturesManager>(engine, view);
}

double GesturesManager::_displayDensity() const {
    if (_renderView != nullptr) {
        if (auto const* device = _renderView->getGraphicsDevice()) {
            return device->getInfo().ppi;
        }
    }
    // A view without a device yet: the application's description of the
    // display says the same.
    return _engine != nullptr ? _engine->getAppInfo().graphicsDeviceInfo.ppi
                              : graphics::device::GraphicsDeviceInfo{}.ppi;
}

void GesturesManager::_doInitialize() {
    _recognizers = std::make_shared<GestureRecognizerManager>(_touches);
    _inputListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this](base::event::Event const&) { updateTimer(); });

    double const dpi = _displayDensity();
    auto const& m = _recognizers;
    // The manager runs them in this order: the pan first, so that the
    // two-finger recogniser sees whether a pan is under way.
    m->addRecognizer(std::make_shared<PanGestureRecognizer>(m, dpi, 1));
    m->addRecognizer(std::make_shared<ExclusiveRotateZoomTiltRecognizer>(m, dpi));
    m->addRecognizer(std::make_shared<TapAndPanGestureRecognizer>(m, dpi));
    m->addRecognizer(std::make_shared<TapGestureRecognizer>(m, dpi, TapType::OneFingerDoubleTap, true));
    m->addRecognizer(std::make_shared<TapGestureRecognizer>(m, dpi, TapType::TwoFingerSingleTap, true));
    m->addRecognizer(std::make_shared<TapGestureRecognizer>(m, dpi, TapType::OneFingerSingleTap, false));
    m->addRecognizer(std::make_shared<LongTapGestureRecognizer>(m, dpi, TapType::LongTap));
    m->addRecognizer(std::make_shared<LongTapAndDragGestureRecognizer>(m, dpi));
}

void GesturesManager::_doRelease() {
    if (_recognizers) {
        _recognizers->releaseInstance();
    }
    _recognizers.reset();
    _touches.reset();
}

void GesturesManager::_doEnable() {
    if (_engine != nullptr && _inputListener) {
        _engine->addEventListener(IAppEngine::kEventInput, _inputListener);
    }
}

void GesturesManager::_doDisable() {
    if (_engine != nullptr && _inputListener) {
        _engine->removeEventListener(IAppEngine::kEventInput, _inputListener);
    }
    // No gesture survives a hidden view.
    resetTouchEvents();
}

bool GesturesManager::onTouchEvent(TouchEventPhase phase, int id, TouchPointMap const& points) {
    if (_recognizers) {
        _recognizers->onTouchEvent(phase, id, points);
    }
    return false;
}

void GesturesManager::resetTouchEvents() {
    if (_recognizers) {
        _recognizers->resetAll();
    }
}

void GesturesManager::updateTimer() {
    if (!_recognizers) {
        return;
    }
    _recognizers->updateTimer();
    // A tap waiting for its interval, a long press for its time: nothing
    // is drawn meanwhile, so the engine is told when the recogniser is due.
    if (auto const due = _recognizers->nextTimerDue(); due && _engine != nullptr) {
        auto const wait = std::chrono::microseconds(static_cast<std::int64_t>(*due * 1000.0) + 1000);
        _engine->wakeAt(base::time::steadyNow() + wait);
    }
}

void GesturesManager::enableGesture(GestureType gesture) {
    if (_recognizers) {
        _recognizers->enable(gesture);
    }
}

void GesturesManager::disableGesture(GestureType gesture) {
    if (_recognizers) {
        _recognizers->disable(gesture);
    }
}

bool GesturesManager::isEnabled(GestureType gesture) const {
    return _recognizers && _recognizers->isEnabled(gesture);
}

void GesturesManager::setTapGestureInterval(std::uint64_t milliseconds) {
    GestureRecognizerManager::setTapGestureInterval(milliseconds);
}

std::uint64_t GesturesManager::getTapGestureInterval() const {
    return GestureRecognizerManager::getTapGestureInterval();
}

}  // namespace varmo::app::input::touch
