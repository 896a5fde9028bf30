#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "varmo/app/input/touch/ITouchEventReceiver.h"
#include "varmo/base/event/EventDispatcherBase.h"

namespace varmo::app {
class IAppEngine;
}

namespace varmo::app::input::touch {

// The engine's touch event receiver. A new touch goes to the topmost view
// that contains it strictly: the engine's views are tried from the last
// drawn to the first. Render thread only; no lock.
class TouchEventReceiver : public base::event::EventDispatcherBase<ITouchEventReceiver> {
public:
    // The engine is not owned and outlives the receiver.
    explicit TouchEventReceiver(IAppEngine* engine);
    ~TouchEventReceiver() override;
    TouchEventReceiver(TouchEventReceiver const&) = delete;
    TouchEventReceiver& operator=(TouchEventReceiver const&) = delete;

    std::string toString() const override { return "TouchEventReceiver"; }

    double getTimeStampToMS() const override { return _timeFactor; }
    void pointMoved(int id, float x, float y, double time) override;
    void moveEventOccured() override;
    void eventOccured(TouchEventPhase phase, int id, float x, float y, double time) override;
    TouchPosition getTouchPoint(int id) const override;
    void addRenderView(std::shared_ptr<view::IRenderView> const& view) override;
    void removeReceiverInfo(std::string const& viewName) override;
    void addListeningUi(std::string const& viewName,
                        std::shared_ptr<api::ITouchEventListeningUi> const& ui) override;
    void resetAll() override;

    // Touches down, as counted by the receiver.
    std::int32_t getActiveTouchCount() const { return _activeCount; }

private:
    struct ReceiverInfo {
        bool moved = false;
        std::weak_ptr<view::IRenderView> view;
        std::vector<std::weak_ptr<api::ITouchEventListeningUi>> listeningUis;
        TouchPointMap points;
    };

    // Gives the event to the entry's live listeners until one consumes it.
    static void _notify(ReceiverInfo& info, TouchEventPhase phase, int id);
    void _beginTouch(TouchEventPhase phase, int id, float x, float y, double time);
    // The entry that owns the touch with its live view, or null after the
    // touch was dropped because the entry or its view is gone.
    ReceiverInfo* _ownerEntry(int id, std::shared_ptr<view::IRenderView>& view);
    // The touch is over: it leaves the owners and the count, and the last one
    // takes the focus from every focused view.
    void _endTouch(int id, TouchPosition const& position);

    IAppEngine* _engine;
    std::unordered_map<std::string, ReceiverInfo> _receivers;
    std::unordered_map<int, std::string> _owners;
    // Touches dropped before their end because their view went: their later
    // events were already counted.
    std::unordered_set<int> _dropped;
    std::int32_t _activeCount = 0;
    double _timeFactor;
};

}  // namespace varmo::app::input::touch
