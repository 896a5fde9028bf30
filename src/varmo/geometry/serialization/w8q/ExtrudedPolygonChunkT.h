/*
 * Reads a chunk of extruded polygons and adds each usable one to the mesh buffers kept under the
 * chunk's styles name. One record is refilled for every polygon: it is read to its end, checked by
 * the builder, then either extruded or counted as dropped. ReadChunks moves by the announced
 * length only for a refused chunk, so this reader has to consume its payload exactly.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "varmo/base/container/ByteArray.h"
#include "varmo/geometry/builder/TileDataInput.h"
#include "varmo/geometry/builder/VectorMeshDataBuilder.h"
#include "varmo/geometry/serialization/ChunkBase.h"
#include "varmo/geometry/serialization/w8q/VectorChunkReading.h"
#include "varmo/geometry/serialization/w8q/VectorMeshChunkReading.h"
#include "varmo/geometry/serialization/w8q/VectorTag.h"
#include "varmo/geometry/style/IStyles.h"
#include "varmo/geometry/style/IStylesSet.h"

namespace varmo::geometry::serialization::w8q {

// Building footprints of one styles name, each extruded from its base height
// by its height as soon as it is read.
template <class Coordinate, class Value>
class ExtrudedPolygonChunkT : public ChunkBase<Coordinate, Value, builder::VectorMeshDataT<Value>> {
    using Base = ChunkBase<Coordinate, Value, builder::VectorMeshDataT<Value>>;
    using Builder = builder::VectorMeshDataBuilder<Value>;

public:
    static constexpr std::uint16_t kType = 2210;

    ExtrudedPolygonChunkT(ChunkOption const* option, builder::VectorMeshDataT<Value>* input,
                          view::IRenderView const* view)
        : Base(kType, option, input, view) {}

    void fromByteArray(base::container::ByteArray* bytes, style::IStylesSet& stylesSet) override {
        bytes->readUTF8(&this->_name);
        // The points are (x, y) pairs: any other count is not this format.
        CheckComponents(bytes->readUint8(), this->_name);
        VectorTag chunkTag;
        // The tag is not used here but has to be read, since the polygon count follows it.
        chunkTag.fromByteArray(bytes);
        unsigned int const count = bytes->readUint16();

        auto const styles = stylesSet.getStyles(this->_name);
        auto& list = this->_input->buffers[this->_name];
        // Shared by all turns of the loop, so the vectors can reuse their memory; they must be
        // empty again before the next polygon.
        builder::ExtrudedPolygonDataT<Value> record;
        DroppedFeatures dropped;
        for (unsigned int i = 0; i < count; ++i) {
            unsigned int const styleId = bytes->readUint16();
            record.style = styles ? styles->getStyle(styleId) : nullptr;
            record.baseHeight = static_cast<Value>(bytes->readFloat32());
            record.height = static_cast<Value>(bytes->readFloat32());
            unsigned int const rings = bytes->readUint8();
            // The stored point count is the 16-bit sum; a sum past it does
            // not describe the points that follow.
            std::uint16_t total = 0;
            for (unsigned int r = 0; r < rings; ++r) {
                std::uint16_t const size = bytes->readUint16();
                record.ringSizes.push_back(size);
                // Wraps at 65536: rings of 40000 and 30000 points give 4464, and that many points
                // are asked for below.
                total = static_cast<std::uint16_t>(total + size);
            }
            unsigned int const ranges = bytes->readUint8();
            for (unsigned int r = 0; r < ranges; ++r) {
                std::uint16_t const first = bytes->readUint16();
                std::uint16_t const size = bytes->readUint16();
                record.wallRanges.emplace_back(first, size);
            }
            ReadPoints<Coordinate, Value>(bytes, total, &record.points);
            VectorTag tag;
            tag.fromByteArray(bytes);
            if (record.wallRanges.empty()) {
                // A polygon without ranges gets one over all its points: rings of 4 and 3 give (0,
                // 7). The second value is a size, not an end.
                record.wallRanges.emplace_back(0, total);
            }
            // Checked only after the tag is read, so a dropped polygon leaves the array at the
            // start of the next one.
            if (char const* reason = Builder::CheckExtrudedPolygon(record)) {
                dropped.add(reason);
            } else {
                Builder::FillExtrudedPolygon(&list, record);
            }
            record.points.clear();
            record.ringSizes.clear();
            record.wallRanges.clear();
        }
        dropped.report(this->_name, kType, count);
    }
};

}  // namespace varmo::geometry::serialization::w8q
