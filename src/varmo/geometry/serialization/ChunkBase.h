#pragma once

#include <cstdint>
#include <string>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/geometry/serialization/ISerializationChunk.h"
#include "varmo/geometry/serialization/w8q/ChunkOption.h"

namespace varmo::view {
class IRenderView;
}

namespace varmo::geometry::serialization {

// A chunk of a tile's group: `Coordinate` is how the tile stores points,
// `Value` what the builders take, `Input` the group's builder input that the
// chunk fills. The option and the input belong to the group, which outlives
// its chunks.
template <class Coordinate, class Value, class Input>
class ChunkBase : public base::object::ObjectBase<ISerializationChunk> {
public:
    ChunkBase(std::uint16_t type, w8q::ChunkOption const* option, Input* input, view::IRenderView const* view)
        : _type(type), _option(option), _input(input), _view(view) {}

    void toByteArray(base::container::ByteArray*) override {}

    std::uint16_t getType() const { return _type; }
    std::string const& getName() const { return _name; }

protected:
    std::uint16_t _type;
    std::string _name;
    w8q::ChunkOption const* _option;
    Input* _input;
    view::IRenderView const* _view;
};

}  // namespace varmo::geometry::serialization
