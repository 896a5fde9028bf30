#pragma once

#include <memory>
#include <vector>

#include "varmo/base/object/IObject.h"
#include "varmo/geometry/line/TesselatedLineT.h"

namespace varmo::base::container {
class ByteArray;
}
namespace varmo::graphics::buffer {
class VertexComponent;
}

namespace varmo::geometry::line::renderable {

// Builds the vertex and index buffers of a route from its tessellated lines.
class IPolylineToVertices : public base::object::IObject {
public:
    // Rebuilds from the first `count` lines.
    virtual void makeVertices(std::vector<TesselatedLineT<float>> const& lines, int count) = 0;
    // Appends the built vertices and 16-bit little-endian indices at each
    // array's position.
    virtual void fillVertices(base::container::ByteArray* vertexBytes,
                              base::container::ByteArray* indexBytes) const = 0;
    virtual std::shared_ptr<graphics::buffer::VertexComponent const> getVertexComponent() const = 0;
    virtual int getVertexCount() const = 0;
    virtual int getIndexCount() const = 0;
};

}  // namespace varmo::geometry::line::renderable
