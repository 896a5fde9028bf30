// The polyline and polygon chunks of vector tiles, read from bytes the
// fixture writer makes, into the buffers the vector data builder files.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "fixtures/W8q.h"
#include "geometry/serialization/ImporterTestSupport.h"
#include "geometry/serialization/VectorTileSupport.h"
#include "support/LogCapture.h"
#include "varmo/geometry/builder/VectorDataBuilder.h"
#include "varmo/geometry/factory/SerializationFactory.h"
#include "varmo/geometry/line/TesselatedLineT.h"
#include "varmo/geometry/line/processing/DfPolylineBufferingT.h"
#include "varmo/geometry/serialization/IImporter.h"
#include "varmo/geometry/serialization/w8q/PolygonChunkT.h"
#include "varmo/geometry/serialization/w8q/PolylineChunkT.h"
#include "varmo/geometry/serialization/w8q/TileShapeDataBase.h"
#include "varmo/math/MathConstants.h"

namespace {

namespace fx = varmo::fixtures;
using fx::CoordinateType;
using fx::Point2;
using fx::PolygonChunk;
using fx::PolygonFeature;
using fx::PolylineChunk;
using fx::PolylineFeature;
using varmo::geometry::builder::VectorDataT;
using varmo::geometry::serialization::w8q::ChunkOption;
using varmo::geometry::serialization::w8q::PolygonChunkT;
using varmo::geometry::serialization::w8q::PolylineChunkT;
using varmo::geometry::serialization::w8q::VectorShapeData;
using varmo::test::LogCapture;
using varmo::test::serialization::byteArrayOf;
using varmo::test::serialization::kPlainRoad;
using varmo::test::serialization::kStrokedRoad;
using varmo::test::serialization::makeVectorStylesSet;
using varmo::test::serialization::sameBytes;
using varmo::test::serialization::Vertex;
namespace tag_key = fx::vector_tag_key;

using Input = VectorDataT<float>;
using Point = varmo::math::algebra::Vector2T<float, float>;

// Reads one chunk payload of the given encoding into `input`.
class ChunkReader {
public:
    // The set is named "tile" and built once per reader. It is handed by reference to each chunk
    // read, so the styles that features name by id are looked up in it.
    ChunkReader() : set(makeVectorStylesSet("tile")) {}

    // Encodes the fixture chunk to payload bytes, then parses those bytes with the real chunk
    // class. Repeated calls on one reader go on filling the same `input`, which lets a test see
    // how a second chunk of the same name is appended.
    template <class Chunk>
    void read(Chunk const& chunk, CoordinateType coords) {
        auto bytes = byteArrayOf(fx::encodePayload(chunk, coords));
        // The encoding is a runtime value while the chunk classes take the coordinate type as a
        // template argument, so the switch joins the two. The type named in a case must have the
        // width the writer used for that encoding, or the parse runs out of step with the bytes.
        switch (coords) {
            case CoordinateType::Int8: readAs<std::int8_t>(chunk, *bytes); break;
            case CoordinateType::Int16: readAs<std::int16_t>(chunk, *bytes); break;
            case CoordinateType::Float32: readAs<float>(chunk, *bytes); break;
        }
        // A chunk has to consume its payload exactly. Bytes left over mean that a field was read
        // too narrow or not at all, even when the buffers look right.
        EXPECT_EQ(bytes->getAvailLength(), 0u) << "the chunk left bytes of its payload";
    }

    // The buffers filed under `name`, each as the builder made it: its
    // vertices, its indices from its own first vertex, its entity.
    std::vector<varmo::geometry::buffer::DFBufferT<float>> filed(std::string const& name) const {
        // Splits the packed blocks back into separate buffers, in filing order, so tests can
        // compare them one by one. The lookup uses `at`, which throws for a name under which
        // nothing was entered; an entry without buffers gives an empty list.
        std::vector<varmo::geometry::buffer::DFBufferT<float>> out;
        auto const& blocks = input.packed.at(name);
        for (auto const& f : blocks.filed()) {
            auto const& block = blocks.blocks()[f.block];
            auto& buffer = out.emplace_back();
            buffer.vertices.resize(f.vertexCount);
            // Vertices are addressed by byte offset, hence the multiplication by the vertex size,
            // while the indices below are addressed by element.
            std::memcpy(buffer.vertices.data(), block.vertices.get() + f.firstVertex * sizeof(Vertex),
                        f.vertexCount * sizeof(Vertex));
            for (std::uint32_t i = 0; i < f.indexCount; ++i) {
                // Indices in a block count from the start of the block, so the buffer's first
                // vertex is subtracted again. A triangle filed behind 4 vertices is stored as 4,
                // 5, 6 and comes back as 0, 1, 2.
                buffer.indices.push_back(
                    static_cast<std::uint16_t>(block.indices.get()[f.firstIndex + i] - f.firstVertex));
            }
            buffer.entity = f.entity;
        }
        return out;
    }

    std::shared_ptr<varmo::geometry::style::IStylesSet> set;
    ChunkOption option;
    // Collects the results of the reads made through this reader; `filed` looks in its `packed`
    // map, keyed by chunk name. Tests that need a clean start make a new reader.
    Input input;

private:
    // The unnamed first parameter carries no data into the parse. It picks this overload or the
    // polygon one from the fixture's chunk type, so `read` can stay a single template.
    template <class Coordinate>
    void readAs(PolylineChunk const&, varmo::base::container::ByteArray& bytes) {
        PolylineChunkT<Coordinate, float>(&option, &input, nullptr).fromByteArray(&bytes, *set);
    }
    template <class Coordinate>
    void readAs(PolygonChunk const&, varmo::base::container::ByteArray& bytes) {
        PolygonChunkT<Coordinate, float>(&option, &input, nullptr).fromByteArray(&bytes, *set);
    }
};

// Makes a polygon feature of a single ring. Nothing limits the ring to three points: the dense
// tile below passes a 400-point disc through here.
PolygonFeature triangle(std::vector<Point2> ring, fx::VectorTag tag = {}) {
    PolygonFeature f;
    f.rings = {std::move(ring)};
    f.tag = std::move(tag);
    return f;
}

// Makes a polyline feature. The default cap byte of 0 stands for a line with neither a start nor
// an end cap.
PolylineFeature line(std::uint16_t style, std::vector<Point2> points, std::uint8_t cap = 0) {
    PolylineFeature f;
    f.styleId = style;
    f.cap = cap;
    f.points = std::move(points);
    return f;
}

TEST(VectorChunk, CoordinatesOfEveryEncodingArriveAsExactFloats) {
    struct Case {
        CoordinateType coords;
        double low, high;
    };
    // The integer cases use both ends of their type's range, where a wrong sign or width would
    // show. The float values -1500000 and 0.25 are exactly representable in a float, so the checks
    // can ask for equality instead of a tolerance.
    for (auto const& c : {Case{CoordinateType::Int8, -128, 127}, Case{CoordinateType::Int16, -32768, 32767},
                          Case{CoordinateType::Float32, -1.5e6, 0.25}}) {
        SCOPED_TRACE(static_cast<int>(c.coords));
        ChunkReader reader;
        reader.read(PolygonChunk{"area", {}, {triangle({{c.low, c.low}, {c.high, c.low}, {c.low, c.high}})}},
                    c.coords);
        auto const list = reader.filed("area");
        ASSERT_EQ(list.size(), 2u) << "fill and outline";
        auto const& fill = list.front().vertices;
        ASSERT_EQ(fill.size(), 3u);
        float const lo = static_cast<float>(c.low), hi = static_cast<float>(c.high);
        // Fill vertices are expected in the order of the ring's points: (low, low), (high, low),
        // (low, high). For Int8 that puts x = 127 in vertex 1 and y = 127 in vertex 2.
        EXPECT_EQ(fill[0].position.x, lo);
        EXPECT_EQ(fill[0].position.y, lo);
        EXPECT_EQ(fill[1].position.x, hi);
        EXPECT_EQ(fill[2].position.y, hi);
    }
}

// The cap byte as the chunk hands it on, against lines built with explicit
// cap flags.
TEST(VectorChunk, CapByteSetsTheCapFlags) {
    std::vector<Point2> const points{{0, 0}, {40, 0}, {40, 30}};
    // Builds the wanted vertices without any chunk: it sets the two flags directly, tessellates
    // the line and buffers its body. The chunk's output must then match this byte for byte, so the
    // parameters set here have to agree with those the builder uses for a plain line.
    auto expected = [&](bool start, bool end) {
        ChunkReader reader;
        // This shared pointer has to outlive the tessellation and buffering below, because `made`
        // holds only the raw pointer. What the lambda returns is plain vertex data that no longer
        // needs the style.
        auto const style = reader.set->getStyles("road")->getStyle(kPlainRoad);
        varmo::geometry::line::TesselatedLineT<float> made;
        made.style = style.get();
        made.hasStartCap = start;
        made.hasEndCap = end;
        std::vector<Point> pts;
        for (auto const& p : points) {
            pts.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
        }
        // The literal 3 matches the three entries of `points`; it has to be changed along with
        // them.
        varmo::geometry::line::TesselatedLineT<float>::MakeTesselatedLine(&made, 0.0, 1.0, 0.0f, pts.begin(), 3);
        std::vector<Vertex> vertices;
        std::vector<std::uint16_t> indices;
        varmo::geometry::line::processing::DfPolylineBufferingT<float>::Param param;
        param.lineType = varmo::geometry::buffer::LineType::Body;
        param.cornerExtrusion = varmo::math::Root_2f;
        param.vertices = &vertices;
        param.indices = &indices;
        varmo::geometry::line::processing::DfPolylineBufferingT<float>::MakeVertices(&param, made);
        return vertices;
    };
    struct Case {
        std::uint8_t cap;
        bool start, end;
    };
    // Value 5 shows that the byte is matched as a whole and not bit by bit: its lowest bit is set,
    // as in 1, yet neither cap is expected.
    for (auto const& c : {Case{3, true, true}, Case{1, true, false}, Case{2, false, true}, Case{0, false, false},
                          Case{5, false, false}}) {
        SCOPED_TRACE(static_cast<int>(c.cap));
        ChunkReader reader;
        reader.read(PolylineChunk{"road", {}, {line(kPlainRoad, points, c.cap)}}, CoordinateType::Int16);
        auto const list = reader.filed("road");
        // An unstroked style gives a body and no stroke, so one line leaves one buffer, and
        // `expected` needs to make only the body pass.
        ASSERT_EQ(list.size(), 1u);
        auto const want = expected(c.start, c.end);
        ASSERT_EQ(list[0].vertices.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            ASSERT_TRUE(sameBytes(list[0].vertices[i], want[i])) << "vertex " << i;
        }
    }
    // The flags change the geometry at all: caps add vertices.
    EXPECT_GT(expected(true, true).size(), expected(false, false).size());
}

TEST(VectorChunk, ChunkWithoutFeaturesLeavesAnEmptyListUnderItsName) {
    for (auto coords : {CoordinateType::Int8, CoordinateType::Int16, CoordinateType::Float32}) {
        ChunkReader reader;
        reader.read(PolylineChunk{"road", {}, {}}, coords);
        reader.read(PolygonChunk{"area", {}, {}}, coords);
        // The entry is asserted before `filed` is called, since that would throw on an absent
        // name. Together the two checks tell an empty list from no list at all.
        ASSERT_EQ(reader.input.packed.count("road"), 1u);
        EXPECT_TRUE(reader.filed("road").empty());
        ASSERT_EQ(reader.input.packed.count("area"), 1u);
        EXPECT_TRUE(reader.filed("area").empty());
    }
}

// Within a chunk every stroke pass precedes every body pass; a second chunk
// of the name appends its own strokes and then its own bodies.
TEST(VectorChunk, StrokePassesPrecedeBodiesPerChunk) {
    ChunkReader reader;
    // The lines are horizontal and differ in y, so the y of a buffer's first vertex tells which
    // line it came from: 0 for a, 5 for b, 9 for c.
    std::vector<Point2> const a{{0, 0}, {10, 0}}, b{{0, 5}, {10, 5}}, c{{0, 9}, {10, 9}};
    reader.read(PolylineChunk{"road", {}, {line(kStrokedRoad, a), line(kPlainRoad, b), line(kStrokedRoad, c)}},
                CoordinateType::Int8);
    reader.read(PolylineChunk{"road", {}, {line(kStrokedRoad, a)}}, CoordinateType::Int8);
    auto const list = reader.filed("road");
    std::vector<int> types;
    std::vector<float> firstY;
    for (auto const& buffer : list) {
        // Calling `front` on an empty vector is undefined, so the test stops here if a buffer has
        // no vertices.
        ASSERT_FALSE(buffer.vertices.empty());
        types.push_back(buffer.vertices.front().flag.x);
        firstY.push_back(buffer.vertices.front().position.y);
    }
    // A flag of 0 marks a stroke and 1 a body. The plain line b adds a body alone, so the first
    // chunk gives 2 strokes and 3 bodies, and the second gives one of each: seven buffers.
    EXPECT_EQ(types, (std::vector<int>{0, 0, 1, 1, 1, 0, 1}));
    // First chunk: strokes of a and c, then bodies of a, b and c; second
    // chunk: the stroke and body of a.
    EXPECT_EQ(firstY, (std::vector<float>{0, 9, 0, 5, 9, 0, 0}));
}

TEST(VectorChunk, PolygonTagTextsBecomeItsTagsAndAMissingEntityIsEmpty) {
    ChunkReader reader;
    fx::VectorTag full;
    full.add(tag_key::Id, fx::TagValue::text("p-17"))
        .add(tag_key::Type, fx::TagValue::text("park"))
        .add(tag_key::ZoneInfo, fx::TagValue::text("zone"))
        .add(tag_key::ZoneLinkingInfo, fx::TagValue::text("link"))
        .add(tag_key::Entity, fx::TagValue::text("e"));
    fx::VectorTag noEntity;
    noEntity.add(tag_key::Id, fx::TagValue::text("p-18"));
    std::vector<Point2> const ring{{0, 0}, {10, 0}, {0, 10}};
    reader.read(PolygonChunk{"area", {}, {triangle(ring, full), triangle(ring, noEntity)}}, CoordinateType::Int16);
    auto const list = reader.filed("area");
    // Each polygon files its fill and then its outline before the next polygon follows, so the
    // fills are at 0 and 2 and the outlines at 1 and 3.
    ASSERT_EQ(list.size(), 4u);
    ASSERT_TRUE(list[0].entity);
    EXPECT_EQ(list[0].entity->tags, (std::map<std::string, std::string>{{"id", "p-17"},
                                                                        {"type", "park"},
                                                                        {"zone_info", "zone"},
                                                                        {"zone_linking_info", "link"},
                                                                        {"entity", "e"}}));
    EXPECT_FALSE(list[1].entity) << "outlines are not pickable";
    // The builder makes an entity only for a record that has an "entity" tag. The chunk enters
    // absent texts as empty strings, so the key is there and this fill stays pickable although its
    // tag named no entity.
    ASSERT_TRUE(list[2].entity);
    EXPECT_EQ(list[2].entity->tags.at("entity"), "");
    EXPECT_EQ(list[2].entity->tags.at("id"), "p-18");
    EXPECT_EQ(list[2].entity->tags.at("type"), "");
}

// A reader keeps its spent feature buffers for the next feature, and a
// worker keeps them from tile to tile: nothing of a denser tile read before
// may show in what a later one files. Each tile is read on a thread of its
// own, the sparse one once alone and once after the dense one.
TEST(VectorChunk, ATileReadAfterADenserOneFilesWhatItFilesAlone) {
    std::vector<Point2> zigzag;
    for (int i = 0; i < 3000; ++i) {
        // x runs from 0 to 99 and starts over while y alternates between 0 and 7: point 99 is (99,
        // 7) and point 100 is (0, 0). That gives a long line with a sharp turn at nearly every
        // point.
        zigzag.push_back({static_cast<double>(i % 100), static_cast<double>(i % 2 == 0 ? 0 : 7)});
    }
    std::vector<Point2> disc;
    for (int i = 0; i < 400; ++i) {
        double const a = 2 * std::numbers::pi * i / 400;
        // Coordinates are rounded because the tile is written as Int16. With 400 points on a
        // radius of 40 some neighbours coincide: points 1 and 2 both become (90, 51).
        disc.push_back({std::round(50 + 40 * std::cos(a)), std::round(50 + 40 * std::sin(a))});
    }
    fx::VectorTag picked;
    picked.add(tag_key::Id, fx::TagValue::text("dense")).add(tag_key::Entity, fx::TagValue::text("e"));
    fx::VectorTag other;
    other.add(tag_key::Id, fx::TagValue::text("sparse")).add(tag_key::Entity, fx::TagValue::text("f"));

    auto const readDense = [&](ChunkReader& reader) {
        reader.read(PolylineChunk{"road", {}, {line(kStrokedRoad, zigzag), line(kPlainRoad, zigzag)}},
                    CoordinateType::Int16);
        // The area has to be read last, since the sparse tile begins with areas and should meet
        // the buffers this pickable fill has just left behind.
        reader.read(PolygonChunk{"area", {}, {triangle(disc, picked)}}, CoordinateType::Int16);
    };
    auto const readSparse = [&](ChunkReader& reader) {
        // Areas straight after the dense tile's area, whose pickable fill
        // was kept: an outline that shows an entity got it from there.
        reader.read(
            PolygonChunk{"area",
                         {},
                         {triangle({{0, 0}, {10, 0}, {0, 10}}), triangle({{0, 0}, {5, 0}, {0, 5}}, other)}},
            CoordinateType::Int16);
        reader.read(PolylineChunk{"road",
                                  {},
                                  {line(kStrokedRoad, {{0, 0}, {10, 0}, {10, 10}}),
                                   line(kPlainRoad, {{1, 1}, {3, 1}})}},
                    CoordinateType::Int16);
    };
    using Filed = std::vector<varmo::geometry::buffer::DFBufferT<float>>;
    struct Result {
        Filed roads;
        Filed areas;
        std::size_t keptBefore = 0;
    };
    // Spare buffers belong to a thread, so a new thread starts without any and the two runs cannot
    // influence each other. Joining before the return keeps the captured references valid and
    // makes `result` complete.
    auto const onThread = [&](bool denseFirst) {
        Result result;
        std::thread([&] {
            if (denseFirst) {
                ChunkReader dense;
                readDense(dense);
                // The count is taken on the worker thread, because `OfThread` called from the
                // test's own thread would report different spares, and before the sparse tile can
                // use any of them up.
                result.keptBefore =
                    varmo::geometry::builder::VectorDataBuilder<float>::Spares::OfThread().kept();
            }
            ChunkReader sparse;
            readSparse(sparse);
            result.roads = sparse.filed("road");
            result.areas = sparse.filed("area");
        }).join();
        return result;
    };
    Result const alone = onThread(false);
    Result const after = onThread(true);
    // Without kept buffers both runs would start alike and the comparison below would prove
    // nothing.
    ASSERT_GT(after.keptBefore, 0u) << "the dense tile left no buffers to reuse";
    // The tuples hold pointers, so the lists of buffers are compared in place and not copied.
    for (auto const& [name, want, got] :
         {std::tuple{"road", &alone.roads, &after.roads}, std::tuple{"area", &alone.areas, &after.areas}}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(got->size(), want->size());
        for (std::size_t b = 0; b < want->size(); ++b) {
            SCOPED_TRACE(b);
            auto const& w = (*want)[b];
            auto const& g = (*got)[b];
            ASSERT_EQ(g.vertices.size(), w.vertices.size());
            for (std::size_t v = 0; v < w.vertices.size(); ++v) {
                EXPECT_TRUE(sameBytes(g.vertices[v], w.vertices[v])) << "vertex " << v;
            }
            EXPECT_EQ(g.indices, w.indices);
            // Presence is compared first, so that the entity of `g` is dereferenced only when both
            // sides have one.
            ASSERT_EQ(static_cast<bool>(g.entity), static_cast<bool>(w.entity));
            if (w.entity) {
                EXPECT_EQ(g.entity->tags, w.entity->tags);
                EXPECT_EQ(g.entity->collisionIndices, w.entity->collisionIndices);
            }
        }
    }
}

// Through the importer: a chunk that announces other than two components per
// point is skipped by its length with a log line, and the next chunk is read.
TEST(VectorChunk, OtherComponentCountsAreRefusedAndSkipped) {
    varmo::test::serialization::ImporterFixture fixture;
    // The set's name has to equal the one passed to `CreateW8qImporter` below, and the set has to
    // be registered before the import runs.
    fixture.geometry->getStyleManager()->addStylesSet(makeVectorStylesSet("tile"));
    for (auto coords : {CoordinateType::Int8, CoordinateType::Int16, CoordinateType::Float32}) {
        for (std::uint8_t components : {1, 3, 4}) {
            // Both refused chunks are filed under "road" and the accepted one under "area", so the
            // mesh map shows directly which of them got through.
            PolylineChunk wide{"road", {}, {line(kPlainRoad, {{0, 0}, {10, 0}, {10, 10}})}, components};
            PolygonChunk wideArea{"road", {}, {triangle({{0, 0}, {10, 0}, {0, 10}})}, components};
            auto file = fx::W8qWriter(fx::TileKind::Vector, coords)
                            .add(wide)
                            .add(wideArea)
                            .add(PolygonChunk{"area", {}, {triangle({{0, 0}, {10, 0}, {0, 10}})}})
                            .bytes();
            LogCapture log;
            auto importer = varmo::geometry::factory::SerializationFactory::CreateW8qImporter(fixture.view(),
                                                                                               {5, 3, 4}, "tile");
            importer->import(byteArrayOf(file), nullptr);
            // The cast gives null both when the import produced no data and when it produced
            // another kind, so the assertion covers either case.
            auto data = std::dynamic_pointer_cast<VectorShapeData>(importer->getShapeData());
            ASSERT_NE(data, nullptr);
            // The component count is refused before the name is entered, so there is not even an
            // empty entry for "road".
            EXPECT_EQ(data->getMeshes().count("road"), 0u);
            ASSERT_EQ(data->getMeshes().count("area"), 1u);
            // The polygon's geometry, fill and edge together, fits one block, hence a single mesh.
            EXPECT_EQ(data->getMeshes().at("area").size(), 1u);
            EXPECT_EQ(log.count("components per point skipped"), 2u);
        }
    }
}

// Float coordinates that are not finite, or far beyond any tile, would
// overflow the builders' arithmetic: such a chunk is skipped with a log line.
// The writer refuses such values, so a marker value is patched afterwards.
TEST(VectorChunk, NonFiniteOrHugeFloatCoordinatesAreRefusedAndSkipped) {
    varmo::test::serialization::ImporterFixture fixture;
    fixture.geometry->getStyleManager()->addStylesSet(makeVectorStylesSet("tile"));
    // The marker must be exactly representable as a float and must not turn up elsewhere in the
    // file; the patch count below checks the latter.
    constexpr double kMarker = 4242.0;
    auto const tile = fx::W8qWriter(fx::TileKind::Vector, CoordinateType::Float32)
                          .add(PolylineChunk{"road", {}, {line(kPlainRoad, {{0, 0}, {kMarker, 0}, {10, 10}})}})
                          .add(PolygonChunk{"road", {}, {triangle({{0, 0}, {10, 0}, {0, kMarker}})}})
                          .add(PolygonChunk{"area", {}, {triangle({{0, 0}, {10, 0}, {0, 10}})}})
                          .bytes();
    float const marker = static_cast<float>(kMarker);
    // NaN is a case of its own because every ordered comparison with it is false, so a plain
    // "greater than the limit" test would let it pass. 1e10 is finite and covers the size limit
    // alone.
    for (float bad : {std::nanf(""), HUGE_VALF, -HUGE_VALF, 1e10f}) {
        SCOPED_TRACE(bad);
        // Each round patches a new copy, since the marker is gone from a file once it has been
        // overwritten.
        auto file = tile;
        int patched = 0;
        // The scan moves byte by byte and compares with `memcmp` because a coordinate may sit at
        // any offset in the file, aligned or not. Adding the size to `i`, rather than subtracting
        // it from the file's size, avoids unsigned wrap-around on a very short file.
        for (std::size_t i = 0; i + sizeof(float) <= file.size(); ++i) {
            if (std::memcmp(file.data() + i, &marker, sizeof(float)) == 0) {
                std::memcpy(file.data() + i, &bad, sizeof(float));
                ++patched;
            }
        }
        // One marker lies in the polyline and one in the polygon. Any other number would mean that
        // a chunk was left unpatched or that unrelated bytes were changed.
        ASSERT_EQ(patched, 2);
        LogCapture log;
        auto importer =
            varmo::geometry::factory::SerializationFactory::CreateW8qImporter(fixture.view(), {5, 3, 4}, "tile");
        importer->import(byteArrayOf(file), nullptr);
        auto data = std::dynamic_pointer_cast<VectorShapeData>(importer->getShapeData());
        ASSERT_NE(data, nullptr);
        // The chunks' names were entered before their points were read.
        auto const road = data->getMeshes().find("road");
        EXPECT_TRUE(road == data->getMeshes().end() || road->second.empty());
        ASSERT_EQ(data->getMeshes().count("area"), 1u);
        EXPECT_EQ(data->getMeshes().at("area").size(), 1u);
        EXPECT_EQ(log.count("w8q chunk with a coordinate of"), 2u);
    }
}

// Unlike a refused component count or coordinate, which costs one chunk, a feature without points
// fails the whole import: no shape data is returned and one failure is logged. A chunk without
// features, by contrast, is accepted.
TEST(VectorChunk, FeatureWithoutPointsEndsTheImport) {
    varmo::test::serialization::ImporterFixture fixture;
    fixture.geometry->getStyleManager()->addStylesSet(makeVectorStylesSet("tile"));
    PolygonFeature ringless;
    // The feature has one ring, and that ring holds no points.
    ringless.rings = {{}};
    // Each chunk kind gets a file of its own, because the first failure ends an import and a
    // second chunk in the same file would not be reached.
    for (auto const& file :
         {fx::W8qWriter(fx::TileKind::Vector, CoordinateType::Int16)
              .add(PolylineChunk{"road", {}, {line(kPlainRoad, {})}})
              .bytes(),
          fx::W8qWriter(fx::TileKind::Vector, CoordinateType::Int16).add(PolygonChunk{"area", {}, {ringless}}).bytes()}) {
        LogCapture log;
        auto importer =
            varmo::geometry::factory::SerializationFactory::CreateW8qImporter(fixture.view(), {5, 3, 4}, "tile");
        importer->import(byteArrayOf(file), nullptr);
        EXPECT_EQ(importer->getShapeData(), nullptr);
        EXPECT_EQ(log.count("fail to import"), 1u);
    }
}

}  // namespace
