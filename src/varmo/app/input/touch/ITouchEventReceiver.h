#pragma once

#include <memory>
#include <string>

#include "varmo/app/input/touch/TouchTypes.h"
#include "varmo/base/event/IEventDispatcher.h"

namespace varmo::app::api {
class ITouchEventListeningUi;
}
namespace varmo::view {
class IRenderView;
}

namespace varmo::app::input::touch {

// The engine-wide entry of raw touches: it gives each touch to the view
// under its first finger and that view's touch-listening managers.
// Positions come in engine pixels and go out view-local; times come in the
// host's unit and go out milliseconds. Render thread, inside input commands.
class ITouchEventReceiver : public base::event::IEventDispatcher {
public:
    // What a host time stamp is multiplied by to give milliseconds.
    virtual double getTimeStampToMS() const = 0;
    // Stores a move; the listeners hear of it at moveEventOccured.
    virtual void pointMoved(int id, float x, float y, double time) = 0;
    // One moved event (id -1) per view that has stored moves.
    virtual void moveEventOccured() = 0;
    virtual void eventOccured(TouchEventPhase phase, int id, float x, float y, double time) = 0;
    // The view-local position of a touch that is down; (-1, -1) otherwise.
    virtual TouchPosition getTouchPoint(int id) const = 0;
    virtual void addRenderView(std::shared_ptr<view::IRenderView> const& view) = 0;
    virtual void removeReceiverInfo(std::string const& viewName) = 0;
    // Routes the touches of the named view to the manager, held weakly, after
    // the ones registered before it.
    virtual void addListeningUi(std::string const& viewName,
                                std::shared_ptr<api::ITouchEventListeningUi> const& ui) = 0;
    // Every listener forgets its touches; no touch is down afterwards.
    virtual void resetAll() = 0;
};

}  // namespace varmo::app::input::touch
