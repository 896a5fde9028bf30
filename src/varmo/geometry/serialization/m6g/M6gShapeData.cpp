#include "varmo/geometry/serialization/m6g/M6gShapeData.h"

#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/node/shape/IShape.h"

namespace varmo::geometry::serialization::m6g {

std::shared_ptr<scene::node::shape::IShape> M6gShapeData::toShape(scene::ISceneManager*,
                                                                  graphics::device::IGraphicsDevice*,
                                                                  IGeometryManager*) const {
    auto shape = scene::factory::ShapeFactory::CreateShape();
    shape->setPosition(_position);
    shape->setScale(_scale);
    shape->setOrientation(_orientation);
    shape->updateTransform();
    return shape;
}

}  // namespace varmo::geometry::serialization::m6g
