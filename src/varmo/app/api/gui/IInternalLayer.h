#pragma once

#include "varmo/base/event/IEventDispatcher.h"

namespace varmo::scene::layer {
class ILayer;
}

namespace varmo::app::api::gui {

// What a GUI object needs of the GUI layer that holds it.
class IInternalLayer {
public:
    virtual ~IInternalLayer() = default;
    // The scene layer the object's drawable goes into; null while the layer
    // is not initialised.
    virtual scene::layer::ILayer* getInternalLayer() const = 0;
    // Where the layer's GUIs report their clicks.
    virtual base::event::EventListenerPtr const& getGlobalClickListener() const = 0;
};

}  // namespace varmo::app::api::gui
