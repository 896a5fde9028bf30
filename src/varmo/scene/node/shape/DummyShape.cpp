/*
 * Defines the constant empty mesh list returned by every dummy shape's getMeshes.
 */
#include "varmo/scene/node/shape/DummyShape.h"

#include "varmo/scene/mesh/IMesh.h"

namespace varmo::scene::node::shape {

DummyShape::MeshList const DummyShape::_Meshes;

}  // namespace varmo::scene::node::shape
