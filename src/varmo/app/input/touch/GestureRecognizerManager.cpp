#include "varmo/app/input/touch/GestureRecognizerManager.h"

#include <algorithm>
#include <utility>

#include "varmo/app/input/touch/GestureRecognizerBase.h"
#include "varmo/app/input/touch/TouchClock.h"
#include "varmo/app/input/touch/TouchEventManager.h"

namespace varmo::app::input::touch {

namespace {

// Rotate, zoom and tilt have one recogniser between them.
GestureType recognizerType(GestureType type) {
    switch (type) {
        case GestureType::Rotate:
        case GestureType::Zoom:
        case GestureType::Tilt:
            return GestureType::ExclusiveRotateZoomTilt;
        default:
            return type;
    }
}

}  // namespace

GestureRecognizerManager::GestureRecognizerManager(std::shared_ptr<TouchEventManager> touchEventManager)
    : _creationTime(steadyNanoseconds()), _touchEventManager(std::move(touchEventManager)) {
    if (_touchEventManager) {
        _touchEventManager->getLock();
        _touchEventManager->resetTouchCenterPosLocked();
        _touchEventManager->releaseLock();
    }
}

void GestureRecognizerManager::addRecognizer(std::shared_ptr<GestureRecognizerBase> const& recognizer) {
    if (!recognizer || getGestureRecognizer(recognizer->getType())) {
        return;
    }
    recognizer->enable();
    _recognizers.push_back(recognizer);
}

void GestureRecognizerManager::removeRecognizer(GestureType type) {
    auto const found = std::find_if(_recognizers.begin(), _recognizers.end(),
                                    [type](auto const& recognizer) { return recognizer->getType() == type; });
    if (found != _recognizers.end()) {
        _recognizers.erase(found);
    }
}

void GestureRecognizerManager::enable(GestureType type) {
    if (auto const recognizer = getGestureRecognizer(type)) {
        recognizer->enable();
    }
}

void GestureRecognizerManager::disable(GestureType type) {
    if (auto const recognizer = getGestureRecognizer(type)) {
        recognizer->disable();
    }
}

bool GestureRecognizerManager::isEnabled(GestureType type) const {
    auto const recognizer = getGestureRecognizer(type);
    return recognizer && recognizer->isEnabled();
}

std::shared_ptr<GestureRecognizerBase> GestureRecognizerManager::getGestureRecognizer(
    GestureType type) const {
    GestureType const wanted = recognizerType(type);
    for (auto const& recognizer : _recognizers) {
        if (recognizer->getType() == wanted) {
            return recognizer;
        }
    }
    return nullptr;
}

void GestureRecognizerManager::cancelGesture(GestureType, GestureType target) {
    if (auto const recognizer = getGestureRecognizer(target)) {
        recognizer->cancel();
    }
}

void GestureRecognizerManager::setSkipGestureTime(GestureType type, double duration) {
    if (auto const recognizer = getGestureRecognizer(type)) {
        recognizer->setSkipGestureTime(_currentTime + duration);
    }
}

void GestureRecognizerManager::onTouchEvent(TouchEventPhase phase, int id, TouchPointMap const& points) {
    _currentTime = static_cast<double>(steadyNanoseconds() - _creationTime) / 1000000.0;
    if (phase == TouchEventPhase::Began) {
        ++_currentTouchCount;
    } else if (isEndingPhase(phase)) {
        --_currentTouchCount;
    }
    auto const count = static_cast<std::int16_t>(_currentTouchCount);
    // A recogniser may cancel or add others: walk a copy.
    auto const recognizers = _recognizers;
    for (auto const& recognizer : recognizers) {
        recognizer->setTime(_currentTime);
        recognizer->update(phase, id, points, count);
        if (_resetAllOnce) {
            break;
        }
    }
    if (_resetAllOnce) {
        // The event is replayed to a clean set, as if it had opened a sequence.
        for (auto const& recognizer : recognizers) {
            recognizer->reset();
        }
        for (auto const& recognizer : recognizers) {
            recognizer->update(phase, id, points, count);
        }
        _resetAllOnce = false;
    }
    if (!_touchEventManager) {
        return;
    }
    TouchEventManager& touches = *_touchEventManager;
    touches.getLock();
    if (phase == TouchEventPhase::Began && touches.getEventInfo().touchPointCount == 0) {
        touches.startFirstTouch(id);
    } else if (isEndingPhase(phase)) {
        auto const point = points.find(id);
        if (point != points.end() && point->second) {
            touches.endFirstTouch(id, *point->second);
        }
    }
    touches.setTouchPointCount(count);
    if (phase != TouchEventPhase::Moved) {
        TouchPosition sum{0.0f, 0.0f};
        int touching = 0;
        for (auto const& [key, point] : points) {
            if (point && isTouchingPhase(point->phase)) {
                sum += point->position;
                ++touching;
            }
        }
        if (touching > 0) {
            touches.setTouchCenterPosLocked(sum / static_cast<float>(touching));
        }
    }
    touches.finishWrite();
    touches.releaseLock();
}

void GestureRecognizerManager::noteTimerDue(double milliseconds) {
    if (!_timerDue || milliseconds < *_timerDue) {
        _timerDue = milliseconds;
    }
}

void GestureRecognizerManager::updateTimer() {
    _timerDue.reset();
    auto const recognizers = _recognizers;
    for (auto const& recognizer : recognizers) {
        recognizer->updateTimer();
    }
}

void GestureRecognizerManager::resetAll() {
    auto const recognizers = _recognizers;
    for (auto const& recognizer : recognizers) {
        recognizer->reset();
    }
    _currentTouchCount = 0;
}

void GestureRecognizerManager::releaseInstance() {
    _recognizers.clear();
    _touchEventManager.reset();
}

}  // namespace varmo::app::input::touch
