#pragma once

#include "varmo/app/config/MapConfigBase.h"

namespace varmo::app::config {

// One overlay of the view; the view manager gives it the pass suffix
// "_overlay" before initialising it.
class OverlayMapConfig : public MapConfigBase {
public:
    using MapConfigBase::MapConfigBase;

protected:
    void _doUpdateAfterLoadingStyleFile() override {}
};

}  // namespace varmo::app::config
