/*
 * Drives one map view for a host by turning its calls into engine manager calls, addressed by view
 * name, and turning engine reports back into events and delegate calls. Host calls first pass a
 * thread check, and values that could harm the engine are checked next; a refused call changes
 * nothing. The constructor fetches the engine managers, while the SDK's own managers follow in
 * attachManagers, which needs a shared owner. Camera completions travel through a first-in,
 * first-out queue that the engine's reports empty. Levels, POI settings and the view rectangle are
 * kept here as copies, so they have to be refreshed when the engine's side changes.
 */
#include "varmo/api/view/VarmoMap.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "varmo/api/QMException.h"
#include "varmo/api/gui/GuiBase.h"
#include "varmo/api/gui/GuiManager.h"
#include "varmo/api/label/LabelManager.h"
#include "varmo/api/protocol/MapCameraManagerProtocol.h"
#include "varmo/api/protocol/MapGlobalAttributeManagerProtocol.h"
#include "varmo/api/protocol/MapMultitouchNavigationManagerProtocol.h"
#include "varmo/api/protocol/MapSystemLayerManagerProtocol.h"
#include "varmo/api/protocol/MapViewInfoManagerProtocol.h"
#include "varmo/api/route/RouteManager.h"
#include "varmo/api/shape/DimScreen.h"
#include "varmo/api/shape/ShapeManager.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/PublicViewFactory.h"
#include "varmo/api/view/TrackingManager.h"
#include "varmo/api/view/ValueChecks.h"
#include "varmo/api/view/VarmoMapEventDelegate.h"
#include "varmo/api/view/ZoneManager.h"
#include "varmo/platform/MainThread.h"

namespace varmo::sdk {

namespace {

// Shares the object's ownership so that `create` can use make_shared while
// the constructor stays closed to hosts.
class MadeVarmoMap final : public VarmoMap {
public:
    MadeVarmoMap(std::string viewName, platform::Rect viewRect,
                 std::shared_ptr<EngineInterfaceProtocol> engineInterface)
        : VarmoMap(std::move(viewName), viewRect, std::move(engineInterface)) {}
};

// Label IDs the SDK made carry this prefix in the engine.
constexpr std::string_view kApiLabelPrefix = "api_";
// Clicks on a GUI of this name become the compass event in onGuiClicked and are not passed to a
// GUI object.
constexpr char kCompassGuiName[] = "system_compass";
// Upper end of the clamp in setBuildingScale; larger values are lowered to it, not refused.
constexpr float kMaxBuildingScale = 1.0f;

// Tap, and (for terrain) the second tap of a double tap: both are taps to
// the host. Long press.
constexpr std::int64_t kClickTap = 0;
// The numeric order matters: onLabelItem takes everything up to this value as a tap and drops what
// is above it, so a new click kind must not be numbered below it unless it counts as a tap.
constexpr std::int64_t kClickDoubleTap = 1;
constexpr std::int64_t kClickLongPress = 2;

}  // namespace

VarmoMap::VarmoMap(std::string viewName, platform::Rect viewRect,
                   std::shared_ptr<EngineInterfaceProtocol> engineInterface)
    : ViewBase(MapType::Map, std::move(viewName), viewRect, std::move(engineInterface)) {
    // The parameter was moved into ViewBase and also hides the accessor of the same name, so the
    // pointer has to be read back through this->.
    if (!this->engineInterface()) {
        // Throwing here does not run ~VarmoMap, which would otherwise call dispose on a dimScreen_
        // that is still null.
        throw QMUnavailableException("A map view needs an engine interface");
    }
    auto& engine = *this->engineInterface();
    // Created without its map, because no shared pointer to this object exists during
    // construction; attachManagers supplies it with setMap.
    dimScreen_ = DimScreen::create(this->viewName(), engine);
    cameraManager_ = requireManager<MapCameraManagerProtocol>(engine);
    touchManager_ = requireManager<MapMultitouchNavigationManagerProtocol>(engine);
    attrManager_ = requireManager<MapGlobalAttributeManagerProtocol>(engine);
    viewInfoManager_ = requireManager<MapViewInfoManagerProtocol>(engine);
    mapLayerManager_ = requireManager<MapSystemLayerManagerProtocol>(engine);
    // Has to come after cameraManager_ and viewInfoManager_ are set, since it calls both.
    readLevels();
}

// The managers from attachManagers are tested because an object can be destroyed before that step
// has run; dimScreen_ is set by the constructor and needs no test. By now shared_from_this()
// throws, so nothing called from here may reach a method that uses self().
VarmoMap::~VarmoMap() {
    if (labelManager_) {
        labelManager_->dispose();
    }
    dimScreen_->dispose();
    if (shapeManager_) {
        shapeManager_->dispose();
    }
    if (trackingManager_) {
        trackingManager_->dispose();
    }
    if (routeManager_) {
        routeManager_->dispose();
    }
    if (guiManager_) {
        guiManager_->dispose();
    }
    viewTappedEvent_.clear();
    terrainTappedEvent_.clear();
    terrainLongPressedEvent_.clear();
    poiTappedEvent_.clear();
    compassTappedEvent_.clear();
    moveStartEvent_.clear();
    moveEndEvent_.clear();
    focusChangeEvent_.clear();
    viewResizedEvent_.clear();
    marginUpdatedEvent_.clear();
    drawnAndIdleEvent_.clear();
    zoneEnterEvent_.clear();
    zoneLeaveEvent_.clear();
}

std::shared_ptr<VarmoMap> VarmoMap::create(std::string viewName, platform::Rect viewRect,
                                           std::shared_ptr<EngineInterfaceProtocol> engineInterface) {
    return createAs<MadeVarmoMap>(std::move(viewName), viewRect, std::move(engineInterface));
}

// Must run once the object is owned by a shared_ptr: inside the constructor weak_from_this() is
// empty and self() throws std::bad_weak_ptr. The managers receive a weak pointer, so that handle
// does not keep the view alive in a cycle.
void VarmoMap::attachManagers() {
    std::weak_ptr<ViewBase> const view = weak_from_this();
    labelManager_ = LabelManager::create(view, *engineInterface());
    shapeManager_ = ShapeManager::create(view, *engineInterface());
    trackingManager_ = TrackingManager::create(view, *engineInterface());
    routeManager_ = RouteManager::create(view, *engineInterface());
    guiManager_ = GuiManager::create(view, *engineInterface());
    zoneManager_ = ZoneManager::create(view, *engineInterface());
    dimScreen_->setMap(self());
    setOnViewResizedDelegate(std::static_pointer_cast<VarmoMap>(shared_from_this()));
}

// The engine callbacks hold the result in a local while handlers run, so a handler that releases
// the host's last reference cannot destroy the view in the middle of a callback. The static cast
// is enough because this object is known to be a VarmoMap.
std::shared_ptr<VarmoMap> VarmoMap::self() {
    return std::static_pointer_cast<VarmoMap>(shared_from_this());
}

// Reads two separate ranges: the camera's current limits, which the host may change, and the
// levels of the view itself, which bound what setCameraMinLevel and setCameraMaxLevel accept.
void VarmoMap::readLevels() {
    cameraMinLevel_ = cameraManager_->getCameraMinLevel(viewName());
    cameraMaxLevel_ = cameraManager_->getCameraMaxLevel(viewName());
    minLevel_ = viewInfoManager_->getCameraMinLevel(viewName());
    maxLevel_ = viewInfoManager_->getMaxLevel(viewName());
}

// --- Camera --------------------------------------------------------------

void VarmoMap::queueCompletion(std::function<void()>& callback) {
    // An empty callback is not queued, and the callers then tell the engine not to report. Both
    // sides must agree: a queued callback without a report would shift each later completion by
    // one move.
    if (callback) {
        appendCameraCallback(std::move(callback));
    }
}

void VarmoMap::moveCamera(std::shared_ptr<CameraUpdate> update, std::function<void()> callback) {
    if (!platform::MainThread::admits("VarmoMap::moveCamera")) {
        return;
    }
    // A refused update returns before anything is queued, so its callback is dropped without
    // running. A host waiting on the callback gets only the logged warning.
    if (auto const refused = detail::refusedCameraUpdate(update.get())) {
        detail::warnRefused("moveCamera", *refused);
        return;
    }
    // Read before queueCompletion, which moves the callback away; a moved-from std::function has
    // an unspecified state and could give the wrong flag.
    bool const report = static_cast<bool>(callback);
    // Queued before the engine is called, so that a report arriving during the call already finds
    // its callback.
    queueCompletion(callback);
    cameraManager_->moveCameraWithCameraUpdate(std::move(update), viewName(), report);
}

void VarmoMap::animateCamera(std::shared_ptr<CameraUpdate> update, CameraAnimationOptions const& options,
                             std::function<void()> callback) {
    if (!platform::MainThread::admits("VarmoMap::animateCamera")) {
        return;
    }
    auto refused = detail::refusedCameraUpdate(update.get());
    // The options are looked at only when the update is sound, so a call with two bad values logs
    // one warning, for the first.
    if (!refused) {
        refused = detail::refusedAnimation(options);
    }
    if (refused) {
        detail::warnRefused("animateCamera", *refused);
        return;
    }
    bool const report = static_cast<bool>(callback);
    queueCompletion(callback);
    cameraManager_->animateCameraWithCameraUpdate(std::move(update), options, viewName(), report);
}

void VarmoMap::resetCameraOrientation(CameraAnimationOptions const& options, std::function<void()> callback) {
    if (!platform::MainThread::admits("VarmoMap::resetCameraOrientation")) {
        return;
    }
    if (auto const refused = detail::refusedAnimation(options)) {
        detail::warnRefused("resetCameraOrientation", *refused);
        return;
    }
    bool const report = static_cast<bool>(callback);
    queueCompletion(callback);
    // Only the options were checked above, because this update is built here from constants and
    // carries no host values.
    auto update = CameraUpdate::makeWithRotation(0.0, 0.0, shared_from_this());
    cameraManager_->animateCameraWithCameraUpdate(std::move(update), options, viewName(), report);
}

void VarmoMap::setBackToNorthDuringAutoElevation(bool enable) {
    if (!platform::MainThread::admits("VarmoMap::setBackToNorthDuringAutoElevation")) {
        return;
    }
    cameraManager_->enableBackToNorthDuringAutoElevationAnimation(enable, viewName());
}

void VarmoMap::setCameraAnimationEnabled(bool enabled) {
    if (!platform::MainThread::admits("VarmoMap::setCameraAnimationEnabled")) {
        return;
    }
    // A repeated value is not sent again. The flag therefore has to match the engine's setting, or
    // a needed change would be skipped.
    if (enabled == cameraAnimation_) {
        return;
    }
    cameraAnimation_ = enabled;
    cameraManager_->setAnimationEnabled(enabled, viewName());
}

void VarmoMap::setCameraMinLevel(std::int64_t level) {
    if (!platform::MainThread::admits("VarmoMap::setCameraMinLevel")) {
        return;
    }
    // Both ends are accepted: with view levels 6 to 21, level 21 passes while 5 and 22 are
    // refused. The test uses the view's own levels, so it follows the view info now loaded.
    if (level < minLevel_ || level > maxLevel_) {
        detail::warnRefused("setCameraMinLevel", "level " + std::to_string(level) + " (the view's levels " +
                                                           std::to_string(minLevel_) + " to " +
                                                           std::to_string(maxLevel_) + " wanted)");
        return;
    }
    // Stored only after the range test, so a refused level leaves the earlier limit in place here
    // and in the engine.
    cameraMinLevel_ = level;
    cameraManager_->setCameraMinLevel(level, viewName());
}

void VarmoMap::setCameraMaxLevel(std::int64_t level) {
    if (!platform::MainThread::admits("VarmoMap::setCameraMaxLevel")) {
        return;
    }
    if (level < minLevel_ || level > maxLevel_) {
        detail::warnRefused("setCameraMaxLevel", "level " + std::to_string(level) + " (the view's levels " +
                                                           std::to_string(minLevel_) + " to " +
                                                           std::to_string(maxLevel_) + " wanted)");
        return;
    }
    cameraMaxLevel_ = level;
    cameraManager_->setCameraMaxLevel(level, viewName());
}

// When the thread check fails this answers 0, which a caller cannot tell from a real level 0; the
// other numeric queries do the same.
std::int64_t VarmoMap::zoomLevel() const {
    if (!platform::MainThread::admits("VarmoMap::zoomLevel")) {
        return {};
    }
    return cameraManager_->getZoomLevelofMapView(viewName());
}

double VarmoMap::cameraHeight() const {
    if (!platform::MainThread::admits("VarmoMap::cameraHeight")) {
        return {};
    }
    // The height is the z component of the camera's position, asked of the engine on each call
    // rather than remembered.
    return cameraManager_->getCameraPosition(viewName()).z;
}

double VarmoMap::rotationAngle() const {
    if (!platform::MainThread::admits("VarmoMap::rotationAngle")) {
        return {};
    }
    return cameraManager_->getRotationAngle(viewName());
}

double VarmoMap::tiltAngle() const {
    if (!platform::MainThread::admits("VarmoMap::tiltAngle")) {
        return {};
    }
    return cameraManager_->getTiltAngle(viewName());
}

double VarmoMap::heightAtLevel(std::int64_t level) const {
    if (!platform::MainThread::admits("VarmoMap::heightAtLevel")) {
        return {};
    }
    return cameraManager_->getHeightAtLevel(level, true, viewName());
}

// Answers an empty MapPoint, not null, when the point lies outside the view or has no usable
// position. Null comes back only when the thread check fails, so callers have to handle both.
std::shared_ptr<MapPoint> VarmoMap::getPosition(platform::Point point) const {
    if (!platform::MainThread::admits("VarmoMap::getPosition")) {
        return {};
    }
    // The point is relative to the view's top left corner. With a view at (100, 50) of size 400 by
    // 300, the point (10, 20) becomes (110, 70), to be compared with the edges 100 to 500 and 50
    // to 350.
    platform::Rect const rect = viewRect();
    double const left = rect.origin.x;
    double const top = rect.origin.y;
    double const right = left + rect.size.width;
    double const bottom = top + rect.size.height;
    double const px = left + point.x;
    double const py = top + point.y;
    // Right and bottom edges are excluded: in a view 400 wide, x = 399.5 is inside and x = 400 is
    // not.
    bool const inside = px >= left && px < right && py >= top && py < bottom;
    // Brings back the corners that the half-open test drops, so a host can ask for the extent of
    // the visible map. In a 400 by 300 view (400, 300) is accepted, but (400, 150), on the right
    // edge between corners, is not.
    bool const corner = (px == left || px == right) && (py == top || py == bottom);
    // NaN fails every comparison above.
    if (!inside && !corner) {
        return MapPoint::create();
    }
    // The point keeps its fraction: on a screen of scale 3 it is up to 3
    // pixels.
    auto position = cameraManager_->getMapPoint(viewName(), point);
    // A point whose ray misses the ground (the sky of a tilted camera) has
    // no position on the map.
    if (!position || detail::refusedPoint("position", position.get())) {
        // The null test has to come first, as the other half also reads the point. refusedPoint
        // lets a point without a coordinate pass, so such an answer from the engine is returned
        // below as it is.
        return MapPoint::create();
    }
    return position;
}

bool VarmoMap::canShow(std::vector<std::shared_ptr<MapPoint>> const& mapPoints, std::int64_t atLevel,
                       double rotationAngle, float weight, std::optional<platform::Rect> inRect) const {
    if (!platform::MainThread::admits("VarmoMap::canShow")) {
        return {};
    }
    // No points or a single one answers true without asking the engine, whatever the level,
    // rotation or rectangle.
    if (mapPoints.size() < 2) {
        return true;
    }
    auto const area = AreaRect::create(mapPoints);
    // Without a rectangle from the caller the whole view rectangle is used, as last stored by
    // setViewport.
    return cameraManager_->canShowArea(area, inRect.value_or(viewRect()), atLevel, rotationAngle, weight,
                                       viewName());
}

// --- Appearance and settings ---------------------------------------------

void VarmoMap::setMargins(platform::EdgeInsets insets) {
    if (!platform::MainThread::admits("VarmoMap::setMargins")) {
        return;
    }
    // Checked against the view's current size, so the same insets can pass before a setViewport
    // and fail after it. In a view 400 wide, left 250 with right 150 is refused because the sum
    // must stay below 400.
    if (auto const refused = detail::refusedMargins(insets, viewRect().size)) {
        detail::warnRefused("setMargins", *refused);
        return;
    }
    insets_ = insets;
    viewInfoManager_->setVirtualViewport(insets_, weak_from_this(), viewName());
}

void VarmoMap::resetMargins() {
    if (!platform::MainThread::admits("VarmoMap::resetMargins")) {
        return;
    }
    // Goes through setMargins so that insets_ and the engine's virtual viewport are reset
    // together; zero insets pass its check.
    setMargins(platform::EdgeInsets{});
}

void VarmoMap::setPoiEnabled(bool enabled) {
    if (!platform::MainThread::admits("VarmoMap::setPoiEnabled")) {
        return;
    }
    if (enabled) {
        mapLayerManager_->showTileLabelLayers(viewName());
    } else {
        mapLayerManager_->hideTileLabelLayers(viewName());
    }
}

void VarmoMap::setPoiClickable(bool clickable) {
    if (!platform::MainThread::admits("VarmoMap::setPoiClickable")) {
        return;
    }
    // A copy of the engine's setting. onViewInfoChanged overwrites it, because a new view info may
    // bring its own value.
    poiClickable_ = clickable;
    mapLayerManager_->setLabelLayersClickable(clickable, viewName());
}

void VarmoMap::setPoiScale(PoiScaleType scale) {
    if (!platform::MainThread::admits("VarmoMap::setPoiScale")) {
        return;
    }
    poiScale_ = scale;
    // The enumerator's number goes to the engine as it is, and onViewInfoChanged casts the
    // engine's number back, so the values of PoiScaleType must stay those the engine uses.
    mapLayerManager_->setLabelScale(static_cast<std::int64_t>(scale), viewName());
}

float VarmoMap::buildingScale() const {
    if (!platform::MainThread::admits("VarmoMap::buildingScale")) {
        return {};
    }
    return attrManager_->getBuildingScale(viewName());
}

void VarmoMap::setBuildingScale(float scale) {
    if (!platform::MainThread::admits("VarmoMap::setBuildingScale")) {
        return;
    }
    if (auto const refused = detail::refusedNotNegative("scale", scale)) {
        detail::warnRefused("setBuildingScale", *refused);
        return;
    }
    // A scale of 1.5 is sent as 1.0 and 0.4 is sent unchanged. The clamp cannot stand in for the
    // check above, since std::min(NaN, 1.0f) yields NaN.
    attrManager_->setBuildingScale(std::min(scale, kMaxBuildingScale), viewName());
}

void VarmoMap::setTapInterval(std::uint64_t interval) {
    if (!platform::MainThread::admits("VarmoMap::setTapInterval")) {
        return;
    }
    // A negative interval a host computed would arrive as near 2^64 ms: every
    // later tap would join the first.
    if (auto const bad = detail::refusedCount("interval", interval)) {
        detail::warnRefused("setTapInterval", *bad);
        return;
    }
    tapInterval_ = interval;
    attrManager_->setTapInterval(interval, viewName());
}

std::vector<std::string> VarmoMap::getSupportedLanguages() const {
    if (!platform::MainThread::admits("VarmoMap::getSupportedLanguages")) {
        return {};
    }
    return mapLayerManager_->getSupportedLanguages(viewName());
}

void VarmoMap::setLanguage(std::string const& language) {
    if (!platform::MainThread::admits("VarmoMap::setLanguage")) {
        return;
    }
    mapLayerManager_->setLabelLanguage(language, viewName());
}

void VarmoMap::showOverlay(std::string const& overlay) {
    if (!platform::MainThread::admits("VarmoMap::showOverlay")) {
        return;
    }
    viewInfoManager_->showOverlay(overlay, viewName());
}

void VarmoMap::hideOverlay(std::string const& overlay) {
    if (!platform::MainThread::admits("VarmoMap::hideOverlay")) {
        return;
    }
    viewInfoManager_->hideOverlay(overlay, viewName());
}

bool VarmoMap::isEnabled() const {
    if (!platform::MainThread::admits("VarmoMap::isEnabled")) {
        return {};
    }
    // Being enabled means being visible to the engine. No copy is kept here, so the answer also
    // reflects changes made elsewhere.
    return viewInfoManager_->isVisible(viewName());
}

void VarmoMap::setEnabled(bool enabled) {
    if (!platform::MainThread::admits("VarmoMap::setEnabled")) {
        return;
    }
    viewInfoManager_->setVisible(enabled, viewName());
}

bool VarmoMap::isFocused() const {
    if (!platform::MainThread::admits("VarmoMap::isFocused")) {
        return {};
    }
    return viewInfoManager_->isFocused(viewName());
}

void VarmoMap::refresh() {
    if (!platform::MainThread::admits("VarmoMap::refresh")) {
        return;
    }
    viewInfoManager_->forceRefresh(viewName());
}

void VarmoMap::changeViewInfo(std::string const& appName, std::string const& viewInfoName) {
    if (!platform::MainThread::admits("VarmoMap::changeViewInfo")) {
        return;
    }
    // The levels and POI settings held here stay those of the old view info until
    // onViewInfoChanged reads them again. A setCameraMinLevel made in between is still tested
    // against the old range.
    viewInfoManager_->changeViewInfo(appName, viewInfoName, viewName(), false);
}

void VarmoMap::setViewport(platform::Rect rect) {
    if (!platform::MainThread::admits("VarmoMap::setViewport")) {
        return;
    }
    // Tested before the rectangle is stored, so a refused one leaves getPosition, canShow and
    // setMargins working with the earlier rectangle.
    if (auto const refused = detail::refusedRect("viewport", rect)) {
        detail::warnRefused("setViewport", *refused);
        return;
    }
    // Screen points are checked against the rectangle the view now has.
    keepViewRect(rect);
    viewInfoManager_->setViewport(viewName(), rect, keepLevelOnResize_, weak_from_this());
}

void VarmoMap::setKeepLevelOnResize(bool keep) {
    if (!platform::MainThread::admits("VarmoMap::setKeepLevelOnResize")) {
        return;
    }
    // Takes effect with the next setViewport, which passes the flag along; nothing is sent to the
    // engine now.
    keepLevelOnResize_ = keep;
}

void VarmoMap::setEventDelegate(std::weak_ptr<VarmoMapEventDelegate> delegate) {
    if (!platform::MainThread::admits("VarmoMap::setEventDelegate")) {
        return;
    }
    // Held weakly, so the host must keep the delegate alive itself. Each callback locks it and
    // skips the call when it is gone; setting an empty pointer removes it.
    delegate_ = std::move(delegate);
}

// --- System GUIs -----------------------------------------------------------

void VarmoMap::showScaleBar() {
    if (!platform::MainThread::admits("VarmoMap::showScaleBar")) {
        return;
    }
    // guiManager_ is null until attachManagers has run. A GUI call made before that is dropped and
    // not replayed later, and the same holds for the other GUI methods.
    if (guiManager_) {
        guiManager_->showScaleBar();
    }
}

void VarmoMap::hideScaleBar() {
    if (!platform::MainThread::admits("VarmoMap::hideScaleBar")) {
        return;
    }
    if (guiManager_) {
        guiManager_->hideScaleBar();
    }
}

void VarmoMap::setScaleBarPosition(GuiAlignment origin, platform::Point position) {
    if (!platform::MainThread::admits("VarmoMap::setScaleBarPosition")) {
        return;
    }
    if (guiManager_) {
        guiManager_->setScaleBarPosition(origin, position);
    }
}

void VarmoMap::setScaleBarAutoDisappear(bool autoDisappear) {
    if (!platform::MainThread::admits("VarmoMap::setScaleBarAutoDisappear")) {
        return;
    }
    if (guiManager_) {
        guiManager_->setScaleBarAutoDisappear(autoDisappear);
    }
}

void VarmoMap::setScaleBarFadeInOutOption(FadeInOutOptions options) {
    if (!platform::MainThread::admits("VarmoMap::setScaleBarFadeInOutOption")) {
        return;
    }
    if (guiManager_) {
        guiManager_->setScaleBarFadeInOutOptions(options);
    }
}

void VarmoMap::showCompass() {
    if (!platform::MainThread::admits("VarmoMap::showCompass")) {
        return;
    }
    // Forwards only a real change of state. The flag is left alone when there is no GUI manager,
    // so a dropped call does not make a later showCompass look like a repeat.
    if (!guiManager_ || showCompass_) {
        return;
    }
    showCompass_ = true;
    guiManager_->showCompass();
}

void VarmoMap::hideCompass() {
    if (!platform::MainThread::admits("VarmoMap::hideCompass")) {
        return;
    }
    if (!guiManager_ || !showCompass_) {
        return;
    }
    showCompass_ = false;
    guiManager_->hideCompass();
}

void VarmoMap::setCompassPosition(GuiAlignment origin, platform::Point position) {
    if (!platform::MainThread::admits("VarmoMap::setCompassPosition")) {
        return;
    }
    if (guiManager_) {
        guiManager_->setCompassPosition(origin, position);
    }
}

void VarmoMap::setLogoPosition(GuiAlignment origin, platform::Point position) {
    if (!platform::MainThread::admits("VarmoMap::setLogoPosition")) {
        return;
    }
    if (guiManager_) {
        guiManager_->setLogoPosition(origin, position);
    }
}

// --- Gestures ---------------------------------------------------------------

void VarmoMap::lockReferencePoint(GestureType forGesture) {
    if (!platform::MainThread::admits("VarmoMap::lockReferencePoint")) {
        return;
    }
    touchManager_->enableFixedCenterPoint(forGesture, viewName());
}

void VarmoMap::unlockReferencePoint(GestureType forGesture) {
    if (!platform::MainThread::admits("VarmoMap::unlockReferencePoint")) {
        return;
    }
    touchManager_->disableFixedCenterPoint(forGesture, viewName());
}

// --- Entry points ---------------------------------------------------------

void VarmoMap::onViewClicked(std::int64_t clickType, platform::Point point) {
    // A double tap is ignored here, unlike in onTerrainClicked, which reports it as a tap.
    if (clickType != kClickTap) {
        return;
    }
    auto const map = self();
    // Events are raised before the delegate is called, and the delegate is locked only afterwards.
    // A handler that replaces the delegate therefore redirects this same tap to the new one; the
    // other callbacks keep this order.
    viewTappedEvent_.raise({map, point});
    if (auto const delegate = delegate_.lock()) {
        delegate->varmoMapDidTappedWithVarmoMap(map, point);
    }
}

void VarmoMap::onTerrainClicked(std::int64_t clickType, std::shared_ptr<MapPoint> const& position) {
    auto const map = self();
    // Click types other than the three known ones match neither branch and are ignored.
    if (clickType == kClickTap || clickType == kClickDoubleTap) {
        terrainTappedEvent_.raise({map, position});
        if (auto const delegate = delegate_.lock()) {
            delegate->terrainDidTappedWithVarmoMap(map, position);
        }
    } else if (clickType == kClickLongPress) {
        terrainLongPressedEvent_.raise({map, position});
        if (auto const delegate = delegate_.lock()) {
            delegate->terrainDidLongPressedWithVarmoMap(map, position);
        }
    }
}

// Finds the SDK's object for a tapped label by trying the two layer kinds that hold POIs. An
// unknown layer or one of another kind gives null, because the cast of a null or unrelated pointer
// is null, and onLabelItem then skips the item's own handler.
std::shared_ptr<detail::PoiItemBase> VarmoMap::tappedPoi(std::string const& layerId,
                                                         std::string const& poiId) const {
    if (!labelManager_) {
        return nullptr;
    }
    auto const layer = labelManager_->getLayer(layerId);
    // Wave texts are not looked up: the engine reports them with their own IDs.
    if (auto const labels = std::dynamic_pointer_cast<LabelLayer>(layer)) {
        return labels->getPoi(poiId);
    }
    if (auto const lod = std::dynamic_pointer_cast<LodLabelLayer>(layer)) {
        return lod->getLodPoi(poiId);
    }
    return nullptr;
}

void VarmoMap::onLabelItem(std::string const& labelId, std::string const& layerId, std::int64_t clickType,
                           std::shared_ptr<MapPoint> const& position) {
    std::string_view id = labelId;
    // Hosts see the ID they gave, so "api_cafe" is reported as "cafe". Only one leading prefix
    // goes: "api_api_x" becomes "api_x". An ID without the prefix, such as one of the map's own
    // POIs, passes unchanged.
    if (id.starts_with(kApiLabelPrefix)) {
        id.remove_prefix(kApiLabelPrefix.size());
    }
    if (clickType > kClickDoubleTap) {
        return;
    }
    // The view only points into labelId, while the event, the lookup and the delegate need a
    // std::string.
    std::string const poiId(id);
    auto const map = self();
    // Raised whether or not the SDK has an object for the ID, so taps on the map's own POIs reach
    // the host too. The lookup comes afterwards and sees what the handlers did to the layer.
    poiTappedEvent_.raise({map, poiId, layerId, position});
    if (auto const item = tappedPoi(layerId, poiId)) {
        item->onPoiTapped({map, item});
    }
    if (auto const delegate = delegate_.lock()) {
        // The delegate takes the layer ID before the POI ID, while the event above takes them the
        // other way round. Both are strings, so swapping them would still compile.
        delegate->poiDidTappedWithVarmoMap(map, layerId, poiId, position);
    }
}

void VarmoMap::onGuiClicked(std::string const& guiName, std::optional<std::string> const& componentName) {
    if (guiName != kCompassGuiName) {
        // Names without a GUI object are ignored, as is any GUI click while there is no manager.
        // The compass branch below needs neither and works without guiManager_.
        if (auto const gui = guiManager_ ? guiManager_->getGui(guiName) : nullptr) {
            gui->onGuiClicked(componentName);
        }
        return;
    }
    auto const map = self();
    compassTappedEvent_.raise(map);
    if (auto const delegate = delegate_.lock()) {
        delegate->compassDidTappedWithVarmoMap(map);
    }
}

void VarmoMap::onGui(std::string const& guiName, std::optional<std::string> const& componentName,
                     AnimationState animation) {
    // The compass is not set apart here as it is in onGuiClicked; its name is looked up like any
    // other.
    if (auto const gui = guiManager_ ? guiManager_->getGui(guiName) : nullptr) {
        gui->onGuiAnimationStateChanged(componentName, animation);
    }
}

void VarmoMap::onGuiMoveEvent(std::string const& guiName, std::shared_ptr<MapPoint> const& position) {
    if (auto const gui = guiManager_ ? guiManager_->getGui(guiName) : nullptr) {
        gui->onGuiMoveEvent(position);
    }
}

void VarmoMap::onMoveStarted(MoveBy by) {
    auto const map = self();
    moveStartEvent_.raise({map, by});
    if (auto const delegate = delegate_.lock()) {
        delegate->cameraWillMoveWithVarmoMap(map, by);
    }
}

void VarmoMap::onMoveEnded(MoveBy by) {
    auto const map = self();
    moveEndEvent_.raise({map, by});
    if (auto const delegate = delegate_.lock()) {
        delegate->cameraDidStoppedWithVarmoMap(map, by);
    }
}

void VarmoMap::onCameraCallback(bool) {
    // Reports carry no identity, so they are matched by order. If move A has a callback, B has
    // none and C has one, the queue holds A and C, B is sent with report false, and the two
    // reports run A, then C.
    runOldestCameraCallback();
}

void VarmoMap::clear() {
    dropCameraCallbacks();
}

void VarmoMap::onFocusChanged(bool focus, std::shared_ptr<MapPoint> const&) {
    auto const map = self();
    focusChangeEvent_.raise({map, focus});
    if (auto const delegate = delegate_.lock()) {
        delegate->varmoMapFocusDidChangedWithVarmoMap(map, focus);
    }
}

void VarmoMap::onZoneCreated(std::string const&, std::string const& zoneType, std::string const& zoneId,
                             std::string const& zoneDetailId, std::vector<std::string> const& zoneDetails,
                             ZoneLinkInfoMap const& zoneLinkInfos) {
    auto const map = self();
    zoneEnterEvent_.raise({map, zoneType, zoneId, zoneDetailId, zoneDetails, zoneLinkInfos});
    if (auto const delegate = delegate_.lock()) {
        delegate->onEnterZoneWithVarmoMap(map, zoneType, zoneId, zoneDetailId, zoneDetails, zoneLinkInfos);
    }
}

void VarmoMap::onZoneRemoved(std::string const&, std::string const& zoneType, std::string const& zoneId,
                             std::string const& zoneDetailId, std::vector<std::string> const& zoneDetails) {
    auto const map = self();
    zoneLeaveEvent_.raise({map, zoneType, zoneId, zoneDetailId, zoneDetails});
    if (auto const delegate = delegate_.lock()) {
        delegate->onLeaveZoneWithVarmoMap(map, zoneType, zoneId, zoneDetailId, zoneDetails);
    }
}

void VarmoMap::onPoisRemoved(std::string const& layerID, std::vector<std::string> const& poiIDs) {
    // Only label layers are asked, so a removal in a layer of another kind, or one no longer
    // known, does nothing here.
    if (auto const layer = labelManager_ ? labelManager_->getLabelLayer(layerID) : nullptr) {
        layer->forgetPois(poiIDs);
    }
}

void VarmoMap::onViewResized() {
    auto const map = self();
    viewResizedEvent_.raise(map);
    if (auto const delegate = delegate_.lock()) {
        delegate->varmoMapDidResized(map);
    }
}

void VarmoMap::onMarginUpdated() {
    auto const map = self();
    marginUpdatedEvent_.raise(map);
    if (auto const delegate = delegate_.lock()) {
        delegate->varmoMapMarginDidUpdated(map);
    }
}

void VarmoMap::onDrawnAndIdle() {
    auto const map = self();
    drawnAndIdleEvent_.raise(map);
    if (auto const delegate = delegate_.lock()) {
        delegate->varmoMapDidDrawnAndIdle(map);
    }
}

void VarmoMap::onViewInfoChanged() {
    auto const name = viewInfoManager_->getViewInfoName(viewName());
    // The copies are refreshed before the delegate hears of the change, so a delegate that sets a
    // camera level at once is tested against the new range.
    readLevels();
    poiScale_ = static_cast<PoiScaleType>(mapLayerManager_->getLabelScale(viewName()));
    poiClickable_ = mapLayerManager_->getLabelLayersClickable(viewName());
    if (auto const delegate = delegate_.lock()) {
        // A missing name reaches the delegate as an empty string, not as an absent value.
        delegate->onViewInfoChangedWithVarmoMap(self(), name.value_or(std::string()));
    }
}

void VarmoMap::onViewInfoChangeFailure() {
    // The name is asked of the engine because changeViewInfo does not keep the one requested.
    // Levels and POI settings are left untouched, unlike after a successful change.
    auto const name = viewInfoManager_->getViewInfoName(viewName());
    if (auto const delegate = delegate_.lock()) {
        delegate->onViewInfoChangeFailureWithVarmoMap(self(), name.value_or(std::string()));
    }
}

std::shared_ptr<VarmoMap> PublicViewFactory::createMapviewWithName(
    std::string const& name, platform::Rect rect, std::shared_ptr<EngineInterfaceProtocol> engineInterface) {
    // Nothing is checked here; a null engine interface is refused by the constructor, which throws
    // QMUnavailableException.
    return VarmoMap::create(name, rect, std::move(engineInterface));
}

}  // namespace varmo::sdk
