/*
 * Holds the shapes of one map layer as local handles and passes changes on to the engine bridge.
 * Calls that message the bridge must first be admitted by MainThread, work on the collection
 * shapes_ where ids or handles are involved, and leave through send, which reaches the bridge only
 * while a manager is set and the map is alive. The four shape kinds share the templates addOne,
 * addSeveral, removeOne and removeSeveral; LayerKind supplies what differs, and a macro at the end
 * stamps out the public methods. Without a map or manager the local bookkeeping still runs, but
 * nothing is sent.
 */
#include "varmo/api/shape/ShapeLayer.h"

#include <string>
#include <type_traits>
#include <utility>

#include "varmo/api/protocol/MapVectorShapeManagerProtocol.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/platform/MainThread.h"

namespace varmo::sdk {

namespace {

using Completion = MapVectorShapeManagerProtocol::Completion;

// What differs between the four kinds of a layer: the options, the name in
// the warnings, the shape type of the messages, how a shape is made and
// which create message carries it.
template <class Handle>
struct LayerKind;

// The primary template is only declared, so using a kind that has no specialization fails to
// compile. A new kind needs the same members as this one, because addOne, addSeveral, removeOne
// and removeSeveral reach them by name. Here the options are passed to the handle as well as to
// the create message.
template <>
struct LayerKind<PolygonShape> {
    using Options = PolygonShapeOptions;
    static constexpr char kName[] = "PolygonShape";
    // The two method names are spelled out for the thread check in addOne and addSeveral, which
    // serve all kinds and cannot know by themselves which public method was called. They have to
    // follow the names that the macro at the end generates.
    static constexpr char kAdd[] = "ShapeLayer::addPolygonShape";
    static constexpr char kAddSeveral[] = "ShapeLayer::addPolygonShapes";
    static constexpr ShapeType kType = ShapeType::Polygon;
    static std::shared_ptr<PolygonShape> make(std::string const& layerID, std::string id,
                                              std::shared_ptr<Options> const& options) {
        return PolygonShape::create(layerID, std::move(id), options);
    }
    static void create(MapVectorShapeManagerProtocol& bridge, std::vector<std::string> const& ids,
                       std::vector<std::shared_ptr<Options>> const& options, std::string const& layerID,
                       Completion done, std::string const& viewName) {
        bridge.createPolygonShapes(ids, options, layerID, std::move(done), viewName);
    }
};

// Shares ShapeType::Polygon with PolygonShape, so messages that carry only ids and a type do not
// tell the two polygon kinds apart. The separate create message does.
template <>
struct LayerKind<MapPolygonShape> {
    using Options = MapPolygonShapeOptions;
    static constexpr char kName[] = "MapPolygonShape";
    static constexpr char kAdd[] = "ShapeLayer::addMapPolygonShape";
    static constexpr char kAddSeveral[] = "ShapeLayer::addMapPolygonShapes";
    static constexpr ShapeType kType = ShapeType::Polygon;
    static std::shared_ptr<MapPolygonShape> make(std::string const& layerID, std::string id,
                                                 std::shared_ptr<Options> const&) {
        // The handle is built from the two ids alone, which is why the options parameter has no
        // name. It stays in the signature so that addOne and addSeveral can call make the same way
        // for each kind; the options reach the bridge through create.
        return MapPolygonShape::create(layerID, std::move(id));
    }
    static void create(MapVectorShapeManagerProtocol& bridge, std::vector<std::string> const& ids,
                       std::vector<std::shared_ptr<Options>> const& options, std::string const& layerID,
                       Completion done, std::string const& viewName) {
        bridge.createMapPolygonShapes(ids, options, layerID, std::move(done), viewName);
    }
};

// Like PolygonShape, this kind hands its options to the new handle; it differs in the type,
// Polyline, and in the bridge call that creates it.
template <>
struct LayerKind<PolylineShape> {
    using Options = PolylineShapeOptions;
    static constexpr char kName[] = "PolylineShape";
    static constexpr char kAdd[] = "ShapeLayer::addPolylineShape";
    static constexpr char kAddSeveral[] = "ShapeLayer::addPolylineShapes";
    static constexpr ShapeType kType = ShapeType::Polyline;
    static std::shared_ptr<PolylineShape> make(std::string const& layerID, std::string id,
                                               std::shared_ptr<Options> const& options) {
        return PolylineShape::create(layerID, std::move(id), options);
    }
    static void create(MapVectorShapeManagerProtocol& bridge, std::vector<std::string> const& ids,
                       std::vector<std::shared_ptr<Options>> const& options, std::string const& layerID,
                       Completion done, std::string const& viewName) {
        bridge.createPolylineShapes(ids, options, layerID, std::move(done), viewName);
    }
};

// Pairs the Polyline type with a handle made without options, as MapPolygonShape does for
// polygons.
template <>
struct LayerKind<MapPolylineShape> {
    using Options = MapPolylineShapeOptions;
    static constexpr char kName[] = "MapPolylineShape";
    static constexpr char kAdd[] = "ShapeLayer::addMapPolylineShape";
    static constexpr char kAddSeveral[] = "ShapeLayer::addMapPolylineShapes";
    static constexpr ShapeType kType = ShapeType::Polyline;
    static std::shared_ptr<MapPolylineShape> make(std::string const& layerID, std::string id,
                                                  std::shared_ptr<Options> const&) {
        return MapPolylineShape::create(layerID, std::move(id));
    }
    static void create(MapVectorShapeManagerProtocol& bridge, std::vector<std::string> const& ids,
                       std::vector<std::shared_ptr<Options>> const& options, std::string const& layerID,
                       Completion done, std::string const& viewName) {
        bridge.createMapPolylineShapes(ids, options, layerID, std::move(done), viewName);
    }
};

}  // namespace

// The collection's string is built from the member layerID_, not from the parameter, which has
// already been moved from. This relies on layerID_ being declared before shapes_ in the class,
// since members are initialized in declaration order. A layer named "roads" gives its collection
// "agsroads".
ShapeLayer::ShapeLayer(std::string layerID, std::int64_t zOrder)
    : layerID_(std::move(layerID)), zOrder_(zOrder), shapes_("ags" + layerID_) {}

std::shared_ptr<ShapeLayer> ShapeLayer::create(std::string layerID, std::int64_t zOrder) {
    return detail::Creation<ShapeLayer>::make(std::move(layerID), zOrder);
}

// A null manager is accepted and turns send into a no-op, so a layer can live without an engine
// bridge.
void ShapeLayer::setManager(std::shared_ptr<MapVectorShapeManagerProtocol> manager) {
    manager_ = std::move(manager);
}

// The map is held weakly, so a layer does not keep it alive. Passing an empty pointer cuts the
// layer off from the bridge even though manager_ stays set; ShapeManager does this when it removes
// a layer or is disposed.
void ShapeLayer::setMap(std::weak_ptr<VarmoMap> map) {
    map_ = std::move(map);
}

// Single way out to the bridge. It calls the functor at most once and synchronously, with the
// manager and the map's view name, and returns whether it was called. The callers here rely on
// both: their lambdas capture locals by reference and some move a callback out of them.
template <class Send>
bool ShapeLayer::send(Send&& send) const {
    if (!manager_) {
        return false;
    }
    // The locked pointer is kept in a local so that the map cannot be destroyed while the functor
    // runs.
    auto const map = map_.lock();
    if (!map) {
        return false;
    }
    std::forward<Send>(send)(*manager_, map->viewName());
    return true;
}

// --- Layer ---------------------------------------------------------------------

void ShapeLayer::removeAllItems() {
    // Clears the local collection only: there is no thread check and no message from here.
    // ShapeManager uses it while taking a layer down; clearAllShapes is the variant that also
    // tells the bridge.
    shapes_.clear();
}

// Visibility is not stored in the layer but asked from the bridge on each call. The result is
// false as well when the thread check refuses or when there is no manager or map, so false does
// not prove that the layer was hidden.
bool ShapeLayer::visible() const {
    if (!platform::MainThread::admits("ShapeLayer::visible")) {
        return {};
    }
    bool visible = false;
    send([&](MapVectorShapeManagerProtocol& bridge, std::string const& viewName) {
        visible = bridge.getShapeLayerVisible(layerID_, viewName);
    });
    return visible;
}

// Keeps no local copy of the flag. When send finds no manager or map, the request is dropped and
// is not repeated later.
void ShapeLayer::setVisible(bool visible) {
    if (!platform::MainThread::admits("ShapeLayer::setVisible")) {
        return;
    }
    send([&](MapVectorShapeManagerProtocol& bridge, std::string const& viewName) {
        bridge.setShapeLayerVisible(visible, layerID_, viewName);
    });
}

// --- Whole layer -------------------------------------------------------------------

void ShapeLayer::showAllPolygonShapes() {
    // The whole-layer show and hide calls name just the layer and the view. They send no ids and
    // leave shapes_ untouched, so the bridge decides which shapes are affected.
    if (!platform::MainThread::admits("ShapeLayer::showAllPolygonShapes")) {
        return;
    }
    send([&](auto& bridge, std::string const& viewName) { bridge.showAllPolygonShapes(layerID_, viewName); });
}

void ShapeLayer::hideAllPolygonShapes() {
    if (!platform::MainThread::admits("ShapeLayer::hideAllPolygonShapes")) {
        return;
    }
    send([&](auto& bridge, std::string const& viewName) { bridge.hideAllPolygonShapes(layerID_, viewName); });
}

void ShapeLayer::showAllPolylineShapes() {
    if (!platform::MainThread::admits("ShapeLayer::showAllPolylineShapes")) {
        return;
    }
    send(
        [&](auto& bridge, std::string const& viewName) { bridge.showAllPolylineShapes(layerID_, viewName); });
}

void ShapeLayer::hideAllPolylineShapes() {
    if (!platform::MainThread::admits("ShapeLayer::hideAllPolylineShapes")) {
        return;
    }
    send(
        [&](auto& bridge, std::string const& viewName) { bridge.hideAllPolylineShapes(layerID_, viewName); });
}

void ShapeLayer::showAllShapes() {
    if (!platform::MainThread::admits("ShapeLayer::showAllShapes")) {
        return;
    }
    send([&](auto& bridge, std::string const& viewName) { bridge.showAllShapes(layerID_, viewName); });
}

void ShapeLayer::hideAllShapes() {
    if (!platform::MainThread::admits("ShapeLayer::hideAllShapes")) {
        return;
    }
    send([&](auto& bridge, std::string const& viewName) { bridge.hideAllShapes(layerID_, viewName); });
}

// Empties both sides: the bridge is told first, then the local handles are dropped.
void ShapeLayer::clearAllShapes() {
    if (!platform::MainThread::admits("ShapeLayer::clearAllShapes")) {
        return;
    }
    send([&](auto& bridge, std::string const& viewName) { bridge.clearAllShapes(layerID_, viewName); });
    // Runs whatever send returned, so the layer ends up empty locally even when there was no
    // bridge to tell.
    shapes_.clear();
}

// --- The four kinds alike -------------------------------------------------------------

template <class Handle, class Options>
std::shared_ptr<Handle> ShapeLayer::addOne(std::shared_ptr<Options> const& options,
                                           ShapeCallback<Handle> callback) {
    // The thread check comes before anything is registered, so a refused call leaves the
    // collection as it was. It uses the kind's own method name, since this template serves four
    // public methods.
    if (!platform::MainThread::admits(LayerKind<Handle>::kAdd)) {
        return nullptr;
    }
    using Kind = LayerKind<Handle>;
    // The collection settles the id and calls the lambda to build the handle for it. The callback
    // is passed along uncommitted here and moved only further down, after the shape is known to
    // exist.
    auto shape =
        shapes_.addOne<Handle>(options, Kind::kName, callback, [&](std::string const& id, auto const& o) {
            auto made = Kind::make(layerID_, id, o);
            // The handle gets the layer's weak map pointer as it stands now. Since this is a copy,
            // a later setMap on the layer does not alter it.
            made->setView(map_);
            return made;
        });
    if (!shape) {
        return nullptr;
    }

    // Stays empty when the caller gave no callback, so the bridge receives an empty Completion in
    // that case.
    Completion done;
    if (callback) {
        // The completion holds the shape weakly, so a pending answer does not keep a removed shape
        // alive. If the last owner has let go by the time it runs, lock gives null and the
        // callback receives a null handle.
        done = [weak = std::weak_ptr<Handle>(shape), callback = std::move(callback)] {
            callback(weak.lock());
        };
    }
    // The bridge call takes lists, so the single id and its options travel as lists of one. If
    // nothing can be sent, the shape still stays in the collection and is returned, but done is
    // not run.
    send([&](MapVectorShapeManagerProtocol& bridge, std::string const& viewName) {
        Kind::create(bridge, {shape->shapeID()}, {options}, layerID_, std::move(done), viewName);
    });
    return shape;
}

// Batch form of addOne: one pass over the options, one create message, and one callback for the
// whole batch rather than one per shape.
template <class Handle, class Options>
std::optional<ShapeList<Handle>> ShapeLayer::addSeveral(std::vector<std::shared_ptr<Options>> const& options,
                                                        ShapeListCallback<Handle> callback) {
    if (!platform::MainThread::admits(LayerKind<Handle>::kAddSeveral)) {
        return std::nullopt;
    }
    using Kind = LayerKind<Handle>;
    // The batch brings back three things used below: ids and options for the create message, and
    // result, the handles for the caller. Sending batch.options instead of the argument keeps the
    // message to what the collection admitted.
    auto batch =
        shapes_.admitBatch<Handle>(options, Kind::kName, [&](std::string const& id, std::shared_ptr<Options> const& o) {
            auto shape = Kind::make(layerID_, id, o);
            shape->setView(map_);
            return shape;
        });
    // With nothing admitted there is no message whose completion could answer, so the callback is
    // run here, before the method returns. Callers must therefore expect it either during the call
    // or later.
    if (batch.ids.empty()) {
        if (callback) {
            callback(std::nullopt);
        }
        return std::nullopt;
    }

    Completion done;
    if (callback) {
        // Weak references are taken from batch.result while it is still filled; the return
        // statement below moves it away.
        done = [weak = detail::weakly(batch.result), callback = std::move(callback)] {
            auto alive = detail::stillAlive(weak);
            // Only the geographic polygon kind hands an empty list over.
            if (alive.empty() && !std::is_same_v<Handle, MapPolygonShape>) {
                // As an example, if all handles of a batch are gone before the bridge answers,
                // PolygonShape callers get no list at all, whereas MapPolygonShape callers get a
                // list of size 0.
                callback(std::nullopt);
            } else {
                callback(std::move(alive));
            }
        };
    }
    send([&](MapVectorShapeManagerProtocol& bridge, std::string const& viewName) {
        Kind::create(bridge, batch.ids, batch.options, layerID_, std::move(done), viewName);
    });
    // The explicit move is needed because batch.result is a member of a local, not a local itself,
    // so a plain return would copy the list.
    return std::move(batch.result);
}

// The message is handed to the collection as a continuation, which leaves it to the collection
// whether to run it. The lambda moves the callback out, so it is good for one run only.
template <class Handle>
void ShapeLayer::removeOne(std::string const& shapeID, std::function<void()> callback) {
    shapes_.removeOne<Handle>(shapeID, [&] {
        send([&](MapVectorShapeManagerProtocol& bridge, std::string const& viewName) {
            bridge.removeShapes({shapeID}, LayerKind<Handle>::kType, layerID_, std::move(callback), viewName);
        });
    });
}

// The handles leave the collection first, and the message then names the ids that takeOutEach
// returned rather than those asked for. There is no test for an empty list: the message still goes
// out, carrying the callback with it.
template <class Handle>
void ShapeLayer::removeSeveral(std::vector<std::string> const& shapeIDs, std::function<void()> callback) {
    auto const removed = shapes_.takeOutEach<Handle>(shapeIDs);
    send([&](MapVectorShapeManagerProtocol& bridge, std::string const& viewName) {
        bridge.removeShapes(removed, LayerKind<Handle>::kType, layerID_, std::move(callback), viewName);
    });
}

// Common body of the show and hide methods. The ids are narrowed to what the collection reports as
// held, without naming a kind; only shapeType tells the bridge which sort is meant. An empty
// result is sent too.
void ShapeLayer::showOrHide(bool show, ShapeType shapeType, std::vector<std::string> const& shapeIDs) {
    auto const held = shapes_.held(shapeIDs);
    send([&](MapVectorShapeManagerProtocol& bridge, std::string const& viewName) {
        if (show) {
            bridge.showShapes(held, shapeType, layerID_, viewName);
        } else {
            bridge.hideShapes(held, shapeType, layerID_, viewName);
        }
    });
}

// --- Per kind ------------------------------------------------------------------------

#define VARMO_SHAPE_LAYER_KIND(Kind, kType)                                                             \
    std::shared_ptr<Kind> ShapeLayer::add##Kind(std::shared_ptr<Kind##Options> const& options,          \
                                                ShapeCallback<Kind> callback) {                         \
        return addOne<Kind>(options, std::move(callback));                                              \
    }                                                                                                   \
    std::optional<ShapeList<Kind>> ShapeLayer::add##Kind##s(                                            \
        std::vector<std::shared_ptr<Kind##Options>> const& options, ShapeListCallback<Kind> callback) { \
        return addSeveral<Kind>(options, std::move(callback));                                          \
    }                                                                                                   \
    void ShapeLayer::remove##Kind(std::string const& shapeID, std::function<void()> callback) {         \
        if (!platform::MainThread::admits("ShapeLayer::remove" #Kind)) {                                \
            return;                                                                                     \
        }                                                                                               \
        removeOne<Kind>(shapeID, std::move(callback));                                                  \
    }                                                                                                   \
    void ShapeLayer::remove##Kind##s(std::vector<std::string> const& shapeIDs,                          \
                                     std::function<void()> callback) {                                  \
        if (!platform::MainThread::admits("ShapeLayer::remove" #Kind "s")) {                            \
            return;                                                                                     \
        }                                                                                               \
        removeSeveral<Kind>(shapeIDs, std::move(callback));                                             \
    }                                                                                                   \
    void ShapeLayer::show##Kind##s(std::vector<std::string> const& shapeIDs) {                          \
        if (!platform::MainThread::admits("ShapeLayer::show" #Kind "s")) {                              \
            return;                                                                                     \
        }                                                                                               \
        showOrHide(true, kType, shapeIDs);                                                              \
    }                                                                                                   \
    void ShapeLayer::hide##Kind##s(std::vector<std::string> const& shapeIDs) {                          \
        if (!platform::MainThread::admits("ShapeLayer::hide" #Kind "s")) {                              \
            return;                                                                                     \
        }                                                                                               \
        showOrHide(false, kType, shapeIDs);                                                             \
    }                                                                                                   \
    std::shared_ptr<Kind> ShapeLayer::get##Kind(std::string const& shapeID) const {                     \
        if (!platform::MainThread::admits("ShapeLayer::get" #Kind)) {                                   \
            return {};                                                                                  \
        }                                                                                               \
        return shapes_.find<Kind>(shapeID);                                                             \
    }                                                                                                   \
    std::optional<ShapeList<Kind>> ShapeLayer::get##Kind##s(std::vector<std::string> const& shapeIDs)   \
        const {                                                                                         \
        if (!platform::MainThread::admits("ShapeLayer::get" #Kind "s")) {                               \
            return {};                                                                                  \
        }                                                                                               \
        return shapes_.findEach<Kind>(shapeIDs);                                                        \
    }                                                                                                   \
    ShapeList<Kind> ShapeLayer::getAll##Kind##s() const {                                               \
        if (!platform::MainThread::admits("ShapeLayer::getAll" #Kind "s")) {                            \
            return {};                                                                                  \
        }                                                                                               \
        return shapes_.all<Kind>();                                                                     \
    }

// Each use defines nine public methods. The add methods have no thread check of their own because
// addOne and addSeveral make it; the others check in the macro, under a name glued from the kind,
// such as "ShapeLayer::removePolygonShapes". The type given here is used for show and hide, while
// removal takes LayerKind's kType, so the two must agree. These lines must also stay below the
// templates, which they instantiate. A refused getter returns null, no list or, for getAll, an
// empty list.
VARMO_SHAPE_LAYER_KIND(MapPolygonShape, ShapeType::Polygon)
VARMO_SHAPE_LAYER_KIND(PolygonShape, ShapeType::Polygon)
VARMO_SHAPE_LAYER_KIND(MapPolylineShape, ShapeType::Polyline)
VARMO_SHAPE_LAYER_KIND(PolylineShape, ShapeType::Polyline)

#undef VARMO_SHAPE_LAYER_KIND

}  // namespace varmo::sdk
