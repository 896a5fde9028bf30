#pragma once

#include <memory>
#include <string>
#include <utility>

#include "varmo/api/view/Animator.h"
#include "varmo/api/view/ViewBase.h"

namespace varmo::sdk::detail {

/// What the animators a view's managers make share: an ID, the view (weakly)
/// and the stop callback; the engine keeps the rest. Each operation is one
/// message to the bridge `BridgeOf` finds on the view's engine interface, with
/// the animator ID and the view name; once the view is gone (or its manager
/// cleared the view reference) the messages go nowhere and isStart reads
/// false. Derived is the concrete animator, made through a shared pointer.
template <class Derived, class Protocol, std::shared_ptr<Protocol> (*BridgeOf)(ViewBase const&)>
class ViewAnimator : public Animator, public std::enable_shared_from_this<Derived> {
public:
    /// The engine's completion holds the animator weakly and calls the stop
    /// callback stored when the stop arrives, if any.
    void start() override {
        std::weak_ptr<Derived> const weak = this->weak_from_this();
        send([&](Protocol& bridge, std::string const& viewName) {
            bridge.startAnimator(animatorID_, viewName, [weak] {
                std::shared_ptr<Derived> const animator = weak.lock();
                if (!animator) {
                    return;
                }
                // A copy: the callback may replace itself.
                auto const callback = static_cast<ViewAnimator const&>(*animator).callback_;
                if (callback) {
                    callback(animator);
                }
            });
        });
    }
    void stop() override {
        send([&](Protocol& bridge, std::string const& viewName) { bridge.stopAnimator(animatorID_, viewName); });
    }
    void setStopCallback(StopCallback callback) override { callback_ = std::move(callback); }
    std::string const& animatorID() const override { return animatorID_; }
    bool isStart() const override {
        bool running = false;
        send([&](Protocol& bridge, std::string const& viewName) {
            running = bridge.getIsStartAnimator(animatorID_, viewName);
        });
        return running;
    }

    std::shared_ptr<ViewBase> view() const { return view_.lock(); }
    /// The manager clears it when it lets the animator go.
    void setView(std::weak_ptr<ViewBase> view) { view_ = std::move(view); }

protected:
    ViewAnimator(std::weak_ptr<ViewBase> view, std::string animatorID)
        : view_(std::move(view)), animatorID_(std::move(animatorID)) {}

    /// Runs `message` with the bridge and the view name while both exist.
    template <class Send>
    void send(Send&& message) const {
        auto const owner = view_.lock();
        if (!owner) {
            return;
        }
        if (auto const bridge = BridgeOf(*owner)) {
            std::forward<Send>(message)(*bridge, owner->viewName());
        }
    }

private:
    std::weak_ptr<ViewBase> view_;
    std::string animatorID_;
    StopCallback callback_;
};

}  // namespace varmo::sdk::detail
