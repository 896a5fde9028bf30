/*
 * Forwards a host's calls on a panorama view to two engine bridges and carries the engine's
 * answers back to the host. Operations that reach a bridge first ask MainThread::admits and do
 * nothing when it refuses; the rest are sent with viewName(), which tells the bridge which view is
 * meant. Answers arrive at the on... methods, which lock delegate_ for the one call and skip it
 * once its owner is gone. Focus changes, resizes and taps also go to closure events, while request
 * outcomes and panorama updates go to the delegate alone. Instances must come from create(),
 * because self() needs a shared owner.
 */
#include "varmo/api/view/Wayscope.h"

#include <utility>

#include "varmo/api/QMException.h"
#include "varmo/api/protocol/PanoramaManagerProtocol.h"
#include "varmo/api/protocol/PanoramaViewInfoManagerProtocol.h"
#include "varmo/api/view/PublicViewFactory.h"
#include "varmo/api/view/ValueChecks.h"
#include "varmo/api/view/WayscopeEventDelegate.h"
#include "varmo/platform/MainThread.h"

namespace varmo::sdk {

namespace {

// Shares the object's ownership so that `create` can use make_shared while
// the constructor stays closed to hosts.
class MadeWayscope final : public Wayscope {
public:
    MadeWayscope(std::string viewName, platform::Rect viewRect,
                 std::shared_ptr<EngineInterfaceProtocol> engineInterface)
        : Wayscope(std::move(viewName), viewRect, std::move(engineInterface)) {}
};

constexpr std::int64_t kClickTap = 0;

}  // namespace

Wayscope::Wayscope(std::string viewName, platform::Rect viewRect,
                   std::shared_ptr<EngineInterfaceProtocol> engineInterface)
    : ViewBase(MapType::Panorama, std::move(viewName), viewRect, std::move(engineInterface)) {
    // The parameter has been moved into the base and also hides the accessor of the same name, so
    // this-> is needed to reach the stored interface. The null test has to come before the two
    // dereferences below.
    if (!this->engineInterface()) {
        throw QMUnavailableException("A panorama view needs an engine interface");
    }
    manager_ = requireManager<PanoramaManagerProtocol>(*this->engineInterface());
    viewInfoManager_ = requireManager<PanoramaViewInfoManagerProtocol>(*this->engineInterface());
}

Wayscope::~Wayscope() {
    focusChangeEvent_.clear();
    viewResizedEvent_.clear();
    viewTappedEvent_.clear();
}

std::shared_ptr<Wayscope> Wayscope::create(std::string viewName, platform::Rect viewRect,
                                           std::shared_ptr<EngineInterfaceProtocol> engineInterface) {
    auto made = std::make_shared<MadeWayscope>(std::move(viewName), viewRect, std::move(engineInterface));
    // Wired here and not in the constructor, because no shared_ptr owns the object until
    // make_shared has returned.
    made->setOnViewResizedDelegate(std::static_pointer_cast<Wayscope>(made));
    return made;
}

// Gives callbacks a strong reference to this view. It needs a living shared owner, so neither the
// constructor nor the destructor may call it. The static cast holds because the object is itself a
// Wayscope.
std::shared_ptr<Wayscope> Wayscope::self() {
    return std::static_pointer_cast<Wayscope>(shared_from_this());
}

// --- Requests ----------------------------------------------------------------

bool Wayscope::refusedRequest(char const* operation, MapPoint const* position) {
    // Returns true when the caller must stop. The invalid-request callback then runs on the same
    // call stack, so the delegate hears of the refusal before the request method returns, and may
    // call back into the view from there.
    auto const refused = detail::refusedPoint("position", position);
    if (!refused) {
        return false;
    }
    detail::warnRefused(operation, *refused);
    // The outcome the host waits for: the request was never made.
    onInvalidRequest();
    return true;
}

void Wayscope::requestWayscope(std::shared_ptr<MapPoint> position,
                               std::vector<std::shared_ptr<PanoramaMarker>> markers,
                               std::shared_ptr<WayscopeLookAt> lookAt) {
    if (!platform::MainThread::admits("Wayscope::requestWayscope")) {
        return;
    }
    if (refusedRequest("requestWayscope", position.get())) {
        return;
    }
    // No panorama id is given, which leaves the position to decide. The pointers are moved only
    // here, after the check above has read the position.
    manager_->requestWayscope(viewName(), std::nullopt, std::move(position), std::move(markers), std::move(lookAt));
}

void Wayscope::requestWayscopeWithPosition(std::shared_ptr<MapPoint> position, std::optional<std::string> panoID,
                                           std::vector<std::shared_ptr<PanoramaMarker>> markers,
                                           std::shared_ptr<WayscopeLookAt> lookAt) {
    if (!platform::MainThread::admits("Wayscope::requestWayscopeWithPosition")) {
        return;
    }
    // The position is checked even when panoID is set, so a request by id is also refused for a
    // position that fails the check.
    if (refusedRequest("requestWayscopeWithPosition", position.get())) {
        return;
    }
    manager_->requestWayscope(viewName(), panoID, std::move(position), std::move(markers), std::move(lookAt));
}

// --- Minimap, logo, camera, visibility ----------------------------------------

void Wayscope::linkMapView(std::string const& mapViewName) {
    if (!platform::MainThread::admits("Wayscope::linkMapView")) {
        return;
    }
    // The map's name goes first and the panorama's second. Both are strings, so the compiler would
    // not notice them swapped.
    manager_->bindMinimap(mapViewName, viewName());
}

void Wayscope::unlinkMapView() {
    if (!platform::MainThread::admits("Wayscope::unlinkMapView")) {
        return;
    }
    manager_->unbindMinimap(viewName());
}

void Wayscope::refresh() {
    if (!platform::MainThread::admits("Wayscope::refresh")) {
        return;
    }
    viewInfoManager_->forceRefresh(viewName());
}

void Wayscope::setLogoPosition(GuiAlignment origin, platform::Point position) {
    if (!platform::MainThread::admits("Wayscope::setLogoPosition")) {
        return;
    }
    manager_->setLogoPosition(origin, position, viewName());
}

EulerAngle Wayscope::orientationAtCentre() const {
    // The centre relative to the view: its origin is not added.
    platform::Rect const rect = viewRect();
    // A view of 400 by 300 asks for the angles at (200, 150), wherever it lies in its parent.
    return manager_->getPanoramaCameraOrientation({rect.size.width / 2.0, rect.size.height / 2.0}, viewName());
}

double Wayscope::pan() const {
    // A refused call gives 0.0, which a caller cannot tell from a camera that really has that
    // angle. The same holds for tilt, and isEnabled answers false.
    if (!platform::MainThread::admits("Wayscope::pan")) {
        return {};
    }
    return orientationAtCentre().x;
}

// Asks the engine separately from pan, so a pan and a tilt read one after the other are two
// queries and not one snapshot.
double Wayscope::tilt() const {
    if (!platform::MainThread::admits("Wayscope::tilt")) {
        return {};
    }
    return orientationAtCentre().y;
}

bool Wayscope::isEnabled() const {
    if (!platform::MainThread::admits("Wayscope::isEnabled")) {
        return {};
    }
    return viewInfoManager_->isVisible(viewName());
}

void Wayscope::setEnabled(bool enabled) {
    if (!platform::MainThread::admits("Wayscope::setEnabled")) {
        return;
    }
    viewInfoManager_->setVisible(enabled, viewName());
}

void Wayscope::setViewport(platform::Rect rect) {
    if (!platform::MainThread::admits("Wayscope::setViewport")) {
        return;
    }
    // The check comes before anything is stored: a refused rectangle leaves both the kept one and
    // the engine's viewport as they were.
    if (auto const refused = detail::refusedRect("viewport", rect)) {
        detail::warnRefused("setViewport", *refused);
        return;
    }
    // pan and tilt read at the centre of the rectangle the view now has.
    keepViewRect(rect);
    // Passes the view itself along as a shared_ptr, so this too works only on an object that has a
    // shared owner.
    viewInfoManager_->setViewport(viewName(), rect, shared_from_this());
}

void Wayscope::setEventDelegate(std::weak_ptr<WayscopeEventDelegate> delegate) {
    if (!platform::MainThread::admits("Wayscope::setEventDelegate")) {
        return;
    }
    delegate_ = std::move(delegate);
}

// --- Entry points ---------------------------------------------------------------

void Wayscope::onWayscopeRequestResultReceived(std::string const& panoId, std::shared_ptr<MapPoint> const& position,
                                               std::vector<std::string> const& prevItems,
                                               std::vector<std::string> const&) {
    // The locked pointer keeps the delegate alive until the call returns, even if the host drops
    // its last reference inside it.
    if (auto const delegate = delegate_.lock()) {
        // The shown shot's date comes first; a result without dates gets an
        // empty one rather than a read past the list.
        std::string const date = prevItems.empty() ? std::string() : prevItems.front();
        delegate->wayscopeResultDidReceivedWithWayscope(self(), panoId, date, position);
    }
}

void Wayscope::onPanoramaUpdated(std::string const& panoId) {
    if (auto const delegate = delegate_.lock()) {
        delegate->panoramaUpdated(panoId);
    }
}

void Wayscope::onNoResult() {
    if (auto const delegate = delegate_.lock()) {
        delegate->noWayscopeResult(self());
    }
}

void Wayscope::onRequestFailed() {
    if (auto const delegate = delegate_.lock()) {
        delegate->wayscopeRequestDidFailed(self());
    }
}

void Wayscope::onInvalidRequest() {
    if (auto const delegate = delegate_.lock()) {
        delegate->invalidWayscopeRequest(self());
    }
}

void Wayscope::onFocusChanged(bool focus, std::shared_ptr<MapPoint> const&) {
    focusChangeEvent_.raise(focus);
    // Locked only after the closure handlers have run, so a delegate that one of them replaces or
    // releases is already out of the picture here.
    if (auto const delegate = delegate_.lock()) {
        delegate->wayscopeFocusDidChangedWithWayscope(self(), focus);
    }
}

void Wayscope::onViewResized() {
    // One strong reference serves the handlers and the delegate, so the view outlives the whole
    // notification even if a handler lets go of it.
    auto const wayscope = self();
    viewResizedEvent_.raise(wayscope);
    if (auto const delegate = delegate_.lock()) {
        delegate->wayscopeDidResized(wayscope);
    }
}

void Wayscope::onViewClicked(std::int64_t clickType, platform::Point point) {
    // Click type 0 goes on; a type of 1, for instance, ends here before either the closure
    // handlers or the delegate hear of it.
    if (clickType != kClickTap) {
        return;
    }
    auto const wayscope = self();
    viewTappedEvent_.raise({wayscope, point});
    if (auto const delegate = delegate_.lock()) {
        delegate->wayscopeDidTappedWithWayscope(wayscope, point);
    }
}

// A member of PublicViewFactory, defined beside the type it builds. It adds no checks, so the
// exceptions of create reach its caller, such as QMUnavailableException for a null engine
// interface.
std::shared_ptr<Wayscope> PublicViewFactory::createWayscopeWithName(
    std::string const& name, platform::Rect rect, std::shared_ptr<EngineInterfaceProtocol> engineInterface) {
    return Wayscope::create(name, rect, std::move(engineInterface));
}

}  // namespace varmo::sdk
