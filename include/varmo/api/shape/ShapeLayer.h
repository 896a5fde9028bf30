#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "varmo/api/shape/PolygonShape.h"
#include "varmo/api/shape/PolylineShape.h"
#include "varmo/api/shape/Shape.h"
#include "varmo/api/shape/ShapeOptions.h"
#include "varmo/api/shape/ShapeTable.h"
#include "varmo/api/view/Layer.h"
#include "varmo/api/view/SharedCreation.h"

namespace varmo::sdk {

class MapVectorShapeManagerProtocol;
class VarmoMap;

/// The host's shapes of one engine shape layer, of the four kinds side by
/// side under IDs unique across the kinds. Each request checks the options,
/// settles the shape ID, keeps the shape object in the layer's table, then
/// sends one message to the vector shape bridge with the layer ID and the
/// view name last. The table changes at once and the engine follows in its
/// next frame. A layer without a bridge, or whose view is gone, still keeps
/// its table but sends nothing and calls no completion. Main thread only.
class ShapeLayer final : public Layer {
public:
    /// Made by the shape manager, which then attaches it (setMap,
    /// setManager); a layer made otherwise keeps its shapes locally.
    static std::shared_ptr<ShapeLayer> create(std::string layerID, std::int64_t zOrder);

    // --- Layer ------------------------------------------------------------
    // Empties the table without a message; the engine keeps the shapes and
    // the host's shape objects keep their view.
    void removeAllItems() override;
    /// Asked of the bridge at every read; false without a bridge or view.
    bool visible() const override;
    /// Sent to the bridge; nothing happens without a bridge or view.
    void setVisible(bool visible) override;
    /// The ID the layer was made with; never none.
    std::optional<std::string> layerID() const override { return layerID_; }
    /// The stored drawing order (higher draws above); never none.
    std::optional<std::int64_t> zOrder() const override { return zOrder_; }
    /// Changes only the stored value: the engine layer keeps the drawing
    /// order it was made with.
    void setZOrder(std::int64_t zOrder) override { zOrder_ = zOrder; }

    // --- Whole layer -----------------------------------------------------
    /// Shows or hides every polygon shape (both kinds) the engine holds in
    /// this layer, in one message; shapes added later start hidden still.
    ///@{
    void showAllPolygonShapes();
    void hideAllPolygonShapes();
    ///@}
    /// Shows or hides every polyline shape (both kinds) the engine holds in
    /// this layer, in one message.
    ///@{
    void showAllPolylineShapes();
    void hideAllPolylineShapes();
    ///@}
    /// Shows or hides every shape the engine holds in this layer, in one
    /// message.
    ///@{
    void showAllShapes();
    void hideAllShapes();
    ///@}
    /// Sends one message, then empties the table; the ID counter goes on.
    void clearAllShapes();

    // --- Per kind ----------------------------------------------------------
    // A new shape starts hidden, as a POI does (a route or an information
    // window is drawn as soon as it is added): it is drawn once shown
    // (the show call of its kind, or showAllShapes).
    //
    // Adding one: invalid options, or an ID held by a shape of any kind,
    // log a warning, hand none to `callback` at once and answer none.
    // Otherwise the shape is stored, then sent; `callback` gets it once the
    // engine holds it (none if the shape is gone by then).
    //
    // Adding several: invalid entries, and entries whose ID a shape of
    // another kind holds, are skipped silently; an entry whose ID a shape of
    // this kind holds hands that shape back and sends nothing. The new
    // shapes go in one message. When nothing is new, `callback` gets nothing
    // at once and the answer is nothing. Otherwise `callback` gets the shapes
    // of the answer that still exist once the engine holds them all
    // (nothing when none exists, except an empty list for MapPolygonShape).
    //
    // Removing: only shapes of the operation's kind, whose views are
    // cleared; removing several sends even an empty list, whose `callback`
    // the bridge never calls. Showing and hiding send the held IDs of any
    // kind with the operation's shape type. The getters ask nothing.

    /// Adds a geographic polygon shape, hidden. The options' shape ID, or
    /// one made up ("ags", the layer ID and a counter that never goes back)
    /// when they carry none. Invalid options or an ID in use: a warning,
    /// none to `callback` at once and none answered. `callback` runs on the
    /// main thread in a later frame, once the engine holds the shape.
    std::shared_ptr<MapPolygonShape> addMapPolygonShape(
        std::shared_ptr<MapPolygonShapeOptions> const& options, ShapeCallback<MapPolygonShape> callback = {});
    /// Adds several in one message, each hidden. Invalid entries and IDs a
    /// shape of another kind holds are skipped without a word; an ID a shape
    /// of this kind holds answers that shape and sends nothing for it. The
    /// answer, in input order, holds the new and the found shapes; none,
    /// with none to `callback` at once, when nothing is new. `callback` gets
    /// the shapes of the answer still alive once the engine holds them all;
    /// when none is, an empty list for MapPolygonShape, none for the other
    /// kinds.
    std::optional<ShapeList<MapPolygonShape>> addMapPolygonShapes(
        std::vector<std::shared_ptr<MapPolygonShapeOptions>> const& options,
        ShapeListCallback<MapPolygonShape> callback = {});
    /// Removes the shape of this kind under the ID and clears its view;
    /// `callback` runs once the engine dropped it. An unknown ID, or one of
    /// another kind: nothing, and `callback` is never called.
    void removeMapPolygonShape(std::string const& shapeID, std::function<void()> callback = {});
    /// Removes the shapes of this kind under the IDs in one message (sent
    /// even when none is held, and `callback` is then never called).
    void removeMapPolygonShapes(std::vector<std::string> const& shapeIDs,
                                std::function<void()> callback = {});
    /// Shows or hides the shapes under the IDs the layer holds; unknown IDs
    /// are left out.
    ///@{
    void showMapPolygonShapes(std::vector<std::string> const& shapeIDs);
    void hideMapPolygonShapes(std::vector<std::string> const& shapeIDs);
    ///@}
    /// The shape of this kind under the ID from the local table; null when
    /// none is.
    std::shared_ptr<MapPolygonShape> getMapPolygonShape(std::string const& shapeID) const;
    /// The shapes of this kind under the IDs, in their order; none when not
    /// one is found.
    std::optional<ShapeList<MapPolygonShape>> getMapPolygonShapes(
        std::vector<std::string> const& shapeIDs) const;
    /// Every shape of this kind in the local table, in no set order.
    ShapeList<MapPolygonShape> getAllMapPolygonShapes() const;

    /// The MapPolygonShape operations of the same names, for polygons of
    /// degree offsets from a base position (PolygonShapeOptions).
    ///@{

    std::shared_ptr<PolygonShape> addPolygonShape(std::shared_ptr<PolygonShapeOptions> const& options,
                                                  ShapeCallback<PolygonShape> callback = {});
    std::optional<ShapeList<PolygonShape>> addPolygonShapes(
        std::vector<std::shared_ptr<PolygonShapeOptions>> const& options,
        ShapeListCallback<PolygonShape> callback = {});
    void removePolygonShape(std::string const& shapeID, std::function<void()> callback = {});
    void removePolygonShapes(std::vector<std::string> const& shapeIDs, std::function<void()> callback = {});
    void showPolygonShapes(std::vector<std::string> const& shapeIDs);
    void hidePolygonShapes(std::vector<std::string> const& shapeIDs);
    std::shared_ptr<PolygonShape> getPolygonShape(std::string const& shapeID) const;
    std::optional<ShapeList<PolygonShape>> getPolygonShapes(std::vector<std::string> const& shapeIDs) const;
    ShapeList<PolygonShape> getAllPolygonShapes() const;
    ///@}

    /// The MapPolygonShape operations of the same names, for geographic
    /// polylines.
    ///@{
    std::shared_ptr<MapPolylineShape> addMapPolylineShape(
        std::shared_ptr<MapPolylineShapeOptions> const& options,
        ShapeCallback<MapPolylineShape> callback = {});
    std::optional<ShapeList<MapPolylineShape>> addMapPolylineShapes(
        std::vector<std::shared_ptr<MapPolylineShapeOptions>> const& options,
        ShapeListCallback<MapPolylineShape> callback = {});
    void removeMapPolylineShape(std::string const& shapeID, std::function<void()> callback = {});
    void removeMapPolylineShapes(std::vector<std::string> const& shapeIDs,
                                 std::function<void()> callback = {});
    void showMapPolylineShapes(std::vector<std::string> const& shapeIDs);
    void hideMapPolylineShapes(std::vector<std::string> const& shapeIDs);
    std::shared_ptr<MapPolylineShape> getMapPolylineShape(std::string const& shapeID) const;
    std::optional<ShapeList<MapPolylineShape>> getMapPolylineShapes(
        std::vector<std::string> const& shapeIDs) const;
    ShapeList<MapPolylineShape> getAllMapPolylineShapes() const;
    ///@}

    /// The MapPolygonShape operations of the same names, for polylines of
    /// degree offsets from a base position (PolylineShapeOptions).
    ///@{
    std::shared_ptr<PolylineShape> addPolylineShape(std::shared_ptr<PolylineShapeOptions> const& options,
                                                    ShapeCallback<PolylineShape> callback = {});
    std::optional<ShapeList<PolylineShape>> addPolylineShapes(
        std::vector<std::shared_ptr<PolylineShapeOptions>> const& options,
        ShapeListCallback<PolylineShape> callback = {});
    void removePolylineShape(std::string const& shapeID, std::function<void()> callback = {});
    void removePolylineShapes(std::vector<std::string> const& shapeIDs, std::function<void()> callback = {});
    void showPolylineShapes(std::vector<std::string> const& shapeIDs);
    void hidePolylineShapes(std::vector<std::string> const& shapeIDs);
    std::shared_ptr<PolylineShape> getPolylineShape(std::string const& shapeID) const;
    std::optional<ShapeList<PolylineShape>> getPolylineShapes(std::vector<std::string> const& shapeIDs) const;
    ShapeList<PolylineShape> getAllPolylineShapes() const;
    ///@}

    // --- Attachment, for the shape manager -----------------------------------
    /// The vector shape bridge the messages go to; null until set.
    ///@{
    std::shared_ptr<MapVectorShapeManagerProtocol> const& manager() const { return manager_; }
    void setManager(std::shared_ptr<MapVectorShapeManagerProtocol> manager);
    ///@}
    /// Held weakly: the view name of every message is read from it at the
    /// call, and each new shape gets it as its view. Null once the view is
    /// gone.
    ///@{
    std::shared_ptr<VarmoMap> map() const { return map_.lock(); }
    void setMap(std::weak_ptr<VarmoMap> map);
    ///@}

private:
    friend class detail::Creation<ShapeLayer>;
    ShapeLayer(std::string layerID, std::int64_t zOrder);

    /// Runs `send(bridge, viewName)` when the layer has a bridge and its view
    /// lives; answers whether it ran.
    template <class Send>
    bool send(Send&& send) const;

    template <class Handle, class Options>
    std::shared_ptr<Handle> addOne(std::shared_ptr<Options> const& options, ShapeCallback<Handle> callback);
    template <class Handle, class Options>
    std::optional<ShapeList<Handle>> addSeveral(std::vector<std::shared_ptr<Options>> const& options,
                                                ShapeListCallback<Handle> callback);
    template <class Handle>
    void removeOne(std::string const& shapeID, std::function<void()> callback);
    template <class Handle>
    void removeSeveral(std::vector<std::string> const& shapeIDs, std::function<void()> callback);
    void showOrHide(bool show, ShapeType shapeType, std::vector<std::string> const& shapeIDs);

    std::string layerID_;
    std::int64_t zOrder_;
    detail::ShapeTable shapes_;
    std::shared_ptr<MapVectorShapeManagerProtocol> manager_;
    std::weak_ptr<VarmoMap> map_;
};

}  // namespace varmo::sdk
