#pragma once

#include <memory>
#include <string>
#include <vector>

#include "varmo/api/view/Animator.h"

namespace varmo::sdk {

class Poi;
class ViewBase;

// A host's handle to a POI animator of a map view, made by the view's label
// manager: it adds POIs, starts and stops the engine's animation and reports
// its stop. Each operation is one message to the label bridge; once the view
// is gone (or the manager removed the animator) the messages go nowhere and
// isStart reads false.
class PoiAnimator final : public Animator, public std::enable_shared_from_this<PoiAnimator> {
public:
    static std::shared_ptr<PoiAnimator> create(std::weak_ptr<ViewBase> view, std::string animatorID);

    // The engine's completion holds this animator weakly and calls the stop
    // callback stored when the stop arrives, if any.
    void start() override;
    void stop() override;
    void setStopCallback(StopCallback callback) override { callback_ = std::move(callback); }
    std::string const& animatorID() const override { return animatorID_; }
    bool isStart() const override;

    // Ignored by the engine while the animation runs. Empty entries are
    // left out.
    void addPoi(std::shared_ptr<Poi> const& poi);
    void addPois(std::vector<std::shared_ptr<Poi>> const& pois);
    void clearAllPois();

    std::shared_ptr<ViewBase> view() const { return view_.lock(); }
    // The label manager clears it when it lets the animator go.
    void setView(std::weak_ptr<ViewBase> view) { view_ = std::move(view); }

private:
    PoiAnimator(std::weak_ptr<ViewBase> view, std::string animatorID);

    template <class Send>
    void send(Send&& message) const;

    std::weak_ptr<ViewBase> view_;
    std::string animatorID_;
    StopCallback callback_;
};

}  // namespace varmo::sdk
