#pragma once

#include <memory>
#include <string>
#include <vector>

#include "varmo/api/view/Animator.h"

namespace varmo::sdk {

class InfoWindow;
class MapGuiManagerProtocol;
class ViewBase;

namespace detail {

// The GUI bridge of a view's engine interface, none when the view has no
// engine interface or its engine answers no GUI bridge.
std::shared_ptr<MapGuiManagerProtocol> guiBridgeOf(ViewBase const& view);

}  // namespace detail

// A host's handle to a drop animation over information windows, made by the
// view's GuiManager (which sent the effect's values then). It names its
// windows, starts and stops the engine's animation and reports its stop;
// the engine keeps the windows and the playing state. Each operation is one
// message to the view's GUI bridge; once the view is gone (or the manager
// removed the animator) the messages go nowhere and isStart reads false.
class InfoWindowAnimator final : public Animator, public std::enable_shared_from_this<InfoWindowAnimator> {
public:
    static std::shared_ptr<InfoWindowAnimator> create(std::weak_ptr<ViewBase> view, std::string animatorID);

    // The engine's completion holds this animator weakly and calls the stop
    // callback stored when the stop arrives, if any.
    void start() override;
    void stop() override;
    void setStopCallback(StopCallback callback) override { callback_ = std::move(callback); }
    std::string const& animatorID() const override { return animatorID_; }
    bool isStart() const override;

    // Windows are named by their names, whether in a layer or not. The
    // engine empties the animator's list at each stop. Empty entries are
    // left out; an empty list is sent as it is.
    void addInfoWindow(std::shared_ptr<InfoWindow> const& window);
    void addInfoWindows(std::vector<std::shared_ptr<InfoWindow>> const& windows);
    void clearAllInfoWindows();

    std::shared_ptr<ViewBase> view() const { return view_.lock(); }
    // The GuiManager clears it when it lets the animator go.
    void setView(std::weak_ptr<ViewBase> view) { view_ = std::move(view); }

private:
    InfoWindowAnimator(std::weak_ptr<ViewBase> view, std::string animatorID);

    template <class Send>
    void send(Send&& message) const;

    std::weak_ptr<ViewBase> view_;
    std::string animatorID_;
    StopCallback callback_;
};

}  // namespace varmo::sdk
