/*
 * Turns a host's calls on a POI animator into messages to the label bridge, each naming the
 * animator by its ID and the view by its name. Adding one POI goes through the batch path, so
 * empty entries are dropped in one place before the message leaves, and no record of the added
 * POIs is kept here.
 */
#include "varmo/api/label/PoiAnimator.h"

#include <utility>

#include "varmo/api/label/Poi.h"
#include "varmo/platform/MainThread.h"

namespace varmo::sdk {

std::shared_ptr<PoiAnimator> PoiAnimator::create(std::weak_ptr<ViewBase> view, std::string animatorID) {
    return detail::Creation<PoiAnimator>::make(std::move(view), std::move(animatorID));
}

void PoiAnimator::addPoi(std::shared_ptr<Poi> const& poi) {
    if (!platform::MainThread::admits("PoiAnimator::addPoi")) {
        return;
    }
    if (poi) {
        addPois({poi});
    }
}

void PoiAnimator::addPois(std::vector<std::shared_ptr<Poi>> const& pois) {
    if (!platform::MainThread::admits("PoiAnimator::addPois")) {
        return;
    }
    // The bridge reads every entry's IDs: an empty one cannot travel.
    std::vector<std::shared_ptr<Poi>> present;
    present.reserve(pois.size());
    for (auto const& poi : pois) {
        if (poi) {
            present.push_back(poi);
        }
    }
    // Sent even when nothing is left: {a, empty, b} travels as {a, b}, and {empty} as an empty
    // list.
    send([&](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        bridge.addPois(present, animatorID(), viewName);
    });
}

void PoiAnimator::clearAllPois() {
    if (!platform::MainThread::admits("PoiAnimator::clearAllPois")) {
        return;
    }
    send([&](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        bridge.clearAllPoisInAnimator(animatorID(), viewName);
    });
}

}  // namespace varmo::sdk
