#pragma once

#include <cstdint>
#include <memory>

#include "varmo/base/event/IEventDispatcher.h"

namespace varmo::base::object {
class IObject;
}
namespace varmo::physics::chunk {
class IChunk;
}

namespace varmo::app::api::gui::component {

class GuiComponentBase;

// The tap of a component that is no button (an animated image, a text): a
// press and an end on the component's own pick box dispatch its ordinary
// event (type 0), so that a host's GUI names the component the finger was on
// instead of letting the tap through to the map. No pressed look, no press
// or cancel event, no click interval.
class PickTap {
public:
    // The layer's touch-interaction event and its actions.
    static constexpr unsigned int kLayerPick = 0;
    static constexpr std::uint32_t kActionPress = 13;
    static constexpr std::uint32_t kActionEnd = 14;
    static constexpr std::uint32_t kActionCancel = 15;

    explicit PickTap(GuiComponentBase& component);
    // Leaves the layer alone (its GUI may be gone by now): a listener still
    // held there does nothing from then on.
    ~PickTap();
    PickTap(PickTap const&) = delete;
    PickTap& operator=(PickTap const&) = delete;

    // Whether the pick of a layer event hit this chunk first.
    static bool IsOwnPick(std::shared_ptr<base::object::IObject> const& object, physics::chunk::IChunk const* chunk);

    // From the component's vertex pass: the GUI may sit on another layer
    // since the last pass, so the listener goes to the current one.
    void follow();
    // Stops listening for good (the component is released while its GUI and
    // layer still stand).
    void release();
    bool isListening() const { return _listening; }

private:
    void _onPicked(base::event::Event const& event, std::shared_ptr<base::object::IObject> const& object);
    void _stop();

    GuiComponentBase& _component;
    base::event::EventObjectListenerPtr _listener;
    bool _listening = false;
    bool _pressed = false;
};

}  // namespace varmo::app::api::gui::component
