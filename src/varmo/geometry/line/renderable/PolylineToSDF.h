#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/geometry/buffer/DFVertexT.h"
#include "varmo/geometry/line/renderable/IPolylineToVertices.h"

namespace varmo::geometry::line::renderable {

// A route's distance-field vertices: every stroke first, then every body, in
// one 16-bit indexed buffer.
class PolylineToSDF : public base::object::ObjectBase<IPolylineToVertices> {
public:
    PolylineToSDF();

    // Stops at the first line that no longer fits 16-bit indices and keeps
    // what was built before it.
    void makeVertices(std::vector<TesselatedLineT<float>> const& lines, int count) override;
    void fillVertices(base::container::ByteArray* vertexBytes,
                      base::container::ByteArray* indexBytes) const override;
    std::shared_ptr<graphics::buffer::VertexComponent const> getVertexComponent() const override {
        return vertexComponent;
    }
    int getVertexCount() const override { return vertexCount; }
    int getIndexCount() const override { return indexCount; }

private:
    std::vector<buffer::DFVertexT<float>> vertices;
    std::vector<std::uint16_t> indices;
    std::int32_t vertexCount = 0;
    std::int32_t indexCount = 0;
    std::shared_ptr<graphics::buffer::VertexComponent const> vertexComponent;
};

}  // namespace varmo::geometry::line::renderable
