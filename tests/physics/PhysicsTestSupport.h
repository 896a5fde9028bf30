#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/math/algebra/Vector4T.h"
#include "varmo/math/intersection/RayT.h"
#include "varmo/physics/IPhysicsModel.h"
#include "varmo/physics/bvh/BoundingVolumeHierachyBase.h"
#include "varmo/physics/chunk/IChunk.h"
#include "varmo/physics/factory/PhysicsFactory.h"
#include "varmo/physics/pick/Collision.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"

namespace varmo::physics::testing {

using Vector3 = math::algebra::Vector3T<double, double>;
using Vertex = math::algebra::Vector4T<float, float>;
using Ray = math::intersection::RayT<double, double>;
using VertexList = std::vector<Vertex>;
using IndexList = std::vector<std::uint16_t>;

// A ray with its derived fields filled.
inline Ray MakeRay(Vector3 const& origin, Vector3 const& direction) {
    Ray ray(origin, direction);
    ray.updateRayProperties();
    ray.farDistance = 1e9;
    return ray;
}

// A chunk of the shape factory (with its own box bound) holding the geometry.
inline std::shared_ptr<chunk::IChunk> MakeChunk(VertexList const& vertices, IndexList const& indices,
                                                std::string const& id) {
    auto chunk = scene::factory::ShapeFactory::CreateChunk(2);
    chunk->setVertices(vertices);
    chunk->setIndices(indices);
    chunk->setId(id);
    return chunk;
}

// A horizontal square of half size `half` around (x, y) at height z, wound so
// that a ray looking down hits it.
inline std::shared_ptr<chunk::IChunk> MakeGroundSquare(double x, double y, double z, double half,
                                                       std::string const& id) {
    auto const f = [](double v) { return static_cast<float>(v); };
    VertexList const vertices{{f(x - half), f(y - half), f(z), 0.0f},
                              {f(x + half), f(y - half), f(z), 0.0f},
                              {f(x + half), f(y + half), f(z), 0.0f},
                              {f(x - half), f(y + half), f(z), 0.0f}};
    return MakeChunk(vertices, {0, 1, 2, 0, 2, 3}, id);
}

// A real shape with one mesh drawn by one renderable and picked through the
// factory's usual pair: a triangles model over a default hierarchy, each with
// its own box.
struct PickableShape {
    std::shared_ptr<scene::node::shape::IShape> shape;
    std::shared_ptr<scene::mesh::IMesh> mesh;
    std::shared_ptr<IPhysicsModel> model;
};

inline PickableShape MakePickableShape(std::vector<std::shared_ptr<chunk::IChunk>> const& chunks,
                                       Vector3 const& position = Vector3::Zero(),
                                       Vector3 const& scale = Vector3(1, 1, 1)) {
    PickableShape made;
    made.shape = scene::factory::ShapeFactory::CreateShape();
    made.mesh = scene::factory::ShapeFactory::CreateMesh();
    for (auto const& chunk : chunks) {
        made.mesh->addChunk(chunk);
    }
    made.mesh->addRenderable(scene::factory::ShapeFactory::CreateRenderable());
    made.model = factory::PhysicsFactory::CreatePhysicsModel(0, 2);
    made.model->setRoot(factory::PhysicsFactory::CreateBVH(nullptr, 0, 2));
    made.mesh->setPhysicsModel(made.model);
    made.shape->addMesh(made.mesh);
    made.shape->setPosition(position);
    made.shape->setScale(scale);
    made.shape->updateTransform();
    return made;
}

// A hierarchy that notes the rays it is asked about and answers as told.
class RecordingHierarchy : public bvh::BoundingVolumeHierachyBase {
public:
    explicit RecordingHierarchy(std::shared_ptr<bound::IBoundingVolume> bound)
        : BoundingVolumeHierachyBase(std::move(bound)) {}

    void build() override { ++builds; }
    bool intersectRay(pick::Collision* collision, Ray const& ray) override {
        ++queries;
        lastRay = ray;
        if (answer) {
            collision->position = hitAt;
        }
        return answer;
    }

    int builds = 0;
    int queries = 0;
    Ray lastRay;
    bool answer = false;
    Vector3 hitAt;
};

}  // namespace varmo::physics::testing
