#pragma once

#include <functional>
#include <memory>
#include <string>

namespace varmo::sdk {

class Animator;

// Called once when a run of an animator stops, with that animator.
using AnimatorStopCallback = std::function<void(std::shared_ptr<Animator>)>;

// What every animator of a map view offers the host (POI and shape
// animators): a handle on an animation the engine runs. Commands take
// effect in the engine's next frame; isStart asks the engine at once.
class Animator {
public:
    virtual ~Animator() = default;

    Animator(Animator const&) = delete;
    Animator& operator=(Animator const&) = delete;

    virtual void start() = 0;
    virtual void stop() = 0;
    // Replaces the stop callback; an empty one clears it. The callback in
    // force when a run stops is the one called.
    virtual void setStopCallback(AnimatorStopCallback callback) = 0;
    virtual std::string const& animatorID() const = 0;
    virtual bool isStart() const = 0;

protected:
    Animator() = default;
};

}  // namespace varmo::sdk
