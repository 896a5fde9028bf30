#include "varmo/api/label/PoiAnimator.h"

#include <utility>

#include "varmo/api/label/LabelItemBase.h"
#include "varmo/api/label/Poi.h"
#include "varmo/api/protocol/MapLabelManagerProtocol.h"
#include "varmo/api/view/ViewBase.h"

namespace varmo::sdk {

PoiAnimator::PoiAnimator(std::weak_ptr<ViewBase> view, std::string animatorID)
    : view_(std::move(view)), animatorID_(std::move(animatorID)) {}

std::shared_ptr<PoiAnimator> PoiAnimator::create(std::weak_ptr<ViewBase> view, std::string animatorID) {
    return std::shared_ptr<PoiAnimator>(new PoiAnimator(std::move(view), std::move(animatorID)));
}

template <class Send>
void PoiAnimator::send(Send&& message) const {
    auto const view = view_.lock();
    if (!view) {
        return;
    }
    if (auto const bridge = detail::labelBridgeOf(*view)) {
        std::forward<Send>(message)(*bridge, view->viewName());
    }
}

void PoiAnimator::start() {
    std::weak_ptr<PoiAnimator> const weak = weak_from_this();
    send([&](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        bridge.startAnimator(animatorID_, viewName, [weak] {
            auto const animator = weak.lock();
            if (!animator || !animator->callback_) {
                return;
            }
            // A copy: the callback may replace itself.
            auto const callback = animator->callback_;
            callback(animator);
        });
    });
}

void PoiAnimator::stop() {
    send([&](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        bridge.stopAnimator(animatorID_, viewName);
    });
}

bool PoiAnimator::isStart() const {
    bool running = false;
    send([&](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        running = bridge.getIsStartAnimator(animatorID_, viewName);
    });
    return running;
}

void PoiAnimator::addPoi(std::shared_ptr<Poi> const& poi) {
    if (poi) {
        addPois({poi});
    }
}

void PoiAnimator::addPois(std::vector<std::shared_ptr<Poi>> const& pois) {
    // The bridge reads every entry's IDs: an empty one cannot travel.
    std::vector<std::shared_ptr<Poi>> present;
    present.reserve(pois.size());
    for (auto const& poi : pois) {
        if (poi) {
            present.push_back(poi);
        }
    }
    send([&](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        bridge.addPois(present, animatorID_, viewName);
    });
}

void PoiAnimator::clearAllPois() {
    send([&](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        bridge.clearAllPoisInAnimator(animatorID_, viewName);
    });
}

}  // namespace varmo::sdk
