#include "varmo/app/config/MapConfigBase.h"

#include "varmo/app/config/BaseMapConfig.h"
#include "varmo/app/config/OverlayMapConfig.h"
