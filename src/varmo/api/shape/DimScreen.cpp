/*
 * Keeps the highlight shapes, the shape animators and the dimming settings of a map, and passes
 * changes on to the dimming-screen bridge. Both shape kinds share one table and one set of
 * templates: HighlightKind supplies what differs, and a macro writes the public methods for each
 * kind. Local state changes at once, while messages go through send and are dropped without a
 * bridge or a live map. Completions hold their shapes weakly, so a shape released before its
 * completion runs is left out.
 */
#include "varmo/api/shape/DimScreen.h"

#include <string>
#include <type_traits>
#include <utility>

#include "varmo/api/protocol/EngineInterfaceProtocol.h"
#include "varmo/api/protocol/MapDimScreenManagerProtocol.h"
#include "varmo/api/shape/ShapeStyles.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/platform/MainThread.h"

namespace varmo::sdk {

namespace {

using Completion = MapDimScreenManagerProtocol::Completion;

// What differs between the two highlight kinds: the options, the name in
// the warnings, how a shape is made and which create message carries it.
// Highlight shapes have no layer ID, which sends their own messages to the
// dimming-screen bridge.
template <class Handle>
struct HighlightKind;

// The local kind: its options go into the shape itself as well as into the create message.
template <>
struct HighlightKind<PolygonShape> {
    using Options = PolygonShapeOptions;
    static constexpr char kName[] = "PolygonShape";
    // The names given to the main-thread check. The shared templates cannot spell the public
    // method they serve, so the names are written out here and have to match those the macro below
    // generates.
    static constexpr char kAdd[] = "DimScreen::addHighlightPolygonShape";
    static constexpr char kAddSeveral[] = "DimScreen::addHighlightPolygonShapes";
    static std::shared_ptr<PolygonShape> make(std::string id, std::shared_ptr<Options> const& options) {
        return PolygonShape::create(std::nullopt, std::move(id), options);
    }
    static void create(MapDimScreenManagerProtocol& bridge, std::vector<std::string> const& ids,
                       std::vector<std::shared_ptr<Options>> const& options, Completion done,
                       std::string const& viewName) {
        bridge.createPolygonShapes(ids, options, std::move(done), viewName);
    }
};

// The geographic kind: a shape is made from its ID alone, and the options travel only in the
// create message. make still takes them, unused, so that the templates can call both kinds alike.
template <>
struct HighlightKind<MapPolygonShape> {
    using Options = MapPolygonShapeOptions;
    static constexpr char kName[] = "MapPolygonShape";
    static constexpr char kAdd[] = "DimScreen::addHighlightMapPolygonShape";
    static constexpr char kAddSeveral[] = "DimScreen::addHighlightMapPolygonShapes";
    static std::shared_ptr<MapPolygonShape> make(std::string id, std::shared_ptr<Options> const&) {
        return MapPolygonShape::create(std::nullopt, std::move(id));
    }
    static void create(MapDimScreenManagerProtocol& bridge, std::vector<std::string> const& ids,
                       std::vector<std::shared_ptr<Options>> const& options, Completion done,
                       std::string const& viewName) {
        bridge.createMapPolygonShapes(ids, options, std::move(done), viewName);
    }
};

// The geographic kind answers none where the local kind answers a list.
template <class Handle>
constexpr bool kGeographic = std::is_same_v<Handle, MapPolygonShape>;

}  // namespace

DimScreen::DimScreen(std::shared_ptr<MapDimScreenManagerProtocol> manager) : manager_(std::move(manager)) {}

std::shared_ptr<DimScreen> DimScreen::create(std::string const& /*viewName*/,
                                             EngineInterfaceProtocol& engineInterface) {
    // A missing bridge gives a null manager instead of a failure, and the object then works on its
    // local state alone. The map is not set here either, so messages are dropped until it is.
    return detail::Creation<DimScreen>::make(optionalManager<MapDimScreenManagerProtocol>(engineInterface));
}

template <class Send>
void DimScreen::send(Send&& send) const {
    if (!manager_) {
        return;
    }
    // Locking keeps the map alive for the length of the call. The view name is read from the map
    // each time, so the name given to create needs no copy.
    if (auto const map = map_.lock()) {
        std::forward<Send>(send)(*manager_, map->viewName());
    }
}

void DimScreen::addPolygonStyleSet(std::shared_ptr<PolygonStyleSet> const& styleSet) {
    if (!platform::MainThread::admits("DimScreen::addPolygonStyleSet")) {
        return;
    }
    // A null set is ignored without a warning.
    if (!styleSet) {
        return;
    }
    send([&](MapDimScreenManagerProtocol& bridge, std::string const& viewName) {
        bridge.createPolygonStyleSet(styleSet->styles(), styleSet->styleSetID(), viewName);
    });
}

// --- Both kinds alike ---------------------------------------------------------------

template <class Handle, class Options>
std::shared_ptr<Handle> DimScreen::addOne(std::shared_ptr<Options> const& options,
                                          ShapeCallback<Handle> callback) {
    // The macro's add methods only forward, so their main-thread check is made here. A refusal at
    // this point does not run the callback.
    if (!platform::MainThread::admits(HighlightKind<Handle>::kAdd)) {
        return nullptr;
    }
    using Kind = HighlightKind<Handle>;
    // The table decides whether the shape is taken and calls the lambda to make it. The callback
    // is passed without being moved, because the completion below still needs it.
    auto shape =
        shapes_.addOne<Handle>(options, Kind::kName, callback, [&](std::string const& id, auto const& o) {
            auto made = Kind::make(id, o);
            // Set while the shape is being made, so the shape has its view before the caller
            // receives it.
            made->setView(map_);
            return made;
        });
    // Null means nothing was taken into the table, so there is nothing to send.
    if (!shape) {
        return nullptr;
    }

    Completion done;
    // Without a callback, done stays empty. Wrapping an empty function would give the bridge a
    // completion that throws when it is called.
    if (callback) {
        done = [weak = std::weak_ptr<Handle>(shape), callback = std::move(callback)] {
            // When the shape is gone the callback is not run at all, whereas RouteLayer::addRoute
            // passes null in that case.
            if (auto alive = weak.lock()) {
                callback(std::move(alive));
            }
        };
    }
    // A single shape goes out as a batch of one, so the bridge has one create message per kind for
    // both addOne and addSeveral.
    send([&](MapDimScreenManagerProtocol& bridge, std::string const& viewName) {
        Kind::create(bridge, {shape->shapeID()}, {options}, std::move(done), viewName);
    });
    return shape;
}

template <class Handle, class Options>
std::optional<ShapeList<Handle>> DimScreen::addSeveral(std::vector<std::shared_ptr<Options>> const& options,
                                                       ShapeListCallback<Handle> callback) {
    if (!platform::MainThread::admits(HighlightKind<Handle>::kAddSeveral)) {
        return std::nullopt;
    }
    using Kind = HighlightKind<Handle>;
    // Shapes, IDs and options come back together. What is sent below is the batch's own option
    // list, not the caller's, so that options and IDs still belong together if entries were turned
    // away.
    auto batch =
        shapes_.admitBatch<Handle>(options, Kind::kName, [&](std::string const& id, std::shared_ptr<Options> const& o) {
            auto shape = Kind::make(id, o);
            shape->setView(map_);
            return shape;
        });
    // With nothing admitted no message is sent, and for both kinds the callback hears none before
    // this call returns.
    if (batch.ids.empty()) {
        if (callback) {
            callback(std::nullopt);
        }
        // Only the return value depends on the kind here: none for geographic shapes, the batch's
        // own list for local ones.
        if constexpr (kGeographic<Handle>) {
            return std::nullopt;
        } else {
            return std::move(batch.result);
        }
    }

    Completion done;
    if (callback) {
        // The weak list is taken from batch.result while it is still filled, as the return
        // statement moves the shapes out. Holding them weakly keeps a pending completion from
        // prolonging their lives.
        done = [weak = detail::weakly(batch.result), callback = std::move(callback)] {
            auto alive = detail::stillAlive(weak);
            // Only the survivors are handed over: if one of three shapes has been released, the
            // callback gets the other two. With none left, the geographic kind hears none and the
            // local kind is not called.
            if (!alive.empty()) {
                callback(std::move(alive));
            } else if constexpr (kGeographic<Handle>) {
                callback(std::nullopt);
            }
        };
    }
    send([&](MapDimScreenManagerProtocol& bridge, std::string const& viewName) {
        Kind::create(bridge, batch.ids, batch.options, std::move(done), viewName);
    });
    return std::move(batch.result);
}

// Makes no main-thread check, and neither do removeSeveral and showOrHide: the macro's methods
// check before they call. A new caller has to do the same.
template <class Handle>
void DimScreen::removeOne(std::string const& shapeID, std::function<void()> callback) {
    // The message is handed to the table as a step of the removal, so the table settles when it is
    // sent. The kind is named in the request because both kinds live in the same table.
    shapes_.removeOne<Handle>(shapeID, [&] {
        send([&](MapDimScreenManagerProtocol& bridge, std::string const& viewName) {
            bridge.removeShapes({shapeID}, std::move(callback), viewName);
        });
    });
}

template <class Handle>
void DimScreen::removeSeveral(std::vector<std::string> const& shapeIDs, std::function<void()> callback) {
    // The shapes leave the table first, and the message carries the IDs that takeOutEach returns
    // instead of the caller's list. It goes out even if none were removed, and the callback goes
    // with it.
    auto const removed = shapes_.takeOutEach<Handle>(shapeIDs);
    send([&](MapDimScreenManagerProtocol& bridge, std::string const& viewName) {
        bridge.removeShapes(removed, std::move(callback), viewName);
    });
}

void DimScreen::showOrHide(bool show, std::vector<std::string> const& shapeIDs) {
    // The lookup names no kind, so showing and hiding come down to the same request for both, and
    // the bridge gets the IDs without word of their kind.
    auto const held = shapes_.held(shapeIDs);
    send([&](MapDimScreenManagerProtocol& bridge, std::string const& viewName) {
        if (show) {
            bridge.showShapes(held, viewName);
        } else {
            bridge.hideShapes(held, viewName);
        }
    });
}

// --- Per kind ------------------------------------------------------------------------

#define VARMO_DIM_SCREEN_KIND(Kind)                                                                     \
    std::shared_ptr<Kind> DimScreen::addHighlight##Kind(std::shared_ptr<Kind##Options> const& options,  \
                                                        ShapeCallback<Kind> callback) {                 \
        return addOne<Kind>(options, std::move(callback));                                              \
    }                                                                                                   \
    std::optional<ShapeList<Kind>> DimScreen::addHighlight##Kind##s(                                    \
        std::vector<std::shared_ptr<Kind##Options>> const& options, ShapeListCallback<Kind> callback) { \
        return addSeveral<Kind>(options, std::move(callback));                                          \
    }                                                                                                   \
    std::shared_ptr<Kind> DimScreen::getHighlight##Kind(std::string const& shapeID) const {             \
        if (!platform::MainThread::admits("DimScreen::getHighlight" #Kind)) {                           \
            return {};                                                                                  \
        }                                                                                               \
        return shapes_.find<Kind>(shapeID);                                                             \
    }                                                                                                   \
    std::optional<ShapeList<Kind>> DimScreen::getHighlight##Kind##s(                                    \
        std::vector<std::string> const& shapeIDs) const {                                               \
        if (!platform::MainThread::admits("DimScreen::getHighlight" #Kind "s")) {                       \
            return {};                                                                                  \
        }                                                                                               \
        return shapes_.findEach<Kind>(shapeIDs);                                                        \
    }                                                                                                   \
    ShapeList<Kind> DimScreen::getAllHighlight##Kind##s() const {                                       \
        if (!platform::MainThread::admits("DimScreen::getAllHighlight" #Kind "s")) {                    \
            return {};                                                                                  \
        }                                                                                               \
        return shapes_.all<Kind>();                                                                     \
    }                                                                                                   \
    void DimScreen::removeHighlight##Kind(std::string const& shapeID, std::function<void()> callback) { \
        if (!platform::MainThread::admits("DimScreen::removeHighlight" #Kind)) {                        \
            return;                                                                                     \
        }                                                                                               \
        removeOne<Kind>(shapeID, std::move(callback));                                                  \
    }                                                                                                   \
    void DimScreen::removeHighlight##Kind##s(std::vector<std::string> const& shapeIDs,                  \
                                             std::function<void()> callback) {                          \
        if (!platform::MainThread::admits("DimScreen::removeHighlight" #Kind "s")) {                    \
            return;                                                                                     \
        }                                                                                               \
        removeSeveral<Kind>(shapeIDs, std::move(callback));                                             \
    }                                                                                                   \
    void DimScreen::showHighlight##Kind##s(std::vector<std::string> const& shapeIDs) {                  \
        if (!platform::MainThread::admits("DimScreen::showHighlight" #Kind "s")) {                      \
            return;                                                                                     \
        }                                                                                               \
        showOrHide(true, shapeIDs);                                                                     \
    }                                                                                                   \
    void DimScreen::hideHighlight##Kind##s(std::vector<std::string> const& shapeIDs) {                  \
        if (!platform::MainThread::admits("DimScreen::hideHighlight" #Kind "s")) {                      \
            return;                                                                                     \
        }                                                                                               \
        showOrHide(false, shapeIDs);                                                                    \
    }

// Each use writes the nine public methods of one kind. The argument has to be the plain class
// name, since it is pasted into other names: PolygonShape gives addHighlightPolygonShapes and
// PolygonShapeOptions. A further kind would also need its HighlightKind specialisation and its
// declarations in the class.
VARMO_DIM_SCREEN_KIND(MapPolygonShape)
VARMO_DIM_SCREEN_KIND(PolygonShape)

#undef VARMO_DIM_SCREEN_KIND

void DimScreen::clearAllHighlightShapes() {
    if (!platform::MainThread::admits("DimScreen::clearAllHighlightShapes")) {
        return;
    }
    // One message clears both kinds at the bridge, and emptying the table afterwards frees their
    // IDs here too. The animators are not touched.
    send([](MapDimScreenManagerProtocol& bridge, std::string const& viewName) {
        bridge.clearAllShapes(viewName);
    });
    shapes_.clear();
}

// --- The dimming -----------------------------------------------------------------------

void DimScreen::setEnabled(bool enabled) {
    if (!platform::MainThread::admits("DimScreen::setEnabled")) {
        return;
    }
    // Repeating the current state sends nothing. setColor and setCover have no such test and send
    // on each call.
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    send([&](MapDimScreenManagerProtocol& bridge, std::string const& viewName) {
        bridge.setDimScreenEnabled(enabled, viewName);
    });
}

void DimScreen::setColor(platform::Color color) {
    if (!platform::MainThread::admits("DimScreen::setColor")) {
        return;
    }
    // The local copy changes even when there is no bridge or map to take the message.
    color_ = color;
    send([&](MapDimScreenManagerProtocol& bridge, std::string const& viewName) {
        bridge.setDimColor(color, viewName);
    });
}

void DimScreen::setCover(DimScreenCover cover) {
    if (!platform::MainThread::admits("DimScreen::setCover")) {
        return;
    }
    cover_ = cover;
    send([&](MapDimScreenManagerProtocol& bridge, std::string const& viewName) {
        // The bridge gets the cover as a number, so the numeric values of DimScreenCover are part
        // of the message: reordering them changes what the bridge is told.
        bridge.setDimScreenCover(static_cast<std::int64_t>(cover), viewName);
    });
}

// --- Animators ------------------------------------------------------------------------------

std::shared_ptr<ShapeAnimator> DimScreen::addShapeAnimator(
    std::string const& animatorID, std::shared_ptr<ShapeAnimationEffect> const& effect) {
    if (!platform::MainThread::admits("DimScreen::addShapeAnimator")) {
        return {};
    }
    // The animator table is given the locked map and a plain pointer to the manager instead of
    // going through send. Either can be null, and the lock keeps the map alive until the call is
    // over.
    return shapeAnimators_.add(animatorID, effect, map_.lock(), manager_.get());
}

void DimScreen::removeShapeAnimator(std::string const& animatorID) {
    if (!platform::MainThread::admits("DimScreen::removeShapeAnimator")) {
        return;
    }
    shapeAnimators_.remove(animatorID, map_.lock(), manager_.get());
}

void DimScreen::clearAllShapeAnimators() {
    if (!platform::MainThread::admits("DimScreen::clearAllShapeAnimators")) {
        return;
    }
    shapeAnimators_.clearAll(map_.lock(), manager_.get());
}

std::shared_ptr<ShapeAnimator> DimScreen::getShapeAnimator(std::string const& animatorID) const {
    if (!platform::MainThread::admits("DimScreen::getShapeAnimator")) {
        return {};
    }
    // Looks only in the local table, so it needs neither map nor bridge.
    return shapeAnimators_.find(animatorID);
}

// --- For the map view ---------------------------------------------------------------------

void DimScreen::removeAllItems() {
    // Empties the shape table without telling the bridge, unlike clearAllHighlightShapes.
    // Animators and dimming settings stay as they are.
    shapes_.clear();
}

void DimScreen::dispose() {
    // Nothing is sent on the way out: the animators are dropped with forget, which takes no map or
    // manager, unlike clearAll. With manager_ and map_ reset, send drops requests made later
    // through a handle that a caller still holds.
    shapes_.clear();
    shapeAnimators_.forget();
    manager_.reset();
    map_.reset();
}

}  // namespace varmo::sdk
