#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "varmo/api/label/PoiLayerBase.h"
#include "varmo/api/view/SharedCreation.h"

namespace varmo::sdk {

class LodLabelLayerOptions;

/// A host's handle to a level-of-detail label layer of one map view: a label
/// layer of LOD POIs only, whose collision radius the engine took when the
/// layer was created. The operations behave as the label layer's POI
/// operations.
class LodLabelLayer final : public detail::PoiLayerBase<LodPoi> {
public:
    /// Made by the label manager, which then attaches it; no bridge message.
    static std::shared_ptr<LodLabelLayer> create(LodLabelLayerOptions const& options);

    /// As LabelLayer::addPoi; made-up IDs start "aglp".
    ItemPtr addLodPoi(std::shared_ptr<PoiOptions> const& option, std::shared_ptr<MapPoint> const& at,
                      AddCallback callback = {}) {
        return addItem(option, at, std::move(callback));
    }
    /// As LabelLayer::addPois with one options object.
    ItemList addLodPois(std::shared_ptr<PoiOptions> const& option, Points const& at,
                        AddListCallback callback = {}) {
        return addItems(option, at, std::move(callback));
    }
    /// As LabelLayer::addPois with an options object per position.
    std::optional<ItemList> addLodPois(OptionsList const& options, Points const& at,
                                       AddListCallback callback = {}) {
        return addItemsEach(options, at, std::move(callback));
    }
    /// As LabelLayer::removePoi.
    void removeLodPoi(std::string const& poiID, Callback callback = {}) { removeItem(poiID, std::move(callback)); }
    /// As LabelLayer::removePois.
    void removeLodPois(std::vector<std::string> const& poiIDs, Callback callback = {}) {
        removeItems(poiIDs, std::move(callback));
    }
    /// As LabelLayer::showPois and LabelLayer::hidePois.
    ///@{
    void showLodPois(std::vector<std::string> const& poiIDs) { showItems(poiIDs); }
    void hideLodPois(std::vector<std::string> const& poiIDs) { hideItems(poiIDs); }
    ///@}
    /// As LabelLayer::showAllPois and LabelLayer::hideAllPois.
    ///@{
    void showAllLodPois() { showAllItems(); }
    void hideAllLodPois() { hideAllItems(); }
    ///@}
    /// As LabelLayer::getPoi.
    ItemPtr getLodPoi(std::string const& poiID) const { return findItem(poiID); }
    /// As LabelLayer::getPois.
    std::optional<ItemList> getLodPois(std::vector<std::string> const& poiIDs) const { return findItems(poiIDs); }
    /// As LabelLayer::getAllPois.
    ItemList getAllLodPois() const { return allItems(); }
    /// As LabelLayer::clearAllExitTransitionPois.
    void clearAllExitTransitionLodPois() { clearExitTransitions(); }

private:
    friend class detail::Creation<LodLabelLayer>;
    explicit LodLabelLayer(LodLabelLayerOptions const& options);
};

}  // namespace varmo::sdk
