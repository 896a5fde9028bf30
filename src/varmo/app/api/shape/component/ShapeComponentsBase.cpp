#include "varmo/app/api/shape/component/ShapeComponentsBase.h"

#include <stdexcept>

#include "varmo/app/api/shape/LineBatch.h"
#include "varmo/geometry/serialization/IShapeData.h"
#include "varmo/geometry/serialization/w8q/TileShapeDataBase.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api::shape::component {

geometry::builder::VectorDataT<float> ShapePalette::makeVectorData(std::string const& shapeId) const {
    if (!stylesSet || !styles) {
        throw std::invalid_argument("shape '" + shapeId + "' has a style set without a palette");
    }
    geometry::builder::VectorDataT<float> data;
    data.stylesSet = stylesSet;
    data.palettes[key] = styles;
    data.vertexLayout = graphics::buffer::VertexComponentPreset::GetDFVertex();
    data.buffers[key];
    return data;
}

std::shared_ptr<LineBatchSource const> MakeBatchSource(geometry::serialization::IShapeData const& data) {
    auto const* vector = dynamic_cast<geometry::serialization::w8q::VectorShapeData const*>(&data);
    if (vector == nullptr || !vector->getLabels().empty() || vector->getMeshes().size() != 1) {
        return nullptr;
    }
    auto const& list = vector->getMeshes().begin()->second;
    if (list.size() != 1 || !list.front()) {
        return nullptr;
    }
    auto const& block = *list.front();
    auto const& set = block.bufferSet;
    if (set.renderables.size() != 1 ||
        set.vertexLayout != graphics::buffer::VertexComponentPreset::GetDFVertex() || !set.vertices ||
        !set.indices || set.vertexCount == 0 || set.vertexCount > LineBatch::kMaxChunkVertices) {
        return nullptr;
    }
    auto const& range = set.renderables.front();
    if (range.indexOffset != 0 || range.indexLength == 0 || range.indexLength > set.indexCount) {
        return nullptr;
    }
    auto source = std::make_shared<LineBatchSource>();
    source->vertices = set.vertices;
    source->indices = set.indices;
    source->vertexCount = set.vertexCount;
    source->indexCount = range.indexLength;
    source->styles = block.styles;
    source->parameters = range.parameters;
    source->solidOnly = range.solidOnly;
    return source;
}

std::shared_ptr<scene::node::shape::IShape> ToSceneShape(geometry::serialization::IShapeData const& data,
                                                         view::IRenderView* view) {
    if (view == nullptr) {
        return nullptr;
    }
    return data.toShape(view->getSceneManager().get(), view->getGraphicsDevice(), view->getGeometryManager().get());
}

}  // namespace varmo::app::api::shape::component
