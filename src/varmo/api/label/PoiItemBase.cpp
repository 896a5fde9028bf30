/*
 * Carries out the operations shared by the POI kinds by sending messages to the label bridge, each
 * addressed by item ID, layer ID, layer type and view name. Style, text, rank, clickability and
 * visibility are not cached: setters send and getters ask the engine. Badges are the exception,
 * since the IDs added through this handle are recorded here, and removing, showing or hiding such
 * a badge is first checked against that record. Public operations begin with a main-thread check
 * and do nothing, or return a zero value, when it refuses.
 */
#include "varmo/api/label/PoiItemBase.h"

#include <utility>

#include "varmo/api/label/PoiOptions.h"
#include "varmo/api/view/PublicLogger.h"
#include "varmo/platform/MainThread.h"

namespace varmo::sdk::detail {

// layerType goes out with each message, so the same code serves items of either layer kind. checks
// decides whether a refused single-badge call is logged, and whether badgeAddable is looked at.
PoiItemBase::PoiItemBase(std::string layerID, std::string itemID, bool badgeAddable, std::weak_ptr<ViewBase> view,
                         LabelLayerType layerType, BadgeChecks checks)
    : LabelItemBase(std::move(layerID), std::move(itemID), std::move(view)),
      badgeAddable_(badgeAddable),
      layerType_(layerType),
      checks_(checks) {}

PoiItemBase::~PoiItemBase() {
    poiTappedEvent_.clear();
}

void PoiItemBase::show() {
    if (!platform::MainThread::admits("PoiItemBase::show")) {
        return;
    }
    // The two false flags ask for no camera move and no callback; showWithAutoMove sends the same
    // message with the first one true.
    send([this](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        bridge.showPois({itemID()}, layerID(), layerType_, false, false, viewName);
    });
}

void PoiItemBase::hide() {
    if (!platform::MainThread::admits("PoiItemBase::hide")) {
        return;
    }
    send([this](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        bridge.hidePois({itemID()}, layerID(), layerType_, viewName);
    });
}

void PoiItemBase::changeStyle(std::string const& styleID, bool enableTransition) {
    if (!platform::MainThread::admits("PoiItemBase::changeStyle")) {
        return;
    }
    send([&](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        bridge.changePoiStyle(itemID(), layerID(), layerType_, styleID, enableTransition, viewName);
    });
}

bool PoiItemBase::isShow() const {
    if (!platform::MainThread::admits("PoiItemBase::isShow")) {
        return {};
    }
    // The first argument is the answer when no bridge can be reached, so false can mean hidden,
    // unreachable or called off the main thread.
    return ask(false, [this](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        return bridge.getPoiIsShow(itemID(), layerID(), layerType_, viewName);
    });
}

void PoiItemBase::showWithAutoMove(std::function<void()> callback) {
    if (!platform::MainThread::admits("PoiItemBase::showWithAutoMove")) {
        return;
    }
    // Uses the bridge directly instead of send, because the view's callback queue has to be filled
    // between finding the manager and sending the message.
    Bridge const bridge = reachBridge();
    // The view runs its queued callbacks in the order camera moves report
    // their end, so a callback whose message never went out would be run
    // for another move and shift every later one.
    if (!bridge.manager) {
        return;
    }
    // Read before the move below: a moved-from std::function has an unspecified state, so testing
    // it afterwards could give the engine the wrong flag.
    bool const withCallback = static_cast<bool>(callback);
    // Queued before the message goes out, so the callback is already in place when the engine
    // reports the end of the move. Without a callback nothing is queued, and the false flag tells
    // the engine so; the two must agree or the queue loses step.
    if (withCallback) {
        bridge.view->appendCameraCallback(std::move(callback));
    }
    bridge.manager->showPois({itemID()}, layerID(), layerType_, true, withCallback, bridge.view->viewName());
}

void PoiItemBase::changeTextAndStyle(std::vector<std::shared_ptr<PoiText>> const& texts, std::string const& styleID,
                                     bool enableTransition) {
    if (!platform::MainThread::admits("PoiItemBase::changeTextAndStyle")) {
        return;
    }
    send([&](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        bridge.changePoiText(texts, styleID, itemID(), layerID(), layerType_, enableTransition, viewName);
    });
}

// The set does not exist until a first badge is added, and a missing set counts as holding
// nothing. Callers can therefore ask without testing badgeIDs_ themselves.
bool PoiItemBase::recorded(std::string const& badgeID) const {
    return badgeIDs_ && badgeIDs_->contains(badgeID);
}

// Affects logging alone: an unknown or duplicate badge ID is turned away whether or not the item
// reports it.
void PoiItemBase::report(std::string const& message) const {
    if (checks_ == BadgeChecks::Reported) {
        PublicLogger::logWarn(message);
    }
}

void PoiItemBase::addBadge(std::shared_ptr<PoiBadge> const& badge) {
    if (!platform::MainThread::admits("PoiItemBase::addBadge")) {
        return;
    }
    if (!badge) {
        return;
    }
    // The duplicate test comes before the transform test, so a badge that fails both is reported
    // as a duplicate. addBadges would also drop it, but without a warning.
    if (recorded(badge->badgeID())) {
        report("badge " + badge->badgeID() + " already exists.");
        return;
    }
    if (checks_ == BadgeChecks::Reported && !badgeAddable_) {
        report("Can not add badges to a poi with absoluteRotationDecal transform type.");
        return;
    }
    addBadges({badge});
}

// Entries that are empty or already recorded are left out silently. With "a" recorded, a call with
// a, b and an empty entry records "b" and sends b alone; a call with just a ends before any
// message.
void PoiItemBase::addBadges(std::vector<std::shared_ptr<PoiBadge>> const& badges) {
    if (!platform::MainThread::admits("PoiItemBase::addBadges")) {
        return;
    }
    std::vector<std::shared_ptr<PoiBadge>> added;
    for (auto const& badge : badges) {
        if (badge && !recorded(badge->badgeID())) {
            added.push_back(badge);
        }
    }
    if (added.empty()) {
        return;
    }
    // Made on the first addition and then kept, even once its last ID is gone. removeAllBadge
    // relies on this to tell an item that never had a badge, for which it sends nothing, from one
    // that had some.
    if (!badgeIDs_) {
        badgeIDs_ = std::make_unique<std::set<std::string>>();
    }
    // Recorded before the message is sent, and without waiting for an answer, so a removeBadge or
    // hideBadge called right after this one finds the ID.
    for (auto const& badge : added) {
        badgeIDs_->insert(badge->badgeID());
    }
    send([&](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        bridge.addBadges(added, itemID(), layerID(), layerType_, viewName);
    });
}

// Removing, showing and hiding share one parameter list, so the bridge method is passed as a
// member pointer. The caller must already have checked the IDs against the record; no check is
// made here.
void PoiItemBase::sendBadgeIDs(void (MapLabelManagerProtocol::*message)(std::vector<std::string> const&,
                                                                         std::string const&, std::string const&,
                                                                         LabelLayerType, std::string const&),
                               std::vector<std::string> const& badgeIDs) const {
    send([&](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        (bridge.*message)(badgeIDs, itemID(), layerID(), layerType_, viewName);
    });
}

void PoiItemBase::removeBadge(std::string const& badgeID) {
    if (!platform::MainThread::admits("PoiItemBase::removeBadge")) {
        return;
    }
    if (!recorded(badgeID)) {
        report("try to remove invalid badgeID " + badgeID + ". ");
        return;
    }
    // The ID leaves the record at once, so the same ID can be added again without waiting for the
    // engine.
    badgeIDs_->erase(badgeID);
    sendBadgeIDs(&MapLabelManagerProtocol::removeBadges, {badgeID});
}

void PoiItemBase::removeAllBadge() {
    if (!platform::MainThread::admits("PoiItemBase::removeAllBadge")) {
        return;
    }
    if (!badgeIDs_) {
        return;
    }
    // The set is emptied, not destroyed, so a second call still sends the clearing message.
    badgeIDs_->clear();
    send([this](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        bridge.clearBadges(itemID(), layerID(), layerType_, viewName);
    });
}

void PoiItemBase::showOrHideBadge(std::string const& badgeID, bool show) {
    if (!platform::MainThread::admits("PoiItemBase::showOrHideBadge")) {
        return;
    }
    if (!recorded(badgeID)) {
        report(std::string(show ? "try to show invalid badgeID " : "try to hide invalid badgeID ") + badgeID + ". ");
        return;
    }
    sendBadgeIDs(show ? &MapLabelManagerProtocol::showBadges : &MapLabelManagerProtocol::hideBadges, {badgeID});
}

// Unlike the single-badge form, unknown IDs are skipped without a report. With "a" and "b"
// recorded, {a, x, b} sends {a, b}, and {x} sends nothing.
void PoiItemBase::showOrHideBadges(std::vector<std::string> const& badgeIDs, bool show) {
    if (!platform::MainThread::admits("PoiItemBase::showOrHideBadges")) {
        return;
    }
    std::vector<std::string> known;
    for (auto const& badgeID : badgeIDs) {
        if (recorded(badgeID)) {
            known.push_back(badgeID);
        }
    }
    if (known.empty()) {
        return;
    }
    sendBadgeIDs(show ? &MapLabelManagerProtocol::showBadges : &MapLabelManagerProtocol::hideBadges, known);
}

// Checks the thread under its own name before delegating, so the check is given the method the
// host called and not the shared helper. The other three wrappers below do the same.
void PoiItemBase::showBadge(std::string const& badgeID) {
    if (!platform::MainThread::admits("PoiItemBase::showBadge")) {
        return;
    }
    showOrHideBadge(badgeID, true);
}

void PoiItemBase::hideBadge(std::string const& badgeID) {
    if (!platform::MainThread::admits("PoiItemBase::hideBadge")) {
        return;
    }
    showOrHideBadge(badgeID, false);
}

void PoiItemBase::showBadges(std::vector<std::string> const& badgeIDs) {
    if (!platform::MainThread::admits("PoiItemBase::showBadges")) {
        return;
    }
    showOrHideBadges(badgeIDs, true);
}

void PoiItemBase::hideBadges(std::vector<std::string> const& badgeIDs) {
    if (!platform::MainThread::admits("PoiItemBase::hideBadges")) {
        return;
    }
    showOrHideBadges(badgeIDs, false);
}

// The ID is not compared with badgeIDs_ and nothing is recorded: badges handled by the style calls
// are separate from those added through addBadge, so the engine alone decides whether the ID
// exists.
void PoiItemBase::showStyleBadge(std::string const& badgeID) {
    if (!platform::MainThread::admits("PoiItemBase::showStyleBadge")) {
        return;
    }
    send([&](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        bridge.showStyleBadges(itemID(), layerID(), layerType_, badgeID, viewName);
    });
}

void PoiItemBase::hideStyleBadge(std::string const& badgeID) {
    if (!platform::MainThread::admits("PoiItemBase::hideStyleBadge")) {
        return;
    }
    send([&](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        bridge.hideStyleBadges(itemID(), layerID(), layerType_, badgeID, viewName);
    });
}

void PoiItemBase::showAllStyleBadges() {
    if (!platform::MainThread::admits("PoiItemBase::showAllStyleBadges")) {
        return;
    }
    send([this](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        bridge.showAllStyleBadges(itemID(), layerID(), layerType_, viewName);
    });
}

void PoiItemBase::hideAllStyleBadges() {
    if (!platform::MainThread::admits("PoiItemBase::hideAllStyleBadges")) {
        return;
    }
    send([this](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        bridge.hideAllStyleBadges(itemID(), layerID(), layerType_, viewName);
    });
}

std::int64_t PoiItemBase::rank() const {
    if (!platform::MainThread::admits("PoiItemBase::rank")) {
        return {};
    }
    // A result of 0 may be a real rank or the fallback for an unreachable bridge; a caller cannot
    // tell them apart.
    return ask(std::int64_t{0}, [this](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        return bridge.getPoiRank(itemID(), layerID(), layerType_, viewName);
    });
}

void PoiItemBase::setRank(std::int64_t rank) {
    if (!platform::MainThread::admits("PoiItemBase::setRank")) {
        return;
    }
    send([&](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        bridge.setPoiRank(rank, itemID(), layerID(), layerType_, viewName);
    });
}

bool PoiItemBase::clickable() const {
    if (!platform::MainThread::admits("PoiItemBase::clickable")) {
        return {};
    }
    // As with isShow, false is also the fallback answer.
    return ask(false, [this](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        return bridge.getPoiClickable(itemID(), layerID(), layerType_, viewName);
    });
}

void PoiItemBase::setClickable(bool clickable) {
    if (!platform::MainThread::admits("PoiItemBase::setClickable")) {
        return;
    }
    send([&](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        bridge.setPoiClickable(clickable, itemID(), layerID(), layerType_, viewName);
    });
}

// Hands the event to the host's handlers. It sends nothing to the bridge and has no thread check
// of its own.
void PoiItemBase::onPoiTapped(PoiInteractionEventParam const& param) {
    poiTappedEvent_.raise(param);
}

}  // namespace varmo::sdk::detail
