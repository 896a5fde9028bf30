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

    virtual void guiDidTapped(std::shared_ptr<GuiBase> const& /*gui*/,
                              std::optional<std::string> const& /*componentName*/) {}
    virtual void guiAnimationStateDidChanged(std::shared_ptr<GuiBase> const& /*gui*/,
                                             std::optional<std::string> const& /*componentName*/,
                                             AnimationState /*state*/) {}
    virtual void guiMoveDidStopped(std::shared_ptr<GuiBase> const& /*gui*/,
                                   std::shared_ptr<MapPoint> const& /*position*/) {}
};

}  // namespace varmo::sdk
