#include "varmo/geometry/line/renderable/PolylineToSDF.h"

#include <bit>

#include "varmo/base/container/ByteArray.h"
#include "varmo/common/Log.h"
#include "varmo/geometry/line/processing/DfPolylineBufferingT.h"
#include "varmo/geometry/style/IStyle.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"

namespace varmo::geometry::line::renderable {

static_assert(std::endian::native == std::endian::little, "index bytes are written in native order");

using Buffering = processing::DfPolylineBufferingT<float>;

PolylineToSDF::PolylineToSDF() : vertexComponent(graphics::buffer::VertexComponentPreset::GetDFVertex()) {}

void PolylineToSDF::makeVertices(std::vector<TesselatedLineT<float>> const& lines, int count) {
    vertices.clear();
    indices.clear();
    Buffering::Param param;
    param.bodyExtrusion = 1.0f;
    param.cornerExtrusion = 1.41421354f;
    param.lineType = buffer::LineType::Stroke;
    param.vertices = &vertices;
    param.indices = &indices;
    if (count >= 1) {
        bool full = false;
        auto const run = [&](std::size_t i) {
            if (!full && !Buffering::MakeVertices(&param, lines.at(i))) {
                full = true;
                common::log2Warn(common::kTagCore, "route buffer full: lines from %zu of %d left out", i, count);
            }
        };
        std::size_t const n = static_cast<std::size_t>(count);
        for (std::size_t i = 0; i < n && !full; ++i) {
            style::IStyle const* style = lines.at(i).style;
            if (style != nullptr && style->hasStroke()) {
                run(i);
            }
        }
        param.lineType = buffer::LineType::Body;
        for (std::size_t i = 0; i < n && !full; ++i) {
            run(i);
        }
    }
    vertexCount = static_cast<std::int32_t>(vertices.size());
    indexCount = static_cast<std::int32_t>(indices.size());
}

void PolylineToSDF::fillVertices(base::container::ByteArray* vertexBytes,
                                 base::container::ByteArray* indexBytes) const {
    if (vertices.empty()) {
        return;
    }
    if (indices.empty()) {
        throw std::out_of_range("vector");
    }
    vertexBytes->writeBuffer(vertices.data(), static_cast<unsigned int>(vertices.size() * sizeof(vertices[0])));
    indexBytes->writeBuffer(indices.data(), static_cast<unsigned int>(indices.size() * sizeof(indices[0])));
}

}  // namespace varmo::geometry::line::renderable
