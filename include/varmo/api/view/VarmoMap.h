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
/// clickability, margins, the camera animation switch, the tap interval)
/// change through this object only, except that the levels are read from the
/// bridge at construction, and the levels, the POI scale and the POI
/// clickability again after a view-information change. Main thread only.
///
/// Units: positions are WGS84 degrees (MapPoint), screen values points of the
/// view (relative to its top-left corner), camera heights metres of the
/// engine's EPSG:3857 plane above the ground, angles radians. Once the engine
/// has stopped, every operation that reaches a bridge throws
/// QMInitializeException; while it runs, an operation whose view the engine
/// no longer has does nothing (most log one warning), and a getter then
/// answers 0, false or an empty value. The managers are made with the view and
/// never empty; they hold the view weakly and are disposed with it.
class VarmoMap : public ViewBase, public OnViewResized {
public:
    /// Throws QMUnavailableException when the engine interface lacks one of
    /// the bridge managers a map view needs, and what the bridge throws
    /// while the engine is not initialised.
    static std::shared_ptr<VarmoMap> create(std::string viewName, platform::Rect viewRect,
                                            std::shared_ptr<EngineInterfaceProtocol> engineInterface);
    /// Disposes the label manager, the dimming screen, the shape manager, the
    /// tracking manager, the route manager and the GUI manager, in that
    /// order, and releases every event handler without calling it; no bridge
    /// call.
    ~VarmoMap() override;

    // --- Camera --------------------------------------------------------
    // A given completion is queued before the bridge call and runs when the
    // engine reports the end of this move (reports are matched to
    // completions by order); none sends the callback flag false. An update
    // with a value that is not finite or out of range (a target off the
    // globe, a height not above 0, a level outside 0 to 30, an area's level
    // limit other than -1 outside 0 to 30, a NaN angle or delta), no update,
    // one without its position, transform or area, or an animation longer
    // than an hour is refused: one warning, no move, the completion never
    // called.
    /// Puts the camera where `update` says, without animation, in a later
    /// frame; the engine holds the tilt within the view's limits. The update
    /// is read when the command runs.
    void moveCamera(std::shared_ptr<CameraUpdate> update, std::function<void()> callback = {});
    /// As moveCamera, animated over `options.durationInMillis` (0: a length
    /// the engine derives from the distance and the turn). Without
    /// `options.consecutive` a running animation stops first, reporting its
    /// own end.
    void animateCamera(std::shared_ptr<CameraUpdate> update, CameraAnimationOptions const& options,
                       std::function<void()> callback = {});
    /// Rotation 0 and tilt 0 about the camera's current target.
    void resetCameraOrientation(CameraAnimationOptions const& options, std::function<void()> callback = {});
    /// Whether an auto-elevation animation also turns the map back to north
    /// on its way.
    void setBackToNorthDuringAutoElevation(bool enable);
    /// Whether animateCamera animates; true at first. Kept here: the engine's
    /// switch is not read back.
    bool cameraAnimationEnabled() const { return cameraAnimation_; }
    /// Off, the engine runs animated moves, areas and transforms as
    /// immediate moves; an orientation-only update (makeWithRotation,
    /// resetCameraOrientation) still animates. An unchanged value sends
    /// nothing.
    void setCameraAnimationEnabled(bool enabled);
    /// The lowest level the camera may zoom out to. A level outside
    /// [minLevel, maxLevel] is refused; the two camera limits are not
    /// compared with each other.
    std::int64_t cameraMinLevel() const { return cameraMinLevel_; }
    /// Sets cameraMinLevel; a level outside [minLevel(), maxLevel()] is
    /// refused with one warning and nothing changes.
    void setCameraMinLevel(std::int64_t level);
    /// The highest level the camera may zoom in to, as cameraMinLevel.
    std::int64_t cameraMaxLevel() const { return cameraMaxLevel_; }
    /// Sets cameraMaxLevel; a level outside [minLevel(), maxLevel()] is
    /// refused with one warning and nothing changes.
    void setCameraMaxLevel(std::int64_t level);
    /// The levels the view's map offers: the lowest the document lets the
    /// camera reach, and the document's highest. Read at construction and
    /// after each view-information change.
    std::int64_t minLevel() const { return minLevel_; }
    /// See minLevel.
    std::int64_t maxLevel() const { return maxLevel_; }
    /// The level the view draws now (0 for the whole world; each level
    /// doubles the scale).
    std::int64_t zoomLevel() const;
    /// The camera's height above the ground plane, EPSG:3857 metres.
    double cameraHeight() const;
    /// The camera's rotation about the vertical axis, radians in [0, 2π);
    /// 0 is north up.
    double rotationAngle() const;
    /// The camera's tilt from looking straight down, radians in [0, 2π).
    double tiltAngle() const;
    /// The camera height (EPSG:3857 metres) halfway through `level`, the
    /// level held to the view's range first; 0 without a camera.
    double heightAtLevel(std::int64_t level) const;
    /// The position under a point of the view (points, relative to the
    /// view, fractions kept); a point outside the view or not
    /// finite answers a MapPoint without a coordinate (hasWgsCoord() false)
    /// and asks nothing, as does a point whose ray misses the ground. A new
    /// point each call.
    std::shared_ptr<MapPoint> getPosition(platform::Point point) const;
    /// Whether the bounding box of `mapPoints`, turned by `rotationAngle`
    /// (radians) and scaled by `weight` (1 fits exactly, 1.1 leaves a tenth
    /// around), fits `inRect` (points) at `atLevel`. False for a level
    /// outside the view's range. Fewer than two points fit always; without a
    /// rectangle the view's own.
    bool canShow(std::vector<std::shared_ptr<MapPoint>> const& mapPoints, std::int64_t atLevel,
                 double rotationAngle, float weight,
                 std::optional<platform::Rect> inRect = std::nullopt) const;

    // --- Appearance and settings --------------------------------------
    // Insets not finite or negative, or of a side together not smaller than
    // the view, are refused with a warning; the margins stay.
    /// Insets in points from the view's edges: the camera centres and fits
    /// within what they leave. Kept at once and posted; the margin-updated
    /// event and the delegate follow in the frame that applied them.
    void setMargins(platform::EdgeInsets insets);
    /// setMargins with every inset 0.
    void resetMargins();
    /// The insets last accepted, all 0 at first.
    platform::EdgeInsets margins() const { return insets_; }
    /// Shows or hides the map's own labels (the POIs and names of its
    /// tiles); the host's label layers are not touched.
    void setPoiEnabled(bool enabled);
    /// Whether the map's own labels answer taps; true at first, read again
    /// from the engine after a view-information change.
    bool poiClickable() const { return poiClickable_; }
    /// Sent also when unchanged.
    void setPoiClickable(bool clickable);
    /// The drawing size of the map's own POIs: Scale2x until set here or read
    /// from the engine after a view-information change.
    PoiScaleType poiScale() const { return poiScale_; }
    /// Kept and sent, also when unchanged; the raw value travels as it is.
    void setPoiScale(PoiScaleType scale);
    /// The height scale of 3-D buildings, 1.0 at first. Read from the bridge
    /// at every call: a scale set in this frame shows after the next one.
    float buildingScale() const;
    /// At most 1.0 is sent; nothing is kept. The bridge raises a value below
    /// 0.01 to 0.01. A scale that is not finite or is negative is refused
    /// with one warning.
    void setBuildingScale(float scale);
    /// Milliseconds. The bridge's value is one for the whole process; this
    /// reports what was last set through this object.
    std::uint64_t tapInterval() const { return tapInterval_; }
    /// The longest time between the taps of a multi-tap, in milliseconds,
    /// for every view of the process; 450 here at first. One past 2^31 - 1
    /// (a negative one) is refused with a warning, and the interval stays.
    void setTapInterval(std::uint64_t interval);
    /// Whether a resize keeps the camera inside its zoom level; off at first.
    bool keepLevelOnResize() const { return keepLevelOnResize_; }
    /// Read by each later setViewport; nothing is sent.
    void setKeepLevelOnResize(bool keep);
    /// The label languages the view's document offers, sorted; empty until
    /// the document is built.
    std::vector<std::string> getSupportedLanguages() const;
    /// Labels in `language`, one of getSupportedLanguages() exactly; any
    /// other is refused with one warning when the command runs, and the
    /// labels stay as they are.
    void setLanguage(std::string const& language);
    /// Shows or hides the overlay map of that ID of the view's document.
    /// The choice is kept also for an ID the document does not have (yet):
    /// a later document that has it shows it.
    void showOverlay(std::string const& overlay);
    /// See showOverlay.
    void hideOverlay(std::string const& overlay);
    /// Whether the view is shown and has an area; the engine's state now,
    /// so a setEnabled of this frame is not seen yet.
    bool isEnabled() const;
    /// Shows or hides the view in a later frame.
    void setEnabled(bool enabled);
    /// Whether a touch that began on this view is down.
    bool isFocused() const;
    /// Has every enabled layer of the view drop what it has loaded and load
    /// it again.
    void refresh();
    /// Replaces the view's document with `viewInfoName` of `appName`;
    /// nothing when it names the current one. The delegate's
    /// onViewInfoChangedWithVarmoMap or onViewInfoChangeFailureWithVarmoMap
    /// follows. Always sent as a release document (the dev flag false).
    void changeViewInfo(std::string const& appName, std::string const& viewInfoName);
    /// Posts the viewport in points through the view-information bridge;
    /// resizeCallback follows once it is applied.
    void setViewport(platform::Rect rect) override;

    // --- System GUIs ---------------------------------------------------
    // Through the GUI manager's bridge. Offsets in points from the origin
    // alignment.
    /// Shows the scale bar; a bar already shown fades in again. Without a
    /// GUI bridge this and the other system-GUI operations send nothing.
    void showScaleBar();
    /// Hides the scale bar.
    void hideScaleBar();
    /// Places the scale bar `position` points from the corner or edge the
    /// `origin` alignment names.
    void setScaleBarPosition(GuiAlignment origin, platform::Point position);
    /// On, the bar fades out a while after the camera stops and comes back
    /// when it moves; off, it stays at full strength while the camera is not
    /// tilted.
    void setScaleBarAutoDisappear(bool autoDisappear);
    /// The scale bar's fade-in, fade-out and stay times, milliseconds.
    void setScaleBarFadeInOutOption(FadeInOutOptions options);
    /// Each sends only when it changes what this view last asked for: the
    /// compass starts hidden.
    void showCompass();
    /// See showCompass.
    void hideCompass();
    /// Places the compass as setScaleBarPosition places the bar.
    void setCompassPosition(GuiAlignment origin, platform::Point position);
    /// Places the logo as setScaleBarPosition places the bar.
    void setLogoPosition(GuiAlignment origin, platform::Point position);

    // --- Gestures ------------------------------------------------------
    /// The gesture then turns or zooms about the centre of the area inside
    /// the margins instead of about the fingers.
    void lockReferencePoint(GestureType forGesture);
    /// The gesture works about the fingers again.
    void unlockReferencePoint(GestureType forGesture);

    // --- Managers and delegate ------------------------------------------
    /// The view's shape layers and shape animators.
    std::shared_ptr<ShapeManager> const& getShapeManager() const { return shapeManager_; }
    /// The view's label styles, label layers (POIs) and POI animators.
    std::shared_ptr<LabelManager> const& getLabelManager() const { return labelManager_; }
    /// The camera following a POI.
    std::shared_ptr<TrackingManager> const& getTrackingManager() const { return trackingManager_; }
    /// The view's route layers.
    std::shared_ptr<RouteManager> const& getRouteManager() const { return routeManager_; }
    /// The view's sprite GUIs, information windows and their animators.
    std::shared_ptr<GuiManager> const& getGuiManager() const { return guiManager_; }
    /// The view's zone detection.
    std::shared_ptr<ZoneManager> const& getZoneManager() const { return zoneManager_; }
    /// The layer that dims the map, with its own shapes.
    std::shared_ptr<DimScreen> const& dimScreen() const { return dimScreen_; }
    /// The delegate while the host keeps it; empty at first.
    std::shared_ptr<VarmoMapEventDelegate> eventDelegate() const { return delegate_.lock(); }
    /// Held weakly: the host keeps its delegate alive. It is called after the
    /// closure handlers of each event.
    void setEventDelegate(std::weak_ptr<VarmoMapEventDelegate> delegate);

    // --- Closure events --------------------------------------------------
    // Each add returns the handle that removes the handler again; the
    // target is held weakly.
    /// A tap on the view (not a double tap or a long press), with the point
    /// in points relative to the view.
    ///@{
    VARMO_QM_EVENT_ADDER(addMapTappedEventHandler, viewTappedEvent_, ViewInteractionEventParam)
    ///@}
    /// A tap or double tap on the ground, with its WGS84 position.
    ///@{
    VARMO_QM_EVENT_ADDER(addTerrainTappedEventHandler, terrainTappedEvent_, TerrainInteractionEventParam)
    ///@}
    /// A long press on the ground, with its WGS84 position.
    ///@{
    VARMO_QM_EVENT_ADDER(addTerrainLongPressedEventHandler, terrainLongPressedEvent_,
                         TerrainInteractionEventParam)
    ///@}
    /// A tap or double tap on any label: the map's own POIs and those of the
    /// host's label layers (see onLabelItem for the order of the calls).
    ///@{
    VARMO_QM_EVENT_ADDER(addPoisTappedEventHandler, poiTappedEvent_, PoisInteractionEventParam)
    ///@}
    /// A tap on the compass.
    ///@{
    VARMO_QM_EVENT_ADDER(addCompassTappedEventHandler, compassTappedEvent_, std::shared_ptr<VarmoMap>)
    ///@}
    /// The camera starts moving, by a gesture or a camera call.
    ///@{
    VARMO_QM_EVENT_ADDER(addCameraWillMovedEventHandler, moveStartEvent_, CameraActionEventParam)
    ///@}
    /// The camera stopped moving.
    ///@{
    VARMO_QM_EVENT_ADDER(addCameraStoppedEventHandler, moveEndEvent_, CameraActionEventParam)
    ///@}
    /// A touch went down on the view (focus true) or the last finger lifted
    /// (false).
    ///@{
    VARMO_QM_EVENT_ADDER(addFocusChangedEventHandler, focusChangeEvent_, FocusChangedEventParam)
    ///@}
    /// The engine applied a viewport setViewport posted.
    ///@{
    VARMO_QM_EVENT_ADDER(addViewResizedEventHandler, viewResizedEvent_, std::shared_ptr<VarmoMap>)
    ///@}
    /// The engine applied margins setMargins posted.
    ///@{
    VARMO_QM_EVENT_ADDER(addMarginUpdatedEventHandler, marginUpdatedEvent_, std::shared_ptr<VarmoMap>)
    ///@}
    /// The view is drawn and idle: every tile it asked for is on screen, no
    /// content is loading and nothing animates. Raised once the first
    /// complete frame is shown and again each time a change (a camera move,
    /// a resize, new content) has drawn and settled; never while the engine
    /// is paused. A snapshot taken now shows the finished map.
    ///@{
    VARMO_QM_EVENT_ADDER(addDrawnAndIdleEventHandler, drawnAndIdleEvent_, std::shared_ptr<VarmoMap>)
    ///@}
    /// The view entered a zone of its document (see ZoneEnterEventParam).
    ///@{
    VARMO_QM_EVENT_ADDER(addEnterZoneEventHandler, zoneEnterEvent_, ZoneEnterEventParam)
    ///@}
    /// The view left the zone it had entered.
    ///@{
    VARMO_QM_EVENT_ADDER(addLeaveZoneEventHandler, zoneLeaveEvent_, ZoneLeaveEventParam)
    ///@}

    // --- Entry points of the native connector -----------------------------
    // Closure handlers first, then the delegate.
    /// Only a tap (click type 0) raises the map-tapped event.
    void onViewClicked(std::int64_t clickType, platform::Point point) override;
    /// A tap or double tap raises the terrain-tapped event, a long press the
    /// long-pressed one; other click types do nothing.
    void onTerrainClicked(std::int64_t clickType, std::shared_ptr<MapPoint> const& position) override;
    /// An ID that begins with "api_" arrives without it. The map's POI
    /// handlers run first, then those of the tapped POI (or LOD POI) of a
    /// label layer, then the delegate. Only taps and double taps count.
    void onLabelItem(std::string const& labelId, std::string const& layerId, std::int64_t clickType,
                     std::shared_ptr<MapPoint> const& position) override;
    /// "system_compass" is the compass: the map's handlers, then its
    /// delegate. Any other name reaches the sprite GUI or information window
    /// it names (its handlers, then its own delegate), never the map's
    /// delegate; an unknown name does nothing.
    void onGuiClicked(std::string const& guiName, std::optional<std::string> const& componentName) override;
    /// An animated component's state change, for the GUI the name finds; an
    /// unknown name does nothing.
    void onGui(std::string const& guiName, std::optional<std::string> const& componentName,
               AnimationState animation) override;
    /// Passed to the GUI the name finds; an unknown name does nothing.
    void onGuiMoveEvent(std::string const& guiName, std::shared_ptr<MapPoint> const& position) override;
    /// Raises the camera-will-move event, then tells the delegate.
    void onMoveStarted(MoveBy by) override;
    /// Raises the camera-stopped event, then tells the delegate.
    void onMoveEnded(MoveBy by) override;
    /// Runs the oldest queued completion; a report that finds none is
    /// ignored.
    void onCameraCallback(bool finished) override;
    /// The controller dropped the view: the camera completions still queued
    /// are forgotten, uncalled. A move posted before the removal may still
    /// report its end, and no completion of a removed view runs.
    void clear() override;
    /// The handlers and the delegate get the flag; the point is not passed
    /// on.
    void onFocusChanged(bool focus, std::shared_ptr<MapPoint> const& point) override;
    /// Raises the enter-zone event, then tells the delegate; the view name
    /// is not passed on.
    void onZoneCreated(std::string const& viewName, std::string const& zoneType, std::string const& zoneId,
                       std::string const& zoneDetailId, std::vector<std::string> const& zoneDetails,
                       ZoneLinkInfoMap const& zoneLinkInfos) override;
    /// Raises the leave-zone event, then tells the delegate.
    void onZoneRemoved(std::string const& viewName, std::string const& zoneType, std::string const& zoneId,
                       std::string const& zoneDetailId, std::vector<std::string> const& zoneDetails) override;
    /// The label layer of that ID lets the POIs go from its table.
    void onPoisRemoved(std::string const& layerID, std::vector<std::string> const& poiIDs) override;
    /// Raises the view-resized event, then tells the delegate.
    void onViewResized() override;
    /// Raises the margin-updated event, then tells the delegate.
    void onMarginUpdated() override;
    /// Raises the drawn-and-idle event, then tells the delegate.
    void onDrawnAndIdle() override;
    /// Re-reads the levels, the POI scale and the POI clickability, then
    /// tells the delegate.
    void onViewInfoChanged() override;
    /// Tells the delegate, with the name of the document last asked for
    /// (empty before any changeViewInfo); nothing is re-read.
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
