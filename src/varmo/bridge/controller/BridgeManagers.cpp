#include "varmo/bridge/controller/QMController.h"

namespace varmo::bridge {

// A protocol or class name without a row is refused as unknown; the bridge
// managers bring their rows as they are built.
EngineInterface::Makers bridgeManagerMakers() {
    return {};
}

}  // namespace varmo::bridge
