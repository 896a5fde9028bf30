/*
 * Checks the exact bytes that the fixture writers produce and the errors they raise. Chunk structs
 * are filled in by hand and turned into a bare payload by encodePayload, or into a whole file by
 * W8qWriter and M6gWriter, whose calls chain and end in bytes(). Results are compared as hex text,
 * with multi-byte numbers least significant byte first. Values just inside a field's range must be
 * accepted, and values outside it must raise a FixtureError. The last tests take finished files
 * and check the functions that alter or shorten them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "fixtures/Corruptors.h"
#include "fixtures/M6g.h"
#include "fixtures/W8q.h"
#include "tools/Hex.h"

namespace {

using namespace varmo::fixtures;
using varmo::test::fromHex;
using varmo::test::toHex;

// Copies n bytes starting at from. Nothing is checked here, so from + n must not exceed b.size();
// callers make sure of the size first or derive n from the data.
Bytes slice(Bytes const& b, std::size_t from, std::size_t n) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from + n));
}

TEST(FixtureWriter, TagValuesOfEveryTypeCode) {
    struct Case {
        TagValue value;
        int code;
        char const* bytes;
    };
    // Signed values are stored in two's complement, so int8 -56 and uint8 200 both give C8 and
    // only the type code tells them apart. Text is a 16-bit byte length followed by the characters
    // without a terminator, which makes the empty string two zero bytes. Unknown codes carry no
    // value bytes.
    Case const cases[] = {
        {TagValue::int8(-56), 1, "C8"},
        {TagValue::int16(-2), 2, "FE FF"},
        {TagValue::int32(0x01020304), 3, "04 03 02 01"},
        {TagValue::int64(-1), 4, "FF FF FF FF FF FF FF FF"},
        {TagValue::float32(0.25f), 5, "00 00 80 3E"},
        {TagValue::float64(-2.5), 6, "00 00 00 00 00 00 04 C0"},
        {TagValue::uint8(200), 7, "C8"},
        {TagValue::uint16(0xBEEF), 8, "EF BE"},
        {TagValue::uint32(0xDEADBEEF), 9, "EF BE AD DE"},
        {TagValue::uint64(0x0102030405060708ull), 10, "08 07 06 05 04 03 02 01"},
        {TagValue::text("12.9"), 11, "04 00 31 32 2E 39"},
        {TagValue::text(""), 11, "00 00"},
        {TagValue::unknown(0), 0, ""},
        {TagValue::unknown(12), 12, ""},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(c.value.code, c.code);
        // The expected text goes through fromHex and toHex so that both sides have the same
        // spelling and a mismatch is printed as hex.
        EXPECT_EQ(toHex(c.value.bytes), toHex(fromHex(c.bytes))) << "code " << c.code;
    }
}

TEST(FixtureWriter, TagBlockKeepsOrderAndRepeatedKeys) {
    LabelTag tag;
    tag.add(label_tag_key::Id, TagValue::text("a"))
        .add(200, TagValue::uint8(1))
        .add(label_tag_key::Id, TagValue::text("b"));
    ByteWriter w;
    tag.write(w, "tag");
    // The entry count 03 comes first, then key, type code and value for each entry. Key 200 (C8)
    // stays between the two Id entries (02), so the block is neither sorted nor merged by key.
    EXPECT_EQ(toHex(w.data()), "03 02 0B 01 00 61 C8 07 01 02 0B 01 00 62");
}

// Label point bytes for each tile encoding and quantised flag.
TEST(FixtureWriter, LabelPointEncodings) {
    struct Case {
        CoordinateType coords;
        std::uint8_t quantised;
        std::uint8_t dimension;
        Point4 point;
        char const* bytes;
    };
    // Without the quantised flag a point is `dimension` 32-bit floats whatever the tile's
    // coordinate type. With it, a 16-bit tile stores `dimension` 16-bit integers, so -3 becomes FD
    // FF. The row with flag 7 shows that a nonzero value other than 1 also selects the quantised
    // form.
    Case const cases[] = {
        {CoordinateType::Int16, 0, 2, {1, -2}, "00 00 80 3F 00 00 00 C0"},
        {CoordinateType::Int8, 0, 3, {1, 0, 0.5}, "00 00 80 3F 00 00 00 00 00 00 00 3F"},
        {CoordinateType::Float32, 0, 4, {0, 0, 0, 1}, "00 00 00 00 00 00 00 00 00 00 00 00 00 00 80 3F"},
        {CoordinateType::Int16, 1, 2, {-3, 7}, "FD FF 07 00"},
        {CoordinateType::Int16, 1, 4, {1, 2, 3, -32768}, "01 00 02 00 03 00 00 80"},
        // One byte per 8-bit component: dimension 1 stores x and y, 2 all four.
        {CoordinateType::Int8, 1, 1, {5, -1}, "05 FF"},
        {CoordinateType::Int8, 1, 2, {1, -2, 3, -4}, "01 FE 03 FC"},
        {CoordinateType::Int8, 7, 2, {-128, 127}, "80 7F 00 00"},
        // Float tile, quantised: the first dimension x 2 bytes of the floats.
        {CoordinateType::Float32, 1, 2, {1}, "00 00 80 3F"},
        {CoordinateType::Float32, 1, 4, {1, 2}, "00 00 80 3F 00 00 00 40"},
        {CoordinateType::Float32, 1, 0, {}, ""},
    };
    for (auto const& c : cases) {
        LabelRecord rec;
        rec.points = {c.point};
        LabelChunk chunk{"n", c.dimension, c.quantised, {}, {rec}};
        Bytes const payload = encodePayload(chunk, c.coords);
        // name 3, dimension, quantised, tag, count 2, style 2, score 2, line
        // count, point count 2: 15 bytes; one tag byte after the point.
        auto const expected = fromHex(c.bytes);
        // The 16 is the 15 bytes before the point plus the tag byte after it. This has to stop the
        // test on a mismatch, because the slice below would run past the end of a shorter payload.
        ASSERT_EQ(payload.size(), 16 + expected.size()) << c.bytes;
        EXPECT_EQ(toHex(slice(payload, 15, expected.size())), toHex(expected));
    }
}

TEST(FixtureWriter, PolygonOutlineRunsExplicitOrDerived) {
    PolygonFeature f;
    f.rings = {{{0, 0}, {4, 0}, {0, 4}, {0, 0}}, {{1, 1}, {1, 2}, {2, 1}, {1, 1}}};
    // Runs start after name 3, components, tag, count 2, style 2, ring count,
    // ring sizes 4: byte 14 is the run count.
    auto runs = [&](PolygonFeature const& feature) {
        // Each run takes four bytes, a 16-bit start and a 16-bit point count, so the slice covers
        // the count byte at 14 and 4 * count bytes after it.
        Bytes const p = encodePayload(PolygonChunk{"p", {}, {feature}}, CoordinateType::Int8);
        return toHex(slice(p, 14, 1 + 4 * p[14]));
    };
    // With no runs set, each ring gets one run covering all its points. Starts count through the
    // rings together: the first run is (0, 4) and the second (4, 4), since the second ring's
    // points follow the first ring's four.
    EXPECT_EQ(runs(f), "02 00 00 04 00 04 00 04 00");
    f.outlineRuns = std::vector<PointRun>{{1, 2}};
    EXPECT_EQ(runs(f), "01 01 00 02 00");
    // A list that is set but empty differs from one never set: it writes a run count of zero and
    // nothing is derived from the rings.
    f.outlineRuns = std::vector<PointRun>{};
    EXPECT_EQ(runs(f), "00");
}

TEST(FixtureWriter, HeaderFieldsAndMismatchOverrides) {
    auto const plain = W8qWriter(TileKind::Vector, CoordinateType::Float32)
                           .version(7)
                           .reserved(9)
                           .raw(0x1234, {0xAB, 0xCD})
                           .raw(9999, {})
                           .bytes();
    // The 8-byte file header ends with the 16-bit chunk count 02 00. Each chunk then has a 16-bit
    // id, a 32-bit payload length and its payload, so 0x1234 appears as 34 12 and the empty chunk
    // 9999 as 0F 27 with four zero length bytes.
    EXPECT_EQ(toHex(plain), "57 38 07 0A 09 05 02 00 34 12 02 00 00 00 AB CD 0F 27 00 00 00 00");

    // A forced length changes only the length field of the chunk it follows;
    // an announced count only the count field.
    W8qWriter forced(TileKind::Vector, CoordinateType::Float32);
    // The position of forcePayloadLength in the chain matters: it applies to the chunk added just
    // before it, so moving it behind raw(9999, {}) would change the other chunk's length.
    forced.version(7).reserved(9).raw(0x1234, {0xAB, 0xCD}).forcePayloadLength(0xFFFFFFFF).raw(9999, {});
    forced.announceChunkCount(5);
    EXPECT_EQ(toHex(forced.bytes()), "57 38 07 0A 09 05 05 00 34 12 FF FF FF FF AB CD 0F 27 00 00 00 00");
    // Offsets follow the bytes really written, not the forced length: 8 for the file header, 6 for
    // the id and length and 2 for the payload put the second chunk at 16.
    EXPECT_EQ(forced.chunkOffset(1), 16u);
    EXPECT_EQ(forced.payloadOffset(0), 14u);

    // With no chunk added yet there is no length field to override, so the call is refused.
    EXPECT_THROW(W8qWriter(TileKind::Vector, CoordinateType::Int8).forcePayloadLength(1), FixtureError);
}

// Every value that does not fit its field throws when the chunk is added, and
// the message names the field.
TEST(FixtureWriter, ValuesThatDoNotFitThrowNamingTheField) {
    auto line = [](std::vector<Point2> pts) { return PolylineChunk{"l", {}, {PolylineFeature{0, 0, 0, pts, {}}}}; };
    auto tile = [](CoordinateType c) { return W8qWriter(TileKind::Vector, c); };
    auto meshTile = [] { return W8qWriter(TileKind::VectorMesh, CoordinateType::Float32); };
    auto meshChunk = [](std::uint8_t components, PolygonMeshFeature f) {
        return PolygonMeshChunk{"m", components, 1, {}, {}, {}, {f}};
    };
    // Each of these two features breaks a single rule. The first has two normals for one vertex.
    // The second has matching counts, so that its nonzero z is the thing refused when the chunk
    // has two components. The table's lambdas capture both by reference, which works because they
    // run before this function returns.
    PolygonMeshFeature twoNormalsOneVertex;
    twoNormalsOneVertex.vertices = {{0, 0, 0}};
    twoNormalsOneVertex.normals = {{0, 0, 127}, {0, 0, 127}};
    PolygonMeshFeature zWithTwoComponents;
    zWithTwoComponents.vertices = {{0, 0, 1}};
    zWithTwoComponents.normals = {{0, 0, 127}};

    // The write is held as a function so that it runs inside the loop's try block; building the
    // table must not throw by itself.
    struct Case {
        char const* what;
        std::function<void()> write;
        char const* field;
    };
    Case const cases[] = {
        {"8-bit x above 127", [&] { tile(CoordinateType::Int8).add(line({{0, 0}, {128, 0}})); }, "point[1].x"},
        {"8-bit y below -128", [&] { tile(CoordinateType::Int8).add(line({{0, -129}})); }, "point[0].y"},
        {"16-bit y below -32768", [&] { tile(CoordinateType::Int16).add(line({{0, -32769}})); }, "point[0].y"},
        {"16-bit fraction", [&] { tile(CoordinateType::Int16).add(line({{1.5, 0}})); }, "point[0].x"},
        {"float overflow", [&] { tile(CoordinateType::Float32).add(line({{1e39, 0}})); }, "point[0].x"},
        {"float NaN", [&] { tile(CoordinateType::Float32).add(line({{0, std::nan("")}})); }, "point[0].y"},
        {"unknown coordinate type",
         [&] { tile(static_cast<CoordinateType>(3)).add(line({{0, 0}})); }, "point[0].x"},
        {"65536 polyline points",
         [&] { tile(CoordinateType::Int8).add(line(std::vector<Point2>(65536))); }, "point count"},
        {"ring sizes above 65535 in all",
         [&] {
             PolygonFeature f;
             // Each ring fits a 16-bit size on its own, but 40000 + 30000 = 70000 exceeds the
             // 65535 allowed for the feature's points together.
             f.rings = {Ring(40000), Ring(30000)};
             tile(CoordinateType::Int8).add(PolygonChunk{"p", {}, {f}});
         },
         "point total"},
        {"256 rings",
         [&] {
             PolygonFeature f;
             // Rings of one point keep the point total at 256, well within its limit, so the ring
             // count is the field that overflows.
             f.rings = std::vector<Ring>(256, Ring(1));
             tile(CoordinateType::Int8).add(PolygonChunk{"p", {}, {f}});
         },
         "ring count"},
        {"256 wall ranges",
         [&] {
             ExtrudedFeature f;
             f.rings = {Ring(3)};
             f.wallRanges = std::vector<PointRun>(256);
             meshTile().add(ExtrudedPolygonChunk{"b", {}, {f}});
         },
         "wall-range count"},
        {"name longer than 65535 bytes",
         [&] { tile(CoordinateType::Int8).add(PolylineChunk{std::string(65536, 'n'), {}, {}}); }, "name length"},
        {"256 tag entries",
         [&] {
             PolylineChunk c{"l", {}, {}};
             // The same key can be used 256 times because a tag block keeps repeated keys; only
             // the one-byte entry count is exceeded.
             for (int i = 0; i < 256; ++i) c.tag.add(1, TagValue::uint8(0));
             tile(CoordinateType::Int8).add(c);
         },
         "tag entry count"},
        {"label dimension beyond an 8-bit point",
         [&] { tile(CoordinateType::Int8).add(LabelChunk{"x", 3, 1, {}, {}}); }, "dimension"},
        {"label dimension beyond a float point",
         [&] { tile(CoordinateType::Float32).add(LabelChunk{"x", 5, 0, {}, {}}); }, "dimension"},
        {"label z not stored with dimension 2",
         [&] { tile(CoordinateType::Int16).add(LabelChunk{"x", 2, 0, {}, {LabelRecord{0, 0, {}, {{1, 2, 3}}, {}}}}); },
         "point[0]"},
        {"label point beyond 16 bits",
         [&] {
             tile(CoordinateType::Int16).add(LabelChunk{"x", 2, 1, {}, {LabelRecord{0, 0, {}, {{40000, 0}}, {}}}});
         },
         "point[0].x"},
        {"256 label lines",
         [&] {
             LabelRecord r;
             r.lines = std::vector<LabelLine>(256);
             tile(CoordinateType::Int16).add(LabelChunk{"x", 2, 0, {}, {r}});
         },
         "line count"},
        {"65536 raster vertices",
         [&] {
             RasterMeshChunk m;
             m.setVertices(std::vector<Ps4Ts2>(65536));
             W8qWriter(TileKind::RasterMesh, CoordinateType::Int16).add(m);
         },
         "vertex count"},
        {"vertex bytes not a whole number of records",
         [&] {
             RasterMeshChunk m;
             // The raw bytes are assigned directly because setVertices takes whole records and
             // could not leave a partial one.
             m.vertices = Bytes(13);
             W8qWriter(TileKind::RasterMesh, CoordinateType::Int16).add(m);
         },
         "vertex size"},
        {"256 texture ids",
         [&] {
             RasterMeshChunk m;
             m.renderables = {RasterRenderable{0, 0, 0, {}, std::vector<std::uint8_t>(256)}};
             W8qWriter(TileKind::RasterMesh, CoordinateType::Int16).add(m);
         },
         "texture count"},
        {"mesh components 5", [&] { meshTile().add(meshChunk(5, {})); }, "components"},
        {"normals not one per vertex", [&] { meshTile().add(meshChunk(3, twoNormalsOneVertex)); }, "normals"},
        {"z given with two components", [&] { meshTile().add(meshChunk(2, zWithTwoComponents)); }, "vertex[0].z"},
        {"65536 chunks",
         [&] {
             W8qWriter w(TileKind::Vector, CoordinateType::Int8);
             for (int i = 0; i < 65536; ++i) w.raw(1, {});
             // The count field has 16 bits, so 65536 chunks are one too many. Calling bytes() here
             // as well keeps the error inside the guarded callback whichever call raises it.
             w.bytes();
         },
         "chunk count"},
        {"model layout without a known size",
         [&] {
             M6gMesh m;
             m.layoutId = 3;
             M6gWriter().add(m);
         },
         "stride"},
        {"model texture text above 8 characters",
         [&] { M6gWriter().add(M6gTexture{0, "ninechars", 1, {}}); }, "texture text"},
        {"model entity extra data above 65535 bytes",
         [&] { M6gWriter().add(M6gEntityList{1, 0, {M6gEntity{0, 0, {}, {}, Bytes(65536)}}}); },
         "extra data length"},
        {"known type code without a value", [&] { TagValue::unknown(5); }, "value type"},
    };
    // A case fails if nothing is thrown or if the message lacks the field name. The name is looked
    // up as a substring, so the rest of the message may change freely. An exception of another
    // type is not caught here and ends the test as a failure.
    for (auto const& c : cases) {
        try {
            c.write();
            ADD_FAILURE() << c.what << ": no error";
        } catch (FixtureError const& e) {
            EXPECT_NE(std::string(e.what()).find(c.field), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

TEST(FixtureWriter, LimitsThatFitAreWritten) {
    // The extremes of each encoding and count are accepted, not refused.
    PolylineFeature f;
    // Both ends of the 8-bit range appear on both axes, so a limit that is off by one for x or y
    // shows up.
    f.points = {{-128, 127}, {127, -128}};
    EXPECT_NO_THROW(W8qWriter(TileKind::Vector, CoordinateType::Int8).add(PolylineChunk{"l", {}, {f}}));
    f.points = {{-32768, 32767}};
    EXPECT_NO_THROW(W8qWriter(TileKind::Vector, CoordinateType::Int16).add(PolylineChunk{"l", {}, {f}}));
    // 65535 is the largest value of the 16-bit point count; one more point is refused by the test
    // above.
    f.points = std::vector<Point2>(65535);
    EXPECT_NO_THROW(W8qWriter(TileKind::Vector, CoordinateType::Int8).add(PolylineChunk{"l", {}, {f}}));
    PolygonFeature p;
    // The rings add up to 40000 + 25535 = 65535, exactly the largest allowed total.
    p.rings = {Ring(40000), Ring(25535)};
    EXPECT_NO_THROW(W8qWriter(TileKind::Vector, CoordinateType::Int8).add(PolygonChunk{"p", {}, {p}}));
}

TEST(FixtureWriter, ModelChunkOffsets) {
    M6gWriter w;
    // Model chunks have a 2-byte id and no length field. After the 16-byte file header the bare id
    // sits at 16, the renderable at 18 with its body at 20, and its ten body bytes put the last id
    // at 30, for 32 bytes in total.
    w.rawChunkId(0).add(M6gRenderable{}).rawChunkId(6);
    EXPECT_EQ(w.chunkOffset(0), 16u);
    EXPECT_EQ(w.chunkOffset(1), 18u);
    EXPECT_EQ(w.bodyOffset(1), 20u);
    EXPECT_EQ(w.chunkOffset(2), 30u);
    EXPECT_EQ(w.bytes().size(), 32u);
}

TEST(FixtureCorruptors, ChangeOnlyWhatTheyName) {
    // The file has 17 bytes: the chunk count is at offset 6, the chunk id 2010 (DA 07) at 8, the
    // payload length at 10 and the payload at 14. It is const, so each call below starts from the
    // same bytes and returns an altered copy.
    Bytes const file = W8qWriter(TileKind::Vector, CoordinateType::Int16).raw(2010, {1, 2, 3}).bytes();

    EXPECT_EQ(toHex(truncateAt(file, 5)), "57 38 01 0A 00");
    EXPECT_EQ(truncateAt(file, file.size()), file);
    EXPECT_EQ(toHex(setByte(file, 3, 40)), "57 38 01 28 00 02 01 00 DA 07 03 00 00 00 01 02 03");
    EXPECT_EQ(toHex(setU16(file, 6, 0x0102)), "57 38 01 0A 00 02 02 01 DA 07 03 00 00 00 01 02 03");
    EXPECT_EQ(toHex(setU32(file, 10, 0xFFFFFFF0)), "57 38 01 0A 00 02 01 00 DA 07 F0 FF FF FF 01 02 03");
    // As many bytes are overwritten as the given text has: two here, four for the model file in
    // the next check.
    EXPECT_EQ(toHex(replaceMagic(file, "w8")), "77 38 01 0A 00 02 01 00 DA 07 03 00 00 00 01 02 03");
    EXPECT_EQ(toHex(replaceMagic(M6gWriter().bytes(), "m6gX")), "6D 36 67 58 00 00 00 00 00 00 00 00 00 00 00 00");

    EXPECT_THROW(truncateAt(file, file.size() + 1), FixtureError);
    EXPECT_THROW(setByte(file, file.size(), 0), FixtureError);
    // A write must fit completely: at the last byte there is room for one byte but not for two.
    EXPECT_THROW(setU16(file, file.size() - 1, 0), FixtureError);
    // Adding the field's four bytes to the largest offset would wrap round to 3, so a check
    // written as offset + 4 <= size would let this through.
    EXPECT_THROW(setU32(file, std::numeric_limits<std::size_t>::max(), 0), FixtureError);
}

TEST(FixtureCorruptors, EveryProperPrefixOnce) {
    Bytes const file = M6gWriter().add(M6gRenderable{}).bytes();
    std::vector<std::size_t> sizes;
    // The callback sees lengths 0 to size - 1 in rising order, starting with the empty prefix and
    // never reaching the whole file. For this 28-byte file that is 28 calls, the last with 27
    // bytes.
    forEachPrefix(file, [&](std::span<std::uint8_t const> prefix) {
        EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), file.begin()));
        sizes.push_back(prefix.size());
    });
    ASSERT_EQ(sizes.size(), file.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) EXPECT_EQ(sizes[i], i);
}

}  // namespace
