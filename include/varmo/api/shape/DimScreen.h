#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "varmo/api/shape/PolygonShape.h"
#include "varmo/api/shape/Shape.h"
#include "varmo/api/shape/ShapeAnimator.h"
#include "varmo/api/shape/ShapeOptions.h"
#include "varmo/api/shape/ShapeTable.h"
#include "varmo/api/shape/ShapeTypes.h"
#include "varmo/api/view/SharedCreation.h"
#include "varmo/platform/Color.h"

namespace varmo::sdk {

class EngineInterfaceProtocol;
class MapDimScreenManagerProtocol;
class PolygonStyleSet;
class VarmoMap;

/// The dimming of one map view: a translucent colour over the whole view,
/// with highlight shapes (local and geographic polygons, in one table under
/// IDs unique across both kinds), polygon style sets of its own drawn above
/// it. Every change is one message to the dimming-screen bridge with the
/// view name last; the table and the properties change at once and reads
/// never ask the engine. Without a bridge, or once the view is gone, the
/// local part still happens and nothing is sent, so no completion is called.
/// Main thread only.
class DimScreen final {
public:
    /// Made by the map view, which then points it at itself (setMap). The
    /// view name is read from the map at each call; the one given here is
    /// not kept. An engine interface without a dimming-screen bridge (an
    /// unknown name, or a manager of another kind) leaves it without one.
    static std::shared_ptr<DimScreen> create(std::string const& viewName,
                                             EngineInterfaceProtocol& engineInterface);

    DimScreen(DimScreen const&) = delete;
    DimScreen& operator=(DimScreen const&) = delete;

    /// Registers a style set for the highlight shapes; the engine keeps the
    /// first set under an ID. A null set does nothing, without a warning.
    void addPolygonStyleSet(std::shared_ptr<PolygonStyleSet> const& styleSet);

    /// Adding one: invalid options, or an ID held by a shape of either kind,
    /// log a warning, hand none to `callback` at once and answer none.
    /// Otherwise the shape is stored, then sent; `callback` gets it once the
    /// engine holds it, and is not called if the shape is gone by then.
    ///
    /// Adding several: invalid entries, and entries whose ID a shape of the
    /// other kind holds, are skipped silently; an entry whose ID a shape of
    /// this kind holds hands that shape back and sends nothing. The new
    /// shapes go in one message. When nothing is new, `callback` gets none
    /// at once and the geographic kind answers none, the local kind the
    /// shapes it found (possibly none). Otherwise, once the engine holds them
    /// all, `callback` gets the answer's shapes that still exist: for the
    /// geographic kind none when none does, for the local kind no call then.
    ///
    /// Removing: only shapes of the operation's kind, whose views are
    /// cleared; removing several sends even an empty list, whose `callback`
    /// the bridge never calls. Showing and hiding send the held IDs of
    /// either kind.
    ///
    /// This one adds a geographic highlight polygon, hidden (show it with
    /// showHighlightMapPolygonShapes), under the options' shape ID or a
    /// made-up one ("zidedu_screen" and a counter). `callback` runs on the
    /// main thread in a later frame.
    std::shared_ptr<MapPolygonShape> addHighlightMapPolygonShape(
        std::shared_ptr<MapPolygonShapeOptions> const& options, ShapeCallback<MapPolygonShape> callback = {});
    /// Adds several in one message, each hidden, by the rules above.
    std::optional<ShapeList<MapPolygonShape>> addHighlightMapPolygonShapes(
        std::vector<std::shared_ptr<MapPolygonShapeOptions>> const& options,
        ShapeListCallback<MapPolygonShape> callback = {});
    /// The geographic highlight under the ID from the local table; null when
    /// none is.
    std::shared_ptr<MapPolygonShape> getHighlightMapPolygonShape(std::string const& shapeID) const;
    /// The geographic highlights under the IDs, in their order; none when
    /// not one is found.
    std::optional<ShapeList<MapPolygonShape>> getHighlightMapPolygonShapes(
        std::vector<std::string> const& shapeIDs) const;
    /// Every geographic highlight in the local table, in no set order.
    ShapeList<MapPolygonShape> getAllHighlightMapPolygonShapes() const;
    /// Removes the geographic highlight under the ID; `callback` runs once
    /// the engine dropped it, never for an ID not held.
    void removeHighlightMapPolygonShape(std::string const& shapeID, std::function<void()> callback = {});
    /// Removes the geographic highlights under the IDs in one message.
    void removeHighlightMapPolygonShapes(std::vector<std::string> const& shapeIDs,
                                         std::function<void()> callback = {});
    /// Shows or hides the highlights under the IDs (of either kind) the
    /// table holds; unknown IDs are left out.
    ///@{
    void showHighlightMapPolygonShapes(std::vector<std::string> const& shapeIDs);
    void hideHighlightMapPolygonShapes(std::vector<std::string> const& shapeIDs);
    ///@}

    /// The operations of the geographic kind above, for local highlight
    /// polygons (degree offsets from a base position).
    ///@{
    std::shared_ptr<PolygonShape> addHighlightPolygonShape(
        std::shared_ptr<PolygonShapeOptions> const& options, ShapeCallback<PolygonShape> callback = {});
    std::optional<ShapeList<PolygonShape>> addHighlightPolygonShapes(
        std::vector<std::shared_ptr<PolygonShapeOptions>> const& options,
        ShapeListCallback<PolygonShape> callback = {});
    std::shared_ptr<PolygonShape> getHighlightPolygonShape(std::string const& shapeID) const;
    std::optional<ShapeList<PolygonShape>> getHighlightPolygonShapes(
        std::vector<std::string> const& shapeIDs) const;
    ShapeList<PolygonShape> getAllHighlightPolygonShapes() const;
    void removeHighlightPolygonShape(std::string const& shapeID, std::function<void()> callback = {});
    void removeHighlightPolygonShapes(std::vector<std::string> const& shapeIDs,
                                      std::function<void()> callback = {});
    void showHighlightPolygonShapes(std::vector<std::string> const& shapeIDs);
    void hideHighlightPolygonShapes(std::vector<std::string> const& shapeIDs);
    ///@}

    /// Sends, then empties the table; the shapes keep their view and the ID
    /// counter goes on.
    void clearAllHighlightShapes();

    /// Whether the view is dimmed. Off at first; writing the value it holds
    /// sends nothing.
    ///@{
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    ///@}
    /// The dimming colour, its alpha the dimming's opacity. Black at 30 % at
    /// first; every write is sent, changed or not; the value is not checked.
    ///@{
    platform::Color color() const { return color_; }
    void setColor(platform::Color color);
    ///@}
    /// Which drawing the dimming lies over. 2 at first; every write is sent,
    /// raw; a cover set before the dimming is first used applies once it is.
    ///@{
    DimScreenCover cover() const { return cover_; }
    void setCover(DimScreenCover cover);
    ///@}

    /// Wave animators of the highlight shapes, made by the shape manager's
    /// rule: a held ID answers the held animator whatever the effect, an
    /// effect that is not a wave answers none. Their polygon adds go to the
    /// dimming-screen bridge; polyline adds do nothing.
    std::shared_ptr<ShapeAnimator> addShapeAnimator(std::string const& animatorID,
                                                    std::shared_ptr<ShapeAnimationEffect> const& effect);
    /// Sends, then clears the animator's view so its commands fall silent.
    void removeShapeAnimator(std::string const& animatorID);
    /// Clears every animator's view and empties the table, then sends, also
    /// when it was empty.
    void clearAllShapeAnimators();
    /// The animator under the ID; null when none is.
    std::shared_ptr<ShapeAnimator> getShapeAnimator(std::string const& animatorID) const;

    // --- For the map view ---------------------------------------------------
    /// The map view, held weakly: its name rides on every message and new
    /// shapes take it as their view. Null once it is gone.
    ///@{
    std::shared_ptr<VarmoMap> map() const { return map_.lock(); }
    void setMap(std::weak_ptr<VarmoMap> map) { map_ = std::move(map); }
    ///@}
    /// Empties the shape table without a message; the shapes keep their view.
    void removeAllItems();
    /// When the map view goes: drops the shapes, the animators and the bridge
    /// and forgets the map, without a message; from then on everything is
    /// local.
    void dispose();

private:
    friend class detail::Creation<DimScreen>;
    explicit DimScreen(std::shared_ptr<MapDimScreenManagerProtocol> manager);

    /// Runs `send(bridge, viewName)` when there is a bridge and the view
    /// lives.
    template <class Send>
    void send(Send&& send) const;

    template <class Handle, class Options>
    std::shared_ptr<Handle> addOne(std::shared_ptr<Options> const& options, ShapeCallback<Handle> callback);
    template <class Handle, class Options>
    std::optional<ShapeList<Handle>> addSeveral(std::vector<std::shared_ptr<Options>> const& options,
                                                ShapeListCallback<Handle> callback);
    template <class Handle>
    void removeOne(std::string const& shapeID, std::function<void()> callback);
    template <class Handle>
    void removeSeveral(std::vector<std::string> const& shapeIDs, std::function<void()> callback);
    void showOrHide(bool show, std::vector<std::string> const& shapeIDs);

    detail::ShapeTable shapes_{"zidedu_screen"};
    platform::Color color_{0.0, 0.0, 0.0, 0.3};
    DimScreenCover cover_{2};
    bool enabled_ = false;
    detail::ShapeAnimatorTable shapeAnimators_{true};
    std::weak_ptr<VarmoMap> map_;
    std::shared_ptr<MapDimScreenManagerProtocol> manager_;
};

}  // namespace varmo::sdk
