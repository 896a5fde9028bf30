#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "varmo/app/api/ApiManagerBase.h"
#include "varmo/app/api/ITouchEventListeningUi.h"
#include "varmo/scene/layer/event/LayerEvent.h"

namespace varmo::physics::pick {
class ICollisions;
}
namespace varmo::scene::pick {
class IPicker;
}

namespace varmo::app::api {

// How the objects of an interaction layer answer touches.
struct InteractionOptions {
    // What onTouchEvent answers while a touch holds an object of the layer:
    // true keeps the touch from the view's later listeners (the gestures).
    bool consumeTouch = false;
    // A move off the pressed object cancels it (once per move sample).
    bool cancelOnLeave = false;
    // Not picked when more than one touch is down at the press.
    bool singleTouchOnly = false;
    // A press on the layer switches the view's selection off until the next
    // press or a reset.
    bool blockSelection = false;
    // Moves send drags; the release ends wherever the finger is.
    bool draggable = false;
};
using InteractionInfo = InteractionOptions;

// Follows the raw touches of a view on its interaction layers (on-screen
// buttons, sprites, handles) and sends the touched layer press, drag, cancel
// and end events (layer event type 0, codes 13 to 16, the pick result as the
// second argument). It is the view's first touch listener, so it can keep a
// touch from the gestures. Render thread.
class TouchInteractionManager : public ApiManagerBase<ITouchEventListeningUi> {
public:
    static constexpr int kInteractionPress = 13;
    static constexpr int kInteractionEnd = 14;
    static constexpr int kInteractionCancel = 15;
    static constexpr int kInteractionDrag = 16;

    // With `layerOrder` the first registered layer with a hit wins a press,
    // else the nearest hit over all of them.
    TouchInteractionManager(IAppEngine* engine, view::IRenderView* view, bool layerOrder = false);
    // Forgets the presses without sending anything.
    ~TouchInteractionManager() override;

    static std::string const& GetName();
    static std::shared_ptr<TouchInteractionManager> Get(IAppEngine* engine, view::IRenderView* view);

    // A name already registered is left as it is: its first options stay and
    // the pick list holds it once.
    void addInteractionLayer(std::string const& name, InteractionOptions const& options);
    void addInteractionLayer(std::string const& name, bool consumeTouch, bool cancelOnLeave, bool singleTouchOnly,
                             bool blockSelection, bool draggable);
    void removeInteractionLayer(std::string const& name);

    bool onTouchEvent(input::touch::TouchEventPhase phase, int id,
                      input::touch::TouchPointMap const& points) override;
    // Forgets every press without cancel events and gives the view its
    // selection back.
    void resetTouchEvents() override;

    // The pick list, in registration order.
    std::vector<std::string> const& getInteractionLayers() const { return _layers; }
    // Null for a name that is not registered.
    InteractionInfo const* getInteractionInfo(std::string const& name) const;
    bool isSelectionBlocked() const { return _selectionBlocked; }
    // Touches holding a pressed object.
    std::size_t getPressedCount() const { return _pressed.size(); }

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override {}
    void _doDisable() override;

private:
    using Result = std::shared_ptr<physics::pick::ICollisions>;

    // The view's selection manager: the map selection on a map view, the
    // object selection elsewhere; null when the view has none.
    std::shared_ptr<IApiManager> _getSeletionUi() const;
    void _enableSelection();
    // Tells the view whether the touch in hand began on a GUI (its tap is
    // then not the view's).
    void _setTouchOnGui(bool onGui) const;
    bool _press(int id, input::touch::TouchPointMap const& points);
    bool _move(input::touch::TouchPointMap const& points);
    bool _release(int id, input::touch::TouchPointMap const& points);
    bool _cancel(int id);
    // Sends the event with `code` to the layer the result names, when the
    // scene still has it.
    void _dispatch(int code, Result const& result);

    bool _layerOrder;
    std::vector<std::string> _layers;
    std::map<std::string, InteractionInfo> _infos;
    std::shared_ptr<scene::pick::IPicker> _picker;
    scene::layer::LayerEvent _event;
    // Each touch's result at its press, a copy of the picker's reused one.
    std::map<int, Result> _pressed;
    bool _selectionBlocked = false;
};

}  // namespace varmo::app::api
