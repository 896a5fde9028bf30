#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "varmo/graphics/buffer/VertexAttribute.h"

namespace varmo::graphics::buffer {

// A vertex layout: the attributes in their given order, and one slot per
// semantic for direct lookup. Immutable once built; shared by every buffer
// of its kind through a pointer to const.
class VertexComponent {
public:
    using AttributeArray = std::array<VertexAttribute, kVertexSemanticCount>;

    // Each attribute goes to the slot of its semantic in list order, so a later
    // attribute with the same semantic takes the slot; the list keeps both.
    // Attributes without a real semantic stay in the list only.
    VertexComponent(std::int32_t vertexSize, std::vector<VertexAttribute> const& attributes);

    std::int32_t getVertexSize() const { return _vertexSize; }
    // The empty attribute (semantic 16, no components) when the layout has no
    // input of that semantic.
    VertexAttribute const& getVertexAttribute(VertexSemantic semantic) const;
    std::vector<VertexAttribute> const& getVertexAttributes() const { return _attributes; }
    AttributeArray const& getVertexAttributeArray() const { return _attributeBySemantic; }

private:
    std::vector<VertexAttribute> _attributes;
    AttributeArray _attributeBySemantic{};
    std::int32_t _vertexSize;
};

}  // namespace varmo::graphics::buffer
