#pragma once

#include <memory>

#include "varmo/scene/node/shape/Shape.h"

namespace varmo::scene::node::shape {

// One more owner's own view of a shape that others show too (a decoded tile
// shared between layers): a node of its own over instances of the source's
// meshes, so that whoever moves, scales or fades it changes nothing the
// source's other owners show. It keeps the source alive as long as it is
// shown.
class ShapeInstance : public Shape {
public:
    // Null when a mesh of the source cannot be instanced.
    static std::shared_ptr<ShapeInstance> Make(std::shared_ptr<IShape> const& source);

    std::shared_ptr<IShape> const& getSource() const { return _source; }

private:
    std::shared_ptr<IShape> _source;
};

}  // namespace varmo::scene::node::shape
