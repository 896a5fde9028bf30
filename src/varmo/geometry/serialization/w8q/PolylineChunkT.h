#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "varmo/base/container/ByteArray.h"
#include "varmo/geometry/builder/PackedBuffers.h"
#include "varmo/geometry/builder/TileDataInput.h"
#include "varmo/geometry/builder/VectorDataBuilder.h"
#include "varmo/geometry/serialization/ChunkBase.h"
#include "varmo/geometry/serialization/w8q/VectorChunkReading.h"
#include "varmo/geometry/serialization/w8q/VectorTag.h"
#include "varmo/geometry/style/IStyles.h"
#include "varmo/geometry/style/IStylesSet.h"

namespace varmo::geometry::serialization::w8q {

// The lines of one styles name. Each feature is built as soon as it is read
// and filed into the name's blocks; the chunk's stroke passes come first,
// its line bodies after them, so bodies draw over every stroke of the chunk.
template <class Coordinate, class Value>
class PolylineChunkT : public ChunkBase<Coordinate, Value, builder::VectorDataT<Value>> {
    using Base = ChunkBase<Coordinate, Value, builder::VectorDataT<Value>>;
    using Builder = builder::VectorDataBuilder<Value>;

public:
    static constexpr std::uint16_t kType = 2010;

    PolylineChunkT(ChunkOption const* option, builder::VectorDataT<Value>* input, view::IRenderView const* view)
        : Base(kType, option, input, view) {}

    void fromByteArray(base::container::ByteArray* bytes, style::IStylesSet& stylesSet) override {
        bytes->readUTF8(&this->_name);
        CheckComponents(bytes->readUint8(), this->_name);
        VectorTag chunkTag;
        chunkTag.fromByteArray(bytes);
        unsigned int const count = bytes->readUint16();

        auto const styles = stylesSet.getStyles(this->_name);
        auto& input = *this->_input;
        // Strokes go straight into the name's blocks; bodies into blocks of
        // their own that follow them once the chunk is read, so that every
        // body draws over every stroke of the chunk.
        builder::PackedBuffers& blocks = Builder::Blocks(input, this->_name);
        // Two coordinates a point: the payload bounds the points it holds.
        std::size_t const points = input.chunkBytes / (2 * sizeof(Coordinate));
        builder::PackedBuffers bodyBlocks = Builder::MakeBlocks();
        // Bodies of unstroked lines come alone, so the room is theirs; a
        // stroked line's stroke grows its blocks.
        Builder::Expect(bodyBlocks, points);
        typename Builder::BufferList strokes;
        auto& spares = Builder::Spares::OfThread();
        typename Builder::BufferList bodies;
        builder::PolylineDataT<Value> record;
        record.scale = static_cast<Value>(this->_option->scale.x);
        for (unsigned int i = 0; i < count; ++i) {
            unsigned int const styleId = bytes->readUint16();
            record.style = styles ? styles->getStyle(styleId) : nullptr;
            record.capFlags = bytes->readUint8();
            record.startDistance = bytes->readFloat64();
            unsigned int const points = bytes->readUint16();
            if (points == 0) {
                throw std::out_of_range("polyline feature without points");
            }
            ReadPoints<Coordinate, Value>(bytes, points, &record.points);
            VectorTag tag;
            tag.fromByteArray(bytes);
            record.attribute = static_cast<Value>(tag.value);
            Builder::FillPolyline(&strokes, &bodies, record, &spares);
            for (auto const& stroke : strokes) {
                Builder::File(blocks, stroke, this->_name, input.tileKey);
            }
            for (auto const& body : bodies) {
                Builder::File(bodyBlocks, body, this->_name, input.tileKey);
            }
            spares.keep(strokes);
            spares.keep(bodies);
            record.points.clear();
        }
        blocks.append(std::move(bodyBlocks));
    }
};

}  // namespace varmo::geometry::serialization::w8q
