#pragma once

#include <functional>
#include <memory>
#include <string>

namespace varmo::sdk {

// What a host can do with any animator of a map view: start and stop it,
// learn whether it runs, and be told when it has stopped.
class Animator {
public:
    // Receives the animator that stopped.
    using StopCallback = std::function<void(std::shared_ptr<Animator> const&)>;

    virtual ~Animator() = default;

    Animator(Animator const&) = delete;
    Animator& operator=(Animator const&) = delete;

    virtual void start() = 0;
    virtual void stop() = 0;
    // Replaces the stored callback; none clears it.
    virtual void setStopCallback(StopCallback callback) = 0;
    virtual std::string const& animatorID() const = 0;
    // Whether the engine runs the animation now.
    virtual bool isStart() const = 0;

protected:
    Animator() = default;
};

}  // namespace varmo::sdk
