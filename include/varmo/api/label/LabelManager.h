#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "varmo/api/label/LabelLayer.h"
#include "varmo/api/label/LodLabelLayer.h"
#include "varmo/api/label/PoiAnimator.h"
#include "varmo/api/protocol/EngineInterfaceProtocol.h"
#include "varmo/api/view/SharedCreation.h"

namespace varmo::sdk {

class LabelLayerOptions;
class LodLabelLayerOptions;
class MapLabelManagerProtocol;
class PoiAnimationEffect;
class PoiStyle;
class ViewBase;
class WaveTextStyle;

/// A map view's label road: label styles, label layers of both kinds (one ID
/// space) and POI animators. Each change is one message to the label bridge
/// with the view's name; layers and animators enter the local tables at once.
/// Once the view is gone only the local part of an operation runs. Made and
/// disposed by the map view; main thread only.
class LabelManager {
public:
    /// Keeps the view weakly. Throws QMUnavailableException when the engine
    /// interface has no label bridge.
    static std::shared_ptr<LabelManager> create(std::weak_ptr<ViewBase> view,
                                                EngineInterfaceProtocol& engineInterface);

    LabelManager(LabelManager const&) = delete;
    LabelManager& operator=(LabelManager const&) = delete;

    /// The engine keeps the first style registered under an ID; nothing is
    /// kept here. An entry whose padding is not finite or negative, whose
    /// icon anchor or text line space is not finite, or whose text aspect
    /// ratio is not above 0 gets the style refused whole with one warning
    /// naming the entry (the entries as they stand at this call).
    void addPoiStyle(std::shared_ptr<PoiStyle> const& style);
    /// Asks the engine to drop the POI style under the ID.
    void removePoiStyle(std::string const& styleID);
    /// As addPoiStyle, for wave-text styles; the per-level entries are read
    /// when the engine's command runs. A null style warns and sends nothing.
    void addWaveTextStyle(std::shared_ptr<WaveTextStyle> const& style);

    /// A layer ID already in use (by either kind) warns and answers the
    /// layer under it when it is of the asked kind, else none; nothing is
    /// sent then. The bridge reads the options when its command runs.
    std::shared_ptr<LabelLayer> addLabelLayer(std::shared_ptr<LabelLayerOptions> const& option);
    /// Only a label layer under that ID goes; its tables are emptied.
    void removeLabelLayer(std::string const& layerID);
    /// Every label layer goes, with one message also when there is none; LOD
    /// layers stay.
    void clearAllLabelLayers();
    /// The label layer under the ID; null when none is, or when it is a LOD
    /// layer.
    std::shared_ptr<LabelLayer> getLabelLayer(std::string const& layerID) const;

    /// As addLabelLayer, for a level-of-detail layer.
    std::shared_ptr<LodLabelLayer> addLodLabelLayer(std::shared_ptr<LodLabelLayerOptions> const& option);
    /// As removeLabelLayer, for a LOD layer.
    void removeLodLabelLayer(std::string const& layerID);
    /// As clearAllLabelLayers, for LOD layers; label layers stay.
    void clearAllLodLabelLayers();
    /// As getLabelLayer, for a LOD layer.
    std::shared_ptr<LodLabelLayer> getLodLabelLayer(std::string const& layerID) const;

    /// The layer under the ID, of either kind.
    std::shared_ptr<Layer> getLayer(std::string const& layerID) const;

    /// From a drop or key-frame effect, read now; another kind of effect
    /// makes none. An ID in use warns and answers the animator under it.
    std::shared_ptr<PoiAnimator> addPoiAnimator(std::string const& animatorID,
                                                std::shared_ptr<PoiAnimationEffect> const& effect);
    /// The animator loses its view: a host that keeps it reaches nothing.
    void removePoiAnimator(std::string const& animatorID);
    /// One message, also when there is no animator.
    void clearAllPoiAnimators();
    /// The animator under the ID; null when none is.
    std::shared_ptr<PoiAnimator> getPoiAnimator(std::string const& animatorID) const;

    /// Empties every layer's items and both tables and forgets the view; no
    /// message (the engine's view goes away on its own). Removed animators
    /// keep their view reference.
    void dispose();

private:
    friend class detail::Creation<LabelManager>;
    LabelManager(std::weak_ptr<ViewBase> view, std::shared_ptr<MapLabelManagerProtocol> manager);

    std::optional<std::string> viewName() const;
    template <class LayerKind, class Options>
    std::shared_ptr<LayerKind> addLayer(std::shared_ptr<Options> const& option);
    template <class LayerKind>
    bool takeLayer(std::string const& layerID);
    template <class LayerKind>
    void takeAllLayers();
    std::shared_ptr<PoiAnimator> keepAnimator(std::string const& animatorID);

    std::weak_ptr<ViewBase> view_;
    std::shared_ptr<MapLabelManagerProtocol> manager_;
    std::unordered_map<std::string, std::shared_ptr<Layer>> labelLayers_;
    std::unordered_map<std::string, std::shared_ptr<PoiAnimator>> poiAnimators_;
};

}  // namespace varmo::sdk
