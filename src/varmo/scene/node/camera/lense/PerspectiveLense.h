#pragma once

#include "varmo/scene/node/camera/lense/LenseBase.h"

namespace varmo::scene::node::camera::lense {

// The default lens of every camera: 60 degrees, near 1, far 1500, aspect 1.2.
// Rebuilt only after a setter changed something.
class PerspectiveLense : public LenseBase {
public:
    PerspectiveLense();

protected:
    void _doBuildTransform() override;
};

}  // namespace varmo::scene::node::camera::lense
