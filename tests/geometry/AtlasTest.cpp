// Patterns, image styles, image atlases and the icon manager.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "StyleTestSupport.h"
#include "support/LogCapture.h"
#include "varmo/geometry/factory/StyleFactory.h"
#include "varmo/geometry/raster/IconManager.h"
#include "varmo/geometry/style/AtlasImageStyles.h"
#include "varmo/geometry/style/ImageStyle.h"
#include "varmo/geometry/style/pattern/PatternBase.h"
#include "varmo/image/packer/FlexiblePacker.h"

namespace {

using namespace varmo::geometry::style;
using varmo::geometry::factory::StyleFactory;
using varmo::geometry::style::pattern::IPattern;
using varmo::geometry::style::pattern::PatternBase;
using varmo::geometry::style::pattern::PatternData;
using varmo::image::PixelFormat;
using varmo::test::style::kClear;
using varmo::test::style::solidImage;
using varmo::test::style::Texel;
using varmo::test::style::texelAt;
using V2 = varmo::math::algebra::Vector2T<float, float>;
using Rect = varmo::base::toolkit::RectangleT<int>;

// Packed with red in the highest byte and alpha in the lowest, so 0xFF0000FF is opaque red. The
// texels below are the same two colours byte by byte.
constexpr unsigned int kRed = 0xFF0000FFu;
constexpr unsigned int kBlue = 0x0000FFFFu;
constexpr Texel kRedTexel{255, 0, 0, 255};
constexpr Texel kBlueTexel{0, 0, 255, 255};

// Builds a red pattern, with a blue symbol if sw is above zero, and runs makeImage before handing
// it out. Tests can therefore read its size or add it to a group at once.
std::shared_ptr<IPattern> madePattern(unsigned int pw, unsigned int ph, unsigned int sw = 0,
                                      unsigned int sh = 0) {
    PatternData data;
    data.image = solidImage(pw, ph, kRed);
    data.distance = 12.0f;
    if (sw > 0) {
        data.symbol = solidImage(sw, sh, kBlue);
    }
    auto made = StyleFactory::CreatePattern(data);
    made->makeImage();
    return made;
}

// A cast to a reference throws std::bad_cast on a wrong type, so no caller has to check for null.
// The result is good only while the group lives.
AtlasImageStyles& asAtlas(std::shared_ptr<IStyles> const& group) {
    return dynamic_cast<AtlasImageStyles&>(*group);
}

TEST(AtlasTest, CombinedImagePutsTheSymbolOneColumnRightOfThePattern) {
    auto const made = madePattern(32, 16, 20, 24);
    // 32 pattern columns, 1 gap column and 20 symbol columns make 53. The height is the larger of
    // 16 and 24.
    EXPECT_EQ(made->getSize(), V2(53.0f, 24.0f));
    auto const& combined = *dynamic_cast<PatternBase&>(*made).getCombinedImage();
    ASSERT_EQ(combined.getWidth(), 53u);
    ASSERT_EQ(combined.getHeight(), 24u);
    EXPECT_EQ(combined.getPixelFormat(), PixelFormat::RGBA8888);
    struct Probe {
        int x;
        int y;
        Texel expected;
    };
    // The probes sit on both sides of each border: the pattern fills columns 0 to 31 and rows 0 to
    // 15, column 32 is the gap, and the symbol fills columns 33 to 52 over all 24 rows. Below the
    // shorter pattern the image stays clear.
    Probe const probes[] = {
        {0, 0, kRedTexel}, {31, 15, kRedTexel}, {31, 16, kClear},     {32, 0, kClear},
        {32, 23, kClear},  {33, 0, kBlueTexel}, {52, 23, kBlueTexel}, {0, 23, kClear},
    };
    for (auto const& p : probes) {
        EXPECT_EQ(texelAt(combined, p.x, p.y), p.expected) << p.x << ", " << p.y;
    }
    // Without a symbol the combined image is the pattern image.
    EXPECT_EQ(madePattern(32, 16)->getSize(), V2(32.0f, 16.0f));
    // A pattern is always drawn, in no palette colour.
    EXPECT_TRUE(made->isVisible());
    EXPECT_FALSE(made->hasDash());
    EXPECT_FALSE(made->hasStroke());
    EXPECT_EQ(made->getData()->color.getRGBAColor(), 0xFFFFFFFFu);
    EXPECT_EQ(made->getPatternData().distance, 12.0f);
}

TEST(AtlasTest, PatternWithSymbolInAnAtlas) {
    auto const group = StyleFactory::CreateAtlasImageStyles("route_p", PixelFormat::RGBA8888);
    auto const made = madePattern(32, 16, 20, 24);
    group->addStyle(10000, made);
    // The capture has to exist before build, or a message logged while the images are copied would
    // be missed by the check at the end.
    varmo::test::LogCapture log;
    group->build();
    auto const& atlas = *group->getImage();
    // A pattern takes one spare texel right and below even alone.
    ASSERT_EQ(asAtlas(group).getPacker()->getRects().at(0), Rect(0, 0, 54, 25));
    // The packed 54 by 25 cell is the 53 by 24 image plus the spare texel, and the atlas takes the
    // next powers of two, 64 and 32.
    ASSERT_EQ(atlas.getWidth(), 64u);
    ASSERT_EQ(atlas.getHeight(), 32u);
    float const w = 64.0f;
    float const h = 32.0f;
    // The top has the larger v: the pattern's 16 rows run from 16.5 at the top to 0.5 at the
    // bottom, and its 32 columns from 0.5 to 32.5.
    EXPECT_EQ(made->getLeftTopUv(), V2(0.5f / w, 16.5f / h));
    EXPECT_EQ(made->getRightBottomUv(), V2(32.5f / w, 0.5f / h));
    EXPECT_EQ(made->getSymbolLeftTopUv(), V2(33.5f / w, 24.5f / h));
    EXPECT_EQ(made->getSymbolRightBottomUv(), V2(54.5f / w, 0.5f / h));
    // The centre is the middle of the pattern alone, without the symbol: (0.5 + 32.5) / 2 = 16.5
    // and (16.5 + 0.5) / 2 = 8.5.
    EXPECT_EQ(made->getCenterUv(), V2(16.5f / w, 8.5f / h));
    // The combined image sits one texel in, its last row and column kept.
    EXPECT_EQ(texelAt(atlas, 0, 0), kClear);
    // Every probe is the combined image's position plus one: (31, 15) arrives at (32, 16), the
    // symbol's first texel (33, 0) at (34, 1) and its last (52, 23) at (53, 24).
    EXPECT_EQ(texelAt(atlas, 1, 1), kRedTexel);
    EXPECT_EQ(texelAt(atlas, 32, 16), kRedTexel);
    EXPECT_EQ(texelAt(atlas, 33, 1), kClear);
    EXPECT_EQ(texelAt(atlas, 34, 1), kBlueTexel);
    EXPECT_EQ(texelAt(atlas, 53, 24), kBlueTexel);
    EXPECT_EQ(texelAt(atlas, 54, 25), kClear);
    EXPECT_FALSE(log.contains("refused"));
}

TEST(AtlasTest, LonePatternAtTheAtlasEdgeKeepsItsLastRowAndColumn) {
    auto const group = StyleFactory::CreateAtlasImageStyles("route_p", PixelFormat::RGBA8888);
    auto const made = madePattern(32, 16);
    group->addStyle(10000, made);
    varmo::test::LogCapture log;
    group->build();
    auto const& atlas = *group->getImage();
    // 32 by 16 plus one spare texel each way. Since the copy starts one texel in, that spare is
    // just what the last row and column need.
    ASSERT_EQ(asAtlas(group).getPacker()->getRects().at(0), Rect(0, 0, 33, 17));
    float const w = static_cast<float>(atlas.getWidth());
    float const h = static_cast<float>(atlas.getHeight());
    EXPECT_EQ(texelAt(atlas, 1, 1), kRedTexel);
    // The pattern's last texel (31, 15) moved by one, which is also the last texel of the 33 by 17
    // cell.
    EXPECT_EQ(texelAt(atlas, 32, 16), kRedTexel);
    EXPECT_FALSE(log.contains("refused"));
    // Without a symbol the coordinates follow the cell.
    EXPECT_EQ(made->getLeftTopUv(), V2(0.5f / w, 16.5f / h));
    EXPECT_EQ(made->getRightBottomUv(), V2(32.5f / w, 0.5f / h));
}

TEST(AtlasTest, PatternsAddedAsPatternsAlsoGetTheSpareTexel) {
    auto const group = StyleFactory::CreateAtlasImageStyles("mixed", PixelFormat::RGBA8888);
    group->addStyle(0, StyleFactory::CreateImageStyle(solidImage(10, 10, kRed)));
    group->addPattern(madePattern(4, 4));
    group->build();
    // The first cell belongs to the 10 by 10 image, not to the pattern. Alone it would be packed
    // without a margin, as the next test shows, so the eleventh texel proves that addPattern made
    // a difference.
    EXPECT_EQ(asAtlas(group).getPacker()->getRects().at(0), Rect(0, 0, 11, 11));
}

TEST(AtlasTest, MarginFollowsTheNumberOfImageStyles) {
    struct Case {
        int styles;
        Rect firstRect;
        unsigned int width;
        unsigned int height;
    };
    // One image is packed as it is, and 10 rounds up to 16. Two images get a margin of one texel
    // each, so side by side they need 22 columns, which rounds up to 32.
    Case const cases[] = {
        {1, Rect(0, 0, 10, 10), 16, 16},
        {2, Rect(0, 0, 11, 11), 32, 16},
    };
    for (auto const& c : cases) {
        auto const group = StyleFactory::CreateAtlasImageStyles("icons", PixelFormat::RGBA8888);
        std::shared_ptr<IStyle> first;
        for (int i = 0; i < c.styles; ++i) {
            auto style = StyleFactory::CreateImageStyle(solidImage(10, 10, kBlue));
            group->addStyle(static_cast<unsigned int>(i), style);
            // Holds on to the first style, whose coordinates are read after the build.
            first = first ? first : style;
        }
        group->build();
        auto const& atlas = asAtlas(group);
        SCOPED_TRACE(c.styles);
        EXPECT_EQ(atlas.getPacker()->getRects().size(), static_cast<std::size_t>(c.styles));
        EXPECT_EQ(group->getImage()->getWidth(), c.width);
        EXPECT_EQ(group->getImage()->getHeight(), c.height);
        // The widest style counts without its margin, so the value is the same in both cases.
        EXPECT_EQ(group->getMaxWidth(), 10.0f);
        if (c.styles == 1) {
            EXPECT_EQ(atlas.getPacker()->getRects().at(0), c.firstRect);
            // The coordinates lie half a texel inside the image, from 0.5 to 9.5 of 16, so that
            // filtering does not reach the texels around it.
            EXPECT_EQ(first->getLeftTopUv(), V2(0.5f / 16.0f, 0.5f / 16.0f));
            EXPECT_EQ(first->getRightBottomUv(), V2(9.5f / 16.0f, 9.5f / 16.0f));
            EXPECT_EQ(first->getCenterUv(), V2(5.0f / 16.0f, 5.0f / 16.0f));
            EXPECT_EQ(texelAt(*group->getImage(), 9, 9), kBlueTexel);
            EXPECT_EQ(texelAt(*group->getImage(), 10, 10), kClear);
        } else {
            // With two styles only the cell sizes are checked, which leaves the packer free to
            // place them as it likes.
            for (auto const& rect : atlas.getPacker()->getRects()) {
                EXPECT_EQ(rect.width, 11);
                EXPECT_EQ(rect.height, 11);
            }
        }
    }
}

TEST(AtlasTest, AtlasOfAnotherFormatReceivesNoPatternPixels) {
    // The patterns are RGBA8888 and this atlas is not. The test pins down that such pixels are
    // left out and not converted.
    auto const group = StyleFactory::CreateAtlasImageStyles("route_p", PixelFormat::RGBA4444);
    auto const made = madePattern(8, 8, 4, 4);
    group->addStyle(10000, made);
    group->build();
    auto const& atlas = *group->getImage();
    EXPECT_EQ(atlas.getPixelFormat(), PixelFormat::RGBA4444);
    // Every texel keeps the transparent white fill.
    for (unsigned int y = 0; y < atlas.getHeight(); ++y) {
        // Rows are found through the line length and not the width, so any padding at a row's end
        // does no harm.
        const unsigned char* row = atlas.getConstBuffer() + y * atlas.getLineByteLength();
        for (unsigned int x = 0; x < atlas.getWidth(); ++x) {
            // Two bytes hold a texel, low byte first, so F0 FF is 0xFFF0: three full colour
            // channels and an alpha of zero.
            EXPECT_EQ(row[2 * x], 0xF0) << x << ", " << y;
            EXPECT_EQ(row[2 * x + 1], 0xFF) << x << ", " << y;
        }
    }
    // The coordinates are set all the same.
    EXPECT_GT(made->getRightBottomUv().x, 0.0f);
}

TEST(AtlasTest, EmptyAtlasIsOneTransparentWhiteTexel) {
    auto const group = StyleFactory::CreateAtlasImageStyles("none", PixelFormat::RGBA8888);
    group->build();
    ASSERT_EQ(group->getImage()->getWidth(), 1u);
    ASSERT_EQ(group->getImage()->getHeight(), 1u);
    EXPECT_EQ(texelAt(*group->getImage(), 0, 0), kClear);
    // One texel spans the whole atlas, so its size in texture coordinates is 1 by 1.
    EXPECT_EQ(group->getPixelUv(), V2(1.0f, 1.0f));
    EXPECT_EQ(group->getMaxWidth(), 0.0f);
}

TEST(AtlasTest, FlowPatternMakesNoImageAndCopiesNothing) {
    PatternData data;
    data.image = solidImage(8, 8, kRed);
    auto const flow = StyleFactory::CreateFlowPattern(data);
    flow->makeImage();
    // makeImage may leave a pattern without an image, so users of getCombinedImage must allow for
    // null.
    EXPECT_FALSE(dynamic_cast<PatternBase&>(*flow).getCombinedImage());
    EXPECT_EQ(flow->getSize(), V2(0.0f, 0.0f));
    auto const group = StyleFactory::CreateAtlasImageStyles("flow", PixelFormat::RGBA8888);
    // A pattern without pixels can still join a group, and build has to get through it. Texel (1,
    // 1), where another pattern's first pixel would land, keeps the fill.
    group->addStyle(10000, flow);
    group->build();
    EXPECT_EQ(texelAt(*group->getImage(), 1, 1), kClear);
}

TEST(AtlasTest, IconManagerFallsBackToOneSharedTransparentImage) {
    varmo::geometry::raster::IconManager icons;
    // Until initialize has run there is no fallback, and an unknown name gives null.
    EXPECT_FALSE(icons.getImage("pin"));
    icons.initialize();
    auto const fallback = icons.getImage("pin");
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->getWidth(), 1u);
    EXPECT_EQ(fallback->getHeight(), 1u);
    EXPECT_EQ(texelAt(*fallback, 0, 0), kClear);
    // Compares the pointers: every unknown name shares one image, so nobody should draw into it.
    EXPECT_EQ(icons.getImage("other"), fallback);

    auto const first = solidImage(2, 2, kRed);
    auto const second = solidImage(2, 2, kBlue);
    icons.addImage("pin", first);
    icons.addImage("pin", second);
    // Adding under a name already taken replaces the earlier image.
    EXPECT_EQ(icons.getImage("pin"), second);

    icons.release();
    // release forgets the named images but keeps the fallback, so lookups after it still return an
    // image.
    EXPECT_EQ(icons.getImage("pin"), fallback);
}

}  // namespace
