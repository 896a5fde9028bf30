/*
 * Turns host calls for a view's dimming screen into commands for that view's engine managers. A
 * void call captures its arguments and hands post a callable that finds the dim-screen layer, or
 * one polygon on it, when it runs; the getters go through read and return a value. Shape creation
 * is split: options are converted and paired with their IDs at the call, while styles are looked
 * up inside the command, where the engine manager is at hand. Setting the cover goes to the
 * view-information manager instead. Small builders such as onDimLayer and changeCommand hold the
 * steps that several methods share.
 */
#include "varmo/bridge/managers/MapDimScreenManager.h"

#include <string>
#include <utility>

#include "varmo/api/shape/PolygonShape.h"
#include "varmo/api/shape/ShapeOptions.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/app/api/MapDimScreenManager.h"
#include "varmo/app/api/MapViewInfoManager.h"
#include "varmo/app/api/shape/style/IPolygonStyle.h"
#include "varmo/bridge/EngineInterface.h"
#include "varmo/bridge/managers/ShapeBridgeCommands.h"
#include "varmo/bridge/managers/ShapeDataConverter.h"
#include "varmo/bridge/managers/StyleLookups.h"

namespace varmo::bridge {

// Pairs with the extern template declaration in the header, which stops other units from
// instantiating this base themselves. Its members are instantiated here, so dropping this line
// would leave them undefined at link time.
template class ShapeAnimatorBridge<sdk::MapDimScreenManagerProtocol, app::api::MapDimScreenManager>;

using EngineDim = app::api::MapDimScreenManager;
using EngineDimLayer = app::api::shape::IDimScreenLayer;
using EnginePolygon = app::api::shape::IPolygon;
using shape_commands::batchCompletion;
using shape_commands::countOf;

namespace {

// A command on the view's dim-screen layer.
template <class Step>
auto onDimLayer(Step step) {
    // The command owns its step and is mutable so that a step which changes its own captures can
    // still run. With no layer the step is skipped and nothing is reported.
    return [step = std::move(step)](EngineDim& manager) mutable {
        if (auto const layer = manager.getDimScreenLayer()) {
            step(*layer);
        }
    };
}

// The polygon an ID names on the layer, its placeholder for an unknown one;
// empty only before the manager has made its layer.
std::shared_ptr<EnginePolygon> polygonOf(EngineDim const& manager, std::string const& shapeID) {
    // The layer pointer is held in a local for the whole lookup, and the polygon comes back as a
    // shared pointer of its own, so callers need not hold the layer.
    auto const layer = manager.getDimScreenLayer();
    return layer ? layer->getPolygon(shapeID) : nullptr;
}

}  // namespace

// The switch works on the full 64-bit value without narrowing it first: -1, 2 and 4294967296 all
// reach the default and give 999999, although the low 32 bits of the last one are 0.
std::int32_t MapDimScreenManager::coverZOrder(std::int64_t cover) {
    switch (cover) {
        case 0:
            return 2900;
        case 1:
            return 4000;
        default:
            return 999999;
    }
}

// The screen itself.

void MapDimScreenManager::setDimScreenEnabled(bool enabled, std::string const& viewName) {
    // The flag is captured by value because the command can run after this call has returned; the
    // same holds for the captures of the other posted commands.
    post<EngineDim>("setDimScreenEnabled", viewName,
                    onDimLayer([enabled](EngineDimLayer& layer) { layer.setVisible(enabled); }));
}

// The colour is copied into the command and converted to the engine's form only when the command
// runs and a layer exists.
void MapDimScreenManager::setDimColor(platform::Color color, std::string const& viewName) {
    post<EngineDim>("setDimColor", viewName, onDimLayer([color](EngineDimLayer& layer) {
                        layer.setDimColor(EngineInterface::uiColorToNative(color));
                    }));
}

void MapDimScreenManager::setDimScreenCover(std::int64_t cover, std::string const& viewName) {
    // The view's passes, not the dim-screen layer: a cover set before the
    // dimming is first used applies once it is.
    post<app::api::MapViewInfoManager>(
        "setDimScreenCover", viewName, [z = coverZOrder(cover)](app::api::MapViewInfoManager& manager) {
            // The z-order was already worked out in the capture, at the call: a cover of 1 travels
            // as 4000, and the command knows nothing of cover values.
            manager.setEffectZOrder(app::api::shape::DimScreenLayer::kEffectName, z);
        });
}

// Style sets and highlight polygons.

void MapDimScreenManager::createPolygonStyleSet(std::vector<std::shared_ptr<sdk::PolygonStyle>> const& styles,
                                                std::string const& styleSetID, std::string const& viewName) {
    // Copying the vector copies shared pointers, not the styles. The conversion reads the style
    // objects when the command runs, so a change the host makes to one before then ends up in the
    // set.
    post<EngineDim>("createPolygonStyleSet", viewName, [styles, styleSetID](EngineDim& manager) {
        manager.addPolygonStyle(ShapeDataConverter::getPolygonMultiStyleData(styles, styleSetID));
    });
}

// The common body of the two create calls, which differ in their option type and in the converter
// they pass. The converter is used only at the call; the command receives finished records and the
// matching style IDs, and has just the styles left to resolve.
template <class Options, class Convert>
void MapDimScreenManager::postCreate(char const* operation, std::vector<std::string> const& shapeIDs,
                                     std::vector<std::shared_ptr<Options>> const& options,
                                     HostCompletion callback, std::string const& viewName, Convert convert) {
    // Asked before anything else, so a refused call converts no options and leaves the callback
    // unused.
    if (!admits(operation)) {
        return;
    }
    auto batch = shape_commands::convertBatch(operation, viewName, shapeIDs, options, convert);
    // The count comes from the paired records, not from the ID list, and is read before the
    // records are moved into the command. With 3 IDs and 2 options the batch has 2 records, so the
    // completion is set up for 2; a count of 3 would wait for a polygon that is never added.
    auto completion = batchCompletion(std::move(callback), countOf(batch.records.size()));
    post<EngineDim>(operation, viewName,
                    [records = std::move(batch.records), styleIDs = std::move(batch.styleIDs),
                     completion = std::move(completion)](EngineDim& manager) mutable {
                        // Without a layer the command ends here, and no polygon is handed the
                        // completion.
                        auto const layer = manager.getDimScreenLayer();
                        if (!layer) {
                            return;
                        }
                        // The dimming screen's own style sets: a vector style
                        // set's ID names its default here.
                        StyleLookups<app::api::shape::style::IPolygonStyle> styles;
                        // Records and style IDs are parallel lists, so one index must serve both.
                        // The style is filled in before the record goes to the layer.
                        for (std::size_t i = 0; i < records.size(); ++i) {
                            records[i].style = styles(
                                styleIDs[i], [&](std::string const& id) { return manager.getPolygonStyle(id); });
                            // The completion is passed on without a move because the whole batch
                            // shares it and the next round needs it again.
                            layer->addPolygon(records[i], completion);
                        }
                    });
}

void MapDimScreenManager::createPolygonShapes(
    std::vector<std::string> const& shapeIDs,
    std::vector<std::shared_ptr<sdk::PolygonShapeOptions>> const& options, HostCompletion callback,
    std::string const& viewName) {
    postCreate("createPolygonShapes", shapeIDs, options, std::move(callback), viewName,
               &ShapeDataConverter::getPolygonData);
}

// Map polygons end up as the same kind of record on the same layer as those of
// createPolygonShapes, so the other calls address both by ID alone.
void MapDimScreenManager::createMapPolygonShapes(
    std::vector<std::string> const& shapeIDs,
    std::vector<std::shared_ptr<sdk::MapPolygonShapeOptions>> const& options, HostCompletion callback,
    std::string const& viewName) {
    postCreate("createMapPolygonShapes", shapeIDs, options, std::move(callback), viewName,
               &ShapeDataConverter::getMapPolygonData);
}

void MapDimScreenManager::removeShapes(std::vector<std::string> const& shapeIDs, HostCompletion callback,
                                       std::string const& viewName) {
    if (!admits("removeShapes")) {
        return;
    }
    // Counts list entries, duplicates included, to match the one removePolygon call per entry: the
    // IDs a, a, b give a count of 3 and three calls.
    auto completion = batchCompletion(std::move(callback), countOf(shapeIDs.size()));
    post<EngineDim>("removeShapes", viewName,
                    onDimLayer([shapeIDs, completion = std::move(completion)](EngineDimLayer& layer) {
                        for (auto const& id : shapeIDs) {
                            layer.removePolygon(id, completion);
                        }
                    }));
}

void MapDimScreenManager::clearAllShapes(std::string const& viewName) {
    // The layer's own clearing: the engine manager's would switch the
    // dimming off as well.
    post<EngineDim>("clearAllShapes", viewName,
                    onDimLayer([](EngineDimLayer& layer) { layer.clearAllShapes(); }));
}

// The whole list is handled in one command. An unknown ID does not end the loop: it merely shows
// the placeholder, and the IDs after it are still served.
void MapDimScreenManager::showShapes(std::vector<std::string> const& shapeIDs, std::string const& viewName) {
    post<EngineDim>("showShapes", viewName, onDimLayer([shapeIDs](EngineDimLayer& layer) {
                        for (auto const& id : shapeIDs) {
                            if (auto const polygon = layer.getPolygon(id)) {
                                polygon->show();
                            }
                        }
                    }));
}

// Hiding leaves the polygons on the layer under their IDs, so showShapes can bring them back
// without a new build.
void MapDimScreenManager::hideShapes(std::vector<std::string> const& shapeIDs, std::string const& viewName) {
    post<EngineDim>("hideShapes", viewName, onDimLayer([shapeIDs](EngineDimLayer& layer) {
                        for (auto const& id : shapeIDs) {
                            if (auto const polygon = layer.getPolygon(id)) {
                                polygon->hide();
                            }
                        }
                    }));
}

// The ID is captured by reference, which works only because read answers before this call returns;
// a posted command has to copy it. Without a layer the answer is false.
bool MapDimScreenManager::getShapeIsShow(std::string const& shapeID, std::string const& viewName) {
    return read<EngineDim>("getShapeIsShow", viewName, [&shapeID](EngineDim& manager) {
        auto const polygon = polygonOf(manager, shapeID);
        return polygon && polygon->isShow();
    });
}

std::shared_ptr<sdk::MapPoint> MapDimScreenManager::getShapePosition(std::string const& shapeID,
                                                                     std::string const& viewName) {
    // The helper takes a raw pointer, empty when there is no layer. The shared pointer behind it
    // is a temporary that lives until the end of the full expression, so the polygon stays alive
    // throughout the helper's work.
    auto point = read<EngineDim>("getShapePosition", viewName, [&shapeID](EngineDim& manager) {
        return shape_commands::wgsPositionOf(polygonOf(manager, shapeID).get());
    });
    // Replaces an empty answer so that the caller gets a point object; it can't be told from a
    // polygon that really lies at (0, 0).
    return point ? point : sdk::MapPoint::create(0.0, 0.0);
}

double MapDimScreenManager::getShapeOrientation(std::string const& shapeID, std::string const& viewName) {
    return read<EngineDim>("getShapeOrientation", viewName, [&shapeID](EngineDim& manager) {
        return shape_commands::turnOf(polygonOf(manager, shapeID).get());
    });
}

// A null position is not turned away at the call: the command is posted all the same and then
// changes nothing.
void MapDimScreenManager::setShapePosition(std::shared_ptr<sdk::MapPoint> position,
                                           std::string const& shapeID, std::string const& viewName) {
    post<EngineDim>("setShapePosition", viewName,
                    [position = std::move(position), shapeID](EngineDim& manager) {
                        auto const polygon = polygonOf(manager, shapeID);
                        if (polygon && position) {
                            shape_commands::placeAt(*polygon, *position);
                        }
                    });
}

// The angle travels exactly as given; no range or wrapping is applied here.
void MapDimScreenManager::setShapeOrientation(double angle, std::string const& shapeID,
                                              std::string const& viewName) {
    post<EngineDim>("setShapeOrientation", viewName, [angle, shapeID](EngineDim& manager) {
        if (auto const polygon = polygonOf(manager, shapeID)) {
            shape_commands::turnTo(*polygon, angle);
        }
    });
}

namespace {

// The style set first (the dimming screen's), then the polygon, then the
// host's polygons converted as the command runs.
template <class Data>
auto changeCommand(std::string const& styleSetID, Data const& data, std::string const& shapeID) {
    // One command body for both kinds of host polygon. The list of shared pointers is copied,
    // while the points are taken from the objects later, because pointsOf also needs the engine
    // polygon, which is found only inside the command. Points and style are handed over in a
    // single call.
    return [styleSetID, data, shapeID](EngineDim& manager) {
        auto const style = manager.getPolygonStyle(styleSetID);
        if (auto const polygon = polygonOf(manager, shapeID)) {
            polygon->changeDataAndStyle(shape_commands::pointsOf(data, *polygon), style);
        }
    };
}

}  // namespace

void MapDimScreenManager::changePolygonStyle(std::string const& styleSetID,
                                             std::vector<std::shared_ptr<sdk::Polygon>> const& data,
                                             std::string const& shapeID, std::string const& viewName) {
    post<EngineDim>("changePolygonStyle", viewName, changeCommand(styleSetID, data, shapeID));
}

void MapDimScreenManager::changeMapPolygonStyle(std::string const& styleSetID,
                                                std::vector<std::shared_ptr<sdk::MapPolygon>> const& data,
                                                std::string const& shapeID, std::string const& viewName) {
    post<EngineDim>("changeMapPolygonStyle", viewName, changeCommand(styleSetID, data, shapeID));
}

// Animators.

namespace {

// A host shape by its ID alone: the dimming screen has one layer.
struct PolygonOfDimLayer {
    // A template so that it accepts both PolygonShape and MapPolygonShape; all it needs from the
    // host shape is shapeID().
    template <class HostShape>
    std::shared_ptr<app::api::shape::IShape> operator()(EngineDim const& manager,
                                                        HostShape const& shape) const {
        return polygonOf(manager, shape.shapeID());
    }
};

}  // namespace

// addShapes builds the whole command; this method supplies only the resolver that turns a host
// shape into the engine shape for the animator.
void MapDimScreenManager::addPolygonShapes(std::vector<std::shared_ptr<sdk::PolygonShape>> const& shapes,
                                           std::string const& animatorID, std::string const& viewName) {
    post<EngineDim>("addPolygonShapes", viewName,
                    shape_commands::addShapes(animatorID, shapes, PolygonOfDimLayer{}));
}

void MapDimScreenManager::addMapPolygonShapes(
    std::vector<std::shared_ptr<sdk::MapPolygonShape>> const& shapes, std::string const& animatorID,
    std::string const& viewName) {
    post<EngineDim>("addMapPolygonShapes", viewName,
                    shape_commands::addShapes(animatorID, shapes, PolygonOfDimLayer{}));
}

}  // namespace varmo::bridge
