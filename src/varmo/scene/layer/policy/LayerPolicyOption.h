#pragma once

#include <memory>

#include "varmo/scene/layer/policy/animation/IShapeAnimator.h"

namespace varmo::scene::layer::policy {

// The construction record of a loading policy.
struct LayerPolicyOption {
    std::shared_ptr<animation::IShapeAnimator> shapeAnimator;
    // Keep serving the maximum level where deeper tiles are in view.
    bool keepMaxLevel = false;
    // The keeping policy keeps old content in both zoom directions.
    bool zoomInOut = true;
    // The keeping policy draws content that still waits for its family.
    bool showWaitingContent = false;
};

}  // namespace varmo::scene::layer::policy
