#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "varmo/api/label/LabelTypes.h"
#include "varmo/api/label/LodPoi.h"
#include "varmo/api/label/Poi.h"
#include "varmo/api/view/Layer.h"

namespace varmo::sdk {

class MapLabelManagerProtocol;
class MapPoint;
class PoiOptions;
class VarmoMap;

namespace detail {

class LabelLayerRules;

/// What both kinds of label layer share: the rules they were created with,
/// the counter for made-up item IDs, the table of POIs (Poi or LodPoi) and
/// the way to the label bridge. A bridge message goes out only while the
/// bridge manager is attached and the map view still exists (its name rides
/// on every message); otherwise an operation does its local part only and
/// the completions it was given are never called.
template <class Item>
class PoiLayerBase : public Layer {
public:
    using ItemPtr = std::shared_ptr<Item>;
    using ItemList = std::vector<ItemPtr>;
    using Points = std::vector<std::shared_ptr<MapPoint>>;
    using OptionsList = std::vector<std::shared_ptr<PoiOptions>>;
    using AddCallback = std::function<void(ItemPtr)>;
    /// Receives the items still alive when the engine answers, none when no
    /// item is.
    using AddListCallback = std::function<void(std::optional<ItemList>)>;
    using Callback = std::function<void()>;

    ~PoiLayerBase() override;

    // --- Layer ---------------------------------------------------------
    // Empties the item tables; no bridge message.
    void removeAllItems() override;
    /// Asks the engine at every read; false while the layer cannot reach it.
    bool visible() const override;
    void setVisible(bool visible) override;
    std::optional<std::string> layerID() const override { return layerID_; }
    std::optional<std::int64_t> zOrder() const override { return zOrder_; }
    /// Stored, then sent.
    void setZOrder(std::int64_t zOrder) override;

    /// The next number a made-up item ID takes; never reset.
    std::int64_t idNum() const { return idNum_; }

    /// The rules the engine layer was created with. A write changes only
    /// what reads back here: the engine layer keeps its creation values.
    CompetitionType competitionType() const { return competitionType_; }
    void setCompetitionType(CompetitionType type) { competitionType_ = type; }
    CompetitionUnit competitionUnit() const { return competitionUnit_; }
    void setCompetitionUnit(CompetitionUnit unit) { competitionUnit_ = unit; }
    OrderingType orderType() const { return orderType_; }
    void setOrderType(OrderingType type) { orderType_ = type; }

    /// Attach the layer; the label manager does both right after making it.
    void setManager(std::shared_ptr<MapLabelManagerProtocol> manager);
    void setMap(std::weak_ptr<VarmoMap> map);
    std::shared_ptr<MapLabelManagerProtocol> const& manager() const { return manager_; }
    std::shared_ptr<VarmoMap> map() const { return map_.lock(); }

    /// Sends the flag to the engine; it is not kept here.
    void setClickable(bool clickable);
    /// Sends the clear, then empties the item tables (also when nothing can
    /// be sent).
    void clearAllItems();

protected:
    explicit PoiLayerBase(LabelLayerRules const& options);

    /// The view name of a message, none while the layer cannot reach the
    /// bridge.
    std::optional<std::string> bridgeViewName() const;

    /// "<prefix><layer ID><idNum>", advancing idNum past every candidate the
    /// POI table or `alsoTaken` holds.
    std::string makeItemID(std::function<bool(std::string const&)> const& alsoTaken = {});

    ItemPtr addItem(std::shared_ptr<PoiOptions> const& option, std::shared_ptr<MapPoint> const& position,
                    AddCallback callback);
    ItemList addItems(std::shared_ptr<PoiOptions> const& option, Points const& positions,
                      AddListCallback callback);
    std::optional<ItemList> addItemsEach(OptionsList const& options, Points const& positions,
                                         AddListCallback callback);
    void removeItem(std::string const& itemID, Callback callback);
    /// Lets the items go from the table without a message: the engine
    /// already took them out itself.
    void forgetItems(std::vector<std::string> const& itemIDs);
    void removeItems(std::vector<std::string> const& itemIDs, Callback callback);
    void showItems(std::vector<std::string> const& itemIDs);
    void hideItems(std::vector<std::string> const& itemIDs);
    void showAllItems();
    void hideAllItems();
    void clearExitTransitions();
    ItemPtr findItem(std::string const& itemID) const;
    std::optional<ItemList> findItems(std::vector<std::string> const& itemIDs) const;
    ItemList allItems() const;

    std::string const& id() const { return layerID_; }
    /// Empties the tables of the kinds this layer holds besides POIs.
    virtual void removeOtherItems() {}

private:
    ItemPtr makeItem(std::string itemID, PoiOptions const& option);

    std::int64_t idNum_ = 0;
    std::string layerID_;
    std::int64_t zOrder_;
    CompetitionType competitionType_;
    CompetitionUnit competitionUnit_;
    OrderingType orderType_;
    std::unordered_map<std::string, ItemPtr> items_;
    std::shared_ptr<MapLabelManagerProtocol> manager_;
    std::weak_ptr<VarmoMap> map_;
};

extern template class PoiLayerBase<Poi>;
extern template class PoiLayerBase<LodPoi>;

}  // namespace detail
}  // namespace varmo::sdk
