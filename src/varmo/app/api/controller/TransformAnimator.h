#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "varmo/app/api/controller/ITransformAnimator.h"
#include "varmo/base/event/Event.h"
#include "varmo/base/event/EventDispatcherBase.h"
#include "varmo/base/toolkit/TimerT.h"

namespace varmo::app {
class IAppEngine;
}

namespace varmo::app::api::controller {

// What both animators share: the key and constraintor lists, the status, the
// events and the step. The stopwatch reads the engine's steady clock.
class TransformAnimatorBase : public base::event::EventDispatcherBase<ITransformAnimator> {
public:
    explicit TransformAnimatorBase(IAppEngine* engine);
    ~TransformAnimatorBase() override;

    TransformAnimatorBase(TransformAnimatorBase const&) = delete;
    TransformAnimatorBase& operator=(TransformAnimatorBase const&) = delete;

    void start() override;
    void pause() override;
    void resume() override;
    // A paused animator is not stopped.
    void stop() override;
    void addKeyTransform(std::shared_ptr<IKeyTransform> const& key) override { _keys.push_back(key); }
    void clearKeyTransform() override { _keys.clear(); }
    void addConstraintor(std::shared_ptr<INodeConstraintor> const& constraintor) override {
        _constraintors.push_back(constraintor);
    }
    void clearConstraintor() override { _constraintors.clear(); }
    void resetTime() override;
    void setNode(std::shared_ptr<scene::node::INode> const& node) override { _node = node; }
    std::shared_ptr<scene::node::INode> const& getNode() const override { return _node; }
    unsigned int getCurrentKeyIndex() const override { return _keyIndex; }
    std::shared_ptr<IKeyTransform> const& getCurrentKeyTransform(unsigned int index) const override;
    std::uint32_t getStatus() const override { return _status; }
    void setTimeOffset(unsigned int ms) override { _timeOffset = ms; }
    unsigned int getElapsedTime() const override { return _elapsed; }

protected:
    void _doUpdate() override;
    // The current key (when any) gets the node; status running, stopwatch
    // started.
    void _begin();
    // Whether a key that follows a finished one is played at once with no
    // time left over.
    virtual bool _animatesWithoutTime() const = 0;
    void _applyConstraintors();

    base::event::EventListenerPtr _updateListener;
    IAppEngine* _engine;
    std::shared_ptr<scene::node::INode> _node;
    std::vector<std::shared_ptr<IKeyTransform>> _keys;
    std::vector<std::shared_ptr<INodeConstraintor>> _constraintors;
    std::shared_ptr<IKeyTransform> _currentKey;
    base::toolkit::TimerT<std::chrono::milliseconds> _timer;
    base::event::Event _startedEvent;
    base::event::Event _stoppedEvent;
    base::event::Event _pausedEvent;
    base::event::Event _resumedEvent;
    std::uint32_t _status = TransformAnimatorStatusStopped;
    unsigned int _keyIndex = 0;
    unsigned int _elapsed = 0;
    unsigned int _timeOffset = 0;
};

// Advances on every engine update (event 0) while it runs.
class TransformAnimator : public TransformAnimatorBase {
public:
    explicit TransformAnimator(IAppEngine* engine);

protected:
    bool _animatesWithoutTime() const override { return false; }
};

// Advances only when its owner calls update(), once per frame; start() takes
// no step of its own, whatever the time offset.
class PassiveTransformAnimator : public TransformAnimatorBase {
public:
    explicit PassiveTransformAnimator(IAppEngine* engine) : TransformAnimatorBase(engine) {}

    void start() override;
    void update();

protected:
    bool _animatesWithoutTime() const override { return true; }
};

}  // namespace varmo::app::api::controller
