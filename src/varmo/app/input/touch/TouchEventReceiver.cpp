/*
 * Routes raw touches to the listeners of one view and keeps the state of the fingers that are
 * down. eventOccured hands a new id to _beginTouch, which picks the view and records it in
 * _owners; later events of that id go to the same view, wherever the finger moves. pointMoved only
 * updates the stored point and marks the entry, and moveEventOccured then tells the listeners once
 * for all moved points. _activeCount drives view focus: it is given with the first finger and
 * taken with the last. Listeners may change _receivers while being told, so entries are looked up
 * again by name afterwards.
 */
#include "varmo/app/input/touch/TouchEventReceiver.h"

#include <algorithm>

#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/ITouchEventListeningUi.h"
#include "varmo/base/toolkit/PointT.h"
#include "varmo/view/IRenderView.h"
#include "varmo/view/IRenderViewTouchManager.h"

namespace varmo::app::input::touch {

namespace {

// Viewport origin becomes 0,0: with a rectangle at x 100, a touch at x 130 gives 30.
TouchPosition toViewLocal(view::IRenderView const& view, float x, float y) {
    auto const& rectangle = view.getViewport().getRectangle();
    return TouchPosition{x - static_cast<float>(rectangle.x), y - static_cast<float>(rectangle.y)};
}

}  // namespace

TouchEventReceiver::TouchEventReceiver(IAppEngine* engine)
    : _engine(engine),
      _timeFactor(engine != nullptr && engine->getAppInfo().systemInfo.osType == 1 ? 1000.0 : 1.0) {}

TouchEventReceiver::~TouchEventReceiver() {
    for (auto& [name, info] : _receivers) {
        for (auto const& weak : info.listeningUis) {
            if (auto const ui = weak.lock()) {
                ui->resetTouchEvents();
            }
        }
        info.points.clear();
    }
}

void TouchEventReceiver::_notify(ReceiverInfo& info, TouchEventPhase phase, int id) {
    // Copies: a listener may register another listener or remove the entry
    // while it is being told.
    auto const listeners = info.listeningUis;
    // This copies the map but not the points: listeners see the same TouchPoint objects that later
    // events update.
    TouchPointMap const points = info.points;
    for (auto const& weak : listeners) {
        auto const ui = weak.lock();
        if (ui && ui->onTouchEvent(phase, id, points)) {
            break;
        }
    }
}

void TouchEventReceiver::_endTouch(int id, TouchPosition const& position) {
    _owners.erase(id);
    // The count stops at 0, and an end that arrives when it is already 0 leaves the focus alone.
    // With two fingers down, the first end takes 2 to 1 and returns; the second takes 1 to 0 and
    // clears the focus.
    bool const wasDown = _activeCount > 0;
    _activeCount = std::max(_activeCount - 1, 0);
    if (!wasDown || _activeCount != 0 || _engine == nullptr) {
        return;
    }
    for (auto const& view : _engine->getRenderViews()) {
        if (!view) {
            continue;
        }
        auto const manager = view->getRenderViewTouchManager();
        if (manager && manager->isFocused()) {
            manager->setFocus(false, position);
        }
    }
}

TouchEventReceiver::ReceiverInfo* TouchEventReceiver::_ownerEntry(int id,
                                                                  std::shared_ptr<view::IRenderView>& view) {
    // The id must be in _owners, as the iterator is used unchecked; both callers test this first.
    auto const owner = _owners.find(id);
    auto const entry = _receivers.find(owner->second);
    if (entry != _receivers.end()) {
        view = entry->second.view.lock();
        // An entry removed and added again under the same name has no point for this id, so it no
        // longer owns the touch.
        if (view && entry->second.points.count(id) != 0) {
            return &entry->second;
        }
        if (!view) {
            _receivers.erase(entry);
        }
    }
    // The entry went with its view (or was removed with the view) while the
    // touch was down: the touch counts as ended, so the count can reach 0
    // and the next first finger focuses its view again.
    _endTouch(id, TouchPosition{-1.0f, -1.0f});
    return nullptr;
}

void TouchEventReceiver::_beginTouch(TouchEventPhase phase, int id, float x, float y, double time) {
    if (phase != TouchEventPhase::Began) {
        // The end of a touch that no view took; it was counted at its begin.
        _endTouch(id, TouchPosition{x, y});
        return;
    }
    auto point = std::make_shared<TouchPoint>();
    point->phase = TouchEventPhase::Began;
    point->position = TouchPosition{x, y};
    point->id = id;
    point->time = point->beginTime = time * _timeFactor;
    // Counted before a view is found, so a finger outside the views counts too: if it came first,
    // a second finger inside a view makes 2 and sets no focus.
    ++_activeCount;
    if (_engine == nullptr) {
        return;
    }
    base::toolkit::PointT<int> const pixel{static_cast<int>(x), static_cast<int>(y)};
    auto const& views = _engine->getRenderViews();
    // The last drawn view is on top where views overlap.
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        // The copy keeps the view alive while its listeners run.
        std::shared_ptr<view::IRenderView> const view = *it;
        if (!view) {
            continue;
        }
        auto const entry = _receivers.find(view->getName());
        // A view without an entry is passed over, and the touch can fall to one drawn beneath it.
        if (entry == _receivers.end() || !view->isValid() ||
            !view->getViewport().getRectangle().containPoint(pixel)) {
            continue;
        }
        ReceiverInfo& info = entry->second;
        // addListeningUi can create an entry before its view is known; the first touch then binds
        // it.
        if (info.view.expired()) {
            info.view = view;
        }
        point->position = toViewLocal(*view, x, y);
        _owners[id] = view->getName();
        info.points[id] = point;
        _notify(info, TouchEventPhase::Began, id);
        // info is not used after _notify, since a listener may have removed the entry.
        if (_activeCount == 1) {
            if (auto const manager = view->getRenderViewTouchManager()) {
                manager->setFocus(true, point->position);
            }
        }
        return;
    }
}

void TouchEventReceiver::eventOccured(TouchEventPhase phase, int id, float x, float y, double time) {
    // A dropped id was already counted out by _ownerEntry, so its remaining events are swallowed
    // up to its end. A Began means the id is in use again and starts a new touch.
    if (_dropped.count(id) != 0) {
        if (phase != TouchEventPhase::Began) {
            if (isEndingPhase(phase)) {
                _dropped.erase(id);
            }
            return;
        }
        _dropped.erase(id);
    }
    if (_owners.count(id) == 0) {
        _beginTouch(phase, id, x, y, time);
        return;
    }
    std::shared_ptr<view::IRenderView> view;
    ReceiverInfo* info = _ownerEntry(id, view);
    if (info == nullptr) {
        // With two fingers down and one dropped, the count is 1; without this mark, that finger's
        // own end would lower it again to 0 while the other is still down. An ending event needs
        // no mark, as nothing follows it.
        if (!isEndingPhase(phase)) {
            _dropped.insert(id);
        }
        return;
    }
    // Name and point are held here because info may dangle once the listeners have run.
    std::string const name = _owners[id];
    std::shared_ptr<TouchPoint> const point = info->points[id];
    point->phase = phase;
    point->position = toViewLocal(*view, x, y);
    point->time = time * _timeFactor;
    _notify(*info, phase, id);
    if (!isEndingPhase(phase)) {
        return;
    }
    auto const entry = _receivers.find(name);
    if (entry != _receivers.end()) {
        // The point leaves only after the listeners have seen it in its ending phase.
        entry->second.points.erase(id);
    }
    _endTouch(id, point->position);
}

void TouchEventReceiver::pointMoved(int id, float x, float y, double time) {
    if (_dropped.count(id) != 0 || _owners.count(id) == 0) {
        return;
    }
    std::shared_ptr<view::IRenderView> view;
    ReceiverInfo* info = _ownerEntry(id, view);
    if (info == nullptr) {
        _dropped.insert(id);
        return;
    }
    TouchPoint& point = *info->points[id];
    point.phase = TouchEventPhase::Moved;
    point.position = toViewLocal(*view, x, y);
    point.time = time * _timeFactor;
    // Nothing is sent yet: several moves before the next moveEventOccured reach the listeners as
    // one call with the latest positions.
    info->moved = true;
}

void TouchEventReceiver::moveEventOccured() {
    std::vector<std::string> moved;
    for (auto& [name, info] : _receivers) {
        if (info.moved) {
            moved.push_back(name);
        }
    }
    // By name: a listener may remove an entry while another is told.
    for (auto const& name : moved) {
        auto const entry = _receivers.find(name);
        if (entry == _receivers.end()) {
            continue;
        }
        // The id -1 stands for no single touch; listeners get all points of the view, including
        // those that did not move.
        _notify(entry->second, TouchEventPhase::Moved, -1);
        auto const after = _receivers.find(name);
        if (after != _receivers.end()) {
            after->second.moved = false;
        }
    }
}

// The answer is relative to the viewport of the view that owns the touch; -1,-1 means that no view
// holds the id.
TouchPosition TouchEventReceiver::getTouchPoint(int id) const {
    for (auto const& [name, info] : _receivers) {
        auto const found = info.points.find(id);
        if (found != info.points.end()) {
            return found->second->position;
        }
    }
    return TouchPosition{-1.0f, -1.0f};
}

void TouchEventReceiver::addRenderView(std::shared_ptr<view::IRenderView> const& view) {
    if (!view) {
        return;
    }
    ReceiverInfo& info = _receivers[view->getName()];
    // A live view keeps its entry: another view of the same name does not replace it.
    if (info.view.expired()) {
        info.view = view;
    }
}

void TouchEventReceiver::removeReceiverInfo(std::string const& viewName) {
    auto const entry = _receivers.find(viewName);
    if (entry == _receivers.end()) {
        return;
    }
    entry->second.listeningUis.clear();
    entry->second.points.clear();
    // _owners keeps the ids of these touches; their next event finds no entry, and _ownerEntry
    // ends them there.
    _receivers.erase(entry);
}

void TouchEventReceiver::addListeningUi(std::string const& viewName,
                                        std::shared_ptr<api::ITouchEventListeningUi> const& ui) {
    _receivers[viewName].listeningUis.push_back(ui);
}

void TouchEventReceiver::resetAll() {
    for (auto& [name, info] : _receivers) {
        for (auto const& weak : std::vector(info.listeningUis)) {
            if (auto const ui = weak.lock()) {
                ui->resetTouchEvents();
            }
        }
    }
    for (auto& [name, info] : _receivers) {
        info.points.clear();
        info.moved = false;
    }
    // Focus is left as it is. A finger still down is now unknown: its moves are ignored, and its
    // end finds the count at 0 and changes nothing.
    _activeCount = 0;
    _owners.clear();
    _dropped.clear();
}

}  // namespace varmo::app::input::touch
