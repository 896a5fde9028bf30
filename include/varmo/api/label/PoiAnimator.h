#pragma once

#include <memory>
#include <string>
#include <vector>

#include "varmo/api/label/LabelItemBase.h"
#include "varmo/api/protocol/MapLabelManagerProtocol.h"
#include "varmo/api/view/SharedCreation.h"
#include "varmo/api/view/ViewAnimator.h"

namespace varmo::sdk {

class Poi;
class ViewBase;

/// A host's handle to a POI animator of a map view, made by the view's label
/// manager: it adds POIs, starts and stops the engine's animation and reports
/// its stop. Each operation is one message to the label bridge; once the view
/// is gone (or the manager removed the animator) the messages go nowhere and
/// isStart reads false.
class PoiAnimator final : public detail::ViewAnimator<PoiAnimator, MapLabelManagerProtocol, &detail::labelBridgeOf> {
public:
    /// Made by the label manager (LabelManager::addPoiAnimator).
    static std::shared_ptr<PoiAnimator> create(std::weak_ptr<ViewBase> view, std::string animatorID);

    /// Ignored by the engine while the animation runs, with one warning per
    /// call. Empty entries are left out. Only POIs of label layers can be
    /// animated; the start shows them, and the stop empties the animator's
    /// list. An effect that removes its POIs at the stop takes them out of
    /// their layers, the layers' tables too (getPoi answers null, the ID is
    /// free again).
    ///@{
    void addPoi(std::shared_ptr<Poi> const& poi);
    void addPois(std::vector<std::shared_ptr<Poi>> const& pois);
    ///@}
    /// Empties the engine animator's list (ignored while it runs); the POIs
    /// stay in their layers.
    void clearAllPois();

private:
    friend class detail::Creation<PoiAnimator>;
    using ViewAnimator::ViewAnimator;
};

}  // namespace varmo::sdk
