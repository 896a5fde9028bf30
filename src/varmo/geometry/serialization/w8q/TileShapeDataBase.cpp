#include "varmo/geometry/serialization/w8q/TileShapeDataBase.h"

#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/mesh/LabelContainerMesh.h"
#include "varmo/scene/node/shape/IShape.h"

namespace varmo::geometry::serialization::w8q {

std::shared_ptr<scene::node::shape::IShape> TileShapeDataBase::toShape(scene::ISceneManager* sceneManager,
                                                                       graphics::device::IGraphicsDevice*,
                                                                       IGeometryManager*) const {
    auto shape = scene::factory::ShapeFactory::CreateShape();
    _addMeshes(sceneManager, *shape);
    for (auto const& [name, labels] : _labels) {
        auto mesh = std::make_shared<scene::mesh::LabelContainerMesh>(labels);
        shape->addMesh(mesh);
        mesh->setName(name);
    }
    shape->setPosition(_position);
    shape->setScale(_scale);
    shape->setOrientation(_orientation);
    shape->updateTransform();
    return shape;
}

void TileShapeDataBase::_addMeshes(scene::ISceneManager*, scene::node::shape::IShape&) const {}

}  // namespace varmo::geometry::serialization::w8q
