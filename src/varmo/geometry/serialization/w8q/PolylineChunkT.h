#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "varmo/base/container/ByteArray.h"
#include "varmo/geometry/builder/TileDataInput.h"
#include "varmo/geometry/builder/VectorDataBuilder.h"
#include "varmo/geometry/serialization/ChunkBase.h"
#include "varmo/geometry/serialization/w8q/VectorChunkReading.h"
#include "varmo/geometry/serialization/w8q/VectorTag.h"
#include "varmo/geometry/style/IStyles.h"
#include "varmo/geometry/style/IStylesSet.h"

namespace varmo::geometry::serialization::w8q {

// The lines of one styles name. Each feature is built as soon as it is read;
// the chunk's stroke passes come first in the name's list, its line bodies
// after them, so bodies draw over every stroke of the chunk.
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
        auto& list = this->_input->buffers[this->_name];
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
            Builder::FillPolyline(&list, &bodies, record);
            record.points.clear();
        }
        for (auto& body : bodies) {
            list.push_back(std::move(body));
        }
    }
};

}  // namespace varmo::geometry::serialization::w8q
