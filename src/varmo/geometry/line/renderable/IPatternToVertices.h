#pragma once

#include <cstdint>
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

// Builds the textured quads of a route's line patterns.
class IPatternToVertices : public base::object::IObject {
public:
    // Rebuilds from the first `count` lines; indices start at baseIndex.
    virtual void makeVertices(std::vector<TesselatedLineT<float>> const& lines, int count,
                              std::uint16_t baseIndex) = 0;
    virtual void fillVertices(base::container::ByteArray* vertexBytes,
                              base::container::ByteArray* indexBytes) const = 0;
    virtual std::shared_ptr<graphics::buffer::VertexComponent const> getVertexComponent() const = 0;
    virtual int getVertexCount() const = 0;
    virtual int getIndexCount() const = 0;
};

}  // namespace varmo::geometry::line::renderable
