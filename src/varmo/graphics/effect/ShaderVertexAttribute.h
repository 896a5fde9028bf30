#pragma once

#include <cstdint>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/graphics/GraphicsEnums.h"
#include "varmo/graphics/buffer/VertexSemantic.h"

namespace varmo::graphics::effect {

// One vertex input of a linked program. The location equals the semantic,
// since every semantic is bound to the location of its number before linking.
class ShaderVertexAttribute : public base::object::ObjectBase<base::object::IObject> {
public:
    ShaderVertexAttribute(buffer::VertexSemantic semantic_, UniformDataType dataType_, std::int32_t location_)
        : semantic(semantic_), dataType(dataType_), location(location_) {}

    buffer::VertexSemantic semantic;
    UniformDataType dataType;
    std::int32_t location;
};

}  // namespace varmo::graphics::effect
