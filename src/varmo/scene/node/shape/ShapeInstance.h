#pragma once

#include <memory>

#include "varmo/scene/node/shape/Shape.h"

namespace varmo::scene::node::shape {

// One more owner's own view of a shape that others show too (a decoded tile
// shared between layers): a node of its own over instances of the source's
// meshes (MeshInstance), so that whoever moves, scales or fades it changes
// nothing the source's other owners show. While it shows what the source
// does, its meshes draw the source's renderables; an animation first makes
// it own() renderables, and settle() lets them go once it shows the source
// again. It keeps the source alive as long as it is shown.
class ShapeInstance : public Shape {
public:
    // Null without a source.
    static std::shared_ptr<ShapeInstance> Make(std::shared_ptr<IShape> const& source);

    std::shared_ptr<IShape> const& getSource() const { return _source; }

    // Before an animation writes the instance: its meshes take renderables
    // of their own (with `colours`, materials too; MeshInstance::own).
    void own(bool colours);
    // Once it shows what the source does (same place, scale, orientation
    // and colours), its meshes draw the source's renderables again.
    void settle();
    bool owns() const;

private:
    std::shared_ptr<IShape> _source;
};

}  // namespace varmo::scene::node::shape
