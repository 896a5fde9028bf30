#pragma once

#include <functional>
#include <memory>
#include <string>

namespace varmo::sdk {

/// What every animator of a map view offers the host (POI and shape
/// animators): a handle on an animation the engine runs. Commands take
/// effect in the engine's next frame; isStart asks the engine at once.
class Animator {
public:
    /// Called once when a run stops, with the animator that stopped.
    using StopCallback = std::function<void(std::shared_ptr<Animator> const&)>;

    virtual ~Animator() = default;

    Animator(Animator const&) = delete;
    Animator& operator=(Animator const&) = delete;

    /// Starts a run in a later frame, over the items the animator holds. The
    /// engine ignores a start while the animation runs, while it is disabled
    /// or with nothing to animate; no stop callback follows then. Once the
    /// view is gone it sends nothing.
    virtual void start() = 0;
    /// Stops a run in a later frame; the stop callback follows. Nothing while
    /// no run is going on.
    virtual void stop() = 0;
    /// Replaces the stop callback; an empty one clears it. The callback in
    /// force when a run stops is the one called.
    virtual void setStopCallback(StopCallback callback) = 0;
    /// The ID the animator was made with, unique in its manager.
    virtual std::string const& animatorID() const = 0;
    /// Whether the engine runs the animation now.
    virtual bool isStart() const = 0;

protected:
    /// For the animator kinds.
    Animator() = default;
};

/// The stop callback's type under its own name.
using AnimatorStopCallback = Animator::StopCallback;

}  // namespace varmo::sdk
