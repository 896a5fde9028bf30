#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "varmo/geometry/buffer/DFVertexT.h"
#include "varmo/geometry/buffer/VectorMeshBufferT.h"
#include "varmo/scene/terrain/TileKey.h"

namespace varmo::geometry::label {
struct Labels;
}
namespace varmo::geometry::style {
class IStylesSet;
}
namespace varmo::graphics::buffer {
class VertexComponent;
}

namespace varmo::geometry::builder {

using LabelsTable = std::map<std::string, std::shared_ptr<label::Labels>>;
using VertexLayout = std::shared_ptr<graphics::buffer::VertexComponent const>;

// What the chunks of a vector tile decode, for the vector data builder.
template <class T>
struct VectorDataT {
    // The line and polygon buffers of each styles name, in filing order.
    std::map<std::string, std::vector<buffer::DFBufferT<T>>> buffers;
    LabelsTable labels;
    std::shared_ptr<style::IStylesSet> stylesSet;
    VertexLayout vertexLayout;
    scene::terrain::TileKey tileKey{0, 0, 0};
};

// What the chunks of a vector-mesh tile decode: triangle and outline layouts.
template <class T>
struct VectorMeshDataT {
    // The building and polygon-mesh buffers of each styles name, one per
    // feature, in filing order.
    std::map<std::string, std::vector<buffer::VectorMeshBufferT<T>>> buffers;
    LabelsTable labels;
    std::shared_ptr<style::IStylesSet> stylesSet;
    VertexLayout vertexLayout;
    VertexLayout outlineVertexLayout;
    scene::terrain::TileKey tileKey{0, 0, 0};
};

// What the chunks of a raster-mesh tile decode; the layout comes from the
// tile's header chunk and stays empty without one.
struct RasterMeshData {
    LabelsTable labels;
    std::shared_ptr<style::IStylesSet> stylesSet;
    VertexLayout vertexLayout;
    scene::terrain::TileKey tileKey{0, 0, 0};
};

}  // namespace varmo::geometry::builder
