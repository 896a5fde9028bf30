#pragma once

#include "varmo/scene/node/camera/lense/LenseBase.h"

namespace varmo::scene::node::camera {
class ICamera;
}

namespace varmo::scene::node::camera::lense {

// A lens whose view volume is as high as its camera is above the ground, so it
// follows every camera move: it rebuilds at every camera update. Its fixed
// tan weight of 0.5 keeps extent = 2 x height x tan weight true.
class OrthogonalLense : public LenseBase {
public:
    // The camera must outlive the lens.
    explicit OrthogonalLense(ICamera const& camera);

    bool buildTransform() override;
    // The field of view does not shape this projection: the value is ignored
    // and the weights go back to their fixed values.
    void setFov(double value) override;
    // Read at every build anyway, so storing it needs no rebuild mark.
    void setUseFovY(bool value) override { _useFovY = value; }
    // A direction only: no translation and no division.
    Vector3 unproject(Vector3 const& v) const override;

protected:
    void _doBuildTransform() override;

private:
    ICamera const& _camera;
};

}  // namespace varmo::scene::node::camera::lense
