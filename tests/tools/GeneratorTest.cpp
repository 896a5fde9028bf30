#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "fixtures/Generators.h"
#include "fixtures/M6g.h"
#include "fixtures/Samples.h"
#include "support/ScopedTempDir.h"

namespace {

using namespace varmo::fixtures;

std::uint16_t u16At(Bytes const& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }
std::uint32_t u32At(Bytes const& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

struct ChunkView {
    std::uint16_t type;
    std::size_t payload;  // offset
    std::uint32_t length;
};

// Walks the chunk framing of a tile (type, length, payload).
std::vector<ChunkView> chunksOf(Bytes const& tile) {
    std::vector<ChunkView> out;
    std::size_t at = kW8qHeaderSize;
    for (std::uint16_t i = 0; i < u16At(tile, 6); ++i) {
        ChunkView c{u16At(tile, at), at + 6, u32At(tile, at + 2)};
        out.push_back(c);
        at = c.payload + c.length;
    }
    EXPECT_EQ(at, tile.size());
    return out;
}

TEST(FixtureGenerators, SameSeedSameBytesOtherSeedOtherBytes) {
    EXPECT_EQ(denseVectorTile({}), denseVectorTile({}));
    EXPECT_NE(denseVectorTile({.seed = 2, .polylines = 3, .pointsPerPolyline = 50, .polygons = 3}),
              denseVectorTile({.seed = 3, .polylines = 3, .pointsPerPolyline = 50, .polygons = 3}));
    EXPECT_EQ(denseExtrudedTile({}), denseExtrudedTile({}));
    EXPECT_NE(denseExtrudedTile({.seed = 2}), denseExtrudedTile({.seed = 3}));
    EXPECT_EQ(denseRasterTile({}), denseRasterTile({}));
    EXPECT_NE(denseRasterTile({.seed = 2, .textureSize = 32}), denseRasterTile({.seed = 3, .textureSize = 32}));
    EXPECT_EQ(denseModel({}), denseModel({}));
    EXPECT_EQ(denseModel({.textureSize = 64}), denseModel({.textureSize = 64}));
    EXPECT_NE(denseModel({.seed = 2, .vertices = 500}), denseModel({.seed = 3, .vertices = 500}));
    EXPECT_EQ(sampleSet().at(2).bytes, sampleSet().at(2).bytes);
}

TEST(FixtureGenerators, DenseVectorTileHasTheAskedFeatures) {
    for (auto coords : {CoordinateType::Int8, CoordinateType::Int16, CoordinateType::Float32}) {
        DenseVectorOptions o{.coordinates = coords, .polylines = 30, .pointsPerPolyline = 700, .polygons = 20,
                             .holesPerPolygon = 3};
        Bytes const tile = denseVectorTile(o);
        EXPECT_EQ(tile[3], 10);
        EXPECT_EQ(tile[5], static_cast<std::uint8_t>(coords));
        auto const chunks = chunksOf(tile);
        ASSERT_EQ(chunks.size(), 2u);
        // polygon chunk "area": name 6, components, empty tag, feature count
        EXPECT_EQ(chunks[0].type, chunk_type::Polygon);
        EXPECT_EQ(u16At(tile, chunks[0].payload + 8), 20);
        EXPECT_EQ(tile[chunks[0].payload + 12], 4) << "outer ring and three holes";
        // polyline chunk "line": feature count, then the first feature's
        // style, cap, start distance and point count
        EXPECT_EQ(chunks[1].type, chunk_type::Polyline);
        EXPECT_EQ(u16At(tile, chunks[1].payload + 8), 30);
        EXPECT_EQ(u16At(tile, chunks[1].payload + 10 + 11), 700);
    }
}

TEST(FixtureGenerators, DenseMeshTilesAndModel) {
    Bytes const extruded = denseExtrudedTile({.buildings = 2000});
    auto const e = chunksOf(extruded);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].type, chunk_type::ExtrudedPolygon);
    EXPECT_EQ(u16At(extruded, e[0].payload + 12), 2000);  // after "building"

    Bytes const raster = denseRasterTile({});
    auto const r = chunksOf(raster);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].type, chunk_type::RasterHeader);
    EXPECT_EQ(r[1].type, chunk_type::RasterMesh);
    EXPECT_EQ(u16At(raster, r[1].payload + 10), 65 * 65);  // after "terrain" and the vertex size
    EXPECT_EQ(r[2].type, chunk_type::Texture);
    std::unique_ptr<void, int (*)(tjhandle)> jpeg(tjInitDecompress(), tjDestroy);
    int w = 0, h = 0, sub = 0, cs = 0;
    ASSERT_EQ(tjDecompressHeader3(jpeg.get(), &raster[r[2].payload + 11], u32At(raster, r[2].payload + 7), &w, &h,
                                  &sub, &cs),
              0);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 512);

    // Five meshes of 10,000 Ps4Nb4 vertices: the first is right after the
    // header.
    Bytes const model = denseModel({});
    EXPECT_EQ(u16At(model, 16), 1);                      // mesh chunk
    EXPECT_EQ(u16At(model, 18 + 2), m6g_layout::Ps4Nb4);  // layout
    EXPECT_EQ(u32At(model, 18 + 6), 10000u * 12);        // V
}

TEST(FixtureSamples, CommandWritesTheSetIntoAFolder) {
    varmo::test::ScopedTempDir dir("fixtures");
    auto const paths = writeSampleSet(dir.file("a/b"));
    auto const set = sampleSet();
    ASSERT_EQ(paths.size(), 4u);
    ASSERT_EQ(set.size(), 4u);
    char const* names[] = {"vector.w8q", "extruded.w8q", "raster.w8q", "model.m6g"};
    int const kinds[] = {10, 20, 30, 0};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(set[i].name, names[i]);
        EXPECT_EQ(paths[i].filename(), names[i]);
        std::ifstream in(paths[i], std::ios::binary);
        Bytes const onDisk{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(onDisk, set[i].bytes) << names[i];
        if (kinds[i]) {
            EXPECT_EQ(std::string(onDisk.begin(), onDisk.begin() + 2), "W8");
            EXPECT_EQ(onDisk[3], kinds[i]);
            chunksOf(onDisk);
        } else {
            EXPECT_EQ(std::string(onDisk.begin(), onDisk.begin() + 4), "m6gh");
        }
    }
}

TEST(Generators, OpaqueChunkTileHasTheAskedChunksAndSize) {
    OpaqueChunkOptions o;
    o.chunks = 2000;
    o.bytes = 1 << 20;
    Bytes const tile = opaqueChunkTile(o);
    EXPECT_EQ(tile.size(), o.bytes);
    auto const chunks = chunksOf(tile);
    ASSERT_EQ(chunks.size(), 2000u);
    for (auto const& c : chunks) EXPECT_EQ(c.type, chunk_type::Polyline);
    EXPECT_EQ(opaqueChunkTile(o), tile);
}

TEST(Generators, TagRecordsHoldTheAskedEntries) {
    TagRecordOptions o;
    o.entries = 600;
    TagRecords const records = tagRecords(o);
    EXPECT_EQ(records.blocks, 3u);
    // Walk the blocks: count, then key, code and value per entry.
    std::size_t at = 0;
    std::size_t entries = 0;
    for (std::size_t b = 0; b < records.blocks; ++b) {
        std::size_t const count = records.bytes.at(at++);
        for (std::size_t i = 0; i < count; ++i, ++entries) {
            EXPECT_EQ(records.bytes.at(at), 1 + entries % 7);
            std::uint8_t const code = records.bytes.at(at + 1);
            EXPECT_EQ(code, 1 + entries % 11);
            at += 2;
            static constexpr std::size_t kSizes[] = {0, 1, 2, 4, 8, 4, 8, 1, 2, 4, 8};
            at += code == 11 ? 2 + u16At(records.bytes, at) : kSizes[code];
        }
    }
    EXPECT_EQ(entries, 600u);
    EXPECT_EQ(at, records.bytes.size());
}

}  // namespace
