#pragma once

#include "varmo/app/config/MapConfigBase.h"

namespace varmo::app::config {

// The view's base map.
class BaseMapConfig : public MapConfigBase {
public:
    using MapConfigBase::MapConfigBase;

protected:
    void _doUpdateAfterLoadingStyleFile() override {}
};

}  // namespace varmo::app::config
