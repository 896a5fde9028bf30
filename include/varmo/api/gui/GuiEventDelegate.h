#pragma once

#include <memory>
#include <optional>
#include <string>

#include "varmo/api/view/ViewTypes.h"

namespace varmo::sdk {

class GuiBase;
class MapPoint;

/// The host's listener of one screen GUI, held weakly by the GUI. Every
/// operation is optional: the defaults do nothing. A GUI calls its delegate
/// after the closure handlers of the same event.
class GuiEventDelegate {
public:
    virtual ~GuiEventDelegate() = default;

    /// A component of `gui` was tapped, on the main thread; the name is the
    /// tapped component's ID.
    virtual void guiDidTapped(std::shared_ptr<GuiBase> const& /*gui*/,
                              std::optional<std::string> const& /*componentName*/) {}
    /// The animated image of that ID in `gui` started, stopped, paused or
    /// resumed (Unknown for a state the bridge does not know).
    virtual void guiAnimationStateDidChanged(std::shared_ptr<GuiBase> const& /*gui*/,
                                             std::optional<std::string> const& /*componentName*/,
                                             AnimationState /*state*/) {}
    /// The end of a GUI's move, at its geographic position. The engine's
    /// GUI move events stop in the bridge: only a direct
    /// GuiBase::onGuiMoveEvent call reaches this.
    virtual void guiMoveDidStopped(std::shared_ptr<GuiBase> const& /*gui*/,
                                   std::shared_ptr<MapPoint> const& /*position*/) {}
};

}  // namespace varmo::sdk
