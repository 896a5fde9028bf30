/*
 * Keeps the table of a layer's POI handles and passes the layer's operations to the engine through
 * the label bridge. One template serves both layer kinds, with PoiLayerKind supplying what
 * differs. Adding checks the thread and the input, puts a handle into the table and then sends the
 * creation message; the handle is returned at once, while the callback waits for the engine's
 * answer. Messages need both a manager and a live map, so setManager and setMap come before
 * operations meant to reach the engine. Lookups read the table alone.
 */
#include "varmo/api/label/PoiLayerBase.h"

#include <algorithm>
#include <utility>

#include "varmo/api/label/ItemTable.h"
#include "varmo/api/label/LabelLayerOptions.h"
#include "varmo/api/label/PoiOptions.h"
#include "varmo/api/protocol/MapLabelManagerProtocol.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/PublicLogger.h"
#include "varmo/api/view/ValueChecks.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/platform/MainThread.h"

namespace varmo::sdk::detail {

namespace {

using LabelBridge = MapLabelManagerProtocol;
using LayerMessage = void (LabelBridge::*)(std::string const&, std::string const&);
using ClickableMessage = void (LabelBridge::*)(bool, std::string const&, std::string const&);

// Where the two layer kinds differ: the engine's layer type, the prefix of
// made-up IDs, the duplicate warning and the layer-wide messages.
template <class Item>
struct PoiLayerKind;

// The member pointers let the shared methods send the right layer-wide message without branching
// on the kind. With this prefix, layer "stops" and counter 3 give the ID "agpstops3".
template <>
struct PoiLayerKind<Poi> {
    static constexpr LabelLayerType type = LabelLayerType::Label;
    static constexpr char prefix[] = "agp";
    static constexpr char duplicate[] = "Poi ID already exists.";
    static constexpr char name[] = "addPois";
    static constexpr char addOne[] = "addPoi";
    static constexpr char layer[] = "LabelLayer";
    static constexpr ClickableMessage clickable = &LabelBridge::setLabelLayerClickable;
    static constexpr LayerMessage showAll = &LabelBridge::showAllPois;
    static constexpr LayerMessage hideAll = &LabelBridge::hideAllPois;
    static constexpr LayerMessage clearExit = &LabelBridge::clearAllExitTransitionLabels;
};

// Must offer the same member names as the specialization above, since the template uses them for
// both kinds. The prefixes differ at the third letter, so an ID made here never equals one made
// for a label layer, even when the layer IDs match.
template <>
struct PoiLayerKind<LodPoi> {
    static constexpr LabelLayerType type = LabelLayerType::Lod;
    static constexpr char prefix[] = "aglp";
    static constexpr char duplicate[] = "LodPoi ID already exists.";
    static constexpr char name[] = "addLodPois";
    static constexpr char addOne[] = "addLodPoi";
    static constexpr char layer[] = "LodLabelLayer";
    static constexpr ClickableMessage clickable = &LabelBridge::setLodLabelLayerClickable;
    static constexpr LayerMessage showAll = &LabelBridge::showAllLodPois;
    static constexpr LayerMessage hideAll = &LabelBridge::hideAllLodPois;
    static constexpr LayerMessage clearExit = &LabelBridge::clearAllExitTransitionLodLabels;
};

// Evaluated once, when the item is made, and then stored in the item as its badgeAddable flag.
bool allowsBadges(PoiOptions const& option) {
    return option.transformType() != PoiTransformType::AbsoluteRotationDecal;
}

}  // namespace

template <class Item>
PoiLayerBase<Item>::PoiLayerBase(LabelLayerRules const& options)
    : layerID_(options.layerID()),
      zOrder_(options.zOrder()),
      competitionType_(options.competitionType()),
      competitionUnit_(options.competitionUnit()),
      orderType_(options.orderType()) {}

template <class Item>
PoiLayerBase<Item>::~PoiLayerBase() = default;

// Until a manager is set, bridgeViewName yields nothing and the layer's operations touch the table
// at most.
template <class Item>
void PoiLayerBase<Item>::setManager(std::shared_ptr<MapLabelManagerProtocol> manager) {
    manager_ = std::move(manager);
}

// Held weakly, so the layer does not keep its map alive. Items receive this pointer as it stands
// when they are made; one made before the call keeps an empty view.
template <class Item>
void PoiLayerBase<Item>::setMap(std::weak_ptr<VarmoMap> map) {
    map_ = std::move(map);
}

// The gate in front of each bridge call. A value means that manager_ is set and the map was alive,
// so callers may dereference manager_ without another test. The name is returned as a string of
// its own, because the lock on the map ends here.
template <class Item>
std::optional<std::string> PoiLayerBase<Item>::bridgeViewName() const {
    if (!manager_) {
        return std::nullopt;
    }
    auto const map = map_.lock();
    if (!map) {
        return std::nullopt;
    }
    return map->viewName();
}

// Sends nothing to the engine. Handles the host still holds stay valid objects; the layer just no
// longer finds them.
template <class Item>
void PoiLayerBase<Item>::removeAllItems() {
    items_.clear();
    removeOtherItems();
}

template <class Item>
bool PoiLayerBase<Item>::visible() const {
    if (!platform::MainThread::admits(PoiLayerKind<Item>::layer, "visible")) {
        return {};
    }
    auto const viewName = bridgeViewName();
    // The short circuit keeps manager_ and *viewName from being dereferenced without a bridge.
    // False therefore covers a hidden layer, no bridge and a refused thread.
    return viewName && manager_->getLayerVisible(layerID_, PoiLayerKind<Item>::type, *viewName);
}

template <class Item>
void PoiLayerBase<Item>::setVisible(bool visible) {
    if (!platform::MainThread::admits(PoiLayerKind<Item>::layer, "setVisible")) {
        return;
    }
    // No copy is kept: without a bridge the value is dropped, and visible() asks the engine each
    // time.
    if (auto const viewName = bridgeViewName()) {
        manager_->setLayerVisible(visible, layerID_, PoiLayerKind<Item>::type, *viewName);
    }
}

template <class Item>
void PoiLayerBase<Item>::setZOrder(std::int64_t zOrder) {
    if (!platform::MainThread::admits(PoiLayerKind<Item>::layer, "setZOrder")) {
        return;
    }
    // Stored before the bridge is tried, so the layer keeps the new order even when no message can
    // go out.
    zOrder_ = zOrder;
    if (auto const viewName = bridgeViewName()) {
        manager_->setLayerZOrder(zOrder, layerID_, PoiLayerKind<Item>::type, *viewName);
    }
}

template <class Item>
void PoiLayerBase<Item>::setClickable(bool clickable) {
    if (!platform::MainThread::admits(PoiLayerKind<Item>::layer, "setClickable")) {
        return;
    }
    if (auto const viewName = bridgeViewName()) {
        ((*manager_).*PoiLayerKind<Item>::clickable)(clickable, layerID_, *viewName);
    }
}

template <class Item>
void PoiLayerBase<Item>::clearAllItems() {
    if (!platform::MainThread::admits(PoiLayerKind<Item>::layer, "clearAllItems")) {
        return;
    }
    if (auto const viewName = bridgeViewName()) {
        manager_->clearLabelLayerItems(layerID_, PoiLayerKind<Item>::type, *viewName);
    }
    // Runs whether or not the message could be sent, so the table is empty afterwards in either
    // case.
    removeAllItems();
}

// Builds prefix, layer ID and counter, and tries again while the ID is in use. If the host already
// took "agpstops4" and the counter is 4, the first try fails and "agpstops5" is returned, leaving
// the counter at 6. The counter only rises here, so removing an item does not free its made-up ID
// for reuse. alsoTaken lets a caller rule out IDs kept outside items_; an empty function is
// skipped.
template <class Item>
std::string PoiLayerBase<Item>::makeItemID(std::function<bool(std::string const&)> const& alsoTaken) {
    std::string itemID;
    do {
        itemID = PoiLayerKind<Item>::prefix + layerID_ + std::to_string(idNum_);
        ++idNum_;
    } while (items_.contains(itemID) || (alsoTaken && alsoTaken(itemID)));
    return itemID;
}

// Puts the handle into the table without telling the engine; the caller sends the creation
// message. An entry under the same ID would be replaced, so callers pass an ID they have checked
// or one from makeItemID.
template <class Item>
typename PoiLayerBase<Item>::ItemPtr PoiLayerBase<Item>::makeItem(std::string itemID, PoiOptions const& option) {
    auto item = Item::create(layerID_, itemID, allowsBadges(option), map_);
    // The ID was passed to create as an lvalue above, so it can be moved into the key here; the
    // other order would give the item a moved-from string.
    items_[std::move(itemID)] = item;
    return item;
}

namespace {

// Reports the items of a batch that still exist when the engine answers.
template <class Item, class Callback>
MapLabelManagerProtocol::Completion reportAlive(std::vector<std::shared_ptr<Item>> const& items,
                                                Callback callback) {
    // With no callback the completion stays empty too, so no wrapper is built around an empty
    // function, whose call would throw.
    if (!callback) {
        return {};
    }
    // Held weakly so that a pending answer does not keep removed items alive. If one of three
    // items was removed and released by the host in the meantime, the callback gets the other two
    // in their original order.
    std::vector<std::weak_ptr<Item>> held(items.begin(), items.end());
    return [held = std::move(held), callback = std::move(callback)] {
        std::vector<std::shared_ptr<Item>> alive;
        for (auto const& weak : held) {
            if (auto item = weak.lock()) {
                alive.push_back(std::move(item));
            }
        }
        // No survivors are reported as nullopt, not as an empty list. The same happens when the
        // batch was empty from the start.
        if (alive.empty()) {
            callback(std::nullopt);
        } else {
            callback(std::move(alive));
        }
    };
}

}  // namespace

template <class Item>
typename PoiLayerBase<Item>::ItemPtr PoiLayerBase<Item>::addItem(std::shared_ptr<PoiOptions> const& option,
                                                                 std::shared_ptr<MapPoint> const& position,
                                                                 AddCallback callback) {
    // Checked before the layer's table takes the item: off the main thread
    // the engine would never make it.
    if (!platform::MainThread::admits(PoiLayerKind<Item>::layer, PoiLayerKind<Item>::addOne)) {
        return nullptr;
    }
    // From here on a refusal calls the callback with null before addItem returns, so a host's
    // callback can run inside its own call.
    if (!option) {
        PublicLogger::logWarn("POI options missing.");
        if (callback) {
            callback(nullptr);
        }
        return nullptr;
    }
    // Only an ID chosen by the host needs this test, since makeItemID avoids taken ones. Going on
    // would replace the existing handle in the table.
    if (option->itemID() && items_.contains(*option->itemID())) {
        PublicLogger::logWarn(PoiLayerKind<Item>::duplicate);
        if (callback) {
            callback(nullptr);
        }
        return nullptr;
    }
    // The engine makes nothing at no position: a handle would stand for
    // nothing and its callback would never come.
    if (auto const refused = refusedRequiredPoint("position", position.get())) {
        warnRefused(PoiLayerKind<Item>::addOne, *refused);
        if (callback) {
            callback(nullptr);
        }
        return nullptr;
    }
    // An ID in the options wins; otherwise one is made up. The item enters the table before the
    // message goes out, so it can be found even if the engine answers straight away.
    std::string itemID = option->itemID() ? *option->itemID() : makeItemID();
    auto item = makeItem(itemID, *option);
    if (auto const viewName = bridgeViewName()) {
        MapLabelManagerProtocol::Completion completion;
        if (callback) {
            // The weak pointer gives the callback null if the item was removed and released before
            // the answer. Wrapped only when there is a callback, so the completion is otherwise
            // empty.
            completion = [weak = std::weak_ptr<Item>(item), callback = std::move(callback)] {
                callback(weak.lock());
            };
        }
        manager_->createPoi(itemID, option, position, layerID_, PoiLayerKind<Item>::type, *viewName,
                            std::move(completion));
    }
    return item;
}

// Makes one item per position, all sharing the same options. An item ID in the options is not
// used, because it could name just one of them; each item gets a made-up ID.
template <class Item>
typename PoiLayerBase<Item>::ItemList PoiLayerBase<Item>::addItems(std::shared_ptr<PoiOptions> const& option,
                                                                   Points const& positions,
                                                                   AddListCallback callback) {
    if (!platform::MainThread::admits(PoiLayerKind<Item>::layer, PoiLayerKind<Item>::name)) {
        return {};
    }
    if (!option) {
        PublicLogger::logWarn("POI options missing.");
        return {};
    }
    // All positions are tested before the first item is made, so the batch is taken whole or not
    // at all. With three positions and the second one refused, the warning speaks of "position 1"
    // and the table is unchanged.
    for (std::size_t i = 0; i < positions.size(); ++i) {
        std::string const what = "position " + std::to_string(i);
        if (auto const refused = refusedRequiredPoint(what.c_str(), positions[i].get())) {
            warnRefused(PoiLayerKind<Item>::name, *refused);
            return {};
        }
    }
    ItemList made;
    made.reserve(positions.size());
    std::vector<std::string> itemIDs;
    itemIDs.reserve(positions.size());
    // itemIDs, made and positions stay parallel: index i is the same item in all three, which the
    // creation message below depends on.
    for (std::size_t i = 0; i < positions.size(); ++i) {
        itemIDs.push_back(makeItemID());
        made.push_back(makeItem(itemIDs.back(), *option));
    }
    if (auto const viewName = bridgeViewName()) {
        manager_->createPois(itemIDs, option, positions, layerID_, PoiLayerKind<Item>::type, *viewName,
                             reportAlive(made, std::move(callback)));
    }
    return made;
}

// Makes items from pairs of options and positions. Unlike addItems, a bad pair is skipped and the
// rest go on, and IDs given in the options are used.
template <class Item>
std::optional<typename PoiLayerBase<Item>::ItemList> PoiLayerBase<Item>::addItemsEach(OptionsList const& options,
                                                                                      Points const& positions,
                                                                                      AddListCallback callback) {
    if (!platform::MainThread::admits(PoiLayerKind<Item>::layer, PoiLayerKind<Item>::name)) {
        return std::nullopt;
    }
    // The bridge pairs positions with entries by index: a surplus on either
    // side has no partner and goes nowhere.
    std::size_t const count = std::min(options.size(), positions.size());
    if (options.size() != positions.size()) {
        PublicLogger::logWarn(std::string(PoiLayerKind<Item>::name) + ": " + std::to_string(options.size()) +
                              " options for " + std::to_string(positions.size()) + " positions; only the first " +
                              std::to_string(count) + " are used.");
    }
    ItemList made;
    std::vector<std::string> itemIDs;
    OptionsList sentOptions;
    Points sentPositions;
    // The three sent lists grow together, and only after both checks, so they stay aligned when
    // entries are skipped. If the second of three options is empty, the lists hold entries 0 and 2
    // at indexes 0 and 1. Warnings still name the index in the host's lists.
    for (std::size_t i = 0; i < count; ++i) {
        auto const& option = options[i];
        if (!option) {
            PublicLogger::logWarn("POI options missing.");
            continue;
        }
        std::string const what = "position " + std::to_string(i);
        if (auto const refused = refusedRequiredPoint(what.c_str(), positions[i].get())) {
            warnRefused(PoiLayerKind<Item>::name, *refused);
            continue;
        }
        std::string itemID;
        if (option->itemID()) {
            itemID = *option->itemID();
            // An ID already in the table, also from earlier in this batch, keeps its handle. The
            // entry is still sent to the engine, but it is neither returned nor reported to the
            // callback.
            if (!items_.contains(itemID)) {
                made.push_back(makeItem(itemID, *option));
            }
        } else {
            itemID = makeItemID();
            made.push_back(makeItem(itemID, *option));
        }
        itemIDs.push_back(std::move(itemID));
        sentOptions.push_back(option);
        sentPositions.push_back(positions[i]);
    }
    if (auto const viewName = bridgeViewName()) {
        manager_->createPoisWithOptions(itemIDs, sentOptions, sentPositions, layerID_, PoiLayerKind<Item>::type,
                                        *viewName, reportAlive(made, std::move(callback)));
    }
    // Nothing new was made. Entries with known IDs may still have been sent above.
    if (made.empty()) {
        return std::nullopt;
    }
    return made;
}

template <class Item>
void PoiLayerBase<Item>::removeItem(std::string const& itemID, Callback callback) {
    if (!platform::MainThread::admits(PoiLayerKind<Item>::layer, "removeItem")) {
        return;
    }
    auto const found = items_.find(itemID);
    if (found == items_.end()) {
        return;
    }
    if (auto const viewName = bridgeViewName()) {
        manager_->removePoi(itemID, layerID_, PoiLayerKind<Item>::type, *viewName, std::move(callback));
    }
    // Erased after the message because itemID may refer to a string owned by the item, and erasing
    // can release the last reference to it.
    items_.erase(found);
}

template <class Item>
void PoiLayerBase<Item>::removeItems(std::vector<std::string> const& itemIDs, Callback callback) {
    if (!platform::MainThread::admits(PoiLayerKind<Item>::layer, "removeItems")) {
        return;
    }
    // Erases first and sends the IDs that were in the table, so unknown ones do not reach the
    // engine. The message goes out even when none were found, taking the callback along.
    auto const found = eraseFoundIn(items_, itemIDs);
    if (auto const viewName = bridgeViewName()) {
        manager_->removePois(found, layerID_, PoiLayerKind<Item>::type, *viewName, std::move(callback));
    }
}

// Drops the handles from the table without any message, thread check or callback.
template <class Item>
void PoiLayerBase<Item>::forgetItems(std::vector<std::string> const& itemIDs) {
    eraseFoundIn(items_, itemIDs);
}

template <class Item>
void PoiLayerBase<Item>::showItems(std::vector<std::string> const& itemIDs) {
    if (!platform::MainThread::admits(PoiLayerKind<Item>::layer, "showItems")) {
        return;
    }
    if (auto const viewName = bridgeViewName()) {
        // IDs not in the table are filtered out first. The two false flags ask for no camera move
        // and no callback, as in PoiItemBase::show.
        manager_->showPois(foundIDsIn(items_, itemIDs), layerID_, PoiLayerKind<Item>::type, false, false, *viewName);
    }
}

template <class Item>
void PoiLayerBase<Item>::hideItems(std::vector<std::string> const& itemIDs) {
    if (!platform::MainThread::admits(PoiLayerKind<Item>::layer, "hideItems")) {
        return;
    }
    if (auto const viewName = bridgeViewName()) {
        manager_->hidePois(foundIDsIn(items_, itemIDs), layerID_, PoiLayerKind<Item>::type, *viewName);
    }
}

// Sends one message for the whole layer instead of listing IDs, so it does not depend on what the
// table holds.
template <class Item>
void PoiLayerBase<Item>::showAllItems() {
    if (!platform::MainThread::admits(PoiLayerKind<Item>::layer, "showAllItems")) {
        return;
    }
    if (auto const viewName = bridgeViewName()) {
        ((*manager_).*PoiLayerKind<Item>::showAll)(layerID_, *viewName);
    }
}

template <class Item>
void PoiLayerBase<Item>::hideAllItems() {
    if (!platform::MainThread::admits(PoiLayerKind<Item>::layer, "hideAllItems")) {
        return;
    }
    if (auto const viewName = bridgeViewName()) {
        ((*manager_).*PoiLayerKind<Item>::hideAll)(layerID_, *viewName);
    }
}

// Leaves items_ alone; the message concerns the engine's side only.
template <class Item>
void PoiLayerBase<Item>::clearExitTransitions() {
    if (!platform::MainThread::admits(PoiLayerKind<Item>::layer, "clearExitTransitions")) {
        return;
    }
    if (auto const viewName = bridgeViewName()) {
        ((*manager_).*PoiLayerKind<Item>::clearExit)(layerID_, *viewName);
    }
}

template <class Item>
typename PoiLayerBase<Item>::ItemPtr PoiLayerBase<Item>::findItem(std::string const& itemID) const {
    if (!platform::MainThread::admits(PoiLayerKind<Item>::layer, "findItem")) {
        return nullptr;
    }
    // Answered from the table without the bridge, so a handle is found even when no map is set or
    // the map is gone.
    return findItemIn(items_, itemID);
}

template <class Item>
std::optional<typename PoiLayerBase<Item>::ItemList> PoiLayerBase<Item>::findItems(
    std::vector<std::string> const& itemIDs) const {
    // Off the main thread this gives nullopt, where allItems gives an empty list.
    if (!platform::MainThread::admits(PoiLayerKind<Item>::layer, "findItems")) {
        return std::nullopt;
    }
    return findItemsIn(items_, itemIDs);
}

template <class Item>
typename PoiLayerBase<Item>::ItemList PoiLayerBase<Item>::allItems() const {
    if (!platform::MainThread::admits(PoiLayerKind<Item>::layer, "allItems")) {
        return {};
    }
    return allItemsIn(items_);
}

// The member definitions live in this source file, so other files can link only against the kinds
// instantiated here. A further item type would need its own PoiLayerKind and a line here.
template class PoiLayerBase<Poi>;
template class PoiLayerBase<LodPoi>;

}  // namespace varmo::sdk::detail
