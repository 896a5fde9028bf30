/*
 * Fills a layout's per-semantic slots once, at construction, and answers lookups from them; one
 * range check guards both the writes and the reads.
 */
#include "varmo/graphics/buffer/VertexComponent.h"

namespace varmo::graphics::buffer {

namespace {

// Static storage, because getVertexAttribute hands out a reference to it that outlives the call.
constexpr VertexAttribute kEmptyAttribute{};

// Turns away NoSemantic (16) and negative values, which would index outside the 16 slots.
bool isSlot(VertexSemantic semantic) {
    auto const value = static_cast<std::int32_t>(semantic);
    return value >= 0 && value < static_cast<std::int32_t>(kVertexSemanticCount);
}

}  // namespace

VertexComponent::VertexComponent(std::int32_t vertexSize, std::vector<VertexAttribute> const& attributes)
    : _attributes(attributes), _vertexSize(vertexSize) {
    for (VertexAttribute const& attribute : _attributes) {
        if (isSlot(attribute.semantic)) {
            _attributeBySemantic[static_cast<std::size_t>(attribute.semantic)] = attribute;
        }
    }
}

VertexAttribute const& VertexComponent::getVertexAttribute(VertexSemantic semantic) const {
    return isSlot(semantic) ? _attributeBySemantic[static_cast<std::size_t>(semantic)] : kEmptyAttribute;
}

}  // namespace varmo::graphics::buffer
