/*
 * Reads features that are already triangulated and has the mesh builder add them to the buffers
 * kept under the chunk's name. Each feature stores its four counts, then positions, normals,
 * triangle indices, outline positions, outline indices and a tag. All of it is read before the
 * feature is judged, so one that is left out does not shift the next. Left-out features are
 * gathered with their reasons and reported once after the loop.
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

// Ready-made meshes of one styles name: vertices with normals, triangles and
// outline lines, taken as they are.
template <class Coordinate, class Value>
class PolygonMeshChunkT : public ChunkBase<Coordinate, Value, builder::VectorMeshDataT<Value>> {
    using Base = ChunkBase<Coordinate, Value, builder::VectorMeshDataT<Value>>;
    using Builder = builder::VectorMeshDataBuilder<Value>;
    using Position = math::algebra::Vector4T<Value, Value>;

public:
    static constexpr std::uint16_t kType = 2220;

    PolygonMeshChunkT(ChunkOption const* option, builder::VectorMeshDataT<Value>* input,
                      view::IRenderView const* view)
        : Base(kType, option, input, view) {}

    void fromByteArray(base::container::ByteArray* bytes, style::IStylesSet& stylesSet) override {
        bytes->readUTF8(&this->_name);
        unsigned int const components = bytes->readUint8();
        // Applies to the third and fourth coordinates only; the first two are kept as stored.
        auto const zScale = static_cast<Value>(bytes->readFloat32());
        skipFloatTriples(bytes);
        VectorTag chunkTag;
        chunkTag.fromByteArray(bytes);
        unsigned int const count = bytes->readUint16();

        auto const styles = stylesSet.getStyles(this->_name);
        auto& list = this->_input->buffers[this->_name];
        // Other component counts give no positions, and indices without
        // positions draw nothing that is there.
        bool const positioned = components >= 2 && components <= 4;
        builder::PolygonMeshDataT<Value> record;
        DroppedFeatures dropped;
        for (unsigned int i = 0; i < count; ++i) {
            unsigned int const styleId = bytes->readUint16();
            record.style = styles ? styles->getStyle(styleId) : nullptr;
            skipFloatTriples(bytes);
            unsigned int const vertexCount = bytes->readUint16();
            unsigned int const indexCount = bytes->readUint16();
            unsigned int const outlineVertexCount = bytes->readUint16();
            unsigned int const outlineIndexCount = bytes->readUint16();
            readPositions(bytes, vertexCount, components, zScale, &record.positions);
            // A normal takes three bytes, so 1000 vertices need 3000 bytes still unread. Testing
            // this before the resize makes short input throw before anything is allocated or
            // copied.
            if (3ull * vertexCount > bytes->getAvailLength()) {
                throw std::out_of_range("buffer overflow");
            }
            record.normals.resize(vertexCount);
            // Copies raw bytes straight over the vector's elements, which relies on a normal being
            // three bytes without padding.
            bytes->readBuffer(record.normals.data(), 0, 3u * vertexCount);
            ReadUint16s(bytes, indexCount, &record.indices);
            readPositions(bytes, outlineVertexCount, components, zScale, &record.outlinePositions);
            ReadUint16s(bytes, outlineIndexCount, &record.outlineIndices);
            VectorTag tag;
            tag.fromByteArray(bytes);
            // A feature without triangles is passed over together with its outline, and is not
            // counted as dropped.
            if (!record.indices.empty()) {
                // The component count is tested first, since with an unusable one the positions
                // are empty and the mesh check has nothing to look at. A null reason means the
                // mesh can be filled.
                char const* reason = positioned ? Builder::CheckPolygonMesh(record) : "its component count";
                if (reason != nullptr) {
                    dropped.add(reason);
                } else {
                    Builder::FillPolygonMesh(&list, record);
                }
            }
            // readPositions appends, and returns without touching its output when the count is
            // zero, so old vertices would otherwise carry over into the next feature.
            record.positions.clear();
            record.normals.clear();
            record.indices.clear();
            record.outlinePositions.clear();
            record.outlineIndices.clear();
        }
        dropped.report(this->_name, kType, count);
    }

private:
    // The chunk's and each feature's two float triples, not used.
    static void skipFloatTriples(base::container::ByteArray* bytes) {
        // These 24 bytes must be passed to reach the fields that follow.
        for (int k = 0; k < 6; ++k) {
            bytes->readFloat32();
        }
    }

    // `count` vertices of `components` coordinates; the third and fourth are
    // scaled by `zScale`. Other component counts are read for their length
    // and give no positions.
    static void readPositions(base::container::ByteArray* bytes, unsigned int count, unsigned int components,
                              Value zScale, std::vector<Position>* out) {
        if (count == 0) {
            return;
        }
        auto const raw = ReadCoordinates<Coordinate>(bytes, static_cast<std::uint64_t>(count) * components);
        if (components < 2 || components > 4) {
            return;
        }
        out->reserve(count);
        for (unsigned int i = 0; i < count; ++i) {
            // Vertices lie one after another: with 3 components, vertex 2 starts at element 6.
            Coordinate const* c = raw.data() + std::size_t(i) * components;
            // Missing coordinates become 0. With a zScale of 0.5, a stored third value of 40 gives
            // a z of 20.
            Value const z = components >= 3 ? static_cast<Value>(c[2]) * zScale : Value(0);
            Value const w = components == 4 ? static_cast<Value>(c[3]) * zScale : Value(0);
            out->emplace_back(static_cast<Value>(c[0]), static_cast<Value>(c[1]), z, w);
        }
    }
};

}  // namespace varmo::geometry::serialization::w8q
