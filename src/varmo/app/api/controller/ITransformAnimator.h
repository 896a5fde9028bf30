#pragma once

#include <cstdint>
#include <memory>

#include "varmo/base/event/IEventDispatcher.h"

namespace varmo::scene::node {
class INode;
}

namespace varmo::app::api::controller {

class IKeyTransform;
class INodeConstraintor;

// Animator event ids.
enum TransformAnimatorEventType : std::uint32_t {
    TransformAnimatorStarted = 0,
    TransformAnimatorStopped = 1,
    TransformAnimatorPaused = 2,
    TransformAnimatorResumed = 3,
};

// Animator status values.
enum TransformAnimatorStatus : std::uint32_t {
    TransformAnimatorStatusStopped = 0,
    TransformAnimatorStatusRunning = 1,
    TransformAnimatorStatusPaused = 2,
};

// Plays key transforms one after the other on one node, applying its
// constraintors after every step. Calls that do not fit the status are
// ignored. Render thread only.
class ITransformAnimator : public base::event::IEventDispatcher {
public:
    // Throws std::out_of_range without a key transform.
    virtual void start() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;
    virtual void addKeyTransform(std::shared_ptr<IKeyTransform> const& key) = 0;
    virtual void clearKeyTransform() = 0;
    virtual void addConstraintor(std::shared_ptr<INodeConstraintor> const& constraintor) = 0;
    virtual void clearConstraintor() = 0;
    virtual void resetTime() = 0;
    virtual void setNode(std::shared_ptr<scene::node::INode> const& node) = 0;
    virtual std::shared_ptr<scene::node::INode> const& getNode() const = 0;
    virtual unsigned int getCurrentKeyIndex() const = 0;
    // The key at the current index, whatever the argument; throws
    // std::out_of_range when the index is outside the list.
    virtual std::shared_ptr<IKeyTransform> const& getCurrentKeyTransform(unsigned int index) const = 0;
    virtual std::uint32_t getStatus() const = 0;
    virtual void setTimeOffset(unsigned int ms) = 0;
    virtual unsigned int getElapsedTime() const = 0;

protected:
    virtual void _doUpdate() = 0;
};

}  // namespace varmo::app::api::controller
