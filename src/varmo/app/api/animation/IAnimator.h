#pragma once

#include <functional>
#include <memory>
#include <string>

namespace varmo::app::api::animation {

// What every animator kind offers its host: a run sequence started with a
// completion, stopped early, and asked whether it runs. Refused calls are
// silent.
class IAnimator {
public:
    using Completion = std::shared_ptr<std::function<void()>>;

    virtual ~IAnimator() = default;

    virtual void start(Completion const& completion) = 0;
    virtual void stop() = 0;
    virtual bool isStart() const = 0;
    virtual std::string const& getId() const = 0;
    // Whether the last start ran through all of its runs.
    virtual bool getComplete() const = 0;
};

}  // namespace varmo::app::api::animation
