/*
 * Checks how a badge gets from its image, offset and anchor to a box on screen, a quad of vertices
 * and pixels in an atlas page. makeBound works out the box and stores it in the badge, and
 * fillVertices writes that stored box, so the tests call makeBound first. The icon adds its
 * transform, alpha and dimmed state at that later step. The helpers build plain bitmaps and
 * records and read the first quad back out of the byte buffer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "support/TestLabel.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/geometry/factory/LabelFactory.h"
#include "varmo/geometry/label/badge/Badge.h"
#include "varmo/image/ImageData.h"

namespace {

using varmo::base::container::ByteArray;
using varmo::geometry::factory::LabelFactory;
using varmo::geometry::label::LabelQuad;
using varmo::geometry::label::badge::Badge;
using varmo::geometry::label::badge::BadgeData;
using varmo::image::Color;
using varmo::image::ImageData;
using varmo::image::PixelFormat;
using Box = varmo::math::primitive::AxisAlignedBox2T<float, float>;
using V2 = varmo::math::algebra::Vector2T<float, float>;
using Point = varmo::base::toolkit::PointT<int>;

// A single opaque colour is enough here, since the tests ask where pixels land and not what they
// show.
std::shared_ptr<ImageData> bitmap(unsigned int width, unsigned int height, unsigned int rgba = 0x336699FF) {
    auto image = std::make_shared<ImageData>(width, height, PixelFormat::RGBA8888);
    image->fillColor(Color(rgba));
    return image;
}

BadgeData badgeData(unsigned int width, unsigned int height, V2 offset) {
    BadgeData data;
    data.image = bitmap(width, height);
    data.offset = offset;
    data.zOrder = 3;
    data.id = "count";
    return data;
}

// Compares side by side with a tolerance of a few float steps, so scaled boxes need not match to
// the last bit.
void expectBox(Box const& actual, Box const& expected) {
    EXPECT_FLOAT_EQ(actual.min.x, expected.min.x);
    EXPECT_FLOAT_EQ(actual.min.y, expected.min.y);
    EXPECT_FLOAT_EQ(actual.max.x, expected.max.x);
    EXPECT_FLOAT_EQ(actual.max.y, expected.max.y);
}

// Copies the bytes out, because a byte buffer promises no alignment for a quad. It reads from the
// start, so it shows the first quad even when more were appended.
LabelQuad readQuad(ByteArray const& bytes) {
    LabelQuad quad;
    std::memcpy(&quad, bytes.getBegin(), sizeof(quad));
    return quad;
}

TEST(BadgeTest, MadeFromItsRecordItKeepsTheAnchorAtTheImageCorner) {
    BadgeData const data = badgeData(20, 10, V2(4, -2));
    Badge badge(data);
    EXPECT_EQ(badge.getImage(), data.image);
    EXPECT_EQ(badge.getId(), "count");
    EXPECT_EQ(badge.getZOrder(), 3);
    EXPECT_EQ(badge.getCount(), 1);
    EXPECT_EQ(badge.getAnchor(), V2(0, 0));
    // Before the first makeBound the box is the empty one, not a box at the origin.
    EXPECT_EQ(badge.getBound(), Box::Smallest());

    // The box starts at origin + offset x scale and spans the image x scale.
    V2 const origin(100, 200);
    EXPECT_TRUE(badge.makeBound(origin, 0.5f));
    // At half scale the left is 100 + 4 * 0.5 = 102 and the top 200 - 2 * 0.5 = 199. The 20 by 10
    // image then adds 10 and 5.
    expectBox(badge.getBound(), Box(102, 199, 112, 204));
    badge.makeBound(origin, 1.0f);
    expectBox(badge.getBound(), Box(104, 198, 124, 208));
}

TEST(BadgeTest, SetImageCentresTheAnchorOnTheOffsetPoint) {
    Badge badge(badgeData(20, 10, V2(4, -2)));
    badge.setImage(bitmap(30, 16));
    // setImage moves the anchor to half the new image, (30 / 2, 16 / 2), while the constructor
    // leaves it at zero. The two ways of giving a badge its image therefore place it differently.
    EXPECT_EQ(badge.getAnchor(), V2(15, 8));
    badge.makeBound(V2(100, 200), 1.0f);
    // The anchor is taken off the offset: 100 + 4 - 15 = 89 and 200 - 2 - 8 = 190. At scale 2 both
    // count double, so the left is 100 - 11 * 2 = 78.
    expectBox(badge.getBound(), Box(89, 190, 119, 206));
    badge.makeBound(V2(100, 200), 2.0f);
    expectBox(badge.getBound(), Box(78, 180, 138, 212));

    badge.setOffset(V2(0, 0));
    EXPECT_EQ(badge.getOffset(), V2(0, 0));
    badge.makeBound(V2(0, 0), 1.0f);
    EXPECT_EQ(badge.getBound().getCenter(), V2(0, 0));
}

TEST(BadgeTest, FillVerticesWritesOneQuadInCornerOrderTurnedByTheIcon) {
    Badge badge(badgeData(20, 10, V2(4, -2)));
    badge.makeBound(V2(100, 200), 1.0f);  // (104, 198) to (124, 208)

    varmo::test::TestIcon icon;
    icon.screenPosition = V2(100, 200);
    icon.transform.setScale(V2(2, 2));
    icon.transform.setTranslation(V2(1, -1));
    icon.dimmed = true;
    icon.alpha = 1.0f;

    ByteArray out(100);
    V2 const texel(1.0f / 1024, 1.0f / 1024);
    EXPECT_TRUE(badge.fillVertices(&out, Point(10, 20), texel, icon));
    // Four vertices of 20 bytes each.
    ASSERT_EQ(out.getLength(), 80u);
    EXPECT_EQ(icon.transform.applyCount, 1);
    // The transform turns about the icon's screen position, not about the badge's own centre, so a
    // badge moves along with its icon.
    EXPECT_EQ(icon.transform.lastPivot, V2(100, 200));

    LabelQuad const quad = readQuad(out);
    // Half a texel inside the bitmap's pixels on every side.
    float const uMin = 10.5f / 1024;
    float const vMin = 20.5f / 1024;
    // The bitmap lies at (10, 20) in the page, so its right side is 10 + 20 - 0.5 and its bottom
    // 20 + 10 - 0.5. That both give 29.5 is chance.
    float const uMax = 29.5f / 1024;
    float const vMax = 29.5f / 1024;
    // Worked for the first corner: x is (104 - 100) * 2 + 100 + 1 = 109 and y is (208 - 200) * 2 +
    // 200 - 1 = 215.
    struct Corner {
        V2 position;  // (p - pivot) x 2 + pivot + (1, -1)
        V2 uv;
    } const corners[] = {
        {V2(109, 215), V2(uMin, vMax)},  // (min.x, max.y)
        {V2(109, 195), V2(uMin, vMin)},  // (min.x, min.y)
        {V2(149, 195), V2(uMax, vMin)},  // (max.x, min.y)
        {V2(149, 215), V2(uMax, vMax)},  // (max.x, max.y)
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(quad[i].position.x, corners[i].position.x);
        EXPECT_FLOAT_EQ(quad[i].position.y, corners[i].position.y);
        EXPECT_FLOAT_EQ(quad[i].texCoord.x, corners[i].uv.x);
        EXPECT_FLOAT_EQ(quad[i].texCoord.y, corners[i].uv.y);
        // The first colour byte carries the dimmed state as 0 or 1 and the last one the alpha, so
        // these four are not a plain colour.
        EXPECT_EQ(quad[i].color[0], 1);
        EXPECT_EQ(quad[i].color[1], 255);
        EXPECT_EQ(quad[i].color[2], 255);
        EXPECT_EQ(quad[i].color[3], 255);
    }
}

TEST(BadgeTest, AlphaByteIsTheIconsAlphaTruncated) {
    // 0.999 * 255 is 254.7 and gives 254, and 0.5 * 255 is 127.5 and gives 127. Rounding would
    // give 255 and 128.
    struct Case {
        float alpha;
        bool dimmed;
        std::uint8_t alphaByte;
        std::uint8_t dimmedByte;
    } const cases[] = {
        {0.0f, false, 0, 0}, {0.999f, false, 254, 0}, {1.0f, true, 255, 1}, {0.5f, false, 127, 0}};
    Badge badge(badgeData(8, 8, V2(0, 0)));
    badge.makeBound(V2(0, 0), 1.0f);
    for (auto const& c : cases) {
        varmo::test::TestIcon icon;
        icon.alpha = c.alpha;
        icon.dimmed = c.dimmed;
        ByteArray out(80);
        badge.fillVertices(&out, Point(0, 0), V2(1, 1), icon);
        LabelQuad const quad = readQuad(out);
        for (auto const& vertex : quad) {
            EXPECT_EQ(vertex.color[3], c.alphaByte) << c.alpha;
            EXPECT_EQ(vertex.color[0], c.dimmedByte) << c.alpha;
        }
    }
}

TEST(BadgeTest, FillVerticesAppendsAndFailsLoudlyWithoutRoom) {
    Badge badge(badgeData(8, 8, V2(0, 0)));
    badge.makeBound(V2(0, 0), 1.0f);
    varmo::test::TestIcon icon;
    // Room for two quads of 80 bytes with 40 left over, so the third call finds some space but not
    // enough.
    ByteArray out(200);
    badge.fillVertices(&out, Point(0, 0), V2(1, 1), icon);
    badge.fillVertices(&out, Point(0, 0), V2(1, 1), icon);
    EXPECT_EQ(out.getLength(), 160u);
    EXPECT_THROW(badge.fillVertices(&out, Point(0, 0), V2(1, 1), icon), std::out_of_range);
    // The failed call leaves the length alone, so no partial quad follows the two good ones.
    EXPECT_EQ(out.getLength(), 160u);
}

TEST(BadgeTest, DrawCopiesTheBitmapIntoThePage) {
    Badge badge(badgeData(4, 3, V2(0, 0)));
    ImageData page(16, 16, PixelFormat::RGBA8888);
    // Cleared first, so that any pixel the badge does not touch reads as zero.
    page.fillColor(Color(0x00000000u));
    badge.draw(&page, Point(5, 6));
    auto pixel = [&page](int x, int y) {
        unsigned char const* p = page.getConstBuffer() + y * page.getLineByteLength() + x * 4;
        // Each byte is made unsigned before the shift. Left as it is, it would become a signed
        // int, and a first byte of 128 or more would not fit after moving up 24 bits.
        return (unsigned(p[0]) << 24) | (unsigned(p[1]) << 16) | (unsigned(p[2]) << 8) | unsigned(p[3]);
    };
    // The 4 by 3 bitmap covers columns 5 to 8 and rows 6 to 8. The first two probes are its
    // opposite corners, and the other three lie one pixel outside.
    EXPECT_EQ(pixel(5, 6), 0x336699FFu);
    EXPECT_EQ(pixel(8, 8), 0x336699FFu);
    EXPECT_EQ(pixel(9, 8), 0u);
    EXPECT_EQ(pixel(5, 9), 0u);
    EXPECT_EQ(pixel(4, 6), 0u);
}

TEST(LabelFactoryTest, CreateBadgeMakesABadgeFromTheRecord) {
    BadgeData const data = badgeData(20, 10, V2(4, -2));
    auto const badge = LabelFactory::CreateBadge(data);
    ASSERT_NE(std::dynamic_pointer_cast<Badge>(badge), nullptr);
    EXPECT_EQ(badge->getId(), "count");
    EXPECT_EQ(badge->getImage(), data.image);
    badge->makeBound(V2(0, 0), 0.5f);
    // The anchor is still zero, as the record's image came in through the constructor: 4 * 0.5 = 2
    // and -2 * 0.5 = -1, plus half the image size.
    expectBox(std::dynamic_pointer_cast<Badge>(badge)->getBound(), Box(2, -1, 12, 4));
    // Each call makes a new badge, even from the same record.
    EXPECT_NE(LabelFactory::CreateBadge(data), badge);
}

}  // namespace
