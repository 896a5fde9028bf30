#pragma once

#include <memory>

#include "support/SceneDoubles.h"
#include "varmo/physics/bound/AxisAlignedBoundingBox.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/mesh/Mesh.h"
#include "varmo/scene/node/camera/Camera.h"
#include "varmo/scene/traverser/ShapeCollector.h"

namespace varmo::scene::testing {

using Vector3d = math::algebra::Vector3T<double, double>;

// A camera 1000 m above the origin looking straight down with the default
// lens: the ground it sees reaches about 570 m from the origin.
inline std::shared_ptr<node::camera::Camera> MakeDownLookingCamera() {
    auto camera = std::make_shared<node::camera::Camera>();
    camera->setPosition(Vector3d(0, 0, 1000));
    camera->updateTransform();
    return camera;
}

// A 20 m box standing on the ground around (x, y).
inline std::shared_ptr<physics::bound::AxisAlignedBoundingBox> MakeGroundBox(double x, double y) {
    auto box = std::make_shared<physics::bound::AxisAlignedBoundingBox>();
    box->fromExtremes(Vector3d(x - 10, y - 10, 0), Vector3d(x + 10, y + 10, 20));
    return box;
}

// A mesh whose physics model is only a ground box around (x, y).
inline std::shared_ptr<mesh::Mesh> MakeBoxMesh(double x, double y) {
    auto mesh = std::make_shared<mesh::Mesh>();
    mesh->setPhysicsModel(std::make_shared<test::BoundPhysicsModel>(MakeGroundBox(x, y)));
    return mesh;
}

// The real collector that also counts the meshes it was asked about.
class CountingCollector : public traverser::ShapeCollector {
public:
    bool enterMesh(std::shared_ptr<mesh::IMesh const> const& mesh) const override {
        ++asked;
        return ShapeCollector::enterMesh(mesh);
    }

    mutable int asked = 0;
};

}  // namespace varmo::scene::testing
