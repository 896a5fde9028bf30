#pragma once

#include "varmo/base/event/EventDispatcherBase.h"

namespace varmo::view {
class IRenderView;
}
namespace varmo::app {
class IAppEngine;
}

namespace varmo::app::event {

// A dispatcher of a view's event category: it knows its engine and view (not
// owned) and forwards what its emitters dispatch through it.
class AppEventDispatcher : public base::event::EventDispatcherBase<base::event::IEventDispatcher> {
public:
    AppEventDispatcher(IAppEngine* engine, view::IRenderView* view) : _engine(engine), _renderView(view) {}

protected:
    IAppEngine* _engine;
    view::IRenderView* _renderView;
};

// Category 0: the GUI managers dispatch their objects' GuiApplicationEvent
// records through it.
class GuiEventDispatcher : public AppEventDispatcher {
public:
    using AppEventDispatcher::AppEventDispatcher;
};

// Category 1: camera controllers and the camera manager dispatch their
// CameraApplicationEvent records through it.
class CameraEventDispatcher : public AppEventDispatcher {
public:
    using AppEventDispatcher::AppEventDispatcher;
};

// Category 2: nothing dispatches through it yet.
class ShapeEventDispatcher : public AppEventDispatcher {
public:
    using AppEventDispatcher::AppEventDispatcher;
};

}  // namespace varmo::app::event
