/*
 * Replaces the map side of an engine in tests with bridges that write down each call and return
 * preset values. `RecordingMapEngine` owns one log and one set of answers and lends both to its
 * camera, view and layer bridges by reference, so their calls form a single sequence. Code under
 * test asks the engine for a bridge by protocol name, calls it, and the bridge records the message
 * before it answers or throws. The shape, label, route and GUI managers don't use that log, so
 * their order relative to the other bridges isn't captured.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/RecordingGuiManager.h"
#include "api/RecordingLabelManager.h"
#include "api/RecordingRouteManager.h"
#include "api/RecordingShapeManagers.h"
#include "varmo/api/QMException.h"
#include "varmo/api/protocol/EngineInterfaceProtocol.h"
#include "varmo/api/protocol/MapCameraManagerProtocol.h"
#include "varmo/api/protocol/MapGlobalAttributeManagerProtocol.h"
#include "varmo/api/protocol/MapMultitouchNavigationManagerProtocol.h"
#include "varmo/api/protocol/MapSystemLayerManagerProtocol.h"
#include "varmo/api/protocol/MapTrackingManagerProtocol.h"
#include "varmo/api/protocol/MapViewInfoManagerProtocol.h"
#include "varmo/api/protocol/MapZoneManagerProtocol.h"
#include "varmo/api/view/CameraValues.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/ViewBase.h"

namespace varmo::sdk::doubles {

// A message to one of a map view's bridges, recorded as a label message is:
// its name, each argument as text in the message's order (view name last)
// and the addresses of the shared objects among the arguments.
using MapMessage = LabelMessage;

namespace map_render {

using label_render::render;

// The overloads of this namespace build on the label ones, which the using-declaration above
// brings in. The list template still looks for element overloads in `label_render`, so a list of
// the types added here would need its own overload.
inline std::string render(Vector2 value) {
    return "(" + render(value.x) + "," + render(value.y) + ")";
}
// Writes origin and then size, not two corners: a view at 0,0 that is 320 wide and 480 high gives
// "rect(0,0,320,480)".
inline std::string render(platform::Rect rect) {
    return "rect(" + render(rect.origin.x) + "," + render(rect.origin.y) + "," + render(rect.size.width) +
           "," + render(rect.size.height) + ")";
}
// The order is top, left, bottom, right. Insets of 10, 20, 30 and 40 in that order give
// "insets(10,20,30,40)".
inline std::string render(platform::EdgeInsets insets) {
    return "insets(" + render(insets.top) + "," + render(insets.left) + "," + render(insets.bottom) + "," +
           render(insets.right) + ")";
}
inline std::string render(GestureType type) {
    return "gesture " + render(static_cast<std::int64_t>(type));
}
inline std::string render(CameraAnimationOptions const& options) {
    return "options(" + render(options.autoElevation) + "," + render(options.consecutive) + "," +
           render(options.durationInMillis) + ")";
}
// Only the kind of update is written, as a number, so two updates of one kind with different
// targets give equal texts. Use `lastUpdate` of the camera bridge to inspect the content.
inline std::string render(std::shared_ptr<CameraUpdate> const& update) {
    return update ? "update/" + render(static_cast<std::int64_t>(update->type())) : "null";
}
// Tells only whether an area was passed. Its bounds are not in the text, so a test has to compare
// the recorded address to know which area it was.
inline std::string render(std::shared_ptr<AreaRect> const& area) {
    return area ? "area" : "null";
}
// Whether the view object still lives when the message arrives.
inline std::string render(std::weak_ptr<ViewBase> const& view) {
    // The lock is held in a local so that the view can't be destroyed between the check and the
    // reading of its name.
    auto const locked = view.lock();
    return locked ? "view:" + locked->viewName() : "no view";
}

// Passes everything but weak view pointers on to the label version, which picks the form for
// single objects, lists or plain values.
template <class T>
void collect(std::vector<void const*>& objects, T const& value) {
    label_render::collect(objects, value);
}
// Preferred over the template for a weak view pointer, which the label version would treat as a
// plain value without an address. An expired view is stored as null. The temporary lock ends here,
// so the address doesn't keep the view alive.
inline void collect(std::vector<void const*>& objects, std::weak_ptr<ViewBase> const& view) {
    objects.push_back(view.lock().get());
}

}  // namespace map_render

// The log the recording bridges of one engine share, so a test sees the
// order of the messages across bridges.
struct MapBridgeLog {
    std::vector<MapMessage> messages;

    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (auto const& message : messages) {
            result.push_back(message.name);
        }
        return result;
    }
    // Empties the log for all the bridges that share it, not just for one of them.
    std::vector<MapMessage> take() { return std::exchange(messages, {}); }

    // Works from const getters too, since the bridges hold the log by reference and constness
    // doesn't pass through a reference. Text and addresses are taken at the time of the call, so
    // later changes to an argument don't alter the message.
    template <class... Args>
    void record(char const* name, Args const&... args) {
        MapMessage message{name, {map_render::render(args)...}, {}};
        (map_render::collect(message.objects, args), ...);
        messages.push_back(std::move(message));
    }
};

// The bridge answers a test sets; getters record their message too.
struct MapBridgeAnswers {
    // The camera range of 8 to 19 differs from the view info range of 6 to 21 below, so a returned
    // limit shows which bridge it came from.
    std::int64_t cameraMinLevel = 8;
    std::int64_t cameraMaxLevel = 19;
    std::int64_t viewInfoMinLevel = 6;
    std::int64_t viewInfoMaxLevel = 21;
    std::int64_t labelScale = 1;
    bool labelLayersClickable = true;
    std::optional<std::string> viewInfoName;
    float buildingScale = 0.5f;
    std::vector<std::string> languages;
    bool visible = true;
    bool focused = false;
    std::int64_t zoomLevel = 0;
    Vector3 cameraPosition{};
    Vector3 targetPoint{};
    // Rotation and tilt each feed two getters: the single-angle one and `getCameraOrientation`.
    // Setting them once keeps both answers consistent.
    double rotation = 0.0;
    double tilt = 0.0;
    double heightAtLevel = 0.0;
    bool canShowArea = false;
    // What getMapPoint answers; a new point at each call.
    GeoCoordinate mapPoint{127.5, 37.25};
};

class RecordingCameraBridge : public MapCameraManagerProtocol {
public:
    // Stores references and copies nothing, so answers changed later take effect on the next call.
    // The log and the answers must outlive the bridge.
    RecordingCameraBridge(MapBridgeLog& log, MapBridgeAnswers& answers) : log_(log), answers_(answers) {}

    // Runs inside getTargetPoint, when set: what happens while an update is
    // being made from the current camera.
    std::function<void()> whileReadingTarget;
    // The update of the last move or animation.
    std::shared_ptr<CameraUpdate> lastUpdate;

    void moveCameraWithCameraUpdate(std::shared_ptr<CameraUpdate> update, std::string const& viewName,
                                    bool callback) override {
        // Has to come before the move on the next line, which empties `update`; recorded
        // afterwards, the message would say "null" and hold a null address. The same order is kept
        // in the animated version.
        log_.record("moveCameraWithCameraUpdate", update, viewName, callback);
        lastUpdate = std::move(update);
    }
    void animateCameraWithCameraUpdate(std::shared_ptr<CameraUpdate> update,
                                       CameraAnimationOptions const& options, std::string const& viewName,
                                       bool callback) override {
        log_.record("animateCameraWithCameraUpdate", update, options, viewName, callback);
        lastUpdate = std::move(update);
    }
    // `callback` is only a flag for the message. The bridge doesn't call the view back, so a test
    // that needs the end of the camera change must trigger it itself.
    void resetOrientation(std::string const& viewName, bool callback) override {
        log_.record("resetOrientation", viewName, callback);
    }
    void enableBackToNorthDuringAutoElevationAnimation(bool enable, std::string const& viewName) override {
        log_.record("enableBackToNorthDuringAutoElevationAnimation", enable, viewName);
    }
    void setAnimationEnabled(bool enabled, std::string const& viewName) override {
        log_.record("setAnimationEnabled", enabled, viewName);
    }
    void setCameraMinLevel(std::int64_t level, std::string const& viewName) override {
        log_.record("setCameraMinLevel", level, viewName);
    }
    void setCameraMaxLevel(std::int64_t level, std::string const& viewName) override {
        log_.record("setCameraMaxLevel", level, viewName);
    }
    Vector3 getCameraPosition(std::string const& viewName) const override {
        log_.record("getCameraPosition", viewName);
        return answers_.cameraPosition;
    }
    EulerAngle getCameraOrientation(std::string const& viewName) const override {
        log_.record("getCameraOrientation", viewName);
        // The first component is fixed at 0; tilt comes second and rotation third. With a tilt of
        // 30 and a rotation of 90 the result is {0, 30, 90}.
        return {0.0, answers_.tilt, answers_.rotation};
    }
    double getRotationAngle(std::string const& viewName) const override {
        log_.record("getRotationAngle", viewName);
        return answers_.rotation;
    }
    double getTiltAngle(std::string const& viewName) const override {
        log_.record("getTiltAngle", viewName);
        return answers_.tilt;
    }
    std::int64_t getZoomLevelofMapView(std::string const& viewName) const override {
        log_.record("getZoomLevelofMapView", viewName);
        return answers_.zoomLevel;
    }
    std::int64_t getCameraMinLevel(std::string const& viewName) const override {
        // Carries the "camera." prefix because the view info bridge has a getter of the same name
        // and writes to the same log. Without it, `names()` couldn't show which of the two was
        // asked.
        log_.record("camera.getCameraMinLevel", viewName);
        return answers_.cameraMinLevel;
    }
    std::int64_t getCameraMaxLevel(std::string const& viewName) const override {
        log_.record("camera.getCameraMaxLevel", viewName);
        return answers_.cameraMaxLevel;
    }
    Vector3 unproject(double x, double y, std::string const& viewName) const override {
        log_.record("unproject", x, y, viewName);
        // Returns a value-initialised vector whatever the coordinates are; the answers have no
        // field for it. Only the recorded x and y are of use to a test.
        return {};
    }
    Vector3 getTargetPoint(std::string const& viewName) const override {
        log_.record("getTargetPoint", viewName);
        // Runs after the message is recorded and before the answer is read, so the hook can change
        // `targetPoint` for this very call or send further messages, which then follow this one in
        // the log.
        if (whileReadingTarget) {
            whileReadingTarget();
        }
        return answers_.targetPoint;
    }
    // Both overloads record the same name and put the view name first. The arguments tell them
    // apart: offsets 3 and 4 give "main", "3", "4", while a point gives "main", "(3,4)". The
    // position asked for doesn't affect the answer.
    std::shared_ptr<MapPoint> getMapPoint(std::string const& viewName, std::int64_t offsetX,
                                          std::int64_t offsetY) const override {
        log_.record("getMapPoint", viewName, offsetX, offsetY);
        return MapPoint::create(answers_.mapPoint.longitude, answers_.mapPoint.latitude);
    }
    std::shared_ptr<MapPoint> getMapPoint(std::string const& viewName, platform::Point point) const override {
        log_.record("getMapPoint", viewName, point);
        return MapPoint::create(answers_.mapPoint.longitude, answers_.mapPoint.latitude);
    }
    double getHeightAtLevel(std::int64_t level, bool middle, std::string const& viewName) const override {
        log_.record("getHeightAtLevel", level, middle, viewName);
        return answers_.heightAtLevel;
    }
    std::shared_ptr<CameraPosition> calculateCameraPositionWithArea(
        std::shared_ptr<CameraUpdate> const& update, std::string const& viewName) const override {
        log_.record("calculateCameraPositionWithArea", update, viewName);
        // A caller sees the case in which no position can be calculated; the answers have no field
        // to change that.
        return nullptr;
    }
    bool canShowArea(std::shared_ptr<AreaRect> const& area, platform::Rect viewRect, std::int64_t level,
                     double rotationAngle, float weight, std::string const& viewName) const override {
        log_.record("canShowArea", area, viewRect, level, rotationAngle, weight, viewName);
        return answers_.canShowArea;
    }

private:
    MapBridgeLog& log_;
    MapBridgeAnswers& answers_;
};

// Records the three gesture calls and has nothing to answer, so it needs the log but not the
// answers. The gesture type appears as "gesture " followed by its number.
class RecordingGestureBridge : public MapMultitouchNavigationManagerProtocol {
public:
    explicit RecordingGestureBridge(MapBridgeLog& log) : log_(log) {}

    void setGestureEnable(bool enable, GestureType gestureType, std::string const& viewName) override {
        log_.record("setGestureEnable", enable, gestureType, viewName);
    }
    void enableFixedCenterPoint(GestureType gestureType, std::string const& viewName) override {
        log_.record("enableFixedCenterPoint", gestureType, viewName);
    }
    void disableFixedCenterPoint(GestureType gestureType, std::string const& viewName) override {
        log_.record("disableFixedCenterPoint", gestureType, viewName);
    }

private:
    MapBridgeLog& log_;
};

class RecordingAttributeBridge : public MapGlobalAttributeManagerProtocol {
public:
    RecordingAttributeBridge(MapBridgeLog& log, MapBridgeAnswers& answers) : log_(log), answers_(answers) {}

    void setBuildingScale(float scale, std::string const& viewName) override {
        // The scale is only recorded: `getBuildingScale` goes on returning the preset 0.5 until
        // the test changes `answers`.
        log_.record("setBuildingScale", scale, viewName);
    }
    float getBuildingScale(std::string const& viewName) const override {
        log_.record("getBuildingScale", viewName);
        return answers_.buildingScale;
    }
    void setTapInterval(std::uint64_t interval, std::string const& viewName) override {
        log_.record("setTapInterval", interval, viewName);
    }

private:
    MapBridgeLog& log_;
    MapBridgeAnswers& answers_;
};

class RecordingViewInfoBridge : public MapViewInfoManagerProtocol {
public:
    RecordingViewInfoBridge(MapBridgeLog& log, MapBridgeAnswers& answers) : log_(log), answers_(answers) {}

    // The view objects handed with setViewport and setVirtualViewport, so a
    // test can play the bridge's later call back.
    std::weak_ptr<ViewBase> lastView;

    std::optional<std::string> getViewInfoName(std::string const& viewName) const override {
        log_.record("getViewInfoName", viewName);
        return answers_.viewInfoName;
    }
    void changeViewInfo(std::string const& appName, std::string const& viewInfoName,
                        std::string const& viewName, bool dev) override {
        log_.record("changeViewInfo", appName, viewInfoName, viewName, dev);
    }
    void setVisible(bool visible, std::string const& viewName) override {
        log_.record("setVisible", visible, viewName);
    }
    bool isVisible(std::string const& viewName) const override {
        log_.record("isVisible", viewName);
        return answers_.visible;
    }
    void forceRefresh(std::string const& viewName) override { log_.record("forceRefresh", viewName); }
    bool isFocused(std::string const& viewName) const override {
        log_.record("isFocused", viewName);
        return answers_.focused;
    }
    void setViewport(std::string const& viewName, platform::Rect rect, bool keepLevel,
                     std::weak_ptr<ViewBase> view) override {
        // The view must be recorded before it is moved into `lastView`, since a moved-from weak
        // pointer would read "no view". The view name is the first argument here, but the last one
        // in `setVirtualViewport`.
        log_.record("setViewport", viewName, rect, keepLevel, view);
        lastView = std::move(view);
    }
    void setVirtualViewport(platform::EdgeInsets insets, std::weak_ptr<ViewBase> view,
                            std::string const& viewName) override {
        log_.record("setVirtualViewport", insets, view, viewName);
        lastView = std::move(view);
    }
    void showOverlay(std::string const& overlay, std::string const& viewName) override {
        log_.record("showOverlay", overlay, viewName);
    }
    void hideOverlay(std::string const& overlay, std::string const& viewName) override {
        log_.record("hideOverlay", overlay, viewName);
    }
    std::int64_t getMinLevel(std::string const& viewName) const override {
        log_.record("viewInfo.getMinLevel", viewName);
        return answers_.viewInfoMinLevel;
    }
    std::int64_t getMaxLevel(std::string const& viewName) const override {
        log_.record("viewInfo.getMaxLevel", viewName);
        return answers_.viewInfoMaxLevel;
    }
    std::int64_t getCameraMinLevel(std::string const& viewName) const override {
        log_.record("viewInfo.getCameraMinLevel", viewName);
        // Returns the view info minimum, the same field as `getMinLevel`, and not
        // `cameraMinLevel`. With the preset values this bridge says 6 where the camera bridge says
        // 8.
        return answers_.viewInfoMinLevel;
    }

private:
    MapBridgeLog& log_;
    MapBridgeAnswers& answers_;
};

class RecordingSystemLayerBridge : public MapSystemLayerManagerProtocol {
public:
    RecordingSystemLayerBridge(MapBridgeLog& log, MapBridgeAnswers& answers) : log_(log), answers_(answers) {}

    void showTileLabelLayers(std::string const& viewName) override {
        log_.record("showTileLabelLayers", viewName);
    }
    void hideTileLabelLayers(std::string const& viewName) override {
        log_.record("hideTileLabelLayers", viewName);
    }
    void setLabelLayersClickable(bool clickable, std::string const& viewName) override {
        log_.record("setLabelLayersClickable", clickable, viewName);
    }
    bool getLabelLayersClickable(std::string const& viewName) const override {
        log_.record("getLabelLayersClickable", viewName);
        return answers_.labelLayersClickable;
    }
    std::vector<std::string> getSupportedLanguages(std::string const& viewName) const override {
        log_.record("getSupportedLanguages", viewName);
        // Returns a copy of the list, so a caller that sorts or trims it doesn't change later
        // answers. The list is empty until a test fills it.
        return answers_.languages;
    }
    void setLabelLanguage(std::string const& language, std::string const& viewName) override {
        log_.record("setLabelLanguage", language, viewName);
    }
    void setLabelScale(std::int64_t scale, std::string const& viewName) override {
        log_.record("setLabelScale", scale, viewName);
    }
    std::int64_t getLabelScale(std::string const& viewName) const override {
        log_.record("getLabelScale", viewName);
        return answers_.labelScale;
    }

private:
    MapBridgeLog& log_;
    MapBridgeAnswers& answers_;
};

class RecordingZoneBridge : public MapZoneManagerProtocol {
public:
    explicit RecordingZoneBridge(MapBridgeLog& log) : log_(log) {}

    void setZone(std::string const& zoneType, Vector2 scale, std::int64_t level,
                 std::string const& viewName) override {
        // The scale is a single argument such as "(2,2)", which puts the level at index 2.
        log_.record("setZone", zoneType, scale, level, viewName);
    }
    void showDetailZone(std::string const& zoneType, std::string const& zoneId, std::string const& detailId,
                        std::string const& viewName) override {
        log_.record("showDetailZone", zoneType, zoneId, detailId, viewName);
    }
    void hideDetailZone(std::string const& zoneType, std::string const& viewName) override {
        log_.record("hideDetailZone", zoneType, viewName);
    }

private:
    MapBridgeLog& log_;
};

class RecordingTrackingBridge : public MapTrackingManagerProtocol {
public:
    explicit RecordingTrackingBridge(MapBridgeLog& log) : log_(log) {}

    // The next startTrackingPoi or setTrackingRoll throws as the bridge
    // does while the engine is not initialised.
    bool throwNext = false;

    void startTrackingPoi(std::string const& poiID, std::string const& layerID,
                          std::string const& viewName) override {
        log_.record("startTrackingPoi", poiID, layerID, viewName);
        // Comes after the recording, so a call that fails is still in the log and a test can check
        // that it was tried.
        throwIfAsked();
    }
    void setTrackingRoll(bool roll, std::string const& viewName) override {
        log_.record("setTrackingRoll", roll, viewName);
        throwIfAsked();
    }
    void stopTracking(std::string const& viewName) override { log_.record("stopTracking", viewName); }

private:
    void throwIfAsked() {
        // The exchange resets the flag before the throw, so a second attempt goes through without
        // the test having to change anything.
        if (std::exchange(throwNext, false)) {
            throw QMInitializeException("Not initialized");
        }
    }

    MapBridgeLog& log_;
};

// An engine interface over the recording bridges of one engine: one bridge
// per protocol, the requested names recorded, unknown names refused as the
// bridge does. `missing` names a protocol answered with a manager of
// another kind, `refused` one refused as unknown. The shape bridges keep
// their own records.
class RecordingMapEngine : public EngineInterfaceProtocol {
public:
    // The log and the answers must stay declared above the bridges. Members are built in order of
    // declaration and destroyed in reverse, so the references that the bridges take remain valid
    // while the engine exists.
    MapBridgeLog log;
    MapBridgeAnswers answers;
    std::vector<std::string> requested;
    std::string missing;
    std::string refused;

    std::shared_ptr<RecordingCameraBridge> camera = std::make_shared<RecordingCameraBridge>(log, answers);
    std::shared_ptr<RecordingGestureBridge> gestures = std::make_shared<RecordingGestureBridge>(log);
    std::shared_ptr<RecordingAttributeBridge> attributes =
        std::make_shared<RecordingAttributeBridge>(log, answers);
    std::shared_ptr<RecordingViewInfoBridge> viewInfo =
        std::make_shared<RecordingViewInfoBridge>(log, answers);
    std::shared_ptr<RecordingSystemLayerBridge> systemLayer =
        std::make_shared<RecordingSystemLayerBridge>(log, answers);
    std::shared_ptr<RecordingZoneBridge> zones = std::make_shared<RecordingZoneBridge>(log);
    std::shared_ptr<RecordingTrackingBridge> tracking = std::make_shared<RecordingTrackingBridge>(log);
    // This manager and the dim screen one are made without the log, so their calls don't appear in
    // `log.messages` and `log.take()` doesn't clear them.
    std::shared_ptr<RecordingVectorShapeManager> vectorShapes = std::make_shared<RecordingVectorShapeManager>();
    std::shared_ptr<RecordingDimScreenManager> dimScreen = std::make_shared<RecordingDimScreenManager>();
    // Record in their own lists.
    std::shared_ptr<RecordingLabelManager> labels = std::make_shared<RecordingLabelManager>();
    // Records in its own list.
    std::shared_ptr<RecordingRouteManager> routes = std::make_shared<RecordingRouteManager>();
    std::shared_ptr<RecordingGuiManager> gui = std::make_shared<RecordingGuiManager>();

    std::shared_ptr<ManagerProtocol> getManagerProtocol(std::string const& name) override {
        // Recorded before the checks, so names that end in a wrong manager or an exception are
        // listed too. Repeated requests for a name each add an entry.
        requested.push_back(name);
        // Tested before `refused`, so a name set in both gets the wrong kind of manager and no
        // exception.
        if (name == missing) {
            return std::make_shared<NotALabelManager>();
        }
        if (name == refused) {
            throw QMUnavailableException("No matching manager found");
        }
        // Built anew at each request from the current members, so a bridge that a test replaces is
        // the one handed out next time. Bridges fetched earlier are not affected by the
        // replacement.
        std::map<std::string, std::shared_ptr<ManagerProtocol>> const bridges{
            {MapCameraManagerProtocol::kName, camera},
            {MapMultitouchNavigationManagerProtocol::kName, gestures},
            {MapGlobalAttributeManagerProtocol::kName, attributes},
            {MapViewInfoManagerProtocol::kName, viewInfo},
            {MapSystemLayerManagerProtocol::kName, systemLayer},
            {MapZoneManagerProtocol::kName, zones},
            {MapTrackingManagerProtocol::kName, tracking},
            {MapVectorShapeManagerProtocol::kName, vectorShapes},
            {MapDimScreenManagerProtocol::kName, dimScreen},
            {MapLabelManagerProtocol::kName, labels},
            {MapRouteManagerProtocol::kName, routes},
            {MapGuiManagerProtocol::kName, gui},
        };
        auto const found = bridges.find(name);
        // A protocol without an entry in the table ends in the same exception as a refused one. A
        // newly added protocol therefore needs both a member above and a line in the table.
        if (found == bridges.end()) {
            throw QMUnavailableException("No matching manager found");
        }
        return found->second;
    }
};

}  // namespace varmo::sdk::doubles
