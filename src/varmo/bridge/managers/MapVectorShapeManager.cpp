#include "varmo/bridge/managers/MapVectorShapeManager.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "varmo/api/shape/ShapeOptions.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/app/api/MapVectorManager.h"
#include "varmo/app/api/shape/LayerData.h"
#include "varmo/bridge/QMCoordConverter.h"
#include "varmo/bridge/managers/ShapeDataConverter.h"
#include "varmo/math/algebra/EulerAngleT.h"
#include "varmo/math/algebra/QuaternionT.h"

namespace varmo::bridge {

using EngineVector = app::api::MapVectorManager;
using EngineLayer = app::api::shape::IVectorLayer;
using EngineShape = app::api::shape::IShape;
using common::kTagBridge;

namespace {

std::int32_t countOf(std::size_t size) {
    return static_cast<std::int32_t>(std::min<std::size_t>(size, std::numeric_limits<std::int32_t>::max()));
}

// Polygons for ShapeType::Polygon, polylines for any other value; the
// layer's placeholder for an ID it does not hold as that kind.
std::shared_ptr<EngineShape> shapeIn(EngineLayer const& layer, std::string const& shapeID,
                                     sdk::ShapeType type) {
    if (type == sdk::ShapeType::Polygon) {
        return layer.getPolygon(shapeID);
    }
    return layer.getPolyline(shapeID);
}

std::shared_ptr<EngineShape> shapeOf(EngineVector const& manager, std::string const& layerID,
                                     std::string const& shapeID, sdk::ShapeType type) {
    auto const layer = manager.getLayer(layerID);
    return layer ? shapeIn(*layer, shapeID, type) : nullptr;
}

void notHandledYet(char const* operation, std::string const& viewName) {
    common::log2Warn(kTagBridge, "%s(%s): not handled by this bridge; nothing done", operation,
                     viewName.c_str());
}

}  // namespace

APIManager::Completion MapVectorShapeManager::batchCompletion(HostCompletion callback, std::int32_t count) {
    if (!callback) {
        return nullptr;
    }
    // One callable serves the whole batch, so the count lives in it.
    return std::make_shared<std::function<void()>>(
        [callback = std::move(callback), remaining = count]() mutable {
            if (--remaining == 0) {
                callback();
            }
        });
}

// Shape layers.

void MapVectorShapeManager::createShapeLayer(std::string const& layerID, std::int32_t zOrder,
                                             std::int64_t passType, std::string const& viewName) {
    post<EngineVector>("createShapeLayer", viewName, [layerID, zOrder, passType](EngineVector& manager) {
        app::api::shape::LayerData data;
        data.id = layerID;
        data.zOrder = zOrder;
        data.passType = ShapeDataConverter::low32(passType);
        manager.addLayer(data);
    });
}

void MapVectorShapeManager::removeShapeLayer(std::string const& layerID, std::string const& viewName) {
    post<EngineVector>("removeShapeLayer", viewName,
                       [layerID](EngineVector& manager) { manager.removeLayer(layerID); });
}

void MapVectorShapeManager::setShapeLayerVisible(bool visible, std::string const& layerID,
                                                 std::string const& viewName) {
    post<EngineVector>("setShapeLayerVisible", viewName, [visible, layerID](EngineVector& manager) {
        if (auto const layer = manager.getLayer(layerID)) {
            layer->setVisible(visible);
        }
    });
}

bool MapVectorShapeManager::getShapeLayerVisible(std::string const& layerID, std::string const& viewName) {
    return read<EngineVector>("getShapeLayerVisible", viewName, [&layerID](EngineVector& manager) {
        auto const layer = manager.getLayer(layerID);
        return layer && layer->isVisible();
    });
}

namespace {

// A command on the layer an ID names (the default layer for an unknown one).
template <class Step>
auto onLayer(std::string layerID, Step step) {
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
    post<EngineVector>("clearAllShapes", viewName,
                       onLayer(layerID, [](EngineLayer& layer) { layer.clearAllShapes(); }));
}

// Creation and removal.

template <class Options, class Convert, class Add>
void MapVectorShapeManager::postCreate(char const* operation, std::vector<std::string> const& shapeIDs,
                                       std::vector<std::shared_ptr<Options>> const& options,
                                       std::string const& layerID, HostCompletion callback,
                                       std::string const& viewName, Convert convert, Add add) {
    checkInitialized();
    // The i-th ID names the shape of the i-th options; what one list has
    // beyond the other has no partner and is left out.
    std::size_t const count = std::min(shapeIDs.size(), options.size());
    if (shapeIDs.size() != options.size()) {
        common::log2Warn(kTagBridge,
                         "%s(%s): %zu shape IDs for %zu options; only the first %zu shapes are made",
                         operation, viewName.c_str(), shapeIDs.size(), options.size(), count);
    }
    using Record = decltype(convert(*options.front(), shapeIDs.front()));
    std::vector<Record> records;
    std::vector<std::string> styleIDs;
    records.reserve(count);
    styleIDs.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (!options[i]) {
            common::log2Warn(kTagBridge, "%s(%s): no options for the shape %s; left out", operation,
                             viewName.c_str(), shapeIDs[i].c_str());
            continue;
        }
        records.push_back(convert(*options[i], shapeIDs[i]));
        styleIDs.push_back(options[i]->styleID());
    }
    auto completion = batchCompletion(std::move(callback), countOf(records.size()));
    post<EngineVector>(operation, viewName,
                       [records = std::move(records), styleIDs = std::move(styleIDs), layerID,
                        completion = std::move(completion), add](EngineVector& manager) mutable {
                           auto const layer = manager.getLayer(layerID);
                           if (!layer) {
                               return;
                           }
                           // The command runs once: the records are filled in place.
                           for (std::size_t i = 0; i < records.size(); ++i) {
                               add(manager, *layer, records[i], styleIDs[i], completion);
                           }
                       });
}

namespace {

// The per-shape step of a create command: the record takes the style set its
// options name (the default one for a name the manager does not hold) and
// goes to the layer.
struct AddPolygon {
    template <class Record>
    void operator()(EngineVector& manager, EngineLayer& layer, Record& record, std::string const& styleID,
                    APIManager::Completion const& completion) const {
        record.style = manager.getPolygonStyle(styleID);
        layer.addPolygon(record, completion);
    }
};

struct AddPolyline {
    template <class Record>
    void operator()(EngineVector& manager, EngineLayer& layer, Record& record, std::string const& styleID,
                    APIManager::Completion const& completion) const {
        record.style = manager.getPolylineStyle(styleID);
        layer.addPolyline(record, completion);
    }
};

}  // namespace

void MapVectorShapeManager::createPolygonShapes(
    std::vector<std::string> const& shapeIDs,
    std::vector<std::shared_ptr<sdk::PolygonShapeOptions>> const& options, std::string const& layerID,
    HostCompletion callback, std::string const& viewName) {
    postCreate("createPolygonShapes", shapeIDs, options, layerID, std::move(callback), viewName,
               &ShapeDataConverter::getPolygonData, AddPolygon{});
}

void MapVectorShapeManager::createMapPolygonShapes(
    std::vector<std::string> const& shapeIDs,
    std::vector<std::shared_ptr<sdk::MapPolygonShapeOptions>> const& options, std::string const& layerID,
    HostCompletion callback, std::string const& viewName) {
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
    checkInitialized();
    auto completion = batchCompletion(std::move(callback), countOf(shapeIDs.size()));
    post<EngineVector>(
        "removeShapes", viewName,
        onLayer(layerID, [shapeIDs, shapeType, completion = std::move(completion)](EngineLayer& layer) {
            for (auto const& id : shapeIDs) {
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
        return shape && shape->isShow();
    });
}

std::shared_ptr<sdk::MapPoint> MapVectorShapeManager::getShapePosition(std::string const& shapeID,
                                                                       sdk::ShapeType shapeType,
                                                                       std::string const& layerID,
                                                                       std::string const& viewName) {
    auto point = read<EngineVector>("getShapePosition", viewName,
                                    [&](EngineVector& manager) -> std::shared_ptr<sdk::MapPoint> {
                                        auto const shape = shapeOf(manager, layerID, shapeID, shapeType);
                                        if (!shape) {
                                            return nullptr;
                                        }
                                        auto const& position = shape->getPosition();
                                        auto const wgs = QMCoordConverter::to4326(position.x, position.y);
                                        return sdk::MapPoint::create(wgs.x, wgs.y);
                                    });
    return point ? point : sdk::MapPoint::create(0.0, 0.0);
}

void MapVectorShapeManager::setShapePosition(std::shared_ptr<sdk::MapPoint> position,
                                             sdk::ShapeType shapeType, std::string const& shapeID,
                                             std::string const& layerID, std::string const& viewName) {
    post<EngineVector>("setShapePosition", viewName,
                       [position = std::move(position), shapeType, shapeID, layerID](EngineVector& manager) {
                           auto const shape = shapeOf(manager, layerID, shapeID, shapeType);
                           if (!shape || !position) {
                               return;
                           }
                           // Read now: a change the host made after the call counts.
                           auto const wgs = position->wgsCoord();
                           auto const xy = QMCoordConverter::to3857(wgs.longitude, wgs.latitude);
                           shape->setPosition({xy.x, xy.y, 0.0});
                       });
}

double MapVectorShapeManager::getShapeOrientation(std::string const& shapeID, sdk::ShapeType shapeType,
                                                  std::string const& layerID, std::string const& viewName) {
    return read<EngineVector>("getShapeOrientation", viewName, [&](EngineVector& manager) {
        auto const shape = shapeOf(manager, layerID, shapeID, shapeType);
        return shape ? shape->getOrientation().toEulerAngle().third : 0.0;
    });
}

void MapVectorShapeManager::setShapeOrientation(double angle, sdk::ShapeType shapeType,
                                                std::string const& shapeID, std::string const& layerID,
                                                std::string const& viewName) {
    post<EngineVector>(
        "setShapeOrientation", viewName, [angle, shapeType, shapeID, layerID](EngineVector& manager) {
            if (auto const shape = shapeOf(manager, layerID, shapeID, shapeType)) {
                // A turn in the map plane: the vertical axis is the triple's third.
                shape->setOrientation(
                    math::algebra::EulerAngleT<double, double>{0.0, 0.0, angle}.toQuaternion());
            }
        });
}

// Style sets, shape changes and animators.

void MapVectorShapeManager::createPolygonStyleSet(PolygonStyles const&, std::string const&,
                                                  std::string const& viewName) {
    notHandledYet("createPolygonStyleSet", viewName);
}

void MapVectorShapeManager::createPolylineStyleSet(PolylineStyles const&, std::string const&, std::int64_t,
                                                   std::string const& viewName) {
    notHandledYet("createPolylineStyleSet", viewName);
}

void MapVectorShapeManager::changePolygonStyle(std::string const&,
                                               std::vector<std::shared_ptr<sdk::Polygon>> const&,
                                               std::string const&, std::string const&,
                                               std::string const& viewName) {
    notHandledYet("changePolygonStyle", viewName);
}

void MapVectorShapeManager::changeMapPolygonStyle(std::string const&,
                                                  std::vector<std::shared_ptr<sdk::MapPolygon>> const&,
                                                  std::string const&, std::string const&,
                                                  std::string const& viewName) {
    notHandledYet("changeMapPolygonStyle", viewName);
}

void MapVectorShapeManager::changePolylineStyle(std::string const&,
                                                std::vector<std::shared_ptr<sdk::Polyline>> const&,
                                                std::string const&, std::string const&,
                                                std::string const& viewName) {
    notHandledYet("changePolylineStyle", viewName);
}

void MapVectorShapeManager::changeMapPolylineStyle(std::string const&,
                                                   std::vector<std::shared_ptr<sdk::MapPolyline>> const&,
                                                   std::string const&, std::string const&,
                                                   std::string const& viewName) {
    notHandledYet("changeMapPolylineStyle", viewName);
}

void MapVectorShapeManager::addPolylineShapes(std::vector<std::shared_ptr<sdk::PolylineShape>> const&,
                                              std::string const&, std::string const& viewName) {
    notHandledYet("addPolylineShapes", viewName);
}

void MapVectorShapeManager::addMapPolylineShapes(std::vector<std::shared_ptr<sdk::MapPolylineShape>> const&,
                                                 std::string const&, std::string const& viewName) {
    notHandledYet("addMapPolylineShapes", viewName);
}

void MapVectorShapeManager::createShapeAnimator(std::string const&, sdk::AnimationInterpolation,
                                                std::uint64_t,
                                                std::vector<std::shared_ptr<sdk::WaveAnimationData>> const&,
                                                bool, std::string const& viewName) {
    notHandledYet("createShapeAnimator", viewName);
}

void MapVectorShapeManager::removeShapeAnimator(std::string const&, std::string const& viewName) {
    notHandledYet("removeShapeAnimator", viewName);
}

void MapVectorShapeManager::clearAllShapeAnimators(std::string const& viewName) {
    notHandledYet("clearAllShapeAnimators", viewName);
}

void MapVectorShapeManager::addPolygonShapes(std::vector<std::shared_ptr<sdk::PolygonShape>> const&,
                                             std::string const&, std::string const& viewName) {
    notHandledYet("addPolygonShapes", viewName);
}

void MapVectorShapeManager::addMapPolygonShapes(std::vector<std::shared_ptr<sdk::MapPolygonShape>> const&,
                                                std::string const&, std::string const& viewName) {
    notHandledYet("addMapPolygonShapes", viewName);
}

void MapVectorShapeManager::clearAllShapesInAnimator(std::string const&, std::string const& viewName) {
    notHandledYet("clearAllShapesInAnimator", viewName);
}

void MapVectorShapeManager::startAnimator(std::string const&, std::string const& viewName, HostCompletion) {
    notHandledYet("startAnimator", viewName);
}

void MapVectorShapeManager::stopAnimator(std::string const&, std::string const& viewName) {
    notHandledYet("stopAnimator", viewName);
}

void MapVectorShapeManager::setHideAtStop(bool, std::string const&, std::string const& viewName) {
    notHandledYet("setHideAtStop", viewName);
}

bool MapVectorShapeManager::getIsStartAnimator(std::string const&, std::string const& viewName) {
    notHandledYet("getIsStartAnimator", viewName);
    return false;
}

}  // namespace varmo::bridge
