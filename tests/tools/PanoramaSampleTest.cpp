// The sample panorama's file set and the depth maps, read back by the rules
// of the formats (image addresses, the depth map's header and pixel fields),
// not by the writer's own functions.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "BareDecode.h"
#include "fixtures/DepthMap.h"
#include "fixtures/PanoramaSample.h"

namespace varmo::fixtures {
namespace {

// The expected names are spelled out by hand. Level 1 pads the image number to two digits, level 2
// to three and adds _HD1 to both folder and file. Bottom caps count rows the other way from tile
// keys: key row 3 is file row 0.
TEST(PanoramaSampleTest, ImageNamesFollowTheAddressRules) {
    struct Case {
        const char* what;
        std::string actual;
        const char* expected;
    } const cases[] = {
        {"level 1, image 7", panoramaTileName("a/b/PANO", 1, 7), "a/b/PANO/PANO_07.jpg"},
        {"level 1, image 32", panoramaTileName("a/b/PANO", 1, 32), "a/b/PANO/PANO_32.jpg"},
        {"level 2, image 17", panoramaTileName("a/b/PANO", 2, 17), "a/b/PANO_HD1/PANO_HD1_017.jpg"},
        {"level 2, image 113", panoramaTileName("a/b/PANO", 2, 113), "a/b/PANO_HD1/PANO_HD1_113.jpg"},
        {"preview", panoramaPreviewName("a/b/PANO"), "a/b/PANO.jpg"},
        {"bottom cap (-1, 3, 2)", panoramaBottomCapName(0, 2), "WyBottom_0_2.png"},
        {"depth map", panoramaDepthMapName("a/b/PANO"), "a/b/PANO_W.png"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(c.actual, c.expected) << c.what;
    }
    EXPECT_THROW(panoramaTileName("a/b/PANO", 3, 1), FixtureError);
}

// Ten 24-bit big-endian values at the start of the last row.
std::array<std::uint32_t, 10> headerOf(Image const& image) {
    // The row must hold at least 30 bytes. In a three-channel image each value fills one pixel, so
    // value i is simply pixel i of the last row.
    std::array<std::uint32_t, 10> header{};
    std::size_t const last = std::size_t(image.width) * (image.height - 1) * image.channels;
    for (std::size_t i = 0; i < header.size(); ++i) {
        auto const* p = &image.pixels[last + 3 * i];
        // The first byte is the most significant: 00 01 2C reads as 300.
        header[i] = std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
    }
    return header;
}

// Packs the first three channels with red on top, matching the 24-bit order of the header. The bit
// fields are then counted from the low end, which is the blue byte.
std::uint32_t pixelValue(Image const& image, std::uint32_t x, std::uint32_t y) {
    auto const* p = &image.pixels[(std::size_t(y) * image.width + x) * image.channels];
    return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
}

// Cuts out a two's complement field and extends its sign. With 4 bits, 7 stays 7, while 15 has the
// top bit set and becomes 15 - 16 = -1, and 8 becomes -8.
int signedField(std::uint32_t value, std::uint32_t shift, std::uint32_t bits) {
    int field = static_cast<int>(value >> shift & ((1u << bits) - 1u));
    return field & (1 << (bits - 1)) ? field - (1 << bits) : field;
}

// The format's depth scale, written out here.
double distanceOf(std::uint32_t code, std::uint32_t bits, std::uint32_t maximum) {
    if (code == 0) {
        return 0.0;
    }
    // The product is rounded to single precision before the division in double. This affects which
    // side of a whole number the result falls on, and the truncation below turns that into a
    // different distance. For code 2048, 12 bits and maximum 200 the value is about 13.19, so 13.
    float const product = std::log10(float(maximum) + 1.0f) * float(code);
    return std::trunc(std::pow(10.0, double(product) / (std::exp2(double(bits)) - 1.0)) - 1.0);
}

TEST(PanoramaSampleTest, DepthScaleMatchesTheFormatsWorkedValues) {
    // d = 12, D = 200: code 2048 is 13, code 1 is 0.
    EXPECT_EQ(depthOfCode(2048, 12, 200), 13.0);
    EXPECT_EQ(depthOfCode(1, 12, 200), 0.0);
    EXPECT_EQ(depthOfCode(0, 12, 200), 0.0);
    // The code comes from the writer and is turned back by this file's own formula, so an error in
    // either one shows. The distances run from 1 to 299, the last whole distance below the
    // maximum.
    for (std::uint32_t distance : {1u, 12u, 150u, 299u}) {
        std::uint32_t const code = depthCode(distance, 12, 300);
        EXPECT_EQ(distanceOf(code, 12, 300), double(distance)) << distance;
    }
    // The top code falls just short of the maximum in single precision: no
    // pixel stores the maximum distance itself.
    EXPECT_LT(distanceOf(4095, 12, 300), 300.0);
    // The maximum itself is refused as well as anything above it, because no code gives it back.
    EXPECT_THROW(depthCode(300, 12, 300), FixtureError);
    EXPECT_THROW(depthCode(301, 12, 300), FixtureError);
    auto const layout = depthMapLayout(512, 257, 1, 12, 4, 300);
    // The distance takes the low 12 bits and three signed 4-bit fields follow at 12, 16 and 20,
    // filling the 24 bits of a pixel. These arguments pack to 0x87F005. The values 7 and -8 are
    // the two ends of a 4-bit field.
    EXPECT_EQ(signedField(packDepthPixel(layout, 5, -1, 7, -8), 12, 4), -1);
    EXPECT_EQ(signedField(packDepthPixel(layout, 5, -1, 7, -8), 16, 4), 7);
    EXPECT_EQ(signedField(packDepthPixel(layout, 5, -1, 7, -8), 20, 4), -8);
    // 4096 needs a thirteenth bit and 8 is one above the largest signed 4-bit value. Both must
    // throw rather than spill into the neighbouring field.
    EXPECT_THROW(packDepthPixel(layout, 4096, 0, 0, 0), FixtureError);
    EXPECT_THROW(packDepthPixel(layout, 0, 8, 0, 0), FixtureError);
}

TEST(PanoramaSampleTest, DefaultDepthMapKeepsBothLookUpsInsideTheImage) {
    // Goes through PNG and back, so the checks see the pixels as a reader of the stored image
    // would.
    Image const map = decodePng(encodePng(defaultDepthMap()), 3);
    ASSERT_EQ(map.width, 512u);
    ASSERT_EQ(map.height, 256u);
    auto const header = headerOf(map);
    EXPECT_EQ(header[4], 128u);
    EXPECT_EQ(header[5], 12u);
    EXPECT_EQ(header[6], 4u);
    EXPECT_EQ(header[8], 300u);
    // Grid height 2^round(log2(256 - 128)) = 128: the texture-coordinate
    // look-up reads rows up to 128 and the direction look-up up to 128, both
    // below the header row 255.
    EXPECT_EQ(std::exp2(std::round(std::log2(256.0 - header[4]))), 128.0);
    // Stops one row short, because row 255 holds the header. Everywhere else the distance and the
    // three signed fields are zero.
    for (std::uint32_t y = 0; y + 1 < map.height; ++y) {
        for (std::uint32_t x = 0; x < map.width; ++x) {
            ASSERT_EQ(pixelValue(map, x, y), 0u) << x << ", " << y;
        }
    }
}

TEST(PanoramaSampleTest, SetHoldsEveryImageAndDocumentUnderItsAddress) {
    std::string const base = "https://127.0.0.1:9443/pano/";
    auto const site = panoramaSampleSite();
    std::map<std::string, Bytes> files;
    // The reference is not const, so the bytes can be moved out of the returned set. The path is
    // copied instead, since the failure message still prints it.
    for (auto& file : panoramaSampleSet(base)) {
        EXPECT_TRUE(files.emplace(file.path, std::move(file.bytes)).second) << "written twice: " << file.path;
    }
    std::string const images = "wayscope/images/";
    // The set is built from the rules and compared for equality, so a missing file and an
    // unexpected one both fail. It comes to 5 single files, 32 and 128 tiles and 16 bottom caps,
    // 181 paths in all.
    std::set<std::string> expected = {"v1/view/Z4Rv2/wayscope/pano", "wayscope/info/" + site.panoramaId,
                                      "wayscope/search", images + "pano/sample/SAMPLE01.jpg",
                                      images + "pano/sample/SAMPLE01_W.png"};
    for (int k = 1; k <= 32; ++k) {
        expected.insert(images + panoramaTileName(site.imagePath, 1, k));
    }
    for (int k = 1; k <= 128; ++k) {
        expected.insert(images + panoramaTileName(site.imagePath, 2, k));
    }
    // Only file rows 2 and 3 are expected, with eight columns each; they correspond to key rows 1
    // and 0.
    for (int row : {2, 3}) {
        for (int column = 0; column < 8; ++column) {
            expected.insert(images + panoramaBottomCapName(row, column));
        }
    }
    std::set<std::string> actual;
    for (auto const& [path, bytes] : files) {
        actual.insert(path);
    }
    EXPECT_EQ(actual, expected);

    auto text = [&files](std::string const& path) {
        return std::string(files.at(path).begin(), files.at(path).end());
    };
    std::string const view = text("v1/view/Z4Rv2/wayscope/pano");
    // The last three needles run on from the address into the next JSON key, so they also check
    // where the address ends and which type belongs to it.
    for (std::string const& needle : std::vector<std::string>{
             R"("system": "sphere")", R"("technique": "pano")", R"("layer": "pano_preview")",
             R"("layer": "pano_tile")", R"("layer": "pano_masking")", R"("effect": "sphere")",
             base + R"(wayscope/info/", "type": "wayscope_info")",
             base + R"(wayscope/search", "type": "wayscope_search")",
             base + R"(wayscope/images/", "type": "depthmap")"}) {
        EXPECT_NE(view.find(needle), std::string::npos) << needle;
    }
    std::string const info = text("wayscope/info/" + site.panoramaId);
    EXPECT_NE(info.find(R"("img_path": "pano/sample/SAMPLE01")"), std::string::npos);
    EXPECT_NE(info.find(R"("id": "1000000002")"), std::string::npos);
    EXPECT_NE(info.find(R"("id": "1000000003")"), std::string::npos);
    EXPECT_NE(text("wayscope/search").find(R"("streetList": [{"id": "1000000001")"), std::string::npos);

    // Level-1 image 9 is row 1 from the top, column 0: bearings 0° to 45°
    // above the horizon. Pixel (28, 102) lies at bearing 10°, clear of the
    // drawn bearing.
    Image const tile = decodeJpeg(files.at(images + panoramaTileName(site.imagePath, 1, 9)), 3);
    ASSERT_EQ(tile.width, 128u);
    ASSERT_EQ(tile.height, 128u);
    // Row 102, column 28 of a 128-pixel-wide RGB image is byte 3 * (102 * 128 + 28) = 39252. Eight
    // tiles span the circle, so column 28 is 28 / 128 of 45°, close to 10°. That lies in sector 0,
    // which is centred on bearing 0.
    auto const* p = &tile.pixels[(102u * tile.width + 28u) * 3];
    std::uint32_t const colour = site.sectorColours[0];
    // JPEG does not keep colours exactly, hence a tolerance of 12 per channel. The sector colour
    // is packed as 0xRRGGBB.
    EXPECT_NEAR(p[0], colour >> 16 & 0xFF, 12);
    EXPECT_NEAR(p[1], colour >> 8 & 0xFF, 12);
    EXPECT_NEAR(p[2], colour & 0xFF, 12);
    Image const preview = decodeJpeg(files.at(images + "pano/sample/SAMPLE01.jpg"), 3);
    EXPECT_EQ(preview.width, kPanoramaPreviewWidth);
    EXPECT_EQ(preview.height, kPanoramaPreviewHeight);

    // The depth map: header by the format table, then one pixel a sector.
    Image const depth = decodePng(files.at(images + "pano/sample/SAMPLE01_W.png"), 3);
    ASSERT_EQ(depth.width, 512u);
    ASSERT_EQ(depth.height, 257u);
    auto const header = headerOf(depth);
    // The field widths and the maximum are taken from the image's own header, and the pixels below
    // are unpacked with them, so header and pixels have to agree.
    std::uint32_t const d = header[5], n = header[6], maximum = header[8];
    EXPECT_EQ(d, 12u);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(maximum, 300u);
    // Rounding the logarithm absorbs the extra header row: with header[4] at 0, log2(257) is about
    // 8.006 and gives 256. Values of header[4] up to 75 still give 256; from 76 on the result
    // would be 128.
    EXPECT_EQ(std::exp2(std::round(std::log2(double(depth.height - header[4])))), 256.0);
    for (int sector = 0; sector < 8; ++sector) {
        SCOPED_TRACE(sector);
        // The sector's centre column, on rows near the top, the horizon and the bottom.
        auto const x = static_cast<std::uint32_t>(sector * 64);
        // Row 255 is the last row of pixels; row 256 is the header and must not be read as
        // distances.
        for (std::uint32_t y : {0u, 128u, 255u}) {
            std::uint32_t const value = pixelValue(depth, x, y);
            EXPECT_EQ(distanceOf(value & ((1u << d) - 1u), d, maximum),
                      double(site.sectorDistances[std::size_t(sector)]));
            // The first two signed fields hold a vector pointing against the bearing, scaled to 7,
            // the largest positive 4-bit value. Sector 1 at 45° gives -4.95 for both, rounded to
            // -5; sector 2 at 90° gives -7 and 0. The third field is 0 on every row sampled.
            double const bearing = sector * 45.0 * 3.14159265358979 / 180.0;
            EXPECT_EQ(signedField(value, d, n), std::lround(-7.0 * std::sin(bearing)));
            EXPECT_EQ(signedField(value, d + n, n), std::lround(-7.0 * std::cos(bearing)));
            EXPECT_EQ(signedField(value, d + 2 * n, n), 0);
        }
    }
}

}  // namespace
// Checks that the flat set can stand in for the picture set under the same names, and that an
// image's key can be read back from its pixels alone.
TEST(PanoramaSampleTest, FlatTileSetEncodesEachImagesTileKey) {
    auto const site = panoramaSampleSite();
    std::string const images = "wayscope/images/";
    std::map<std::string, Bytes> files;
    for (auto& file : panoramaFlatTileSet("https://127.0.0.1:9443/pano/")) {
        files.emplace(file.path, std::move(file.bytes));
    }
    // The same names as the picture set.
    std::set<std::string> pictureNames;
    for (auto const& file : panoramaSampleSet("https://127.0.0.1:9443/pano/")) {
        pictureNames.insert(file.path);
    }
    std::set<std::string> flatNames;
    for (auto const& [path, bytes] : files) {
        flatNames.insert(path);
    }
    EXPECT_EQ(flatNames, pictureNames);

    // Every pixel of an image decodes to the image's own key: image numbers
    // count rows from the top, keys from the bottom; the caps are level -1.
    struct Case {
        std::string path;
        bool png;
        int level, row, column;
    };
    // Level 1 is 4 rows of 8 and level 2 is 8 rows of 16. Image 113 of level 2 has 112 images
    // before it, which is 7 full rows, so it is the bottom row, key row 0, column 0. Image 16 ends
    // the top row, key row 7, column 15.
    std::vector<Case> const cases{
        {images + panoramaPreviewName(site.imagePath), false, 0, 0, 0},
        {images + panoramaTileName(site.imagePath, 1, 1), false, 1, 3, 0},
        {images + panoramaTileName(site.imagePath, 1, 32), false, 1, 0, 7},
        {images + panoramaTileName(site.imagePath, 2, 16), false, 2, 7, 15},
        {images + panoramaTileName(site.imagePath, 2, 113), false, 2, 0, 0},
        {images + panoramaBottomCapName(2, 5), true, -1, 1, 5},
        {images + panoramaBottomCapName(3, 0), true, -1, 0, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        Image const image = c.png ? decodePng(files.at(c.path), 3) : decodeJpeg(files.at(c.path), 3);
        // Without this an empty image would pass, since the pixel loop would never run.
        ASSERT_GT(image.width, 0u);
        for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
            // -9 is not a valid level, row or column, so a key function that reports success
            // without setting its outputs fails the comparisons.
            int level = -9, row = -9, column = -9;
            // The tiles and the preview have been through JPEG, so a pixel need not equal the
            // colour that was encoded; it must still resolve to the same key.
            ASSERT_TRUE(panoramaFlatTileKey({image.pixels[i], image.pixels[i + 1], image.pixels[i + 2]}, &level,
                                            &row, &column));
            ASSERT_EQ(level, c.level);
            ASSERT_EQ(row, c.row);
            ASSERT_EQ(column, c.column);
        }
    }
    // The documents and the depth map are the picture set's.
    auto const pictures = panoramaSampleSet("https://127.0.0.1:9443/pano/");
    for (auto const& file : pictures) {
        // The depth map is picked by its file name and the info document by its folder, and both
        // must match the picture set byte for byte.
        if (file.path.find("SAMPLE01_W.png") != std::string::npos || file.path.rfind("wayscope/info/", 0) == 0) {
            EXPECT_EQ(files.at(file.path), file.bytes) << file.path;
        }
    }
    // Keys off the grid have no colour; colours between steps no key.
    EXPECT_THROW(panoramaFlatTileColour(3, 0, 0), FixtureError);
    // Level 1 numbers its rows 0 to 3 and its columns 0 to 7, so 8 is off the grid in either
    // direction.
    EXPECT_THROW(panoramaFlatTileColour(1, 8, 0), FixtureError);
    int level = 0, row = 0, column = 0;
    auto const between = panoramaFlatTileColour(1, 2, 3);
    // Adding 30 to red lands between two colour steps. The sum is an int, so it is converted back
    // to a byte before it goes into the braces.
    EXPECT_FALSE(panoramaFlatTileKey({std::uint8_t(between.r + 30), between.g, between.b}, &level, &row, &column));
}

}  // namespace varmo::fixtures
