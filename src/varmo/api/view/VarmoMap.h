#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "varmo/api/gui/GuiTypes.h"
#include "varmo/api/view/CameraValues.h"
#include "varmo/api/view/EventParams.h"
#include "varmo/api/view/QMEvent.h"
#include "varmo/api/view/ViewBase.h"
#include "varmo/api/view/ViewTypes.h"
#include "varmo/platform/Geometry.h"

namespace varmo::sdk {

class DimScreen;
class GuiManager;
class LabelManager;
class MapCameraManagerProtocol;
class MapGlobalAttributeManagerProtocol;
class MapMultitouchNavigationManagerProtocol;
class MapPoint;
class MapSystemLayerManagerProtocol;
class MapViewInfoManagerProtocol;
class RouteManager;
class ShapeManager;
class TrackingManager;
class VarmoMapEventDelegate;
class ZoneManager;

namespace detail {
class PoiItemBase;
}  // namespace detail

/// The host's handle on one map view, made by the controller once the engine
/// has built the view. Every operation is one call on a bridge manager with
/// the view name last: changes are posted and run in a later frame, getters
/// answer at once. The few values it keeps (levels, POI scale and
/// clickability, margins, the camera animation switch, the tap interval) are
/// read from the bridge at construction and after a view-information change,
/// or change through this object only. Main thread only.
class VarmoMap : public ViewBase, public OnViewResized {
public:
    /// Throws QMUnavailableException when the engine interface lacks one of
    /// the bridge managers a map view needs, and what the bridge throws
    /// while the engine is not initialised.
    static std::shared_ptr<VarmoMap> create(std::string viewName, platform::Rect viewRect,
                                            std::shared_ptr<EngineInterfaceProtocol> engineInterface);
    /// Disposes the label manager, the dimming screen, the shape manager, the
    /// tracking manager and the GUI manager, in that order, and releases
    /// every event handler without calling it; no bridge call.
    ~VarmoMap() override;

    // --- Camera --------------------------------------------------------
    // A given completion is queued before the bridge call and runs when the
    // engine reports the end of this move (reports are matched to
    // completions by order); none sends the callback flag false. An update
    // with a value that is not finite or out of range (a target off the
    // globe, a height not above 0, a level outside 0 to 30, a NaN angle or
    // delta) or an animation longer than an hour is refused: one warning,
    // no move, the completion never called.
    void moveCamera(std::shared_ptr<CameraUpdate> update, std::function<void()> callback = {});
    void animateCamera(std::shared_ptr<CameraUpdate> update, CameraAnimationOptions const& options,
                       std::function<void()> callback = {});
    /// Rotation 0 and tilt 0 about the camera's current target.
    void resetCameraOrientation(CameraAnimationOptions const& options, std::function<void()> callback = {});
    void setBackToNorthDuringAutoElevation(bool enable);
    bool cameraAnimationEnabled() const { return cameraAnimation_; }
    /// An unchanged value sends nothing.
    void setCameraAnimationEnabled(bool enabled);
    /// A level outside [minLevel, maxLevel] is ignored; the two camera limits
    /// are not compared with each other.
    std::int64_t cameraMinLevel() const { return cameraMinLevel_; }
    void setCameraMinLevel(std::int64_t level);
    std::int64_t cameraMaxLevel() const { return cameraMaxLevel_; }
    void setCameraMaxLevel(std::int64_t level);
    /// The levels the view's map offers.
    std::int64_t minLevel() const { return minLevel_; }
    std::int64_t maxLevel() const { return maxLevel_; }
    std::int64_t zoomLevel() const;
    double cameraHeight() const;
    double rotationAngle() const;
    double tiltAngle() const;
    double heightAtLevel(std::int64_t level) const;
    /// The position under a point of the view (points, relative to the
    /// view); a point outside the view or not finite answers a MapPoint
    /// without a coordinate (hasWgsCoord() false) and asks nothing, as does
    /// a point whose ray misses the ground.
    std::shared_ptr<MapPoint> getPosition(platform::Point point) const;
    /// Fewer than two points fit always; without a rectangle the view's own.
    bool canShow(std::vector<std::shared_ptr<MapPoint>> const& mapPoints, std::int64_t atLevel,
                 double rotationAngle, float weight,
                 std::optional<platform::Rect> inRect = std::nullopt) const;

    // --- Appearance and settings --------------------------------------
    // Insets not finite or negative, or of a side together not smaller than
    // the view, are refused with a warning; the margins stay.
    void setMargins(platform::EdgeInsets insets);
    void resetMargins();
    platform::EdgeInsets margins() const { return insets_; }
    void setPoiEnabled(bool enabled);
    bool poiClickable() const { return poiClickable_; }
    /// Sent also when unchanged.
    void setPoiClickable(bool clickable);
    PoiScaleType poiScale() const { return poiScale_; }
    void setPoiScale(PoiScaleType scale);
    /// Read from the bridge at every call.
    float buildingScale() const;
    /// At most 1.0 is sent; nothing is kept.
    void setBuildingScale(float scale);
    /// Milliseconds. The bridge's value is one for the whole process; this
    /// reports what was last set through this object.
    std::uint64_t tapInterval() const { return tapInterval_; }
    void setTapInterval(std::uint64_t interval);
    /// Whether a resize keeps the camera inside its zoom level; off at first.
    bool keepLevelOnResize() const { return keepLevelOnResize_; }
    void setKeepLevelOnResize(bool keep) { keepLevelOnResize_ = keep; }
    std::vector<std::string> getSupportedLanguages() const;
    /// A language name or a locale's language code.
    void setLanguage(std::string const& language);
    void showOverlay(std::string const& overlay);
    void hideOverlay(std::string const& overlay);
    bool isEnabled() const;
    void setEnabled(bool enabled);
    bool isFocused() const;
    void refresh();
    /// Always sent as a release document (the dev flag false).
    void changeViewInfo(std::string const& appName, std::string const& viewInfoName);
    /// Posts the viewport in points through the view-information bridge;
    /// resizeCallback follows once it is applied.
    void setViewport(platform::Rect rect) override;

    // --- System GUIs ---------------------------------------------------
    // Through the GUI manager's bridge. Offsets in points from the origin
    // alignment.
    void showScaleBar();
    void hideScaleBar();
    void setScaleBarPosition(GuiAlignment origin, platform::Point position);
    void setScaleBarAutoDisappear(bool autoDisappear);
    void setScaleBarFadeInOutOption(FadeInOutOptions options);
    /// Each sends only when it changes what this view last asked for: the
    /// compass starts hidden.
    void showCompass();
    void hideCompass();
    void setCompassPosition(GuiAlignment origin, platform::Point position);
    void setLogoPosition(GuiAlignment origin, platform::Point position);

    // --- Gestures ------------------------------------------------------
    void lockReferencePoint(GestureType forGesture);
    void unlockReferencePoint(GestureType forGesture);

    // --- Managers and delegate ------------------------------------------
    std::shared_ptr<ShapeManager> const& getShapeManager() const { return shapeManager_; }
    std::shared_ptr<LabelManager> const& getLabelManager() const { return labelManager_; }
    std::shared_ptr<TrackingManager> const& getTrackingManager() const { return trackingManager_; }
    std::shared_ptr<RouteManager> const& getRouteManager() const { return routeManager_; }
    std::shared_ptr<GuiManager> const& getGuiManager() const { return guiManager_; }
    std::shared_ptr<ZoneManager> const& getZoneManager() const { return zoneManager_; }
    std::shared_ptr<DimScreen> const& dimScreen() const { return dimScreen_; }
    std::shared_ptr<VarmoMapEventDelegate> eventDelegate() const { return delegate_.lock(); }
    void setEventDelegate(std::weak_ptr<VarmoMapEventDelegate> delegate) { delegate_ = std::move(delegate); }

    // --- Closure events --------------------------------------------------
    // Each add returns the handle that removes the handler again; the
    // target is held weakly.
    VARMO_QM_EVENT_ADDER(addMapTappedEventHandler, viewTappedEvent_, ViewInteractionEventParam)
    VARMO_QM_EVENT_ADDER(addTerrainTappedEventHandler, terrainTappedEvent_, TerrainInteractionEventParam)
    VARMO_QM_EVENT_ADDER(addTerrainLongPressedEventHandler, terrainLongPressedEvent_,
                         TerrainInteractionEventParam)
    VARMO_QM_EVENT_ADDER(addPoisTappedEventHandler, poiTappedEvent_, PoisInteractionEventParam)
    VARMO_QM_EVENT_ADDER(addCompassTappedEventHandler, compassTappedEvent_, std::shared_ptr<VarmoMap>)
    VARMO_QM_EVENT_ADDER(addCameraWillMovedEventHandler, moveStartEvent_, CameraActionEventParam)
    VARMO_QM_EVENT_ADDER(addCameraStoppedEventHandler, moveEndEvent_, CameraActionEventParam)
    VARMO_QM_EVENT_ADDER(addFocusChangedEventHandler, focusChangeEvent_, FocusChangedEventParam)
    VARMO_QM_EVENT_ADDER(addViewResizedEventHandler, viewResizedEvent_, std::shared_ptr<VarmoMap>)
    VARMO_QM_EVENT_ADDER(addMarginUpdatedEventHandler, marginUpdatedEvent_, std::shared_ptr<VarmoMap>)
    /// The view is drawn and idle: every tile it asked for is on screen, no
    /// content is loading and nothing animates. Raised once the first
    /// complete frame is shown and again each time a change (a camera move,
    /// a resize, new content) has drawn and settled; never while the engine
    /// is paused. A snapshot taken now shows the finished map.
    VARMO_QM_EVENT_ADDER(addDrawnAndIdleEventHandler, drawnAndIdleEvent_, std::shared_ptr<VarmoMap>)
    VARMO_QM_EVENT_ADDER(addEnterZoneEventHandler, zoneEnterEvent_, ZoneEnterEventParam)
    VARMO_QM_EVENT_ADDER(addLeaveZoneEventHandler, zoneLeaveEvent_, ZoneLeaveEventParam)

    // --- Entry points of the native connector -----------------------------
    // Closure handlers first, then the delegate.
    void onViewClicked(std::int64_t clickType, platform::Point point) override;
    void onTerrainClicked(std::int64_t clickType, std::shared_ptr<MapPoint> const& position) override;
    /// An ID that begins with "api_" arrives without it. The map's POI
    /// handlers run first, then those of the tapped POI (or LOD POI) of a
    /// label layer, then the delegate.
    void onLabelItem(std::string const& labelId, std::string const& layerId, std::int64_t clickType,
                     std::shared_ptr<MapPoint> const& position) override;
    /// "system_compass" is the compass: the map's handlers, then its
    /// delegate. Any other name reaches the sprite GUI or information window
    /// it names (its handlers, then its own delegate), never the map's
    /// delegate; an unknown name does nothing.
    void onGuiClicked(std::string const& guiName, std::optional<std::string> const& componentName) override;
    /// An animated image's state change, or the end of a window's move, for
    /// the GUI the name finds; an unknown name does nothing.
    void onGui(std::string const& guiName, std::optional<std::string> const& componentName,
               AnimationState animation) override;
    void onGuiMoveEvent(std::string const& guiName, std::shared_ptr<MapPoint> const& position) override;
    void onMoveStarted(MoveBy by) override;
    void onMoveEnded(MoveBy by) override;
    /// Runs the oldest queued completion; a report that finds none is
    /// ignored.
    void onCameraCallback(bool finished) override;
    /// The controller dropped the view: the camera completions still queued
    /// are forgotten, uncalled. A move posted before the removal may still
    /// report its end, and no completion of a removed view runs.
    void clear() override;
    void onFocusChanged(bool focus, std::shared_ptr<MapPoint> const& point) override;
    void onZoneCreated(std::string const& viewName, std::string const& zoneType, std::string const& zoneId,
                       std::string const& zoneDetailId, std::vector<std::string> const& zoneDetails,
                       ZoneLinkInfoMap const& zoneLinkInfos) override;
    void onZoneRemoved(std::string const& viewName, std::string const& zoneType, std::string const& zoneId,
                       std::string const& zoneDetailId, std::vector<std::string> const& zoneDetails) override;
    void onViewResized() override;
    void onMarginUpdated() override;
    void onDrawnAndIdle() override;
    /// Re-reads the levels, the POI scale and the POI clickability, then
    /// tells the delegate.
    void onViewInfoChanged() override;
    void onViewInfoChangeFailure() override;

protected:
    /// Fetches the five bridge managers and reads the four levels; create()
    /// (or a subclass's own, through createAs) finishes the wiring.
    VarmoMap(std::string viewName, platform::Rect viewRect,
             std::shared_ptr<EngineInterfaceProtocol> engineInterface);

    /// Makes a Derived (a VarmoMap) and finishes its wiring: its managers
    /// and its resize listener need the shared object.
    template <class Derived, class... Args>
    static std::shared_ptr<Derived> createAs(Args&&... args) {
        auto made = std::make_shared<Derived>(std::forward<Args>(args)...);
        made->attachManagers();
        return made;
    }

private:
    void attachManagers();
    std::shared_ptr<VarmoMap> self();
    void readLevels();
    void queueCompletion(std::function<void()>& callback);
    /// The POI or LOD POI a label tap names, none for another kind of layer
    /// or an unknown layer or item.
    std::shared_ptr<detail::PoiItemBase> tappedPoi(std::string const& layerId, std::string const& poiId) const;

    std::weak_ptr<VarmoMapEventDelegate> delegate_;
    std::shared_ptr<ShapeManager> shapeManager_;
    std::shared_ptr<LabelManager> labelManager_;
    std::shared_ptr<TrackingManager> trackingManager_;
    std::shared_ptr<RouteManager> routeManager_;
    std::shared_ptr<GuiManager> guiManager_;
    std::shared_ptr<ZoneManager> zoneManager_;
    std::shared_ptr<DimScreen> dimScreen_;
    PoiScaleType poiScale_ = PoiScaleType::Scale2x;
    bool cameraAnimation_ = true;
    bool showCompass_ = false;
    bool poiClickable_ = true;
    platform::EdgeInsets insets_{};
    std::int64_t cameraMinLevel_ = 0;
    std::int64_t cameraMaxLevel_ = 0;
    std::int64_t minLevel_ = 0;
    std::int64_t maxLevel_ = 0;
    bool keepLevelOnResize_ = false;
    std::uint64_t tapInterval_ = 450;
    std::shared_ptr<MapCameraManagerProtocol> cameraManager_;
    std::shared_ptr<MapMultitouchNavigationManagerProtocol> touchManager_;
    std::shared_ptr<MapGlobalAttributeManagerProtocol> attrManager_;
    std::shared_ptr<MapViewInfoManagerProtocol> viewInfoManager_;
    std::shared_ptr<MapSystemLayerManagerProtocol> mapLayerManager_;

    QMEvent<ViewInteractionEventParam> viewTappedEvent_;
    QMEvent<TerrainInteractionEventParam> terrainTappedEvent_;
    QMEvent<TerrainInteractionEventParam> terrainLongPressedEvent_;
    QMEvent<PoisInteractionEventParam> poiTappedEvent_;
    QMEvent<std::shared_ptr<VarmoMap>> compassTappedEvent_;
    QMEvent<CameraActionEventParam> moveStartEvent_;
    QMEvent<CameraActionEventParam> moveEndEvent_;
    QMEvent<FocusChangedEventParam> focusChangeEvent_;
    QMEvent<std::shared_ptr<VarmoMap>> viewResizedEvent_;
    QMEvent<std::shared_ptr<VarmoMap>> marginUpdatedEvent_;
    QMEvent<std::shared_ptr<VarmoMap>> drawnAndIdleEvent_;
    QMEvent<ZoneEnterEventParam> zoneEnterEvent_;
    QMEvent<ZoneLeaveEventParam> zoneLeaveEvent_;
};

}  // namespace varmo::sdk
