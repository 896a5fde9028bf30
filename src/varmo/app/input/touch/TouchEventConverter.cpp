/*
 * Maps host finger ids to engine point ids, scales positions to pixels and passes the result on by
 * two routes. Finger sets and pan gestures are copied into commands that run in a later frame and
 * look up the touch receiver only then. Pinch and rotation skip the queue and write straight into
 * the touch event manager of the view under the gesture. Two parallel vectors hold the fingers
 * that are down, and one counter serves both fingers and pans. Before a touch set is converted, it
 * is compared with those vectors, so that a finger whose end was never reported does not linger.
 */
#include "varmo/app/input/touch/TouchEventConverter.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>

#include "varmo/app/IAppEngine.h"
#include "varmo/app/input/touch/ITouchEventReceiver.h"
#include "varmo/app/input/touch/TouchEventManager.h"
#include "varmo/base/command/Command.h"
#include "varmo/base/time/Clock.h"
#include "varmo/common/Log.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::input::touch {

namespace {

using common::kTagBridge;
using platform::TouchPhase;
using Points = std::vector<TouchedPoint>;

// These values travel in TouchedPoint::type and are cast to TouchEventPhase when the command runs,
// so the two numberings have to stay in step.
constexpr int kBegan = 0;
constexpr int kMoved = 1;
constexpr int kEnded = 2;
constexpr int kCancelled = 3;
// The span passed with each rotation from a recogniser. It is a fixed number, not a distance
// measured between fingers.
constexpr float kRotationSpan = 10.0f;

// The engine phase of a host touch set; -1 for one the engine has no phase for.
int enginePhase(TouchPhase phase) {
    switch (phase) {
        case TouchPhase::Began:
            return kBegan;
        case TouchPhase::Moved:
            return kMoved;
        case TouchPhase::Ended:
            return kEnded;
        case TouchPhase::Cancelled:
            return kCancelled;
        default:
            return -1;
    }
}

// Any state other than Began or Changed ends the gesture, so no recogniser state is dropped and a
// started pan, pinch or rotation is closed whichever way it stops.
int recognizerPhase(platform::RecognizerState state) {
    switch (state) {
        case platform::RecognizerState::Began:
            return kBegan;
        case platform::RecognizerState::Changed:
            return kMoved;
        default:
            return kEnded;
    }
}

// The callers' tasks capture the engine pointer and their points by value, not `this`, so a task
// still waiting when the converter is destroyed does not touch it.
void post(IAppEngine* engine, std::shared_ptr<base::command::ICommand> const& command) {
    engine->invokeInputCommand(command);
}

// The engine clock in seconds, as the host stamps its own touches: the
// recognisers measure speeds from these, so a synthetic point needs the same
// sub-millisecond resolution as a finger.
double steadySeconds() {
    return std::chrono::duration<double>(base::time::steadyNow().time_since_epoch()).count();
}

}  // namespace

TouchEventConverter::TouchEventConverter(IAppEngine* engine) : _engine(engine) {}

TouchEventConverter::~TouchEventConverter() {
    common::log2Debug(kTagBridge, "TouchEventConverter dealloc");
}

// Uses the engine unchecked, so the public entry points test it for null first.
float TouchEventConverter::_screenScale() const {
    return _engine->getAppInfo().graphicsDeviceInfo.density;
}

// The index is good for both `_tracked` and `_pointIds`, which are filled and erased in pairs: the
// finger at `_tracked[i]` has the point id `_pointIds[i]`.
std::ptrdiff_t TouchEventConverter::_trackedIndex(std::uint64_t hostId) const {
    auto const found = std::find(_tracked.begin(), _tracked.end(), hostId);
    return found != _tracked.end() ? found - _tracked.begin() : -1;
}

void TouchEventConverter::dispatchConvertEvent(platform::TouchEvent const& event) {
    if (_engine == nullptr) {
        return;
    }
    // Comes before the conversion, so that a reset for lost fingers is posted ahead of this
    // event's own points and does not wipe them. It also runs for a phase that is then ignored.
    _dropMissedTouches(event);
    int const phase = enginePhase(event.phase);
    if (phase == kMoved) {
        _dispatchMoveEvent(event);
    } else if (phase >= 0) {
        _dispatchOtherEvent(event, phase);
    }
}

void TouchEventConverter::_dropMissedTouches(platform::TouchEvent const& event) {
    // A touch in the event's own set counts as present even if the window's full list does not
    // have it, so a finger that is just ending is left for its regular end.
    auto const present = [&event](std::uint64_t id) {
        auto const same = [id](platform::HostTouch const& touch) { return touch.id == id; };
        return std::any_of(event.allTouches.begin(), event.allTouches.end(), same) ||
               std::any_of(event.touches.begin(), event.touches.end(), same);
    };
    // A tracked touch the window no longer has ended without its callback.
    bool missed = false;
    // The index advances only when nothing was erased, because an erase moves the next entry into
    // the same place. With hosts {5, 6, 7}, ids {0, 1, 2} and 6 gone, the erase at index 1 puts 7
    // there, and {5, 7} with {0, 2} remain.
    for (std::size_t i = 0; i < _tracked.size();) {
        if (present(_tracked[i])) {
            ++i;
            continue;
        }
        _tracked.erase(_tracked.begin() + static_cast<std::ptrdiff_t>(i));
        _pointIds.erase(_pointIds.begin() + static_cast<std::ptrdiff_t>(i));
        missed = true;
    }
    if (!missed) {
        return;
    }
    // One reset is posted however many fingers were lost. The fingers still present keep their
    // entries and point ids here.
    IAppEngine* const engine = _engine;
    post(engine, base::command::MakeCommand([engine] {
             if (ITouchEventReceiver* receiver = engine->getTouchEventReceiver()) {
                 receiver->resetAll();
             }
         }));
}

// Handles began, ended and cancelled sets. The ids are settled now, on arrival, while the receiver
// gets the points later, so the tracking is already up to date for the next host event.
void TouchEventConverter::_dispatchOtherEvent(platform::TouchEvent const& event, int phase) {
    try {
        auto points = std::make_shared<Points>();
        points->reserve(event.touches.size());
        float const scale = _screenScale();
        for (platform::HostTouch const& touch : event.touches) {
            std::ptrdiff_t const index = _trackedIndex(touch.id);
            std::uint32_t id = 0;
            if (index >= 0) {
                id = _pointIds[static_cast<std::size_t>(index)];
            } else {
                // Also reached by an end or cancel for a finger that was not tracked: it takes a
                // new id, is reported once and is removed again below.
                id = _nextPointId++;
                _tracked.push_back(touch.id);
                _pointIds.push_back(id);
            }
            // Window points become pixels here: (10, 20) at a density of 3 is stored as (30, 60).
            points->push_back(
                TouchedPoint{phase, id, touch.timestamp, touch.position.x * scale, touch.position.y * scale});
            if (phase == kEnded || phase == kCancelled) {
                // Looked up again because `index` is still -1 for a finger added a moment ago. By
                // now the touch is in the list, so the result is a valid position.
                std::ptrdiff_t const at = _trackedIndex(touch.id);
                _tracked.erase(_tracked.begin() + at);
                _pointIds.erase(_pointIds.begin() + at);
            }
        }
        IAppEngine* const engine = _engine;
        post(engine, base::command::MakeCommand([engine, points, phase] {
                 ITouchEventReceiver* const receiver = engine->getTouchEventReceiver();
                 if (receiver == nullptr) {
                     return;
                 }
                 // The points go out before the reset below, so the receiver hears of each
                 // cancelled finger before it drops its state.
                 for (TouchedPoint const& point : *points) {
                     receiver->eventOccured(static_cast<TouchEventPhase>(point.type),
                                            static_cast<int>(point.pointID), static_cast<float>(point.x),
                                            static_cast<float>(point.y), point.timestamp);
                 }
                 if (phase == kCancelled) {
                     receiver->resetAll();
                 }
             }));
    } catch (std::exception const&) {
        common::log2Error(kTagBridge, ">>> INVALID TOUCH EVENT");
    }
}

void TouchEventConverter::_dispatchMoveEvent(platform::TouchEvent const& event) {
    auto points = std::make_shared<Points>();
    float const scale = _screenScale();
    for (platform::HostTouch const& touch : event.touches) {
        // The set's phase does not speak for each finger in it, so a finger that has not itself
        // moved is left out.
        if (touch.phase != TouchPhase::Moved) {
            common::log2Info(kTagBridge, "unreachable code %s %s %d", "touch/TouchEventConverter",
                             "_dispatchMoveEvent", 99);
            continue;
        }
        std::ptrdiff_t const index = _trackedIndex(touch.id);
        // Unlike a beginning, a move never hands out an id: the receiver would get a move for a
        // point whose start it was not told of.
        if (index < 0) {
            continue;
        }
        points->push_back(TouchedPoint{kMoved, _pointIds[static_cast<std::size_t>(index)], touch.timestamp,
                                       touch.position.x * scale, touch.position.y * scale});
    }
    IAppEngine* const engine = _engine;
    // Posted even if every touch was skipped; the receiver then gets moveEventOccured() without a
    // moved point.
    post(engine, base::command::MakeCommand([engine, points] {
             ITouchEventReceiver* const receiver = engine->getTouchEventReceiver();
             if (receiver == nullptr) {
                 return;
             }
             for (TouchedPoint const& point : *points) {
                 receiver->pointMoved(static_cast<int>(point.pointID), static_cast<float>(point.x),
                                      static_cast<float>(point.y), point.timestamp);
             }
             // Called once after the whole set, so when two fingers move together both new
             // positions are in before the receiver is told of the move.
             receiver->moveEventOccured();
         }));
}

void TouchEventConverter::dispatchRecognizerEvent(platform::RecognizerEvent const& event,
                                                  std::uint32_t& panId) {
    if (_engine == nullptr) {
        return;
    }
    int const phase = recognizerPhase(event.state);
    double const scale = _screenScale();
    double const px = event.location.x * scale;
    double const py = event.location.y * scale;
    auto const velocity = static_cast<float>(event.velocity.x);
    switch (event.kind) {
        case platform::RecognizerKind::Pan:
            // Pan takes the unscaled location because dispatchPanRecognizerEvent scales it itself.
            // At a density of 2, x = 100 must arrive as 100 to end up as 200; passing `px` would
            // make it 400.
            dispatchPanRecognizerEvent(event.location.x, event.location.y, panId, phase);
            break;
        case platform::RecognizerKind::Pinch:
            dispatchPinchRecognizerEvent(px, py, static_cast<float>(event.scale), velocity, phase);
            break;
        case platform::RecognizerKind::Rotation:
            dispatchRotationRecognizerEvent(px, py, static_cast<float>(event.rotation), velocity, phase);
            break;
    }
}

// Plays a pan as a single synthetic finger. It is not entered in `_tracked`, so the check for lost
// fingers leaves it alone.
void TouchEventConverter::dispatchPanRecognizerEvent(double x, double y, std::uint32_t& pointId, int phase) {
    if (_engine == nullptr || phase < kBegan || phase > kEnded) {
        return;
    }
    // Only the start writes the caller's id; moves and the end reuse it. The caller therefore has
    // to pass the same variable throughout the gesture, beginning with phase 0. The counter is
    // shared with real fingers, so the two cannot get the same id.
    if (phase == kBegan) {
        pointId = _nextPointId++;
    }
    float const scale = _screenScale();
    // The time is taken here and not in the task, so a wait in the queue does not distort the
    // speeds derived from it.
    TouchedPoint const point{phase, pointId, steadySeconds(), x * scale, y * scale};
    IAppEngine* const engine = _engine;
    post(engine, base::command::MakeCommand([engine, point] {
             ITouchEventReceiver* const receiver = engine->getTouchEventReceiver();
             if (receiver == nullptr) {
                 return;
             }
             auto const id = static_cast<int>(point.pointID);
             auto const x = static_cast<float>(point.x);
             auto const y = static_cast<float>(point.y);
             // Mirrors the finger path: a move is one pointMoved() closed by moveEventOccured(),
             // while a start or an end goes through eventOccured().
             if (point.type == kMoved) {
                 receiver->pointMoved(id, x, y, point.timestamp);
                 receiver->moveEventOccured();
             } else {
                 receiver->eventOccured(static_cast<TouchEventPhase>(point.type), id, x, y, point.timestamp);
             }
         }));
}

void TouchEventConverter::dispatchPinchRecognizerEvent(double x, double y, float scale, float, int phase) {
    _dispatchTwoFingerGesture(true, x, y, scale, phase);
}

void TouchEventConverter::dispatchRotationRecognizerEvent(double x, double y, float rotation, float,
                                                          int phase) {
    _dispatchTwoFingerGesture(false, x, y, rotation, phase);
}

// Runs at once, without a command. The view is looked up anew for each event of the gesture, and
// if no valid view contains the point, nothing is recorded.
void TouchEventConverter::_dispatchTwoFingerGesture(bool pinch, double x, double y, float value, int phase) {
    if (_engine == nullptr || phase < kBegan || phase > kEnded) {
        return;
    }
    IAppEngine::RenderViewList const views = _engine->getRenderViews();
    // The fraction is cut off for the hit test only. With x = 150.7 and a view starting at 100,
    // the test uses 150 and the manager gets 50.7.
    base::toolkit::PointT<int> const pixel{static_cast<int>(x), static_cast<int>(y)};
    // The view a finger put down here would go to (the touch receiver's
    // rule): the last drawn, on top where views overlap, and only one that
    // is shown.
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        auto const& view = *it;
        if (!view || !view->isValid()) {
            continue;
        }
        auto const& rectangle = view->getViewport().getRectangle();
        if (!rectangle.containPoint(pixel)) {
            continue;
        }
        auto const manager =
            std::dynamic_pointer_cast<TouchEventManager>(_engine->getTouchEventManager(view.get()));
        // The topmost hit decides: without a manager of this type the gesture is dropped and not
        // offered to a view underneath.
        if (!manager) {
            return;
        }
        auto const dx = static_cast<float>(x - static_cast<double>(rectangle.x));
        auto const dy = static_cast<float>(y - static_cast<double>(rectangle.y));
        // The end becomes Succeeded, not Ended, because TouchEventManager::isProcessing() still
        // answers true for a succeeded zoom or rotation. That lets the reader pick up the final
        // value before clearSucceeded() turns the state into Ended.
        RecognizerState const state = phase == kBegan   ? RecognizerState::Began
                                      : phase == kMoved ? RecognizerState::Changed
                                                        : RecognizerState::Succeeded;
        if (pinch) {
            manager->setState(GestureType::Zoom, state);
            if (phase == kBegan) {
                manager->initScaleZoom(value, dx, dy);
            } else {
                // Also used for the end, so the last scale and centre are recorded as well.
                manager->addZoom(value, dx, dy);
            }
        } else {
            manager->setState(GestureType::Rotate, state);
            if (phase == kBegan) {
                // The rotation itself is not passed at the start.
                manager->initRotation(dx, dy, kRotationSpan);
            } else {
                manager->addRotation(value, dx, dy, kRotationSpan);
            }
        }
        return;
    }
}

}  // namespace varmo::app::input::touch
