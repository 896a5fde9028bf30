#include "varmo/app/api/controller/TransformAnimator.h"

#include <stdexcept>

#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/controller/IKeyTransform.h"
#include "varmo/app/api/controller/INodeConstraintor.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/scene/node/INode.h"

namespace varmo::app::api::controller {

TransformAnimatorBase::TransformAnimatorBase(IAppEngine* engine)
    : _engine(engine),
      _startedEvent(this, TransformAnimatorStarted),
      _stoppedEvent(this, TransformAnimatorStopped),
      _pausedEvent(this, TransformAnimatorPaused),
      _resumedEvent(this, TransformAnimatorResumed) {}

TransformAnimatorBase::~TransformAnimatorBase() { TransformAnimatorBase::stop(); }

void TransformAnimatorBase::_begin() {
    _keyIndex = 0;
    _elapsed = _timeOffset;
    _currentKey = _keys.at(0);
    _currentKey->setNode(_node);
    _status = TransformAnimatorStatusRunning;
    _timer.start();
}

void TransformAnimatorBase::start() {
    if (_status == TransformAnimatorStatusRunning) {
        return;
    }
    _begin();
    if (_elapsed != 0) {
        _doUpdate();
    }
    // A time offset past every key has already stopped the animator: it must
    // not stay registered, or a later start would step twice per update.
    if (_updateListener && _engine != nullptr && _status == TransformAnimatorStatusRunning) {
        _engine->addEventListener(IAppEngine::kEventUpdate, _updateListener);
    }
    dispatch(_startedEvent);
}

void TransformAnimatorBase::pause() {
    if (_status != TransformAnimatorStatusRunning) {
        return;
    }
    _status = TransformAnimatorStatusPaused;
    if (_updateListener && _engine != nullptr) {
        _engine->removeEventListener(IAppEngine::kEventUpdate, _updateListener);
    }
    dispatch(_pausedEvent);
}

void TransformAnimatorBase::resume() {
    if (_status != TransformAnimatorStatusPaused) {
        return;
    }
    _status = TransformAnimatorStatusRunning;
    if (_updateListener && _engine != nullptr) {
        _engine->addEventListener(IAppEngine::kEventUpdate, _updateListener);
    }
    dispatch(_resumedEvent);
    _timer.start();
}

void TransformAnimatorBase::stop() {
    if (_status != TransformAnimatorStatusRunning) {
        return;
    }
    _status = TransformAnimatorStatusStopped;
    if (_updateListener && _engine != nullptr) {
        _engine->removeEventListener(IAppEngine::kEventUpdate, _updateListener);
    }
    dispatch(_stoppedEvent);
}

void TransformAnimatorBase::resetTime() {
    _elapsed = _timeOffset;
    _timer.start();
}

std::shared_ptr<IKeyTransform> const& TransformAnimatorBase::getCurrentKeyTransform(unsigned int) const {
    return _keys.at(_keyIndex);
}

void TransformAnimatorBase::_applyConstraintors() {
    for (auto const& constraintor : _constraintors) {
        constraintor->constraint(_node);
    }
    _node->updateTransform();
}

void TransformAnimatorBase::_doUpdate() {
    _elapsed += static_cast<unsigned int>(_timer.getElapsedTime());
    _timer.start();

    bool const finished = _currentKey->animate(_elapsed);
    _applyConstraintors();
    if (!finished) {
        return;
    }
    ++_keyIndex;
    if (_keyIndex >= _keys.size()) {
        stop();
        return;
    }
    // A key may finish before its nominal duration (its translation off):
    // the time left never goes below zero.
    auto const consume = [this](unsigned int duration) { _elapsed = _elapsed > duration ? _elapsed - duration : 0; };
    consume(_currentKey->getDuration());
    while (_keyIndex < _keys.size() && _keys[_keyIndex]->getDuration() <= _elapsed) {
        consume(_keys[_keyIndex]->getDuration());
        ++_keyIndex;
    }
    if (_keyIndex < _keys.size()) {
        _currentKey = _keys[_keyIndex];
        _currentKey->setNode(_node);
        if (_elapsed != 0 || _animatesWithoutTime()) {
            _currentKey->animate(_elapsed);
        }
        _applyConstraintors();
        return;
    }
    stop();
}

TransformAnimator::TransformAnimator(IAppEngine* engine) : TransformAnimatorBase(engine) {
    _updateListener = base::functional::MakeDelegate<void(base::event::Event const&)>([this](base::event::Event const&) {
        if (_status == TransformAnimatorStatusRunning) {
            _doUpdate();
        }
        // Every key runs on time to its end, one that changes nothing on
        // screen (a pause, a node not drawn) too.
        if (_status == TransformAnimatorStatusRunning && _engine != nullptr) {
            _engine->needDrawing();
        }
    });
}

void PassiveTransformAnimator::start() {
    if (_status == TransformAnimatorStatusRunning) {
        return;
    }
    _begin();
    dispatch(_startedEvent);
}

void PassiveTransformAnimator::update() {
    if (_status == TransformAnimatorStatusRunning) {
        _doUpdate();
    }
}

}  // namespace varmo::app::api::controller
