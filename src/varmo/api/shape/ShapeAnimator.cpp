/*
 * Drives shape animators in the engine and keeps the table of animators an owner has created.
 * ShapeAnimatorTable::add turns a wave effect into a ShapeAnimator and registers it with the
 * engine. From then on the animator holds its ID and a weak reference to the view, and looks up
 * the engine's manager afresh for each call. The dimmed flag decides whether that manager is the
 * dimming screen or the vector shape manager. Removing an animator from the table detaches it from
 * its view, so handles still held by callers go quiet.
 */
#include "varmo/api/shape/ShapeAnimator.h"

#include <utility>

#include "varmo/api/protocol/EngineInterfaceProtocol.h"
#include "varmo/api/protocol/MapDimScreenManagerProtocol.h"
#include "varmo/api/protocol/MapVectorShapeManagerProtocol.h"
#include "varmo/api/shape/PolygonShape.h"
#include "varmo/api/shape/PolylineShape.h"
#include "varmo/api/view/ViewBase.h"
#include "varmo/platform/MainThread.h"

namespace varmo::sdk {

// --- Effects ---------------------------------------------------------------------

WaveAnimationEffect::WaveAnimationEffect(std::vector<std::shared_ptr<WaveAnimationData>> datas)
    : datas_(std::move(datas)) {}

// Starts without any waves; addAnimationData appends them one at a time.
std::shared_ptr<WaveAnimationEffect> WaveAnimationEffect::create() {
    return create({});
}

std::shared_ptr<WaveAnimationEffect> WaveAnimationEffect::create(
    std::vector<std::shared_ptr<WaveAnimationData>> datas) {
    return detail::Creation<WaveAnimationEffect>::make(std::move(datas));
}

// This only extends the local list and makes no engine call. The table's add passes the list to
// the engine when it creates the animator, so waves belong in the effect before that.
void WaveAnimationEffect::addAnimationData(float startAlpha, float endAlpha, float startRadius,
                                           float endRadius, std::int64_t level) {
    datas_.push_back(WaveAnimationData::create(startAlpha, endAlpha, startRadius, endRadius, level));
}

// --- The animator -------------------------------------------------------------------

ShapeAnimator::ShapeAnimator(std::weak_ptr<ViewBase> view, std::string animatorID, bool hideAtStop,
                             bool dimmed)
    : view_(std::move(view)), animatorID_(std::move(animatorID)), hideAtStop_(hideAtStop), dimmed_(dimmed) {}

// The view is held weakly, so an animator that outlives its view does not keep it alive.
std::shared_ptr<ShapeAnimator> ShapeAnimator::create(std::weak_ptr<ViewBase> view, std::string animatorID,
                                                     bool hideAtStop, bool dimmed) {
    return detail::Creation<ShapeAnimator>::make(std::move(view), std::move(animatorID), hideAtStop, dimmed);
}

// Runs the callback at most once, and not at all if the view is gone, has no engine interface or
// lacks the wanted manager. Callers get no error, so results need a default set beforehand, as
// isStart does.
template <class Send>
void ShapeAnimator::send(Send&& send) const {
    // The locked pointer stays in scope for the whole call, which keeps the view and its name
    // valid while the callback runs.
    auto const view = view_.lock();
    if (!view || !view->engineInterface()) {
        return;
    }
    auto& engine = *view->engineInterface();
    // Both managers convert to this common interface, so the callers' lambdas need not know which
    // one they talk to.
    std::shared_ptr<ShapeAnimatorsProtocol> bridge;
    if (dimmed_) {
        bridge = optionalManager<MapDimScreenManagerProtocol>(engine);
    } else {
        bridge = optionalManager<MapVectorShapeManagerProtocol>(engine);
    }
    if (bridge) {
        std::forward<Send>(send)(*bridge, view->viewName());
    }
}

// Polylines need their own route because the callbacks use the vector shape manager's full type
// rather than the interface shared with the dimming screen. A dimmed animator therefore ignores
// them silently.
template <class Send>
void ShapeAnimator::sendPolylines(Send&& send) const {
    if (dimmed_) {
        return;
    }
    auto const view = view_.lock();
    if (!view || !view->engineInterface()) {
        return;
    }
    if (auto const bridge = optionalManager<MapVectorShapeManagerProtocol>(*view->engineInterface())) {
        std::forward<Send>(send)(*bridge, view->viewName());
    }
}

// False can mean that the animator is not started, but also that the engine could not be reached
// or the call was turned away by the main-thread check.
bool ShapeAnimator::isStart() const {
    if (!platform::MainThread::admits("ShapeAnimator::isStart")) {
        return {};
    }
    bool started = false;
    send([&](ShapeAnimatorsProtocol& bridge, std::string const& viewName) {
        started = bridge.getIsStartAnimator(animatorID_, viewName);
    });
    return started;
}

void ShapeAnimator::start() {
    if (!platform::MainThread::admits("ShapeAnimator::start")) {
        return;
    }
    // The callback is looked up when the engine reports the stop, so one set
    // after start still applies to this run.
    auto notice = [weak = weak_from_this()] {
        auto const animator = weak.lock();
        if (!animator || !animator->callback_) {
            return;
        }
        // Calling a copy lets the callback replace or clear callback_ on the same animator without
        // destroying the function that is still running.
        auto const callback = animator->callback_;
        callback(animator);
    };
    send([&](ShapeAnimatorsProtocol& bridge, std::string const& viewName) {
        // Moving the notice is sound because send runs this lambda at most once. If no manager is
        // reached, the notice is simply discarded and the callback does not fire.
        bridge.startAnimator(animatorID_, viewName, std::move(notice));
    });
}

void ShapeAnimator::stop() {
    if (!platform::MainThread::admits("ShapeAnimator::stop")) {
        return;
    }
    send([&](ShapeAnimatorsProtocol& bridge, std::string const& viewName) {
        bridge.stopAnimator(animatorID_, viewName);
    });
}

void ShapeAnimator::setHideAtStop(bool hideAtStop) {
    if (!platform::MainThread::admits("ShapeAnimator::setHideAtStop")) {
        return;
    }
    // Setting the value already held costs no engine call.
    if (hideAtStop == hideAtStop_) {
        return;
    }
    // The member is updated before the send, so it holds the new value even when no engine is
    // reachable.
    hideAtStop_ = hideAtStop;
    send([&](ShapeAnimatorsProtocol& bridge, std::string const& viewName) {
        bridge.setHideAtStop(hideAtStop, animatorID_, viewName);
    });
}

void ShapeAnimator::addMapPolygonShape(std::shared_ptr<MapPolygonShape> const& shape) {
    if (!platform::MainThread::admits("ShapeAnimator::addMapPolygonShape")) {
        return;
    }
    // Forwards a list of one, so single and multiple adds share one path. The pointer is not
    // tested here, and a null would enter the list as it is.
    addMapPolygonShapes({shape});
}

void ShapeAnimator::addMapPolygonShapes(ShapeList<MapPolygonShape> const& shapes) {
    if (!platform::MainThread::admits("ShapeAnimator::addMapPolygonShapes")) {
        return;
    }
    send([&](ShapeAnimatorsProtocol& bridge, std::string const& viewName) {
        bridge.addMapPolygonShapes(shapes, animatorID_, viewName);
    });
}

void ShapeAnimator::addPolygonShape(std::shared_ptr<PolygonShape> const& shape) {
    if (!platform::MainThread::admits("ShapeAnimator::addPolygonShape")) {
        return;
    }
    addPolygonShapes({shape});
}

void ShapeAnimator::addPolygonShapes(ShapeList<PolygonShape> const& shapes) {
    if (!platform::MainThread::admits("ShapeAnimator::addPolygonShapes")) {
        return;
    }
    send([&](ShapeAnimatorsProtocol& bridge, std::string const& viewName) {
        bridge.addPolygonShapes(shapes, animatorID_, viewName);
    });
}

void ShapeAnimator::addMapPolylineShape(std::shared_ptr<MapPolylineShape> const& shape) {
    if (!platform::MainThread::admits("ShapeAnimator::addMapPolylineShape")) {
        return;
    }
    addMapPolylineShapes({shape});
}

void ShapeAnimator::addMapPolylineShapes(ShapeList<MapPolylineShape> const& shapes) {
    if (!platform::MainThread::admits("ShapeAnimator::addMapPolylineShapes")) {
        return;
    }
    // Goes through sendPolylines rather than send, so on a dimmed animator this call has no
    // effect.
    sendPolylines([&](MapVectorShapeManagerProtocol& bridge, std::string const& viewName) {
        bridge.addMapPolylineShapes(shapes, animatorID_, viewName);
    });
}

void ShapeAnimator::addPolylineShape(std::shared_ptr<PolylineShape> const& shape) {
    if (!platform::MainThread::admits("ShapeAnimator::addPolylineShape")) {
        return;
    }
    addPolylineShapes({shape});
}

void ShapeAnimator::addPolylineShapes(ShapeList<PolylineShape> const& shapes) {
    if (!platform::MainThread::admits("ShapeAnimator::addPolylineShapes")) {
        return;
    }
    sendPolylines([&](MapVectorShapeManagerProtocol& bridge, std::string const& viewName) {
        bridge.addPolylineShapes(shapes, animatorID_, viewName);
    });
}

// Empties the animator in the engine but leaves it registered, so shapes can be added again under
// the same ID.
void ShapeAnimator::clearAllShapes() {
    if (!platform::MainThread::admits("ShapeAnimator::clearAllShapes")) {
        return;
    }
    send([&](ShapeAnimatorsProtocol& bridge, std::string const& viewName) {
        bridge.clearAllShapesInAnimator(animatorID_, viewName);
    });
}

// --- The owners' table -----------------------------------------------------------------

namespace detail {

// Returns the animator for this ID, creating it if needed. An ID already in the table wins: adding
// "a" twice with different effects returns the first animator both times, and the second effect is
// ignored. Null comes back off the main thread or when a new ID has an effect that is not a wave.
std::shared_ptr<ShapeAnimator> ShapeAnimatorTable::add(std::string const& animatorID,
                                                       std::shared_ptr<ShapeAnimationEffect> const& effect,
                                                       std::shared_ptr<ViewBase> const& view,
                                                       ShapeAnimatorsProtocol* bridge) {
    if (!platform::MainThread::admits("ShapeAnimatorTable::add")) {
        return {};
    }
    if (auto const found = animators_.find(animatorID); found != animators_.end()) {
        return found->second;
    }
    // The cast also yields null for a null effect, so both cases leave the table unchanged.
    auto const wave = std::dynamic_pointer_cast<WaveAnimationEffect>(effect);
    if (!wave) {
        return nullptr;
    }
    auto animator = ShapeAnimator::create(view, animatorID, wave->hideAtStop(), dimmed_);
    // The entry is stored even without a bridge or view. In that case the engine is not told about
    // the animator.
    animators_.emplace(animatorID, animator);
    if (bridge && view) {
        bridge->createShapeAnimator(animatorID, wave->interpolation(), wave->playCount(), wave->datas(),
                                    wave->hideAtStop(), view->viewName());
    }
    return animator;
}

void ShapeAnimatorTable::remove(std::string const& animatorID, std::shared_ptr<ViewBase> const& view,
                                ShapeAnimatorsProtocol* bridge) {
    if (!platform::MainThread::admits("ShapeAnimatorTable::remove")) {
        return;
    }
    auto const found = animators_.find(animatorID);
    if (found == animators_.end()) {
        return;
    }
    // The engine is told first, and only then is the local entry dropped. An unknown ID has
    // returned already, so the engine sees removals only for IDs in the table.
    if (bridge && view) {
        bridge->removeShapeAnimator(animatorID, view->viewName());
    }
    // Callers may still own this animator. Clearing its view makes their later calls do nothing,
    // and it must happen before erase, which invalidates the iterator.
    found->second->setView({});
    animators_.erase(found);
}

void ShapeAnimatorTable::clearAll(std::shared_ptr<ViewBase> const& view, ShapeAnimatorsProtocol* bridge) {
    if (!platform::MainThread::admits("ShapeAnimatorTable::clearAll")) {
        return;
    }
    // Each animator is detached before the table lets go of it, since clearing the map does not
    // destroy those that callers still hold.
    for (auto const& [id, animator] : animators_) {
        animator->setView({});
    }
    animators_.clear();
    if (bridge && view) {
        bridge->clearAllShapeAnimators(view->viewName());
    }
}

// Gives null for an unknown ID and never creates an entry.
std::shared_ptr<ShapeAnimator> ShapeAnimatorTable::find(std::string const& animatorID) const {
    auto const found = animators_.find(animatorID);
    return found == animators_.end() ? nullptr : found->second;
}

}  // namespace detail
}  // namespace varmo::sdk
