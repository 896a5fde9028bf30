// The label bridge's requests on POIs that exist: showing, hiding and
// removing them, their pixel offset, position, orientation, rank and
// clickability, their motion, and the shares that carry other POIs and
// shapes along.

#include "varmo/bridge/managers/MapLabelManager.h"

#include <utility>

#include "varmo/api/label/Poi.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/app/api/MapCameraManager.h"
#include "varmo/app/api/MapLabelManager.h"
#include "varmo/app/api/MapVectorManager.h"
#include "varmo/app/api/label/ILabelGroup.h"
#include "varmo/app/api/label/ILodLabelGroup.h"
#include "varmo/app/api/label/IPointLabel.h"
#include "varmo/app/api/shape/IVectorLayer.h"
#include "varmo/bridge/QMCoordConverter.h"
#include "varmo/bridge/managers/MapLabelManagerShared.h"
#include "varmo/common/Log.h"

namespace varmo::bridge {

using EngineLabels = app::api::MapLabelManager;
namespace label = app::api::label;
using common::kTagBridge;
using sdk::LabelLayerType;
using label_bridge::poiOf;

namespace {

// The camera brings a POI shown with a move into view over this time.
constexpr std::uint32_t kShowMoveMilliseconds = 300;

// The engine POI of a public POI, by the ids it holds now; null, with a
// warning, for a missing POI.
std::shared_ptr<label::IPointLabel> sharingPoi(EngineLabels& labels, sdk::Poi const* poi, char const* operation,
                                               char const* role, std::string const& viewName) {
    // Only the public pointer is checked here. The lookup then goes through getGroup and never
    // through getLodGroup, so both sides of a share have to be POIs of label layers.
    if (poi == nullptr) {
        common::log2Warn(kTagBridge, "%s(%s): the %s POI is missing", operation, viewName.c_str(), role);
        return nullptr;
    }
    return labels.getGroup(poi->layerID())->getLabel(poi->itemID());
}

// The leader and its follower for a POI share; nulls, with a warning, when
// either is missing or both are one POI: a POI following itself would pass
// every position round without end.
std::pair<std::shared_ptr<label::IPointLabel>, std::shared_ptr<label::IPointLabel>> sharePair(
    EngineLabels& labels, sdk::Poi const* poi, sdk::Poi const* withPoi, char const* operation,
    std::string const& viewName) {
    // Both lookups run before either result is tested, so a request with both POIs missing logs
    // two warnings, one for each role.
    auto leader = sharingPoi(labels, poi, operation, "leading", viewName);
    auto follower = sharingPoi(labels, withPoi, operation, "following", viewName);
    if (!leader || !follower) {
        return {};
    }
    // Compares the engine's objects, not the public ones: two separate sdk::Poi objects that
    // resolve to one engine POI are refused as well.
    if (leader == follower) {
        common::log2Warn(kTagBridge, "%s(%s): POI %s cannot follow itself", operation, viewName.c_str(),
                         poi->itemID().c_str());
        return {};
    }
    // The result holds either two POIs or two nulls, which is why the callers test only the leader
    // before they use the follower.
    return {std::move(leader), std::move(follower)};
}

}  // namespace

void MapLabelManager::showPois(std::vector<std::string> const& itemIDs, std::string const& layerID,
                               LabelLayerType layerType, bool autoMove, bool callback, std::string const& viewName) {
    // The engine is fetched through getAppModule below, outside any command, so admits has to pass
    // first. Requests that reach the engine only through post, such as hidePois, make no such test
    // of their own.
    if (!admits("showPois")) {
        return;
    }
    app::IAppEngine* const engine = getAppModule()->engine().get();
    post<EngineLabels>("showPois", viewName,
                       [engine, itemIDs, layerID, layerType, autoMove, callback](EngineLabels& labels,
                                                                                 view::IRenderView& view) {
                           // With autoMove false the camera stays null and the loop only shows the
                           // POIs. The same null test covers a view for which no camera manager is
                           // found: its POIs are still shown, without a move.
                           auto const camera =
                               autoMove ? app::api::MapCameraManager::Get(engine, &view) : nullptr;
                           for (auto const& id : itemIDs) {
                               auto const poi = poiOf(labels, layerID, layerType, id);
                               if (!poi) {
                                   // Leaves the whole command, not just this round: for ids a, b,
                                   // c with a null at b, a is already shown and neither b nor c
                                   // will be.
                                   return;
                               }
                               // One camera request per POI, before it shows.
                               if (camera) {
                                   camera->moveToEnteringViewport(poi, kShowMoveMilliseconds, callback);
                               }
                               poi->show();
                               // Asks for all the style's badges each time, so one hidden earlier
                               // through hideStyleBadges is asked to show again. hidePois has no
                               // matching step and hides the POI alone.
                               poi->showAllStyleBadge();
                           }
                       });
}

void MapLabelManager::hidePois(std::vector<std::string> const& itemIDs, std::string const& layerID,
                               LabelLayerType layerType, std::string const& viewName) {
    post<EngineLabels>("hidePois", viewName, [itemIDs, layerID, layerType](EngineLabels& labels) {
        for (auto const& id : itemIDs) {
            // A null POI is passed over and the remaining ids are still tried.
            if (auto const poi = poiOf(labels, layerID, layerType, id)) {
                poi->hide();
            }
        }
    });
}

// The layer type picks the group, and a type other than Label and Lod removes nothing. The
// completion is handed on to removeLabel, so when it is called is decided there and not by the end
// of this command.
void MapLabelManager::removePoi(std::string const& itemID, std::string const& layerID, LabelLayerType layerType,
                                std::string const& viewName, HostCompletion callback) {
    // The callback is moved into wrapCompletion while the lambda is built, before the command is
    // posted. The command carries only the wrapped form, and callback must not be used after this
    // point.
    post<EngineLabels>("removePoi", viewName,
                       [itemID, layerID, layerType, completion = wrapCompletion(std::move(callback))](
                           EngineLabels& labels) {
                           if (layerType == LabelLayerType::Label) {
                               labels.getGroup(layerID)->removeLabel(itemID, completion);
                           } else if (layerType == LabelLayerType::Lod) {
                               labels.getLodGroup(layerID)->removeLabel(itemID, completion);
                           }
                       });
}

// The whole list goes to the group in one removeLabels call with a single completion. Looping over
// removePoi instead would need a completion for each id.
void MapLabelManager::removePois(std::vector<std::string> const& itemIDs, std::string const& layerID,
                                 LabelLayerType layerType, std::string const& viewName, HostCompletion callback) {
    post<EngineLabels>("removePois", viewName,
                       [itemIDs, layerID, layerType, completion = wrapCompletion(std::move(callback))](
                           EngineLabels& labels) {
                           if (layerType == LabelLayerType::Label) {
                               labels.getGroup(layerID)->removeLabels(itemIDs, completion);
                           } else if (layerType == LabelLayerType::Lod) {
                               labels.getLodGroup(layerID)->removeLabels(itemIDs, completion);
                           }
                       });
}

// The request carries no layer type, so it goes straight to the label group; poiOf serves the
// requests that may name a LOD layer.
void MapLabelManager::setPoiPixelOffset(platform::Point offset, std::string const& poiID, std::string const& layerID,
                                        std::string const& viewName) {
    label::IPointLabel::Vector2 const narrowed{static_cast<float>(offset.x), static_cast<float>(offset.y)};
    post<EngineLabels>("setPoiPixelOffset", viewName, [narrowed, poiID, layerID](EngineLabels& labels) {
        labels.getGroup(layerID)->getLabel(poiID)->setPixelOffset(narrowed);
    });
}

// Answers directly instead of posting a command. A refused request and a POI that is not found
// both give a default Point, so the host cannot tell them from a POI whose offset has that value.
platform::Point MapLabelManager::getPoiPixelOffset(std::string const& itemID, std::string const& layerID,
                                                   std::string const& viewName) {
    if (!admits("getPoiPixelOffset")) {
        return {};
    }
    // The offset is read through IPointLabel, so the general label has to be cast first. The cast
    // gives null for a label of another kind and also for a null input, so the one test below
    // covers both cases.
    auto const poi = std::dynamic_pointer_cast<label::IPointLabel>(
        getPointLabel(itemID, layerID, LabelLayerType::Label, viewName));
    if (!poi) {
        return {};
    }
    auto const offset = poi->getPixelOffset();
    return {offset.x, offset.y};
}

void MapLabelManager::setPoiPosition(std::shared_ptr<sdk::MapPoint> position, std::string const& poiID,
                                     std::string const& layerID, std::string const& viewName) {
    // The point is read when the command runs.
    post<EngineLabels>("setPoiPosition", viewName,
                       [position = std::move(position), poiID, layerID, viewName](EngineLabels& labels) {
                           // Tested when the command runs, not at the call, so the request is
                           // posted even without a point. The return matters: the conversion below
                           // dereferences the pointer.
                           if (!position) {
                               common::log2Warn(kTagBridge, "setPoiPosition(%s): POI %s has no position to take",
                                                viewName.c_str(), poiID.c_str());
                               return;
                           }
                           // The engine takes Web Mercator metres, not degrees: longitude 1 at
                           // latitude 0 becomes x of about 111319.49 and y of 0. The third
                           // coordinate is set to 0.0 on each call, whatever it was before.
                           auto const metres = QMCoordConverter::to3857(*position);
                           labels.getGroup(layerID)->getLabel(poiID)->setPosition({metres.x, metres.y, 0.0});
                       });
}

// Gives null, not a point at 0, 0, when the request is refused or the POI is not found, because 0,
// 0 is a real place. Callers have to test the result before using it.
std::shared_ptr<sdk::MapPoint> MapLabelManager::getPoiPosition(std::string const& itemID, std::string const& layerID,
                                                               std::string const& viewName) {
    if (!admits("getPoiPosition")) {
        return {};
    }
    auto const poi = std::dynamic_pointer_cast<label::IPointLabel>(
        getPointLabel(itemID, layerID, LabelLayerType::Label, viewName));
    if (!poi) {
        return nullptr;
    }
    auto const& metres = poi->getPosition();
    // The reverse of the conversion in setPoiPosition. Only x and y go in; the third coordinate is
    // dropped, and for a position set through this bridge that is 0.0.
    auto const wgs = QMCoordConverter::to4326(metres.x, metres.y);
    return sdk::MapPoint::create(wgs.x, wgs.y);
}

void MapLabelManager::setPoiOrientation(double orientation, std::string const& poiID, std::string const& layerID,
                                        std::string const& viewName) {
    // The narrowing loses digits: 0.1 reaches the engine as about 0.1000000015. Widening in
    // getPoiOrientation does not bring them back, so a value read there should be compared with a
    // tolerance, not for equality.
    auto const narrowed = static_cast<float>(orientation);
    post<EngineLabels>("setPoiOrientation", viewName, [narrowed, poiID, layerID](EngineLabels& labels) {
        labels.getGroup(layerID)->getLabel(poiID)->setOrientation(narrowed);
    });
}

double MapLabelManager::getPoiOrientation(std::string const& itemID, std::string const& layerID,
                                          std::string const& viewName) {
    if (!admits("getPoiOrientation")) {
        return {};
    }
    auto const poi = std::dynamic_pointer_cast<label::IPointLabel>(
        getPointLabel(itemID, layerID, LabelLayerType::Label, viewName));
    // 0.0 also stands for a POI that is not found, so it does not prove that the POI exists.
    return poi ? static_cast<double>(poi->getOrientation()) : 0.0;
}

void MapLabelManager::setPoiRank(std::int64_t rank, std::string const& poiID, std::string const& layerID,
                                 LabelLayerType layerType, std::string const& viewName) {
    // The public rank is the engine's score. The layer type is the host's, so poiOf may give null,
    // and then no score is set.
    post<EngineLabels>("setPoiRank", viewName, [rank, poiID, layerID, layerType](EngineLabels& labels) {
        if (auto const poi = poiOf(labels, layerID, layerType, poiID)) {
            poi->setScore(rank);
        }
    });
}

std::int64_t MapLabelManager::getPoiRank(std::string const& itemID, std::string const& layerID,
                                         LabelLayerType layerType, std::string const& viewName) {
    if (!admits("getPoiRank")) {
        return {};
    }
    // Score, clickability and visibility are read from what getPointLabel returns, without the
    // cast that offset, position and orientation need. These getters can therefore take the host's
    // layer type instead of being fixed to Label.
    auto const poi = getPointLabel(itemID, layerID, layerType, viewName);
    return poi ? poi->getScore() : 0;
}

void MapLabelManager::setPoiClickable(bool clickable, std::string const& poiID, std::string const& layerID,
                                      LabelLayerType layerType, std::string const& viewName) {
    post<EngineLabels>("setPoiClickable", viewName, [clickable, poiID, layerID, layerType](EngineLabels& labels) {
        if (auto const poi = poiOf(labels, layerID, layerType, poiID)) {
            poi->setClickable(clickable);
        }
    });
}

bool MapLabelManager::getPoiClickable(std::string const& itemID, std::string const& layerID,
                                      LabelLayerType layerType, std::string const& viewName) {
    if (!admits("getPoiClickable")) {
        return {};
    }
    auto const poi = getPointLabel(itemID, layerID, layerType, viewName);
    // false covers three cases: the POI is not clickable, it is not found, or admits refused the
    // request above. getPoiIsShow folds its answers in the same way.
    return poi ? poi->getClickable() : false;
}

bool MapLabelManager::getPoiIsShow(std::string const& itemID, std::string const& layerID, LabelLayerType layerType,
                                   std::string const& viewName) {
    if (!admits("getPoiIsShow")) {
        return {};
    }
    auto const poi = getPointLabel(itemID, layerID, layerType, viewName);
    return poi ? poi->isShow() : false;
}

// Motion.

label::animation::PathData MapLabelManager::pathDataOf(Points const& path, std::uint64_t duration,
                                                       float cornerRadius, float jumpThreshold, float baseRadian) {
    // Has to stay a static member: the lambdas of movePoiOnPath and moveAndRotatePoi call it
    // without capturing this. They call it when the command runs, so the path is converted to
    // metres then and not at the request.
    label::animation::PathData data;
    data.path = metresOf(path);
    // Keeps the low 32 bits: durations up to 4294967295 pass unchanged, and 4294967296 becomes 0.
    // movePoi and rotatePoi narrow theirs in the same way, but before posting.
    data.duration = static_cast<std::uint32_t>(duration);
    data.cornerRadius = cornerRadius;
    data.jumpThreshold = jumpThreshold;
    data.baseRadian = baseRadian;
    return data;
}

void MapLabelManager::movePoi(std::string const& itemID, std::string const& layerID, std::shared_ptr<sdk::MapPoint> at,
                              std::uint64_t duration, std::string const& viewName) {
    // The duration is fixed at the call, while the target is held by pointer and converted when
    // the command runs, so a change made to the point in between still counts.
    auto const narrowed = static_cast<std::uint32_t>(duration);
    post<EngineLabels>("movePoi", viewName,
                       [itemID, layerID, at = std::move(at), narrowed, viewName](EngineLabels& labels) {
                           if (!at) {
                               common::log2Warn(kTagBridge, "movePoi(%s): POI %s has no target; not moved",
                                                viewName.c_str(), itemID.c_str());
                               return;
                           }
                           auto const metres = QMCoordConverter::to3857(*at);
                           labels.getGroup(layerID)->getLabel(itemID)->moveTo({metres.x, metres.y, 0.0}, narrowed);
                       });
}

void MapLabelManager::rotatePoi(std::string const& itemID, std::string const& layerID, double angle,
                                std::uint64_t duration, std::string const& viewName) {
    auto const narrowedAngle = static_cast<float>(angle);
    auto const narrowed = static_cast<std::uint32_t>(duration);
    post<EngineLabels>("rotatePoi", viewName, [itemID, layerID, narrowedAngle, narrowed](EngineLabels& labels) {
        labels.getGroup(layerID)->getLabel(itemID)->rotateTo(narrowedAngle, narrowed);
    });
}

void MapLabelManager::movePoiOnPath(std::string const& itemID, std::string const& layerID, Points const& path,
                                    std::uint64_t duration, float cornerRadius, float jumpThreshold,
                                    std::string const& viewName) {
    post<EngineLabels>("movePoiOnPath", viewName,
                       [itemID, layerID, path, duration, cornerRadius, jumpThreshold](EngineLabels& labels) {
                           // This request has no angle to give, so the base angle is filled with
                           // 0.0; moveAndRotatePoi is the one that passes the host's.
                           labels.getGroup(layerID)->getLabel(itemID)->moveOnPath(
                               pathDataOf(path, duration, cornerRadius, jumpThreshold, 0.0f));
                       });
}

void MapLabelManager::moveAndRotatePoi(std::string const& itemID, std::string const& layerID, Points const& path,
                                       float baseRadian, std::uint64_t duration, float cornerRadius,
                                       float jumpThreshold, std::string const& viewName) {
    post<EngineLabels>("moveAndRotatePoi", viewName,
                       [itemID, layerID, path, baseRadian, duration, cornerRadius, jumpThreshold](
                           EngineLabels& labels) {
                           // Mind the order of the arguments: baseRadian comes before duration in
                           // this method but last in pathDataOf. The values are all plain numbers
                           // that convert into one another, so a swapped pair could compile and
                           // move the POI wrongly.
                           labels.getGroup(layerID)->getLabel(itemID)->moveAndRotateOnPath(
                               pathDataOf(path, duration, cornerRadius, jumpThreshold, baseRadian));
                       });
}

// Shares.

void MapLabelManager::addPoiPositionShare(std::shared_ptr<sdk::Poi> poi, std::shared_ptr<sdk::Poi> withPoi,
                                          std::string const& viewName) {
    // The captured pointers keep both public POIs alive until the command runs, and their layer
    // and item ids are read only then.
    post<EngineLabels>("addPoiPositionShare", viewName,
                       [poi = std::move(poi), withPoi = std::move(withPoi), viewName](EngineLabels& labels) {
                           auto const [leader, follower] =
                               sharePair(labels, poi.get(), withPoi.get(), "addPoiPositionShare", viewName);
                           if (leader) {
                               leader->addPositionShareLabel(follower);
                           }
                       });
}

void MapLabelManager::removePoiPositionShare(std::shared_ptr<sdk::Poi> poi, std::string const& withPoi,
                                             std::string const& viewName) {
    // The follower is named by id alone and is not looked up here, so the host needs no POI object
    // for it. Only the leader has to be given as one.
    post<EngineLabels>("removePoiPositionShare", viewName,
                       [poi = std::move(poi), withPoi, viewName](EngineLabels& labels) {
                           if (auto const leader =
                                   sharingPoi(labels, poi.get(), "removePoiPositionShare", "leading", viewName)) {
                               leader->removePositionShareLabel(withPoi);
                           }
                       });
}

void MapLabelManager::addPoiTransformShareWithPoi(std::shared_ptr<sdk::Poi> poi, std::shared_ptr<sdk::Poi> withPoi,
                                                  std::string const& viewName) {
    // Differs from addPoiPositionShare only in the engine call. Position and transform shares have
    // separate add and remove calls, so a share made here is to be undone with
    // removePoiTransformShareWithPoi.
    post<EngineLabels>("addPoiTransformShareWithPoi", viewName,
                       [poi = std::move(poi), withPoi = std::move(withPoi), viewName](EngineLabels& labels) {
                           auto const [leader, follower] =
                               sharePair(labels, poi.get(), withPoi.get(), "addPoiTransformShareWithPoi", viewName);
                           if (leader) {
                               leader->addTransformShareLabel(follower);
                           }
                       });
}

void MapLabelManager::removePoiTransformShareWithPoi(std::shared_ptr<sdk::Poi> poi, std::string const& withPoi,
                                                     std::string const& viewName) {
    post<EngineLabels>("removePoiTransformShareWithPoi", viewName,
                       [poi = std::move(poi), withPoi, viewName](EngineLabels& labels) {
                           if (auto const leader = sharingPoi(labels, poi.get(), "removePoiTransformShareWithPoi",
                                                              "leading", viewName)) {
                               leader->removeTransformShareLabel(withPoi);
                           }
                       });
}

// Shapes belong to MapVectorManager, not to the labels, so the command also takes the view. It
// needs the leading POI, the view's vector manager and the shape's layer, and adds no share when
// one of them is null; a null layer ends it without a warning.
void MapLabelManager::addPoiTransformShareWithShape(std::shared_ptr<sdk::Poi> poi, std::string const& withShape,
                                                    std::int64_t shapeType, std::string const& shapeLayerID,
                                                    std::string const& viewName) {
    // As in showPois, this has to pass before the engine is fetched through getAppModule below.
    if (!admits("addPoiTransformShareWithShape")) {
        return;
    }
    app::IAppEngine* const engine = getAppModule()->engine().get();
    post<EngineLabels>(
        "addPoiTransformShareWithShape", viewName,
        [engine, poi = std::move(poi), withShape, shapeType, shapeLayerID, viewName](EngineLabels& labels,
                                                                                    view::IRenderView& view) {
            auto const leader = sharingPoi(labels, poi.get(), "addPoiTransformShareWithShape", "leading", viewName);
            auto const vectors = app::api::MapVectorManager::Get(engine, &view);
            if (!leader || !vectors) {
                // Only the vector manager is reported here, because sharingPoi has already logged
                // a missing public POI.
                if (!vectors) {
                    common::log2Warn(kTagBridge, "addPoiTransformShareWithShape(%s): the view has no shapes",
                                     viewName.c_str());
                }
                return;
            }
            auto const layer = vectors->getLayer(shapeLayerID);
            if (!layer) {
                return;
            }
            // Zero means a polygon, and any other number, 1 or -1 alike, is looked up as a
            // polyline. A further kind of shape would need its own branch ahead of the else.
            if (shapeType == 0) {
                leader->addTransformShareShape(layer->getPolygon(withShape));
            } else {
                leader->addTransformShareShape(layer->getPolyline(withShape));
            }
        });
}

void MapLabelManager::removePoiTransformShareWithShape(std::shared_ptr<sdk::Poi> poi, std::string const& withShape,
                                                       std::string const& viewName) {
    // Needs neither the view nor the shape's type and layer, unlike the adding request: the leader
    // is given the shape's id and nothing is looked up among the shapes here.
    post<EngineLabels>("removePoiTransformShareWithShape", viewName,
                       [poi = std::move(poi), withShape, viewName](EngineLabels& labels) {
                           if (auto const leader = sharingPoi(labels, poi.get(), "removePoiTransformShareWithShape",
                                                              "leading", viewName)) {
                               leader->removeTransformShareShape(withShape);
                           }
                       });
}

}  // namespace varmo::bridge
