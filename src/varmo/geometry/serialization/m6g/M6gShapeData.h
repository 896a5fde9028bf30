#pragma once

#include "varmo/base/object/ObjectBase.h"
#include "varmo/geometry/serialization/IShapeData.h"

namespace varmo::geometry::serialization::m6g {

// One decoded model. Created empty; an empty one is also the null result of
// the readers.
class M6gShapeData : public base::object::ObjectBase<IShapeData> {
public:
    // A shape without meshes, placed like the model.
    std::shared_ptr<scene::node::shape::IShape> toShape(scene::ISceneManager* sceneManager,
                                                        graphics::device::IGraphicsDevice* device,
                                                        IGeometryManager* geometryManager) const override;
    void setPosition(Vector3 const& position) override { _position = position; }
    void setScale(Vector3 const& scale) override { _scale = scale; }
    void setOrientation(Quaternion const& orientation) override { _orientation = orientation; }

    Vector3 const& getPosition() const { return _position; }
    Vector3 const& getScale() const { return _scale; }
    Quaternion const& getOrientation() const { return _orientation; }
    unsigned int getGeometryLength() const { return 0; }
    unsigned int getMaterialLength() const { return 0; }
    unsigned int getTextureLength() const { return 0; }

private:
    Vector3 _position = Vector3::Zero();
    Vector3 _scale = Vector3::Zero();
    Quaternion _orientation = Quaternion::Identity();
};

}  // namespace varmo::geometry::serialization::m6g
