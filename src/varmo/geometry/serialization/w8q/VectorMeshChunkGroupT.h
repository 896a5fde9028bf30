/*
 * Turns the chunk list of a vector-mesh tile into one shape data object. The build call prepares a
 * shared input, lets ReadChunks work through the counted chunks with this group as the source of
 * chunk readers, then hands the input to the mesh builder and places the result. Nothing here
 * empties that input between builds, so use a fresh group for each tile.
 */
#pragma once

#include <memory>

#include "varmo/base/container/ByteArray.h"
#include "varmo/common/Log.h"
#include "varmo/geometry/builder/TileDataInput.h"
#include "varmo/geometry/builder/VectorMeshDataBuilder.h"
#include "varmo/geometry/serialization/w8q/ChunkGroupSupport.h"
#include "varmo/geometry/serialization/w8q/ChunkOption.h"
#include "varmo/geometry/serialization/w8q/ExtrudedPolygonChunkT.h"
#include "varmo/geometry/serialization/w8q/LabelChunkT.h"
#include "varmo/geometry/serialization/w8q/PolygonMeshChunkT.h"
#include "varmo/geometry/serialization/w8q/TileShapeDataBase.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"

namespace varmo::view {
class IRenderView;
}

namespace varmo::geometry::serialization::w8q {

// The chunks of a vector-mesh tile: extruded polygons, polygon meshes and
// labels.
template <class Coordinate, class Value>
class VectorMeshChunkGroupT {
public:
    using Input = builder::VectorMeshDataT<Value>;

    VectorMeshChunkGroupT(ChunkOption const& option, std::shared_ptr<style::IStylesSet> styles,
                          view::IRenderView const* view)
        : _option(option), _styles(std::move(styles)), _view(view) {}

    std::shared_ptr<IShapeData> build(base::container::ByteArray* bytes) {
        // Both layouts and the styles set go into the input before ReadChunks, because the chunk
        // readers are given this same input to work on.
        _input.vertexLayout = graphics::buffer::VertexComponentPreset::GetVMVertex();
        _input.outlineVertexLayout = graphics::buffer::VertexComponentPreset::GetVMOVertex();
        unsigned int const count = bytes->readUint16();
        _input.stylesSet = _styles;
        ReadChunks(*this, bytes, count, _styles);
        // Filled in only for the builder; a chunk that needs the key while it is being read has it
        // in the option.
        _input.tileKey = _option.tileKey;
        auto data = builder::VectorMeshDataBuilder<Value>::BuildVectorMeshData(&_input);
        _input.stylesSet.reset();
        // The builder gets no placement from the option here, so the tile's centre, scale and
        // orientation are put on the finished shape.
        data->setPosition(_option.position);
        data->setScale(_option.scale);
        data->setOrientation(_option.orientation);
        return data;
    }

    // Each reader gets the addresses of this group's option and input, so it must not outlive the
    // group. An unknown type gives null.
    std::shared_ptr<ISerializationChunk> _createChunk(std::uint16_t type) {
        switch (type) {
            case kLabelChunkType:
                return std::make_shared<LabelChunkT<Coordinate, Value, Input>>(&_option, &_input, _view);
            case PolygonMeshChunkT<Coordinate, Value>::kType:
                return std::make_shared<PolygonMeshChunkT<Coordinate, Value>>(&_option, &_input, _view);
            case ExtrudedPolygonChunkT<Coordinate, Value>::kType:
                return std::make_shared<ExtrudedPolygonChunkT<Coordinate, Value>>(&_option, &_input, _view);
            default: break;
        }
        common::log2Error(common::kTagCore, "Not supported");
        return nullptr;
    }

    Input const& getInput() const { return _input; }

private:
    ChunkOption _option;
    Input _input;
    std::shared_ptr<style::IStylesSet> _styles;
    view::IRenderView const* _view;
};

}  // namespace varmo::geometry::serialization::w8q
