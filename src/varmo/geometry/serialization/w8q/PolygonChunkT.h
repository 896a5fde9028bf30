/*
 * Reads polygon features and turns each into fill and outline buffers, which are filed at once
 * into the blocks of the chunk's name. The name, component count, chunk tag and feature count come
 * first, then the features back to back. One record and one buffer list serve the whole loop, so
 * what a feature appends must be cleared before the next is read.
 */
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

// The areas of one styles name, each with its holes, its outline runs and
// the tag texts that make it pickable.
template <class Coordinate, class Value>
class PolygonChunkT : public ChunkBase<Coordinate, Value, builder::VectorDataT<Value>> {
    using Base = ChunkBase<Coordinate, Value, builder::VectorDataT<Value>>;
    using Builder = builder::VectorDataBuilder<Value>;

public:
    static constexpr std::uint16_t kType = 2040;

    PolygonChunkT(ChunkOption const* option, builder::VectorDataT<Value>* input, view::IRenderView const* view)
        : Base(kType, option, input, view) {}

    void fromByteArray(base::container::ByteArray* bytes, style::IStylesSet& stylesSet) override {
        bytes->readUTF8(&this->_name);
        CheckComponents(bytes->readUint8(), this->_name);
        VectorTag chunkTag;
        chunkTag.fromByteArray(bytes);
        unsigned int const count = bytes->readUint16();

        auto const styles = stylesSet.getStyles(this->_name);
        auto& input = *this->_input;
        builder::PackedBuffers& blocks = Builder::Blocks(input, this->_name);
        // Two coordinates a point: the payload bounds the points it holds.
        std::size_t const points = input.chunkBytes / (2 * sizeof(Coordinate));
        // A fill takes a vertex a point and its outline what a line takes:
        // the line's room covers both.
        Builder::Expect(blocks, points);
        // One feature's fill and outline, filed into the blocks at once.
        typename Builder::BufferList filled;
        // FillPolygon is handed these spares and keep gives the filed buffers back to them, so
        // storage can be reused from feature to feature.
        auto& spares = Builder::Spares::OfThread();
        builder::PolygonDataT<Value> record;
        record.scale = static_cast<Value>(this->_option->scale.x);
        for (unsigned int i = 0; i < count; ++i) {
            unsigned int const styleId = bytes->readUint16();
            // A name without styles leaves the style null; the feature is still read in full and
            // passed to the builder.
            record.style = styles ? styles->getStyle(styleId) : nullptr;
            unsigned int const rings = bytes->readUint8();
            std::uint16_t total = 0;
            for (unsigned int r = 0; r < rings; ++r) {
                std::uint16_t const size = bytes->readUint16();
                record.rings.push_back(size);
                // The points of all rings are stored as one run, so rings of 5 and 4 points make a
                // single read of 9.
                total = static_cast<std::uint16_t>(total + size);
            }
            unsigned int const runs = bytes->readUint8();
            for (unsigned int r = 0; r < runs; ++r) {
                std::uint16_t const first = bytes->readUint16();
                std::uint16_t const size = bytes->readUint16();
                record.outlineRuns.emplace_back(first, size);
            }
            // Throwing ends the whole chunk, but features before this one are already filed and
            // stay in the blocks.
            if (total == 0) {
                throw std::out_of_range("polygon feature without points");
            }
            ReadPoints<Coordinate, Value>(bytes, total, &record.points);
            VectorTag tag;
            tag.fromByteArray(bytes);
            // The same five keys are assigned for every feature, so no text of the previous one
            // survives and the tags need no clearing below.
            record.tags["id"] = tag.id();
            record.tags["type"] = tag.type();
            record.tags["zone_info"] = tag.zoneInfo();
            record.tags["zone_linking_info"] = tag.zoneLinkingInfo();
            record.tags["entity"] = tag.entity();
            Builder::FillPolygon(&filled, record, &spares);
            for (auto const& buffer : filled) {
                Builder::File(blocks, buffer, this->_name, input.tileKey);
            }
            // Only after filing may the buffers go back, because File still reads them.
            spares.keep(filled);
            // Rings and runs are appended while reading, so leftovers would become part of the
            // next feature.
            record.points.clear();
            record.rings.clear();
            record.outlineRuns.clear();
        }
    }
};

}  // namespace varmo::geometry::serialization::w8q
