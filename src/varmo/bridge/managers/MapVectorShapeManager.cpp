/*
 * Carries out host requests on a view's vector shapes: their layers, the polygons and polylines in
 * them, their style sets and their membership in animators. Most commands are posted as lambdas
 * that own their arguments and resolve layer and shape IDs when they run, while getters resolve
 * them at once inside `read`. Creation takes a longer path: `postCreate` converts the host's
 * options at the call, then a task looks up styles and adds the records one by one, over several
 * frames if need be. Creation and removal also carry a completion built from the host's callback
 * and the size of the batch.
 */
#include "varmo/bridge/managers/MapVectorShapeManager.h"

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "varmo/api/shape/PolygonShape.h"
#include "varmo/api/shape/PolylineShape.h"
#include "varmo/api/shape/ShapeOptions.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/app/api/MapVectorManager.h"
#include "varmo/app/api/shape/LayerData.h"
#include "varmo/app/api/shape/style/IPolygonStyle.h"
#include "varmo/app/api/shape/style/IPolylineStyle.h"
#include "varmo/base/invoke/InvokableWorker.h"
#include "varmo/base/time/Clock.h"
#include "varmo/bridge/managers/ShapeBridgeCommands.h"
#include "varmo/bridge/managers/ShapeDataConverter.h"
#include "varmo/bridge/managers/StyleLookups.h"

namespace varmo::bridge {

// Explicit instantiation compiles the animator bridge's members for this protocol and engine
// manager in this translation unit, so the template's definitions must be visible here.
template class ShapeAnimatorBridge<sdk::MapVectorShapeManagerProtocol, app::api::MapVectorManager>;

using EngineVector = app::api::MapVectorManager;
using EngineLayer = app::api::shape::IVectorLayer;
using EngineShape = app::api::shape::IShape;
using common::kTagBridge;
using shape_commands::batchCompletion;
using shape_commands::countOf;

namespace {

// Polygons for ShapeType::Polygon, polylines for any other value; the
// layer's placeholder for an ID it does not hold as that kind.
std::shared_ptr<EngineShape> shapeIn(EngineLayer const& layer, std::string const& shapeID,
                                     sdk::ShapeType type) {
    if (type == sdk::ShapeType::Polygon) {
        return layer.getPolygon(shapeID);
    }
    return layer.getPolyline(shapeID);
}

// Resolves the layer first and the shape within it second. The result can be null, so callers
// either test it or pass the raw pointer, null included, to a helper.
std::shared_ptr<EngineShape> shapeOf(EngineVector const& manager, std::string const& layerID,
                                     std::string const& shapeID, sdk::ShapeType type) {
    auto const layer = manager.getLayer(layerID);
    return layer ? shapeIn(*layer, shapeID, type) : nullptr;
}

}  // namespace

// Shape layers.

void MapVectorShapeManager::createShapeLayer(std::string const& layerID, std::int32_t zOrder,
                                             std::int64_t passType, std::string const& viewName) {
    post<EngineVector>("createShapeLayer", viewName, [layerID, zOrder, passType](EngineVector& manager) {
        // The record is built inside the command, from captured copies. The layer order is taken
        // as it stands, whereas the 64-bit pass type goes through `low32` first.
        app::api::shape::LayerData data;
        data.id = layerID;
        data.zOrder = zOrder;
        data.passType = ShapeDataConverter::low32(passType);
        manager.addLayer(data);
    });
}

void MapVectorShapeManager::removeShapeLayer(std::string const& layerID, std::string const& viewName) {
    // The ID goes straight to the manager: a `getLayer` look-up could answer with the default
    // layer for an unknown ID, and that is not the layer to remove.
    post<EngineVector>("removeShapeLayer", viewName,
                       [layerID](EngineVector& manager) { manager.removeLayer(layerID); });
}

void MapVectorShapeManager::setShapeLayerVisible(bool visible, std::string const& layerID,
                                                 std::string const& viewName) {
    post<EngineVector>("setShapeLayerVisible", viewName, [visible, layerID](EngineVector& manager) {
        // An unknown ID resolves to the default layer, so the flag is then set there; the null
        // test covers a look-up that yields nothing.
        if (auto const layer = manager.getLayer(layerID)) {
            layer->setVisible(visible);
        }
    });
}

bool MapVectorShapeManager::getShapeLayerVisible(std::string const& layerID, std::string const& viewName) {
    // Capturing by reference works because `read` runs the lambda before this call returns. A
    // posted lambda outlives its call and has to own its strings.
    return read<EngineVector>("getShapeLayerVisible", viewName, [&layerID](EngineVector& manager) {
        auto const layer = manager.getLayer(layerID);
        return layer && layer->isVisible();
    });
}

namespace {

// A command on the layer an ID names (the default layer for an unknown one).
template <class Step>
auto onLayer(std::string layerID, Step step) {
    // The ID moves into the lambda so that it lives as long as the posted command, and the layer
    // is looked up only when that command runs, so layers made in the meantime count. The lambda
    // is not mutable, so `step` is called as a const object and cannot change its own captures.
    return [layerID = std::move(layerID), step](EngineVector& manager) {
        if (auto const layer = manager.getLayer(layerID)) {
            step(*layer);
        }
    };
}

}  // namespace

void MapVectorShapeManager::showAllPolygonShapes(std::string const& layerID, std::string const& viewName) {
    post<EngineVector>("showAllPolygonShapes", viewName,
                       onLayer(layerID, [](EngineLayer& layer) { layer.showAllPolygons(); }));
}

void MapVectorShapeManager::hideAllPolygonShapes(std::string const& layerID, std::string const& viewName) {
    post<EngineVector>("hideAllPolygonShapes", viewName,
                       onLayer(layerID, [](EngineLayer& layer) { layer.hideAllPolygons(); }));
}

void MapVectorShapeManager::showAllPolylineShapes(std::string const& layerID, std::string const& viewName) {
    post<EngineVector>("showAllPolylineShapes", viewName,
                       onLayer(layerID, [](EngineLayer& layer) { layer.showAllPolylines(); }));
}

void MapVectorShapeManager::hideAllPolylineShapes(std::string const& layerID, std::string const& viewName) {
    post<EngineVector>("hideAllPolylineShapes", viewName,
                       onLayer(layerID, [](EngineLayer& layer) { layer.hideAllPolylines(); }));
}

void MapVectorShapeManager::showAllShapes(std::string const& layerID, std::string const& viewName) {
    post<EngineVector>("showAllShapes", viewName,
                       onLayer(layerID, [](EngineLayer& layer) { layer.showAllShapes(); }));
}

void MapVectorShapeManager::hideAllShapes(std::string const& layerID, std::string const& viewName) {
    post<EngineVector>("hideAllShapes", viewName,
                       onLayer(layerID, [](EngineLayer& layer) { layer.hideAllShapes(); }));
}

void MapVectorShapeManager::clearAllShapes(std::string const& layerID, std::string const& viewName) {
    // No completion travels with this command, so unlike with `removeShapes` the host is not told
    // when the shapes are gone.
    post<EngineVector>("clearAllShapes", viewName,
                       onLayer(layerID, [](EngineLayer& layer) { layer.clearAllShapes(); }));
}

// Creation and removal.

template <class Options, class Convert, class Add>
void MapVectorShapeManager::postCreate(char const* operation, std::vector<std::string> const& shapeIDs,
                                       std::vector<std::shared_ptr<Options>> const& options,
                                       std::string const& layerID, HostCompletion callback,
                                       std::string const& viewName, Convert convert, Add add) {
    // Asked before anything is converted, so a refused call costs no conversion and posts no task;
    // its callback is dropped without being run.
    if (!admits(operation)) {
        return;
    }
    // Conversion happens here, at the call, so the task no longer needs the host's option objects.
    // The batch holds records and style IDs side by side: `styleIDs[i]` belongs to `records[i]`,
    // and the two must stay in step.
    auto batch = shape_commands::convertBatch(operation, viewName, shapeIDs, options, convert);
    // Counted by the records that came out of the conversion, not by the IDs passed in, because
    // the completion is handed over once per record added.
    auto completion = batchCompletion(std::move(callback), countOf(batch.records.size()));
    // What the command has made so far: a batch too large for the time the
    // engine gives host commands in a frame goes on in the next, ahead of
    // anything the host asked for after it. The records are filled in place
    // and the style look-ups are the batch's, however many frames it takes.
    using Batch = decltype(batch);
    struct Progress {
        Batch batch;
        std::size_t next = 0;
        Add add;
    };
    // Shared, because each continuation works on a copy of the slice and all copies must see the
    // same position. With five records and the time used up after two, `next` is 2, and the
    // following frame goes on with records 2 to 4.
    auto const progress = std::make_shared<Progress>(Progress{std::move(batch), 0, std::move(add)});
    // A lambda cannot name itself, so it receives itself as `self` and hands that on to the
    // continuation. The explicit `void` is needed because the body calls `self` before a return
    // type could be deduced. Captures are const in here; what has to change sits behind
    // `progress`.
    auto const slice = [progress, layerID, completion = std::move(completion), operation, viewName](
                           auto const& self, app::IAppEngine& engine) -> void {
        // The manager is looked up again in every slice, so no reference to it is kept from one
        // frame to the next.
        find<EngineVector>(engine, operation, viewName, [&](EngineVector& manager) {
            auto& records = progress->batch.records;
            // The default layer would take them and never draw them:
            // refused, and the block never runs.
            if (!manager.hasLayer(layerID)) {
                // The count is what is still open, not the batch size: if the layer is gone when
                // the second slice starts, after two of five records, the warning says 3.
                common::log2Warn(kTagBridge, "%s(%s): no shape layer \"%s\"; %zu shapes not made", operation,
                                 viewName.c_str(), layerID.c_str(), records.size() - progress->next);
                return;
            }
            auto const layer = manager.getLayer(layerID);
            while (progress->next < records.size()) {
                // The index moves on before the record is added, so a record is not offered a
                // second time even if `add` throws.
                std::size_t const i = progress->next++;
                progress->add(manager, *layer, records[i], progress->batch.styleIDs[i], completion);
                // The order of the three tests matters. The last one schedules the continuation,
                // so it may be reached only when records are left and the time is used up. If it
                // answers false, the loop simply carries on in this frame. As the tests follow
                // `add`, each slice that finds its layer gets at least one record done, even when
                // it starts past the deadline, so the batch always moves forward.
                if (progress->next < records.size() &&
                    base::time::steadyNow() >= base::invoke::budgetDeadline() &&
                    base::invoke::continueInNextExecute([self, engine = &engine, operation, viewName] {
                        // Exceptions are caught and logged here so that they do not escape into
                        // the code that runs the continuation. The records left after a failure
                        // are not tried again. The engine is held by plain pointer and must still
                        // exist at this point.
                        try {
                            self(self, *engine);
                        } catch (std::exception const& e) {
                            common::log2Error(kTagBridge, "%s(%s) failed: %s", operation, viewName.c_str(),
                                              e.what());
                        } catch (...) {
                            common::log2Error(kTagBridge, "%s(%s) failed", operation, viewName.c_str());
                        }
                    })) {
                    // Ends only this frame's share: the continuation owns copies of the slice and
                    // the completion, and through them keeps `progress` alive.
                    return;
                }
            }
        });
    };
    // The slice is copied into the task and started by being passed to itself. `operation` stays a
    // bare pointer through all slices, so it must outlive them; the callers here pass string
    // literals, which last as long as the program.
    postTask(operation, viewName, [slice](app::IAppEngine& engine) { slice(slice, engine); });
}

namespace {

// The per-shape step of a create command: the record takes the style set its
// options name (the default one for a name the manager does not hold) and
// goes to the layer.
struct AddPolygon {
    // Part of the step and so carried along in `Progress` from frame to frame. `mutable` lets the
    // const call operator use it as a non-const object.
    mutable StyleLookups<app::api::shape::style::IPolygonStyle> styles;

    template <class Record>
    void operator()(EngineVector& manager, EngineLayer& layer, Record& record, std::string const& styleID,
                    APIManager::Completion const& completion) const {
        // The style must be set before the record goes to the layer, and the index check below
        // needs it too. The lambda asks the manager for a set by its ID, so a set created after
        // the call but before this step can still be found.
        record.style = styles(styleID, [&](std::string const& id) { return manager.getPolygonStyle(id); });
        // The number of styles in the set is the limit: with three styles, indexes 0 to 2 name one
        // and 3 does not. This only warns; the record is added all the same.
        warnStyleIndexesOutOfRange("polygon shape", record.id, styleID, record.style->getDatas().styles.size(),
                                   record.polygons, [](auto const& polygon) { return polygon.styleIndex; });
        layer.addPolygon(record, completion);
    }
};

// Does for polylines what `AddPolygon` does for polygons, in the same order of style, index check
// and hand-over. The set comes from the manager's polyline styles, so a polygon set of the same ID
// is not consulted.
struct AddPolyline {
    mutable StyleLookups<app::api::shape::style::IPolylineStyle> styles;

    template <class Record>
    void operator()(EngineVector& manager, EngineLayer& layer, Record& record, std::string const& styleID,
                    APIManager::Completion const& completion) const {
        record.style = styles(styleID, [&](std::string const& id) { return manager.getPolylineStyle(id); });
        warnStyleIndexesOutOfRange("polyline shape", record.id, styleID, record.style->getDatas().styles.size(),
                                   record.polylines, [](auto const& line) { return line.styleIndex; });
        layer.addPolyline(record, completion);
    }
};

}  // namespace

void MapVectorShapeManager::createPolygonShapes(
    std::vector<std::string> const& shapeIDs,
    std::vector<std::shared_ptr<sdk::PolygonShapeOptions>> const& options, std::string const& layerID,
    HostCompletion callback, std::string const& viewName) {
    // The converter decides the record type and the step must match it: polygon converters go with
    // `AddPolygon`, polyline ones with `AddPolyline`. Each call starts with a new step, so no
    // style look-up is carried over from an earlier batch.
    postCreate("createPolygonShapes", shapeIDs, options, layerID, std::move(callback), viewName,
               &ShapeDataConverter::getPolygonData, AddPolygon{});
}

void MapVectorShapeManager::createMapPolygonShapes(
    std::vector<std::string> const& shapeIDs,
    std::vector<std::shared_ptr<sdk::MapPolygonShapeOptions>> const& options, std::string const& layerID,
    HostCompletion callback, std::string const& viewName) {
    // Differs from the call above only in the options type and its converter; from the record on,
    // both take the same path.
    postCreate("createMapPolygonShapes", shapeIDs, options, layerID, std::move(callback), viewName,
               &ShapeDataConverter::getMapPolygonData, AddPolygon{});
}

void MapVectorShapeManager::createPolylineShapes(
    std::vector<std::string> const& shapeIDs,
    std::vector<std::shared_ptr<sdk::PolylineShapeOptions>> const& options, std::string const& layerID,
    HostCompletion callback, std::string const& viewName) {
    postCreate("createPolylineShapes", shapeIDs, options, layerID, std::move(callback), viewName,
               &ShapeDataConverter::getPolylineData, AddPolyline{});
}

void MapVectorShapeManager::createMapPolylineShapes(
    std::vector<std::string> const& shapeIDs,
    std::vector<std::shared_ptr<sdk::MapPolylineShapeOptions>> const& options, std::string const& layerID,
    HostCompletion callback, std::string const& viewName) {
    postCreate("createMapPolylineShapes", shapeIDs, options, layerID, std::move(callback), viewName,
               &ShapeDataConverter::getMapPolylineData, AddPolyline{});
}

void MapVectorShapeManager::removeShapes(std::vector<std::string> const& shapeIDs, sdk::ShapeType shapeType,
                                         std::string const& layerID, HostCompletion callback,
                                         std::string const& viewName) {
    // Asked here, ahead of `post`, so that a refused call ends before its completion is built.
    if (!admits("removeShapes")) {
        return;
    }
    // The count is that of the list entries, duplicates included, because the loop below makes one
    // removal call per entry: a list of "a", "b", "a" gives a count of 3 and three calls.
    auto completion = batchCompletion(std::move(callback), countOf(shapeIDs.size()));
    post<EngineVector>(
        "removeShapes", viewName,
        onLayer(layerID, [shapeIDs, shapeType, completion = std::move(completion)](EngineLayer& layer) {
            for (auto const& id : shapeIDs) {
                // As in `shapeIn`, any type other than `Polygon` is treated as a polyline. The
                // kind must be the one the shape was created with, since an ID is sought only
                // among shapes of that kind.
                if (shapeType == sdk::ShapeType::Polygon) {
                    layer.removePolygon(id, completion);
                } else {
                    layer.removePolyline(id, completion);
                }
            }
        }));
}

// Visibility and placement.

void MapVectorShapeManager::showShapes(std::vector<std::string> const& shapeIDs, sdk::ShapeType shapeType,
                                       std::string const& layerID, std::string const& viewName) {
    post<EngineVector>("showShapes", viewName, onLayer(layerID, [shapeIDs, shapeType](EngineLayer& layer) {
                           for (auto const& id : shapeIDs) {
                               // Shapes are resolved one at a time, so an unknown ID does not keep
                               // the rest of the list from being shown; it reaches the layer's
                               // placeholder instead. An empty list leaves everything as it is.
                               if (auto const shape = shapeIn(layer, id, shapeType)) {
                                   shape->show();
                               }
                           }
                       }));
}

void MapVectorShapeManager::hideShapes(std::vector<std::string> const& shapeIDs, sdk::ShapeType shapeType,
                                       std::string const& layerID, std::string const& viewName) {
    post<EngineVector>("hideShapes", viewName, onLayer(layerID, [shapeIDs, shapeType](EngineLayer& layer) {
                           for (auto const& id : shapeIDs) {
                               // Follows the same look-up as `showShapes`, so the same list and
                               // type passed to both calls reach the same shapes.
                               if (auto const shape = shapeIn(layer, id, shapeType)) {
                                   shape->hide();
                               }
                           }
                       }));
}

bool MapVectorShapeManager::getShapeIsShow(std::string const& shapeID, sdk::ShapeType shapeType,
                                           std::string const& layerID, std::string const& viewName) {
    return read<EngineVector>("getShapeIsShow", viewName, [&](EngineVector& manager) {
        auto const shape = shapeOf(manager, layerID, shapeID, shapeType);
        // Without a shape the answer is false. For an unknown ID it is the placeholder's own
        // state, so the result does not tell whether the shape exists.
        return shape && shape->isShow();
    });
}

std::shared_ptr<sdk::MapPoint> MapVectorShapeManager::getShapePosition(std::string const& shapeID,
                                                                       sdk::ShapeType shapeType,
                                                                       std::string const& layerID,
                                                                       std::string const& viewName) {
    auto point = read<EngineVector>("getShapePosition", viewName, [&](EngineVector& manager) {
        // A null shape is passed on as it is; the helper gets the raw pointer and the shared one
        // lives until the call ends.
        return shape_commands::wgsPositionOf(shapeOf(manager, layerID, shapeID, shapeType).get());
    });
    // A missing point is replaced by one at (0, 0) so that the host need not test for null. An
    // answer of (0, 0) can therefore also mean that no position was found.
    return point ? point : sdk::MapPoint::create(0.0, 0.0);
}

void MapVectorShapeManager::setShapePosition(std::shared_ptr<sdk::MapPoint> position,
                                             sdk::ShapeType shapeType, std::string const& shapeID,
                                             std::string const& layerID, std::string const& viewName) {
    // Only the pointer moves into the command; the coordinates are read from the object when the
    // command runs.
    post<EngineVector>("setShapePosition", viewName,
                       [position = std::move(position), shapeType, shapeID, layerID](EngineVector& manager) {
                           auto const shape = shapeOf(manager, layerID, shapeID, shapeType);
                           // A null position leaves the shape where it is.
                           if (shape && position) {
                               shape_commands::placeAt(*shape, *position);
                           }
                       });
}

double MapVectorShapeManager::getShapeOrientation(std::string const& shapeID, sdk::ShapeType shapeType,
                                                  std::string const& layerID, std::string const& viewName) {
    return read<EngineVector>("getShapeOrientation", viewName, [&](EngineVector& manager) {
        return shape_commands::turnOf(shapeOf(manager, layerID, shapeID, shapeType).get());
    });
}

void MapVectorShapeManager::setShapeOrientation(double angle, sdk::ShapeType shapeType,
                                                std::string const& shapeID, std::string const& layerID,
                                                std::string const& viewName) {
    post<EngineVector>("setShapeOrientation", viewName,
                       [angle, shapeType, shapeID, layerID](EngineVector& manager) {
                           if (auto const shape = shapeOf(manager, layerID, shapeID, shapeType)) {
                               // The angle arrives as the host gave it; no range check or wrapping
                               // is done on this side.
                               shape_commands::turnTo(*shape, angle);
                           }
                       });
}

// Style sets and shape changes.

void MapVectorShapeManager::createPolygonStyleSet(PolygonStyles const& styles, std::string const& styleSetID,
                                                  std::string const& viewName) {
    // Unlike shape options, styles are converted inside the command, so the captured list has to
    // last until then.
    post<EngineVector>("createPolygonStyleSet", viewName, [styles, styleSetID](EngineVector& manager) {
        manager.addPolygonStyle(ShapeDataConverter::getPolygonMultiStyleData(styles, styleSetID));
    });
}

void MapVectorShapeManager::createPolylineStyleSet(PolylineStyles const& styles,
                                                   std::string const& styleSetID, std::int64_t capType,
                                                   std::string const& viewName) {
    post<EngineVector>("createPolylineStyleSet", viewName,
                       [styles, styleSetID, capType](EngineVector& manager) {
                           // One cap type is handed over for the whole set, not one per style.
                           manager.addPolylineStyle(
                               ShapeDataConverter::getPolylineMultiStyleData(styles, styleSetID, capType));
                       });
}

namespace {

// The style set is looked up before the layer and the shape, and the host's
// shapes are converted last, when the command runs. An unknown style set is
// the default one and an unknown shape the layer's placeholder.
struct ChangePolygon {
    template <class Data>
    void operator()(EngineVector& manager, std::string const& styleSetID, std::string const& layerID,
                    std::string const& shapeID, Data const& data) const {
        // Fetched first because the style is needed twice below: for its number of styles in the
        // index check and as the polygon's new style.
        auto const style = manager.getPolygonStyle(styleSetID);
        auto const layer = manager.getLayer(layerID);
        auto const polygon = layer ? layer->getPolygon(shapeID) : nullptr;
        if (polygon) {
            // The polygon itself is an argument of the conversion, so this cannot be done before
            // the shape has been found.
            auto points = shape_commands::pointsOf(data, *polygon);
            // The check has to come before the change, because `points` is moved from there and
            // could no longer be examined.
            warnStyleIndexesOutOfRange("polygon shape", shapeID, styleSetID, style->getDatas().styles.size(), points,
                                       [](auto const& one) { return one.styleIndex; });
            // Points and style go over in one call, so that new style indexes are not paired with
            // the old set in between.
            polygon->changeDataAndStyle(std::move(points), style);
        }
    }
};

// The polyline counterpart of `ChangePolygon`, with the same order of steps; style set and shape
// both come from the polyline side of the manager and the layer.
struct ChangePolyline {
    template <class Data>
    void operator()(EngineVector& manager, std::string const& styleSetID, std::string const& layerID,
                    std::string const& shapeID, Data const& data) const {
        auto const style = manager.getPolylineStyle(styleSetID);
        auto const layer = manager.getLayer(layerID);
        auto const polyline = layer ? layer->getPolyline(shapeID) : nullptr;
        if (polyline) {
            auto points = shape_commands::pointsOf(data, *polyline);
            warnStyleIndexesOutOfRange("polyline shape", shapeID, styleSetID, style->getDatas().styles.size(), points,
                                       [](auto const& one) { return one.styleIndex; });
            polyline->changeDataAndStyle(std::move(points), style);
        }
    }
};

template <class Change, class Data>
auto changeCommand(std::string const& styleSetID, Data const& data, std::string const& shapeID,
                   std::string const& layerID) {
    // Binds copies of the arguments into a command for `post`. The list holds shared pointers, so
    // copying it keeps the host's objects alive, while their contents are read only when the
    // command runs.
    return [styleSetID, data, shapeID, layerID](EngineVector& manager) {
        // The order of arguments changes here: this function takes the shape ID before the layer
        // ID, the change object the layer ID before the shape ID. Both are strings, so a swap
        // would still compile and look up the wrong names.
        Change{}(manager, styleSetID, layerID, shapeID, data);
    };
}

}  // namespace

void MapVectorShapeManager::changePolygonStyle(std::string const& styleSetID,
                                               std::vector<std::shared_ptr<sdk::Polygon>> const& data,
                                               std::string const& shapeID, std::string const& layerID,
                                               std::string const& viewName) {
    post<EngineVector>("changePolygonStyle", viewName,
                       changeCommand<ChangePolygon>(styleSetID, data, shapeID, layerID));
}

void MapVectorShapeManager::changeMapPolygonStyle(std::string const& styleSetID,
                                                  std::vector<std::shared_ptr<sdk::MapPolygon>> const& data,
                                                  std::string const& shapeID, std::string const& layerID,
                                                  std::string const& viewName) {
    // The element type of the list is the only difference from `changePolygonStyle`; it reaches
    // `pointsOf` through the deduced `Data` type.
    post<EngineVector>("changeMapPolygonStyle", viewName,
                       changeCommand<ChangePolygon>(styleSetID, data, shapeID, layerID));
}

void MapVectorShapeManager::changePolylineStyle(std::string const& styleSetID,
                                                std::vector<std::shared_ptr<sdk::Polyline>> const& data,
                                                std::string const& shapeID, std::string const& layerID,
                                                std::string const& viewName) {
    post<EngineVector>("changePolylineStyle", viewName,
                       changeCommand<ChangePolyline>(styleSetID, data, shapeID, layerID));
}

void MapVectorShapeManager::changeMapPolylineStyle(std::string const& styleSetID,
                                                   std::vector<std::shared_ptr<sdk::MapPolyline>> const& data,
                                                   std::string const& shapeID, std::string const& layerID,
                                                   std::string const& viewName) {
    post<EngineVector>("changeMapPolylineStyle", viewName,
                       changeCommand<ChangePolyline>(styleSetID, data, shapeID, layerID));
}

// Animators.

namespace {

// A shape of the host's animator list, found through its own layer (the
// default layer without one or for an unknown one).
struct PolygonOfLayer {
    template <class HostShape>
    std::shared_ptr<EngineShape> operator()(EngineVector const& manager, HostShape const& shape) const {
        // Each shape is resolved through the layer it names itself, so the shapes of one list may
        // lie in different layers.
        auto const layer = manager.getLayer(shape.layerID().value_or(std::string()));
        return layer ? layer->getPolygon(shape.shapeID()) : nullptr;
    }
};

// Finds polylines in the way `PolygonOfLayer` finds polygons. A host shape type only has to offer
// `layerID()`, which may be unset, and `shapeID()`, so one template serves both polyline types.
struct PolylineOfLayer {
    template <class HostShape>
    std::shared_ptr<EngineShape> operator()(EngineVector const& manager, HostShape const& shape) const {
        auto const layer = manager.getLayer(shape.layerID().value_or(std::string()));
        return layer ? layer->getPolyline(shape.shapeID()) : nullptr;
    }
};

}  // namespace

void MapVectorShapeManager::addPolygonShapes(std::vector<std::shared_ptr<sdk::PolygonShape>> const& shapes,
                                             std::string const& animatorID, std::string const& viewName) {
    // The finder needs the engine manager, so the IDs are resolved when the command runs and not
    // at this call.
    post<EngineVector>("addPolygonShapes", viewName,
                       shape_commands::addShapes(animatorID, shapes, PolygonOfLayer{}));
}

void MapVectorShapeManager::addMapPolygonShapes(
    std::vector<std::shared_ptr<sdk::MapPolygonShape>> const& shapes, std::string const& animatorID,
    std::string const& viewName) {
    post<EngineVector>("addMapPolygonShapes", viewName,
                       shape_commands::addShapes(animatorID, shapes, PolygonOfLayer{}));
}

void MapVectorShapeManager::addPolylineShapes(std::vector<std::shared_ptr<sdk::PolylineShape>> const& shapes,
                                              std::string const& animatorID, std::string const& viewName) {
    post<EngineVector>("addPolylineShapes", viewName,
                       shape_commands::addShapes(animatorID, shapes, PolylineOfLayer{}));
}

void MapVectorShapeManager::addMapPolylineShapes(
    std::vector<std::shared_ptr<sdk::MapPolylineShape>> const& shapes, std::string const& animatorID,
    std::string const& viewName) {
    // The finder must fit the host's shape type: `PolygonOfLayer` would compile here as well, but
    // would look for the ID among the layer's polygons.
    post<EngineVector>("addMapPolylineShapes", viewName,
                       shape_commands::addShapes(animatorID, shapes, PolylineOfLayer{}));
}

}  // namespace varmo::bridge
