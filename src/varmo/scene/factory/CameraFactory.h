#pragma once

#include <memory>

namespace varmo::scene::node::camera {
class ICamera;
namespace lense {
class ILense;
}
}  // namespace varmo::scene::node::camera

namespace varmo::scene::factory {

class CameraFactory {
public:
    static std::shared_ptr<node::camera::ICamera> CreateCamera();
    // The lens keeps a reference to the camera, which must outlive it.
    static std::shared_ptr<node::camera::lense::ILense> CreateOrthogonalLense(
        node::camera::ICamera const& camera);
    static std::shared_ptr<node::camera::lense::ILense> CreatePerspectiveLense();
};

}  // namespace varmo::scene::factory
