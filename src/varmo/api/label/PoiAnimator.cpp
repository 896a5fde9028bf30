#include "varmo/api/label/PoiAnimator.h"

#include <utility>

#include "varmo/api/label/Poi.h"

namespace varmo::sdk {

std::shared_ptr<PoiAnimator> PoiAnimator::create(std::weak_ptr<ViewBase> view, std::string animatorID) {
    return detail::Creation<PoiAnimator>::make(std::move(view), std::move(animatorID));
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
        bridge.addPois(present, animatorID(), viewName);
    });
}

void PoiAnimator::clearAllPois() {
    send([&](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        bridge.clearAllPoisInAnimator(animatorID(), viewName);
    });
}

}  // namespace varmo::sdk
