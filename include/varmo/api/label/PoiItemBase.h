#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "varmo/api/label/LabelItemBase.h"
#include "varmo/api/label/LabelTypes.h"
#include "varmo/api/view/EventParams.h"
#include "varmo/api/view/QMEvent.h"

namespace varmo::sdk {

class PoiBadge;
class PoiText;

namespace detail {

/// What a POI and a level-of-detail POI share: showing, styles and texts,
/// badges, rank, tap reporting and the tap event. Each operation is one
/// message to the label bridge carrying the item's layer type.
class PoiItemBase : public LabelItemBase {
public:
    /// Empties the tap event before anything else goes.
    ~PoiItemBase() override;

    void show() override;
    void hide() override;
    void changeStyle(std::string const& styleID, bool enableTransition) override;
    bool isShow() const override;

    /// Shows the POI and moves the camera until it is in view. A given
    /// callback joins the view's camera-callback queue and runs when that
    /// move ends; it is queued only when the message goes out.
    void showWithAutoMove(std::function<void()> callback);
    /// Replaces the text lines and the style; the list travels unchecked.
    void changeTextAndStyle(std::vector<std::shared_ptr<PoiText>> const& texts, std::string const& styleID,
                            bool enableTransition);

    /// Badges added through this object are remembered by ID, whether or not
    /// the message then reaches a bridge; the operations that name a badge ID
    /// consult that record first. An added badge is shown at once, over the
    /// POI's icon where its offset says.
    void addBadge(std::shared_ptr<PoiBadge> const& badge);
    /// Sends, in list order, the badges whose IDs were not recorded before
    /// the call (two new badges of one ID are both sent).
    void addBadges(std::vector<std::shared_ptr<PoiBadge>> const& badges);
    void removeBadge(std::string const& badgeID);
    /// Sends nothing until a badge was added through this object.
    void removeAllBadge();
    void showBadge(std::string const& badgeID);
    void hideBadge(std::string const& badgeID);
    /// Send the recorded IDs of the list, in order; nothing when none is.
    void showBadges(std::vector<std::string> const& badgeIDs);
    void hideBadges(std::vector<std::string> const& badgeIDs);
    /// The badges the POI's style defines, addressed without a check.
    void showStyleBadge(std::string const& badgeID);
    void hideStyleBadge(std::string const& badgeID);
    void showAllStyleBadges();
    void hideAllStyleBadges();

    /// Engine-backed: every read asks the bridge, every write sends. Without
    /// a view or label bridge a read answers 0 or false.
    std::int64_t rank() const;
    void setRank(std::int64_t rank);
    bool clickable() const;
    void setClickable(bool clickable);

    /// Tap handlers run on `target`, held weakly, in add order.
    template <class U>
    std::shared_ptr<DisposableEventHandler> addPoiTappedEventHandler(
        std::shared_ptr<U> const& target,
        std::type_identity_t<std::function<void(U&, PoiInteractionEventParam const&)>> handler) {
        return poiTappedEvent_.addHandler<U>(target, std::move(handler));
    }
    template <class U>
    std::shared_ptr<DisposableEventHandler> addPoiTappedEventHandler(
        std::shared_ptr<U> const& target, void (std::type_identity_t<U>::*member)(PoiInteractionEventParam const&)) {
        return poiTappedEvent_.addHandler<U>(target, member);
    }
    /// Called by the map view for a tap the engine reports on this item.
    void onPoiTapped(PoiInteractionEventParam const& param);

protected:
    /// Whether badge requests the record refuses are reported: a POI warns
    /// (and its addBadge honours badgeAddable), a LOD POI ignores them.
    enum class BadgeChecks { Reported, Silent };

    PoiItemBase(std::string layerID, std::string itemID, bool badgeAddable, std::weak_ptr<ViewBase> view,
                LabelLayerType layerType, BadgeChecks checks);

private:
    bool recorded(std::string const& badgeID) const;
    /// The warning for a refused badge request, when this kind reports them.
    void report(std::string const& message) const;
    void sendBadgeIDs(void (MapLabelManagerProtocol::*message)(std::vector<std::string> const&, std::string const&,
                                                               std::string const&, LabelLayerType,
                                                               std::string const&),
                      std::vector<std::string> const& badgeIDs) const;
    void showOrHideBadge(std::string const& badgeID, bool show);
    void showOrHideBadges(std::vector<std::string> const& badgeIDs, bool show);

    // Made with the first badge: most POIs have none.
    std::unique_ptr<std::set<std::string>> badgeIDs_;
    bool badgeAddable_;
    LabelLayerType layerType_;
    BadgeChecks checks_;
    QMEvent<PoiInteractionEventParam> poiTappedEvent_;
};

}  // namespace detail
}  // namespace varmo::sdk
