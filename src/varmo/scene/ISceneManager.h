#pragma once

#include <memory>

#include "varmo/base/object/IObject.h"

namespace varmo::scene {

namespace node::camera {
class ICamera;
}

// What drawing reads from a view's scene. The scene library owns this
// interface and adds its other operations.
class ISceneManager : public base::object::IObject {
public:
    virtual std::shared_ptr<node::camera::ICamera> const& getCamera() const = 0;
};

}  // namespace varmo::scene
