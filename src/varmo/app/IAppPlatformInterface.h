#pragma once

#include "varmo/base/object/IObject.h"

namespace varmo::app {

// The host's side of the engine: what the host-facing layer answers events
// and image requests with. The engine only keeps it for the layers that call
// it and forgets it when stopped.
class IAppPlatformInterface : public base::object::IObject {};

}  // namespace varmo::app
