#pragma once

#include <memory>

#include "varmo/base/container/ByteArray.h"
#include "varmo/common/Log.h"
#include "varmo/geometry/builder/TileDataInput.h"
#include "varmo/geometry/builder/VectorDataBuilder.h"
#include "varmo/geometry/serialization/w8q/ChunkGroupSupport.h"
#include "varmo/geometry/serialization/w8q/ChunkOption.h"
#include "varmo/geometry/serialization/w8q/LabelChunkT.h"
#include "varmo/geometry/serialization/w8q/PolygonChunkT.h"
#include "varmo/geometry/serialization/w8q/PolylineChunkT.h"
#include "varmo/geometry/serialization/w8q/TileShapeDataBase.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"

namespace varmo::view {
class IRenderView;
}

namespace varmo::geometry::serialization::w8q {

// The chunks of a vector tile. The styles set was resolved on the render
// thread when the importer was made; the group only reads it.
template <class Coordinate, class Value>
class VectorChunkGroupT {
public:
    using Input = builder::VectorDataT<Value>;

    VectorChunkGroupT(ChunkOption const& option, std::shared_ptr<style::IStylesSet> styles,
                      view::IRenderView const* view)
        : _option(option), _styles(std::move(styles)), _view(view) {}

    // `bytes` stands at the chunk count.
    std::shared_ptr<IShapeData> build(base::container::ByteArray* bytes) {
        _input.vertexLayout = graphics::buffer::VertexComponentPreset::GetDFVertex();
        unsigned int const count = bytes->readUint16();
        _input.stylesSet = _styles;
        _input.tileKey = _option.tileKey;
        ReadChunks(*this, bytes, count, _styles);
        auto data = builder::VectorDataBuilder<Value>::BuildVectorData(_input);
        _input.stylesSet.reset();
        data->setPosition(_option.position);
        data->setScale(_option.scale);
        data->setOrientation(_option.orientation);
        return data;
    }

    // Chunk types whose readers the engine has; every other type is reported
    // and skipped.
    std::shared_ptr<ISerializationChunk> _createChunk(std::uint16_t type) {
        switch (type) {
            case kLabelChunkType:
                return std::make_shared<LabelChunkT<Coordinate, Value, Input>>(&_option, &_input, _view);
            case PolylineChunkT<Coordinate, Value>::kType:
                return std::make_shared<PolylineChunkT<Coordinate, Value>>(&_option, &_input, _view);
            case PolygonChunkT<Coordinate, Value>::kType:
                return std::make_shared<PolygonChunkT<Coordinate, Value>>(&_option, &_input, _view);
            default: break;
        }
        auto const& key = _option.tileKey;
        common::log2Error(common::kTagCore, "%s, w8q chunk error. L:%d, R:%d, C:%d", _option.name.c_str(),
                          scene::terrain::GetLevel(key), scene::terrain::GetRow(key),
                          scene::terrain::GetColumn(key));
        return nullptr;
    }

    // The payload of the chunk about to be read: its blocks take room for
    // what that many bytes of points can make.
    void _willRead(std::uint32_t length) { _input.chunkBytes = length; }

    Input const& getInput() const { return _input; }

private:
    ChunkOption _option;
    Input _input;
    std::shared_ptr<style::IStylesSet> _styles;
    view::IRenderView const* _view;
};

}  // namespace varmo::geometry::serialization::w8q
