// The panorama sphere's geometry as the CPU builds it, its tile boxes and
// north angles, and, on an OpenGL ES device over the packaged assets, its
// buffers and default depth map.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "DataPaths.h"
#include "fixtures/DepthMap.h"
#include "graphics/gles/GlesTestSupport.h"
#include "panorama/DepthMapSupport.h"
#include "support/TestRenderView.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/content/asset/FileAssetAccessor.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/graphics/gles/GraphicsDevice.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/image/ImageData.h"
#include "varmo/math/MathConstants.h"
#include "varmo/physics/bound/AxisAlignedBoundingBox.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/scene/panorama/DepthMap.h"
#include "varmo/scene/panorama/PanoramaSphere.h"

namespace varmo::test::panorama {
namespace {

using base::container::ByteArray;
using scene::panorama::PanoramaSphere;
using Vector3 = PanoramaSphere::Vector3;

// Mirrors the byte layout of a sphere vertex: seven floats, 28 bytes, with no padding. The buffers
// are copied straight into it, so the order and type of the fields must follow the sphere's. In a
// tile u and v run over the tile, u2 and v2 over the whole panorama.
struct Vertex {
    float x, y, z, u, v, u2, v2;
};

// Copies the bytes instead of casting the pointer, so alignment does not matter and the result
// outlives the array. The count is taken on trust: the array must hold at least count * 28 bytes.
std::vector<Vertex> VerticesOf(ByteArray const& bytes, std::size_t count) {
    std::vector<Vertex> out(count);
    std::memcpy(out.data(), bytes.getBegin(), count * sizeof(Vertex));
    return out;
}

// Indices are 16 bits wide, two bytes each. That is enough for the largest indexed mesh here, a
// level 1 tile of 8320 vertices, but would not reach across the 262656 vertices of the master.
std::vector<std::uint16_t> IndicesOf(ByteArray const& bytes, std::size_t count) {
    std::vector<std::uint16_t> out(count);
    std::memcpy(out.data(), bytes.getBegin(), count * 2);
    return out;
}

// The master mesh: 256 bands of 513 (top, bottom) pairs.
Vertex const& MasterVertex(std::vector<Vertex> const& master, int band, int column, bool bottom) {
    // A band takes 513 * 2 = 1026 vertices, and within it each column is a top vertex followed by
    // its bottom one. Band 1, column 2, bottom is therefore at 1026 + 4 + 1 = 1031. Column 512 is
    // valid: it repeats column 0 to close the seam.
    return master[static_cast<std::size_t>(band) * 1026 + static_cast<std::size_t>(column) * 2 +
                  (bottom ? 1 : 0)];
}

// Shares one master mesh among the tests of the suite, as building its 262656 vertices for each
// test would be wasteful. The tests must treat it as read-only, or they would depend on their
// order.
class PanoramaSphereGeometryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        masterBytes = PanoramaSphere::BuildMasterSphere();
        master = VerticesOf(*masterBytes, PanoramaSphere::kMasterVertexCount);
    }
    // Frees the mesh when the suite ends. Being static, it would otherwise stay until the program
    // exits.
    static void TearDownTestSuite() {
        masterBytes.reset();
        master.clear();
    }
    struct Tile {
        std::vector<Vertex> vertices;
        std::vector<std::uint16_t> indices;
        physics::bound::AxisAlignedBoundingBox box;
    };
    // Cuts one tile from the shared master into buffers sized by the sphere's own counts, then
    // decodes them. Rows count from the top here, unlike the table rows of getBound, where row 0
    // is the bottom one.
    static Tile Cut(int level, int topRow, int column) {
        unsigned const vertexCount = PanoramaSphere::getSphereTileVertexCount(level);
        unsigned const indexCount = PanoramaSphere::getSphereTileIndexCount(level);
        ByteArray vertices(vertexCount * PanoramaSphere::kVertexSize);
        ByteArray indices(indexCount * 2);
        Tile tile;
        PanoramaSphere::CutSphereTile(level, topRow, column, *masterBytes, vertices, indices, tile.box);
        // The lengths are checked before decoding because the copies below rely on them.
        EXPECT_EQ(vertices.getLength(), vertexCount * PanoramaSphere::kVertexSize);
        EXPECT_EQ(indices.getLength(), indexCount * 2);
        tile.vertices = VerticesOf(vertices, vertexCount);
        tile.indices = IndicesOf(indices, indexCount);
        return tile;
    }

    // The raw bytes are what CutSphereTile takes, and the decoded vertices are what its output is
    // compared with, so both forms of the same mesh are kept.
    static inline std::shared_ptr<ByteArray> masterBytes;
    static inline std::vector<Vertex> master;
};

TEST_F(PanoramaSphereGeometryTest, CountsOfTheSpheresAndTiles) {
    // 32 bands of 65 columns with two vertices each make 4160, and 32 * 64 quads of six indices
    // make 12288.
    EXPECT_EQ(PanoramaSphere::kCoarseVertexCount, 4160u);
    EXPECT_EQ(PanoramaSphere::kCoarseIndexCount, 12288u);
    EXPECT_EQ(masterBytes->getLength(), 262656u * 28u);
    struct Case {
        int level;
        unsigned vertices, indices;
        int rows, columns;
    };
    // A tile has 256 / rows bands and 512 / columns quads across. Level 1 gives 64 by 64, so 64 *
    // 65 * 2 = 8320 vertices and 64 * 64 * 6 = 24576 indices. Level 2 gives 32 by 32, so 2112 and
    // 6144.
    for (Case const c : {Case{1, 8320, 24576, 4, 8}, Case{2, 2112, 6144, 8, 16}}) {
        EXPECT_EQ(PanoramaSphere::getSphereTileVertexCount(c.level), c.vertices);
        EXPECT_EQ(PanoramaSphere::getSphereTileIndexCount(c.level), c.indices);
        EXPECT_EQ(PanoramaSphere::GetTileRowCount(c.level), c.rows);
        EXPECT_EQ(PanoramaSphere::GetTileColumnCount(c.level), c.columns);
    }
}

TEST_F(PanoramaSphereGeometryTest, SeamClosesAndAzimuthRunsFromPlusYToPlusX) {
    for (int band = 0; band < 256; ++band) {
        for (bool bottom : {false, true}) {
            Vertex const& first = MasterVertex(master, band, 0, bottom);
            Vertex const& last = MasterVertex(master, band, 512, bottom);
            ASSERT_EQ(last.u, 1.0f);
            ASSERT_EQ(last.u2, 1.0f);
            // The positions must match exactly, not nearly, since a rounding difference between
            // the first and last column would leave a crack. The texture coordinate alone tells
            // the two apart.
            ASSERT_EQ(last.x, first.x);
            ASSERT_EQ(last.y, first.y);
            ASSERT_EQ(last.z, first.z);
        }
    }
    // Band 128's bottom edge is the equator.
    Vertex const& north = MasterVertex(master, 127, 0, true);
    EXPECT_NEAR(north.x, 0.0, 1e-6);
    EXPECT_NEAR(north.y, 1.0, 1e-6);
    EXPECT_NEAR(north.z, 0.0, 1e-6);
    // Column 128 of 512 is a quarter turn from +Y, which lands on +X.
    Vertex const& east = MasterVertex(master, 127, 128, true);
    EXPECT_NEAR(east.x, 1.0, 1e-6);
    EXPECT_NEAR(east.y, 0.0, 1e-6);
    EXPECT_EQ(MasterVertex(master, 0, 0, false).z, 1.0f);
    // At the pole a whole edge shrinks to one point, so the column chosen makes no difference.
    EXPECT_NEAR(MasterVertex(master, 255, 7, true).z, -1.0, 1e-6);
    // The bottom edge of band 10 is the top edge of band 11, hence 11 / 256.
    EXPECT_FLOAT_EQ(MasterVertex(master, 10, 3, true).v, 11.0f / 256.0f);
}

TEST_F(PanoramaSphereGeometryTest, CoarseSphereIndicesJoinNeighbouringColumns) {
    ByteArray vertexBytes(PanoramaSphere::kCoarseVertexCount * 28);
    ByteArray indexBytes(PanoramaSphere::kCoarseIndexCount * 2);
    PanoramaSphere::BuildCoarseSphere(vertexBytes, indexBytes);
    auto const vertices = VerticesOf(vertexBytes, PanoramaSphere::kCoarseVertexCount);
    auto const indices = IndicesOf(indexBytes, PanoramaSphere::kCoarseIndexCount);
    // Indices are read three at a time, one triangle each. A triangle joined wrongly across the
    // seam, from column 63 back to 0, would differ by 63 / 64 in u and fail the check.
    for (std::size_t i = 0; i < indices.size(); i += 3) {
        ASSERT_LT(indices[i + 2], vertices.size());
        // Every triangle spans one quad: at most one column apart.
        Vertex const& a = vertices[indices[i]];
        Vertex const& c = vertices[indices[i + 2]];
        ASSERT_LE(std::fabs(a.u - c.u), 1.0f / 64.0f + 1e-6f) << i;
    }
    // Vertex 129 is the last of the first band: column 64, bottom, at 64 * 2 + 1.
    EXPECT_EQ(vertices[129].u, 1.0f);
    // A band has 130 vertices, so 131 is the bottom of column 0 in the second band, two bands of
    // 32 down.
    EXPECT_FLOAT_EQ(vertices[131].v, 2.0f / 32.0f);
}

TEST_F(PanoramaSphereGeometryTest, TilesCopyTheirBandsWithLocalAndPanoramaCoordinates) {
    struct Case {
        int level, topRow, column;
    };
    // The sample takes in the first and last columns and the top and bottom rows, where an
    // off-by-one in the cut would reach past the master or miss the seam.
    for (Case const c : {Case{1, 3, 0}, Case{1, 0, 7}, Case{2, 5, 9}, Case{2, 7, 15}}) {
        SCOPED_TRACE(std::to_string(c.level) + "/" + std::to_string(c.topRow) + "/" +
                     std::to_string(c.column));
        // Bands and quads per tile: 64 and 64 at level 1, 32 and 32 at level 2.
        int const m = 256 / PanoramaSphere::GetTileRowCount(c.level);
        int const l = 512 / PanoramaSphere::GetTileColumnCount(c.level);
        Tile const tile = Cut(c.level, c.topRow, c.column);
        // One more column than quads, each with a top and a bottom vertex: 130 at level 1, 66 at
        // level 2.
        int const width = 2 * l + 2;
        for (int i = 0; i < m; ++i) {
            for (int j = 0; j < width; ++j) {
                Vertex const& got = tile.vertices[static_cast<std::size_t>(i * width + j)];
                // Even j is a top vertex and odd j a bottom one of column j / 2. In tile 2/5/9, i
                // = 0 and j = 3 come from master band 160, column 9 * 32 + 1 = 289, bottom.
                Vertex const& from = MasterVertex(master, c.topRow * m + i, l * c.column + j / 2, j % 2 == 1);
                ASSERT_EQ(got.x, from.x);
                ASSERT_EQ(got.z, from.z);
                ASSERT_EQ(got.u2, from.u2);
                ASSERT_EQ(got.v2, from.v2);
                ASSERT_FLOAT_EQ(got.u, static_cast<float>(j / 2) / static_cast<float>(l));
                ASSERT_FLOAT_EQ(got.v, static_cast<float>(i + j % 2) / static_cast<float>(m));
            }
        }
        // Indices count from the tile's own first vertex, not the master's, because each tile has
        // its own vertex buffer.
        for (auto const index : tile.indices) {
            ASSERT_LT(index, tile.vertices.size());
        }
        // Tile-local corners, panorama-wide ends.
        EXPECT_EQ(tile.vertices.front().u, 0.0f);
        EXPECT_FLOAT_EQ(tile.vertices.back().u, 1.0f);
        EXPECT_FLOAT_EQ(tile.vertices.back().v, 1.0f);
        // Tile 2/5/9 starts at column 288, so u2 is 288 / 512 = 0.5625 while its local u is 0.
        EXPECT_FLOAT_EQ(tile.vertices.front().u2, static_cast<float>(c.column * l) / 512.0f);
        // The last tile must end on column 512 with u2 = 1. Wrapping to column 0 would give 0 and
        // run the texture backwards across its last quad.
        if (c.column == PanoramaSphere::GetTileColumnCount(c.level) - 1) {
            EXPECT_EQ(tile.vertices.back().u2, 1.0f);
        }

        // The box of the vertices at radius 16, 2 wider along its diagonal.
        Vector3 low(1e9, 1e9, 1e9);
        Vector3 high(-1e9, -1e9, -1e9);
        for (Vertex const& v : tile.vertices) {
            low = Vector3(std::min(low.x, v.x * 16.0), std::min(low.y, v.y * 16.0),
                          std::min(low.z, v.z * 16.0));
            high = Vector3(std::max(high.x, v.x * 16.0), std::max(high.y, v.y * 16.0),
                           std::max(high.z, v.z * 16.0));
        }
        // The margin is a vector of length 2 along the diagonal, so each axis gets just its share
        // of it. Moving both corners outwards lengthens the diagonal by 4, which the last check
        // confirms.
        Vector3 const margin = (high - low).normalizedCopy() * 2.0;
        Vector3 const expectedMin = low - margin;
        Vector3 const expectedMax = high + margin;
        EXPECT_NEAR(tile.box.getMin().x, expectedMin.x, 1e-9);
        EXPECT_NEAR(tile.box.getMin().z, expectedMin.z, 1e-9);
        EXPECT_NEAR(tile.box.getMax().y, expectedMax.y, 1e-9);
        EXPECT_NEAR(tile.box.getMax().z, expectedMax.z, 1e-9);
        EXPECT_NEAR((tile.box.getMax() - tile.box.getMin()).length() - (high - low).length(), 4.0, 1e-9);
    }
}

// A view with no device: the sphere computes its geometry and boxes only.
TEST(PanoramaSphereTest, TableRowsCountFromTheBottom) {
    TestRenderView view;
    PanoramaSphere const sphere(view);
    for (int column = 0; column < 8; ++column) {
        // Row 0 holds master bands 192-255 (around -Z), row 3 bands 0-63.
        auto const bottom = sphere.getBound(1, 0, column);
        auto const top = sphere.getBound(1, 3, column);
        // The upper edge of the lowest row lies at 135° from +Z, z = 16 * cos 135° or about -11.3.
        // The margin adds less than 2 on one axis, so the top of the box stays below about -9.3.
        EXPECT_LT(bottom->getMax().z, 16.0 * std::cos(3.0 * math::PI / 4.0) + 2.0);
        EXPECT_LT(bottom->getMin().z, -16.0);
        EXPECT_GT(top->getMax().z, 16.0);
        // The mirror image for the top row, whose lower edge is at 45° and z about 11.3.
        EXPECT_GT(top->getMin().z, 16.0 * std::cos(math::PI / 4.0) - 2.0);
    }
}

TEST(PanoramaSphereTest, BoundsOfTilesAreFreshCopiesAndOtherLevelsShareTheUnboundedOne) {
    TestRenderView view;
    PanoramaSphere const sphere(view);
    auto const a = sphere.getBound(1, 2, 3);
    auto const b = sphere.getBound(1, 2, 3);
    // Shared pointers compare by address, so this tells two objects apart even though their
    // extremes are equal.
    EXPECT_NE(a, b);
    EXPECT_EQ(a->getMin(), b->getMin());
    EXPECT_EQ(a->getMax(), b->getMax());
    // The caller's to move: the stored box stays.
    a->fromExtremes(Vector3(0, 0, 0), Vector3(1, 1, 1));
    EXPECT_EQ(sphere.getBound(1, 2, 3)->getMax(), b->getMax());
    EXPECT_NE(sphere.getBound(2, 7, 15), sphere.getBound(2, 7, 15));

    auto const coarse = sphere.getBound(0, 0, 0);
    // These are levels without tiles, then a row and a column just past the end: level 1 has rows
    // 0 to 3, level 2 columns 0 to 15. They get the very object of level 0 rather than a failure.
    for (auto const& other : {sphere.getBound(3, 1, 2), sphere.getBound(-1, 3, 2), sphere.getBound(1, 4, 0),
                              sphere.getBound(2, 0, 16)}) {
        EXPECT_EQ(other, coarse);
    }
    EXPECT_TRUE(coarse->containPoint(Vector3(1e12, -1e12, 5)));
}

TEST(PanoramaSphereTest, NorthAnglesDefaultToZero) {
    TestRenderView view;
    PanoramaSphere sphere(view);
    EXPECT_EQ(sphere.getNorthAngle("A"), 0.0f);
    sphere.setNorthAngle("A", 1.25f);
    sphere.setNorthAngle("B", -0.5f);
    // Setting an angle again replaces the earlier one. Removing it brings back the default of 0
    // without touching other panoramas.
    sphere.setNorthAngle("A", 2.5f);
    EXPECT_EQ(sphere.getNorthAngle("A"), 2.5f);
    EXPECT_EQ(sphere.getNorthAngle("B"), -0.5f);
    sphere.removeNorthAngle("A");
    EXPECT_EQ(sphere.getNorthAngle("A"), 0.0f);
    EXPECT_EQ(sphere.getNorthAngle("B"), -0.5f);
}

TEST(PanoramaSphereTest, DefaultDepthImageTakesTheRowsAndColumnsItShares) {
    struct Case {
        char const* name;
        std::uint32_t width, height;
    };
    for (Case const c : {Case{"larger", 600, 300}, Case{"exact", 512, 256},
                         Case{"narrower and shorter", 64, 32}, Case{"one pixel", 1, 1}}) {
        SCOPED_TRACE(c.name);
        fixtures::Image source;
        source.width = c.width;
        source.height = c.height;
        source.channels = 3;
        for (std::uint32_t y = 0; y < c.height; ++y) {
            for (std::uint32_t x = 0; x < c.width; ++x) {
                // Each pixel records its own column and row, modulo 256, so a shifted or scaled
                // copy shows. The constant 7 marks a copied pixel even at 0, 0, where the other
                // two channels are zero anyway.
                source.pixels.push_back(static_cast<std::uint8_t>(x));
                source.pixels.push_back(static_cast<std::uint8_t>(y));
                source.pixels.push_back(7);
            }
        }
        auto const fitted = PanoramaSphere::FitDefaultDepthImage(DecodeDepthImage(source));
        ASSERT_EQ(fitted->getWidth(), 512u);
        ASSERT_EQ(fitted->getHeight(), 256u);
        // Looks at the first row, the last one the source shares with the target, and the target's
        // last. For a source 32 high these are 0, 31 and 255. Columns are picked the same way.
        for (std::uint32_t y : {0u, std::min(c.height, 256u) - 1, 255u}) {
            for (std::uint32_t x : {0u, std::min(c.width, 512u) - 1, 511u}) {
                // Rows are stepped by the image's line length, which need not equal the width
                // times the pixel size.
                unsigned char const* pixel =
                    fitted->getConstBuffer() + y * fitted->getLineByteLength() + x * fitted->getPixelSize();
                // Pixels beyond the source must be zero: a small image is neither stretched nor
                // repeated, and a large one is cropped at 512 by 256.
                bool const inside = x < c.width && y < c.height;
                EXPECT_EQ(pixel[0], inside ? static_cast<std::uint8_t>(x) : 0) << x << ", " << y;
                EXPECT_EQ(pixel[1], inside ? static_cast<std::uint8_t>(y) : 0) << x << ", " << y;
                EXPECT_EQ(pixel[2], inside ? 7 : 0) << x << ", " << y;
            }
        }
    }
    // Without a source the result is still a full-sized image of zeros, not null, so callers need
    // no special case.
    auto const none = PanoramaSphere::FitDefaultDepthImage(nullptr);
    ASSERT_EQ(none->getWidth(), 512u);
    EXPECT_EQ(none->getConstBuffer()[0], 0);
}

// A test view that hands out an asset manager over the build's asset root.
class AssetRenderView : public TestRenderView {
public:
    std::shared_ptr<content::asset::AssetManager> getAssetManager() const override { return assets; }
    // Public so that a test can put in another manager before it makes a sphere from the view.
    std::shared_ptr<content::asset::AssetManager> assets;
};

class PanoramaSphereDeviceTest : public ::testing::Test {
protected:
    static std::shared_ptr<content::asset::AssetManager> Assets(std::string const& root) {
        auto assets = std::make_shared<content::asset::AssetManager>();
        assets->setAssetAccessor(std::make_shared<content::asset::FileAssetAccessor>());
        assets->setRootPath(root);
        return assets;
    }
    // The order matters: the device is built on the host and the asset manager, gets its view size
    // before it is initialized, and is handed to the view last, when it is ready for use.
    void SetUp() override {
        VARMO_REQUIRE_HOST(host);
        host_ = std::move(host);
        info_ = gles::offscreenDeviceInfo();
        view.assets = Assets(VARMO_ASSET_ROOT);
        device_ = std::make_shared<graphics::device::GraphicsDevice>(info_, view.assets);
        device_->setViewSize({64, 64});
        device_->initialize();
        view.setGraphicsDevice(device_.get());
    }
    // Undoes SetUp in reverse. The view holds a raw pointer, so it lets go first, and the device
    // is released while the host still exists. GoogleTest also calls this after a SetUp that
    // stopped early, when the device may still be null.
    void TearDown() override {
        view.setGraphicsDevice(nullptr);
        if (device_) {
            device_->release();
        }
        host_.reset();
    }

    std::unique_ptr<platform::egl::EglHost> host_;
    graphics::device::GraphicsDeviceInfo info_;
    std::shared_ptr<graphics::device::GraphicsDevice> device_;
    AssetRenderView view;
};

TEST_F(PanoramaSphereDeviceTest, BuffersOfEveryLevel) {
    PanoramaSphere const sphere(view);
    auto const& coarse = sphere.getVertexBuffer(0, 0, 0);
    ASSERT_TRUE(coarse);
    EXPECT_EQ(coarse->getCount(), 4160u);
    EXPECT_EQ(coarse->getByteLength(), 4160u * 28u);
    EXPECT_EQ(sphere.getIndexBuffer(0, 0, 0)->getCount(), 12288u);
    // A level with no tiles of its own gets the coarse sphere's buffers, the same objects and not
    // copies.
    EXPECT_EQ(sphere.getVertexBuffer(3, 2, 1), coarse);
    EXPECT_EQ(sphere.getIndexBuffer(3, 2, 1), sphere.getIndexBuffer(0, 0, 0));
    struct Case {
        int level, rows, columns;
        unsigned vertices, indices;
    };
    for (Case const c : {Case{1, 4, 8, 8320, 24576}, Case{2, 8, 16, 2112, 6144}}) {
        for (int row = 0; row < c.rows; ++row) {
            for (int column = 0; column < c.columns; ++column) {
                auto const& vertices = sphere.getVertexBuffer(c.level, row, column);
                auto const& indices = sphere.getIndexBuffer(c.level, row, column);
                ASSERT_TRUE(vertices && indices);
                // A tile falling back to the coarse sphere would still have a valid buffer, so it
                // is the identity that shows each tile was really built.
                ASSERT_NE(vertices, coarse);
                EXPECT_EQ(vertices->getCount(), c.vertices);
                EXPECT_EQ(indices->getCount(), c.indices);
            }
        }
    }
    EXPECT_NE(sphere.getVertexBuffer(1, 0, 0), sphere.getVertexBuffer(1, 0, 1));
}

TEST_F(PanoramaSphereDeviceTest, DefaultDepthMapComesFromThePackagedAsset) {
    PanoramaSphere const sphere(view);
    auto const& map = sphere.getDefaultDepthMap();
    ASSERT_TRUE(map);
    EXPECT_TRUE(map->isValid());
    EXPECT_EQ(map->getPanoramaId(), "0");
    EXPECT_EQ(map->getImage()->getWidth(), 512u);
    EXPECT_EQ(map->getImage()->getHeight(), 256u);
    EXPECT_EQ(map->getDepthHeight(), 128u);
    // The distance is taken from the fixture's layout of the default map, which has to stay in
    // step with the packaged asset.
    EXPECT_EQ(map->getMaxDistance(), fixtures::defaultDepthMapLayout().maxDistance());
    auto const& texture = sphere.getDefaultDepthMapTexture();
    ASSERT_TRUE(texture);
    // The sphere hands out the map's own texture instead of making a second one.
    EXPECT_EQ(texture, map->getDepthTexture());
    EXPECT_EQ(texture->getWidth(), 512u);
    EXPECT_EQ(texture->getHeight(), 256u);
    EXPECT_EQ(texture->getPixelFormat(), map->getImage()->getPixelFormat());
    scene::panorama::DepthInfo info;
    // The depth at this point comes from the packaged image, so a replaced asset may need a new
    // value here.
    ASSERT_TRUE(map->getDepthInfo(&info, 0.5f, 0.25f));
    EXPECT_EQ(info.depth, 300.0);
}

TEST_F(PanoramaSphereDeviceTest, AnUnreadableAssetGivesAnEmptyDefaultMap) {
    // Replaces the manager that SetUp gave the view, and must come before the sphere is made.
    view.assets = Assets("/nonexistent-asset-root");
    PanoramaSphere const sphere(view);
    auto const& map = sphere.getDefaultDepthMap();
    ASSERT_TRUE(map);
    EXPECT_EQ(map->getImage()->getWidth(), 512u);
    // The map exists at full size but is not valid, and depth queries on it return false. The
    // texture is still there, so drawing code has something to bind.
    EXPECT_FALSE(map->isValid());
    scene::panorama::DepthInfo info;
    EXPECT_FALSE(map->getDepthInfo(&info, 0.5f, 0.5f));
    ASSERT_TRUE(sphere.getDefaultDepthMapTexture());
}

}  // namespace
}  // namespace varmo::test::panorama
