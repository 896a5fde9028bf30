#pragma once

#include "varmo/bridge/EngineInterface.h"

namespace varmo::bridge {

// The bridge managers the controller's engine interfaces make, by protocol
// and by class name; each bridge manager adds its rows.
EngineInterface::Makers bridgeManagerMakers();

}  // namespace varmo::bridge
