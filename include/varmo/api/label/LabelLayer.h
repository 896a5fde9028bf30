#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "varmo/api/label/PoiLayerBase.h"
#include "varmo/api/label/WaveText.h"
#include "varmo/api/view/SharedCreation.h"

namespace varmo::sdk {

class LabelLayerOptions;
class WaveTextOptions;

/// A host's handle to a label layer of one map view: POIs and wave texts
/// made from options, found, shown, hidden and removed, each change one
/// message to the label bridge. POIs and wave texts have separate ID spaces
/// but draw made-up IDs from one counter.
class LabelLayer final : public detail::PoiLayerBase<Poi> {
public:
    /// A wave text as the layer hands it out, shared with its table.
    using WaveTextPtr = std::shared_ptr<WaveText>;
    /// Several wave texts.
    using WaveTextList = std::vector<WaveTextPtr>;
    /// Receives the new wave text once the engine holds it, or none.
    using AddWaveTextCallback = std::function<void(WaveTextPtr)>;

    /// Made by the label manager, which then attaches it; no bridge message.
    static std::shared_ptr<LabelLayer> create(LabelLayerOptions const& options);

    // --- POIs ----------------------------------------------------------
    // A new POI starts hidden, as a shape does (a route or an information
    // window is drawn as soon as it is added): it is drawn once shown
    // (showPois or showAllPois).
    //
    // Without an item ID in the options one is made up. An ID already in
    // use warns, calls the callback at once with none and returns none.

    /// Adds a POI at a position, hidden, under the options' item ID or a
    /// made-up one ("agp", the layer ID and a counter). Options missing or
    /// an ID in use: a warning, none to `callback` at once and none
    /// answered. The options and position are read now; `callback` gets the
    /// POI on the main thread in a later frame once the engine holds it
    /// (none if it is gone by then). A position that is empty, has no
    /// coordinate, or is not finite or off the globe is refused: one
    /// warning, none to `callback` at once and none answered.
    ItemPtr addPoi(std::shared_ptr<PoiOptions> const& option, std::shared_ptr<MapPoint> const& at,
                   AddCallback callback = {}) {
        return addItem(option, at, std::move(callback));
    }
    /// One POI per position, each with a made-up ID (the option's own is not
    /// used); one message, also for no positions. A position addPoi refuses
    /// refuses the whole call: one warning, nothing made, no callback.
    ItemList addPois(std::shared_ptr<PoiOptions> const& option, Points const& at, AddListCallback callback = {}) {
        return addItems(option, at, std::move(callback));
    }
    /// The i-th POI from the i-th entry and position. An entry whose ID is in
    /// use makes nothing here but still goes to the engine; an entry whose
    /// position addPoi refuses is left out with a warning. Entries or
    /// positions beyond the shorter list are dropped with a warning. None
    /// when nothing was made.
    std::optional<ItemList> addPois(OptionsList const& options, Points const& at, AddListCallback callback = {}) {
        return addItemsEach(options, at, std::move(callback));
    }
    /// An unknown ID sends nothing, and the callback is never called.
    void removePoi(std::string const& poiID, Callback callback = {}) { removeItem(poiID, std::move(callback)); }
    /// The list operations send the IDs of the table, in list order, in one
    /// message (an empty list too).
    void removePois(std::vector<std::string> const& poiIDs, Callback callback = {}) {
        removeItems(poiIDs, std::move(callback));
    }
    /// Shows or hides the POIs under the IDs the table holds (the camera
    /// does not move to them); unknown IDs are left out.
    ///@{
    void showPois(std::vector<std::string> const& poiIDs) { showItems(poiIDs); }
    void hidePois(std::vector<std::string> const& poiIDs) { hideItems(poiIDs); }
    ///@}
    /// Shows or hides every POI the engine holds in the layer now; POIs
    /// added later start hidden still.
    ///@{
    void showAllPois() { showAllItems(); }
    void hideAllPois() { hideAllItems(); }
    ///@}
    /// The POI under the ID from the local table; null when none is.
    ItemPtr getPoi(std::string const& poiID) const { return findItem(poiID); }
    /// In list order; none when no ID is in the table.
    std::optional<ItemList> getPois(std::vector<std::string> const& poiIDs) const { return findItems(poiIDs); }
    /// In no particular order.
    ItemList getAllPois() const { return allItems(); }
    /// Cuts short the exit transitions the layer's labels are playing: the
    /// labels leaving view vanish at once.
    void clearAllExitTransitionPois() { clearExitTransitions(); }

    // --- Wave texts ----------------------------------------------------
    // Without an item ID in the options one is made up (it then takes a
    // number even when the add fails). An ID already in use warns, calls the
    // callback at once with none and returns none.

    /// Adds a wave text, hidden, under the options' item ID or a made-up
    /// one. Options missing, an ID in use, a rank above 2^63 - 1 (the
    /// engine's signed rank) or a line point not finite or off the globe: a
    /// warning, none to `callback` at once and none answered. `callback` gets it on the main thread in
    /// a later frame once the engine holds it (none if it is gone by then).
    WaveTextPtr addWaveText(std::shared_ptr<WaveTextOptions> const& options, AddWaveTextCallback callback = {});
    /// As removePoi, for a wave text.
    void removeWaveText(std::string const& waveTextID, Callback callback = {});
    /// As removePois, for wave texts.
    void removeWaveTexts(std::vector<std::string> const& waveTextIDs, Callback callback = {});
    /// As showPois and hidePois, for wave texts.
    ///@{
    void showWaveTexts(std::vector<std::string> const& waveTextIDs);
    void hideWaveTexts(std::vector<std::string> const& waveTextIDs);
    ///@}
    /// As showAllPois and hideAllPois, for wave texts.
    ///@{
    void showAllWaveTexts();
    void hideAllWaveTexts();
    ///@}
    /// The wave text under the ID from the local table; null when none is.
    WaveTextPtr getWaveText(std::string const& waveTextID) const;
    /// In list order; none when no ID is in the table.
    std::optional<WaveTextList> getWaveTexts(std::vector<std::string> const& waveTextIDs) const;
    /// In no particular order.
    WaveTextList getAllWaveTexts() const;

private:
    friend class detail::Creation<LabelLayer>;
    // Tells the layer of the POIs the engine removed by itself.
    friend class VarmoMap;
    explicit LabelLayer(LabelLayerOptions const& options);

    void forgetPois(std::vector<std::string> const& poiIDs) { forgetItems(poiIDs); }

    void removeOtherItems() override { waveTextItems_.clear(); }

    std::unordered_map<std::string, WaveTextPtr> waveTextItems_;
};

}  // namespace varmo::sdk
