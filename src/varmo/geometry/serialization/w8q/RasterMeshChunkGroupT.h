/*
 * Turns the bytes of one raster-mesh tile into shape data. The header fills _option and picks the
 * vertex layout, the later chunks add to the shared _input, and the builder makes the shape from
 * that input once they are read. The header must come first, because the chunks work with its
 * position and scale. Chunks receive pointers to _option and _input, so those members have to stay
 * in place while chunks are in use.
 */
#pragma once

#include <memory>

#include "varmo/base/container/ByteArray.h"
#include "varmo/common/Log.h"
#include "varmo/geometry/builder/RasterMeshDataBuilder.h"
#include "varmo/geometry/builder/TileDataInput.h"
#include "varmo/geometry/serialization/w8q/ChunkGroupSupport.h"
#include "varmo/geometry/serialization/w8q/ChunkOption.h"
#include "varmo/geometry/serialization/w8q/LabelChunkT.h"
#include "varmo/geometry/serialization/w8q/RasterMeshChunkT.h"
#include "varmo/geometry/serialization/w8q/TileShapeDataBase.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"

namespace varmo::view {
class IRenderView;
}

namespace varmo::geometry::serialization::w8q {

// The chunks of a raster-mesh tile. Its first chunk, the 2001 header, says
// where the tile lies and how its vertices are stored; without a usable
// header nothing further is read. Then come textured meshes, their textures
// and labels. `Value` is how the vertex records store collision positions.
template <class Coordinate, class Value>
class RasterMeshChunkGroupT {
public:
    using Input = builder::RasterMeshData;

    static constexpr std::uint16_t kHeaderChunk = 2001;

    RasterMeshChunkGroupT(ChunkOption const& option, std::shared_ptr<style::IStylesSet> styles,
                          view::IRenderView const* view)
        : _option(option), _styles(std::move(styles)), _view(view) {}

    std::shared_ptr<IShapeData> build(base::container::ByteArray* bytes) {
        unsigned int count = bytes->readUint16();
        _input.stylesSet = _styles;
        if (bytes->readUint16() == kHeaderChunk) {
            // These four bytes are not used, but must be consumed so that the header's first
            // double starts at the right place.
            bytes->readUint32();
            _readHeader(bytes);
            // A tile that does not count its header would wrap to 65535
            // chunks; it has no further chunk.
            count = count > 0 ? count - 1 : 0;
        }
        // A vertex code other than 2 in the header also ends up here, and the tile then gets a
        // shape without meshes.
        if (!_input.vertexLayout) {
            return _result();
        }
        ReadChunks(*this, bytes, count, _styles);
        // Has to be set before the build, which receives the key as part of the input.
        _input.tileKey = _option.tileKey;
        auto data = builder::RasterMeshDataBuilder<Value>::BuildRasterMeshData(_input);
        // Lets go of the input's share of the styles once the shape is built; the group keeps its
        // own in _styles.
        _input.stylesSet.reset();
        data->setPosition(_option.position);
        data->setScale(_option.scale);
        data->setOrientation(_option.orientation);
        return data;
    }

    // Makes the reader for one chunk type. An unknown type is logged and gives null instead of
    // throwing.
    std::shared_ptr<ISerializationChunk> _createChunk(std::uint16_t type) {
        switch (type) {
            case kLabelChunkType:
                return std::make_shared<LabelChunkT<Coordinate, Value, Input>>(&_option, &_input, _view);
            case RasterMeshChunk<Coordinate, Value>::kType:
                return std::make_shared<RasterMeshChunk<Coordinate, Value>>(&_option, &_input, _view);
            case TextureChunk<Coordinate, Value>::kType:
                return std::make_shared<TextureChunk<Coordinate, Value>>(&_option, &_input, _view);
            default: break;
        }
        common::log2Error(common::kTagCore, "Not supported");
        return nullptr;
    }

    Input const& getInput() const { return _input; }

private:
    // The fields are read in stored order: six doubles, four floats and one byte, 65 bytes in all.
    // Label points are later placed with these values: position 100 and scale 0.5 put a stored x
    // of 40 at 120.
    void _readHeader(base::container::ByteArray* bytes) {
        _option.position.x = bytes->readFloat64();
        _option.position.y = bytes->readFloat64();
        _option.position.z = bytes->readFloat64();
        _option.scale.x = bytes->readFloat64();
        _option.scale.y = bytes->readFloat64();
        _option.scale.z = bytes->readFloat64();
        _option.orientation.x = bytes->readFloat32();
        _option.orientation.y = bytes->readFloat32();
        _option.orientation.z = bytes->readFloat32();
        _option.orientation.w = bytes->readFloat32();
        if (bytes->readUint8() == 2) {
            _input.vertexLayout = graphics::buffer::VertexComponentPreset::GetPs4Ts2Vertex();
        } else {
            _input.vertexLayout.reset();
        }
    }

    // The early way out of build: an object with the tile key and labels but no mesh, so the
    // caller gets a shape and not null.
    std::shared_ptr<RasterMeshShapeData> _result() const {
        auto data = std::make_shared<RasterMeshShapeData>();
        data->setTileKey(_input.tileKey);
        data->getLabels() = _input.labels;
        return data;
    }

    // A copy, so the header can overwrite position, scale and orientation without changing the
    // caller's option.
    ChunkOption _option;
    Input _input;
    std::shared_ptr<style::IStylesSet> _styles;
    view::IRenderView const* _view;
};

}  // namespace varmo::geometry::serialization::w8q
