/*
 * Answers the owner queries from the shape that getShape returns, asked anew on each call, and
 * falls back to neutral values when there is none: zero position, identity orientation, unit scale
 * and z order 0.
 */
#include "varmo/scene/mesh/IMesh.h"

#include "varmo/scene/node/shape/IShape.h"

namespace varmo::scene::mesh {

IMesh::Vector3 const& IMesh::getOwnerPosition() const {
    auto const* shape = getShape();
    return shape != nullptr ? shape->getAbsolutePosition() : Vector3::Zero();
}

IMesh::Quaternion const& IMesh::getOwnerOrientation() const {
    auto const* shape = getShape();
    return shape != nullptr ? shape->getAbsoluteOrientation() : Quaternion::Identity();
}

IMesh::Vector3 const& IMesh::getOwnerScale() const {
    auto const* shape = getShape();
    return shape != nullptr ? shape->getAbsoluteScale() : Vector3::UnitScale();
}

int IMesh::getOwnerZOrder() const {
    auto const* shape = getShape();
    return shape != nullptr ? shape->getZOrder() : 0;
}

}  // namespace varmo::scene::mesh
