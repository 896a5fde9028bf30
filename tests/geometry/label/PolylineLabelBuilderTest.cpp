/*
 * Checks the images, chunk boxes and offsets that PolylineLabelBuilder makes from a text and a
 * style, and the label it builds on a line. The tests mainly ask MakeLabelStyle for a result and
 * hold it against fixed numbers or against a second result that must show the same glyphs. Pixels
 * are judged by two helpers, one boxing the painted pixels in part of an atlas and one comparing
 * whole images byte by byte. A font scale set on the fixture's label manager stays in force until
 * the test sets it back. The last test calls the builder from several threads at once.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <stdexcept>
#include <thread>

#include "geometry/label/GeometryFixture.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/geometry/builder/PolylineLabelBuilder.h"
#include "varmo/geometry/label/PolylineLabel.h"
#include "varmo/geometry/label/PolylineLabelData.h"
#include "varmo/image/ImageData.h"
#include "varmo/scene/label/ILabelManager.h"

namespace varmo::test::label {
namespace {

using geometry::builder::PolylineLabelBuilder;
using geometry::label::PolylineLabelChunkData;
using geometry::label::PolylineLabelStyleResult;
using geometry::style::LabelStyleData;

// The bounds are inclusive and start inverted, so the first pixel taken in replaces all four. A
// box that met no pixel keeps its maxima below its minima and reports width and height 0.
struct PixelBox {
    int minX = 1 << 30;
    int minY = 1 << 30;
    int maxX = -1;
    int maxY = -1;
    // Both ends count: columns 2 to 21 are 21 - 2 + 1 = 20 wide.
    int width() const { return maxX < minX ? 0 : maxX - minX + 1; }
    int height() const { return maxY < minY ? 0 : maxY - minY + 1; }
};

// The box of the painted (not fully transparent) pixels inside the area.
PixelBox paintedBox(image::ImageData const& image, int x0, int y0, int x1, int y1) {
    PixelBox box;
    // The area is half open, with x1 and y1 outside it, and is clipped to the image, so chunk
    // edges that reach past the image cause no read out of bounds.
    for (int y = std::max(y0, 0); y < std::min<int>(y1, static_cast<int>(image.getHeight())); ++y) {
        for (int x = std::max(x0, 0); x < std::min<int>(x1, static_cast<int>(image.getWidth())); ++x) {
            // Rows are stepped by the line byte length, which need not be width * 4. The + 3 picks
            // the alpha byte and takes four bytes per pixel for granted.
            if (image.getConstBuffer()[y * image.getLineByteLength() + x * 4 + 3] != 0) {
                box.minX = std::min(box.minX, x);
                box.minY = std::min(box.minY, y);
                box.maxX = std::max(box.maxX, x);
                box.maxY = std::max(box.maxY, y);
            }
        }
    }
    return box;
}

// A path that cannot be opened gives an array of length 0 and no error, so it is up to the caller
// to check what comes of the bytes.
std::shared_ptr<base::container::ByteArray> fileBytes(char const* path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> const bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The one extra byte lies beyond the length handed on below and is left unset.
    auto* data = new unsigned char[bytes.size() + 1];
    std::copy(bytes.begin(), bytes.end(), data);
    auto array = std::make_shared<base::container::ByteArray>(data, static_cast<unsigned int>(bytes.size()));
    array->setLength(static_cast<unsigned int>(bytes.size()));
    return array;
}

// The sizes are compared first because memcmp reads the length of a from both buffers. The pixel
// format is not compared, so this suits images of one format.
bool sameBytes(image::ImageData const& a, image::ImageData const& b) {
    return a.getWidth() == b.getWidth() && a.getHeight() == b.getHeight() &&
           std::memcmp(a.getConstBuffer(), b.getConstBuffer(), a.getLength()) == 0;
}

class PolylineLabelBuilderTest : public GeometryFixture {
protected:
    void SetUp() override {
        GeometryFixture::SetUp();
        // A skip or fatal failure in the base SetUp only leaves that function. Without this check
        // start() would still run on a fixture that is not ready.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        start();
    }
};

// An empty text gives the same result with and without a format. The images are compared by
// pointer, so a new image with equal pixels would fail.
TEST_F(PolylineLabelBuilderTest, EmptyTextWithoutIconGivesTheEmptyResult) {
    for (auto const& style : {LabelStyleData{}, styleWith({14})}) {
        auto const result = PolylineLabelBuilder::MakeLabelStyle(view_, "", style);
        EXPECT_EQ(result.horizontalImage, PolylineLabelBuilder::_GetNullImage());
        EXPECT_EQ(result.verticalImage, PolylineLabelBuilder::_GetNullImage());
        EXPECT_EQ(result.emptyValue, 0.5f);
        ASSERT_EQ(result.horizontalChunks.size(), 1u);
        // Half extents of 2 around a center of 2 make the chunk run from 0 to 4 on both axes,
        // wider than the null image, which has a width of 2.
        EXPECT_EQ(result.horizontalChunks[0].halfWidth, 2.0f);
        EXPECT_EQ(result.horizontalChunks[0].halfHeight, 2.0f);
        EXPECT_EQ(result.horizontalChunks[0].centerX, 2.0f);
        EXPECT_EQ(result.horizontalChunks[0].centerY, 2.0f);
        EXPECT_EQ(result.horizontalChunks[0].horizontalOffset, 0.0f);
        EXPECT_TRUE(result.verticalChunks.empty());
        EXPECT_EQ(result.horizontalSize.width, 0u);
    }
    // Text without a format counts as no text.
    auto const noFormat = PolylineLabelBuilder::MakeLabelStyle(view_, "Main Street", LabelStyleData{});
    EXPECT_EQ(noFormat.emptyValue, 0.5f);
    // The shared image is drawn, so it is transparent.
    auto const& null = *PolylineLabelBuilder::_GetNullImage();
    EXPECT_EQ(null.getWidth(), 2u);
    EXPECT_EQ(paintedBox(null, 0, 0, 2, 2).width(), 0);
}

// The frame adds 2 pixels on each side: a 20 x 10 icon gives atlases of 20 + 4 = 24 by 10 + 4 =
// 14, with the paint starting at column 2 and row 2.
TEST_F(PolylineLabelBuilderTest, IconWithoutTextIsFramedByTwoPixels) {
    LabelStyleData style;
    style.icon.image = std::make_shared<image::ImageData>(20u, 10u, image::PixelFormat::RGBA8888);
    style.icon.image->fillColor(image::Color(0xFF0000FFu));
    style.scale = 1.25f;
    auto const result = PolylineLabelBuilder::MakeLabelStyle(view_, "", style);
    EXPECT_EQ(result.emptyValue, 0.0f);
    EXPECT_EQ(result.scale, 1.25f);
    for (auto const* atlas : {result.horizontalImage.get(), result.verticalImage.get()}) {
        ASSERT_NE(atlas, nullptr);
        EXPECT_EQ(atlas->getWidth(), 24u);
        EXPECT_EQ(atlas->getHeight(), 14u);
        auto const painted = paintedBox(*atlas, 0, 0, 24, 14);
        EXPECT_EQ(painted.minX, 2);
        EXPECT_EQ(painted.minY, 2);
        EXPECT_EQ(painted.width(), 20);
        EXPECT_EQ(painted.height(), 10);
    }
    ASSERT_EQ(result.horizontalChunks.size(), 1u);
    ASSERT_EQ(result.verticalChunks.size(), 1u);
    // The width leaves the frame out, 20 / 2 = 10, while the height takes it in, (10 + 4) / 2 = 7.
    EXPECT_EQ(result.horizontalChunks[0].halfWidth, 10.0f);
    EXPECT_EQ(result.horizontalChunks[0].halfHeight, 7.0f);
    EXPECT_EQ(result.horizontalChunks[0].radius, 10.0f);
    // The style sets no transitions, so the result must carry the pair the manager returns for a
    // default argument.
    auto const expected = geometry->getLabelManager()->getIconTransition({});
    EXPECT_EQ(result.iconTransitions.entrance, expected.first);
    EXPECT_EQ(result.iconTransitions.exit, expected.second);
}

TEST_F(PolylineLabelBuilderTest, VerticalAtlasStandsLettersUpAndLaysPunctuationSideways) {
    auto const style = styleWith({20});
    auto const result = PolylineLabelBuilder::MakeLabelStyle(view_, "A-B", style);
    ASSERT_EQ(result.horizontalChunks.size(), 3u);
    ASSERT_EQ(result.verticalChunks.size(), 3u);
    auto const& h = result.horizontalChunks;
    auto const& v = result.verticalChunks;
    auto const& hImage = *result.horizontalImage;
    auto const& vImage = *result.verticalImage;
    // Each atlas is checked in the direction its text runs: width for the horizontal one, height
    // for the vertical one.
    EXPECT_EQ(hImage.getWidth(), result.horizontalSize.width);
    EXPECT_EQ(vImage.getHeight(), result.verticalSize.height);

    // The hyphen's vertical extent is its width + 1.
    EXPECT_EQ(v[1].halfHeight * 2.0f, h[1].halfWidth * 2.0f + 1.0f);
    // Glyphs follow each other in both atlases.
    EXPECT_EQ(h[1].centerX - h[1].halfWidth, h[0].centerX + h[0].halfWidth);
    EXPECT_EQ(v[1].centerY - v[1].halfHeight, v[0].centerY + v[0].halfHeight);

    // Cuts the atlas by the chunk's extent along the text and takes all of the other axis, so the
    // glyph is found wherever it sits across the line. A chunk from 10 to 22 looks at columns 10
    // to 21.
    auto const glyphIn = [](image::ImageData const& image, PolylineLabelChunkData const& c, bool vertical) {
        if (vertical) {
            return paintedBox(image, 0, static_cast<int>(c.centerY - c.halfHeight), static_cast<int>(image.getWidth()),
                              static_cast<int>(c.centerY + c.halfHeight));
        }
        return paintedBox(image, static_cast<int>(c.centerX - c.halfWidth), 0,
                          static_cast<int>(c.centerX + c.halfWidth), static_cast<int>(image.getHeight()));
    };
    auto const a = glyphIn(hImage, h[0], false);
    auto const b = glyphIn(hImage, h[2], false);
    auto const hyphen = glyphIn(hImage, h[1], false);
    auto const va = glyphIn(vImage, v[0], true);
    auto const vb = glyphIn(vImage, v[2], true);
    auto const vHyphen = glyphIn(vImage, v[1], true);
    // Upright letters keep their shape; the hyphen, wide and flat along the
    // line, stands tall across it.
    EXPECT_EQ(va.width(), a.width());
    EXPECT_EQ(va.height(), a.height());
    EXPECT_EQ(vb.width(), b.width());
    EXPECT_EQ(vb.height(), b.height());
    // A hyphen as tall as it is wide would pass the next two checks without being turned, so its
    // shape is made sure of first.
    ASSERT_GT(hyphen.width(), hyphen.height());
    EXPECT_EQ(vHyphen.width(), hyphen.height());
    EXPECT_EQ(vHyphen.height(), hyphen.width());
    // The vertical steps are the stroke, the horizontal ones each glyph's
    // left bearing.
    EXPECT_EQ(result.verticalOffsetSum, 0.0f);
}

TEST_F(PolylineLabelBuilderTest, TextAlwaysRendersInTheDefaultFont) {
    // The serif font has to load under the name the style uses. Only then do equal images show
    // that the name is passed over, not that the font was missing.
    ASSERT_TRUE(fonts->loadFontFromMemory(
        "Serif Bold", fileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf")));
    auto plain = styleWith({18});
    auto serif = styleWith({18});
    serif.text.formats[0].fontName = "Serif Bold";
    auto const a = PolylineLabelBuilder::MakeLabelStyle(view_, "Harbour Road", plain);
    auto const b = PolylineLabelBuilder::MakeLabelStyle(view_, "Harbour Road", serif);
    EXPECT_TRUE(sameBytes(*a.horizontalImage, *b.horizontalImage));
    EXPECT_TRUE(sameBytes(*a.verticalImage, *b.verticalImage));
}

// Size 28 is reached in three ways: directly, as 14 with an aspect ratio of 2, and as 14 with a
// font scale of 2.
TEST_F(PolylineLabelBuilderTest, GlyphSizeFollowsFontScaleAndAspectRatio) {
    auto const big = PolylineLabelBuilder::MakeLabelStyle(view_, "Quay", styleWith({28}));
    auto wide = styleWith({14});
    wide.text.formats[0].aspectRatio = 2.0f;
    auto const byAspect = PolylineLabelBuilder::MakeLabelStyle(view_, "Quay", wide);
    // The scale is held by the label manager and not by the style, so it must be back at 1 before
    // the small reference is made.
    geometry->getLabelManager()->setFontScale(2.0f);
    auto const byScale = PolylineLabelBuilder::MakeLabelStyle(view_, "Quay", styleWith({14}));
    geometry->getLabelManager()->setFontScale(1.0f);
    auto const small = PolylineLabelBuilder::MakeLabelStyle(view_, "Quay", styleWith({14}));
    for (auto const* other : {&byAspect, &byScale}) {
        EXPECT_TRUE(sameBytes(*big.horizontalImage, *other->horizontalImage));
    }
    // If size had no effect at all, the equalities above would hold too; this comparison rules
    // that out.
    EXPECT_LT(small.horizontalImage->getWidth(), big.horizontalImage->getWidth());
}

// A scale or aspect ratio that is no number, below zero or past any font
// size gives glyphs of no size the font can draw: images no larger than the
// text's at its own size, not an undefined glyph size.
TEST_F(PolylineLabelBuilderTest, HostileScalesAndAspectRatiosGiveNoLargerImages) {
    auto const plain = PolylineLabelBuilder::MakeLabelStyle(view_, "Quay", styleWith({14}));
    float const inf = std::numeric_limits<float>::infinity();
    float const nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        char const* name;
        float scale;
        float aspectRatio;
    };
    // Each case bends one factor and leaves the other at 1, so the traced name tells which of them
    // failed.
    for (auto const& c : {Case{"aspect NaN", 1.0f, nan}, Case{"aspect infinite", 1.0f, inf},
                          Case{"aspect minus infinity", 1.0f, -inf}, Case{"aspect huge", 1.0f, 1e30f},
                          Case{"scale NaN", nan, 1.0f}, Case{"scale infinite", inf, 1.0f},
                          Case{"scale below zero", -2.0f, 1.0f}}) {
        SCOPED_TRACE(c.name);
        auto style = styleWith({14});
        style.text.formats[0].aspectRatio = c.aspectRatio;
        geometry->getLabelManager()->setFontScale(c.scale);
        auto const result = PolylineLabelBuilder::MakeLabelStyle(view_, "Quay", style);
        // Reset ahead of the assertions, because a failing ASSERT leaves the test at once and the
        // manager would keep the case's scale.
        geometry->getLabelManager()->setFontScale(1.0f);
        ASSERT_NE(result.horizontalImage, nullptr);
        ASSERT_NE(result.verticalImage, nullptr);
        // Smaller images pass as well, so these limits do not settle what is drawn in place of the
        // text.
        EXPECT_LE(result.horizontalImage->getWidth(), plain.horizontalImage->getWidth());
        EXPECT_LE(result.horizontalImage->getHeight(), plain.horizontalImage->getHeight());
        EXPECT_LE(result.verticalImage->getWidth(), plain.verticalImage->getWidth());
        EXPECT_LE(result.verticalImage->getHeight(), plain.verticalImage->getHeight());
    }
}

TEST_F(PolylineLabelBuilderTest, AnOutlineWiderThanATextFieldTakesIsDrawnAtTheWidestOne) {
    auto widest = styleWith({14});
    widest.text.formats[0].stroke = geometry::font::kMaxTextStroke;
    auto const expected = PolylineLabelBuilder::MakeLabelStyle(view_, "Quay", widest);
    ASSERT_NE(expected.horizontalImage, nullptr);
    // The values run from one past the limit to the edges of 32 bits. 0xFFFFFFFF reads as -1 in a
    // signed int, so taking the smaller value after such a cast would let it slip under the limit.
    for (std::uint32_t const stroke : {geometry::font::kMaxTextStroke + 1, 1000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(stroke);
        auto style = styleWith({14});
        style.text.formats[0].stroke = stroke;
        auto const result = PolylineLabelBuilder::MakeLabelStyle(view_, "Quay", style);
        ASSERT_NE(result.horizontalImage, nullptr);
        ASSERT_NE(result.verticalImage, nullptr);
        EXPECT_EQ(result.horizontalImage->getWidth(), expected.horizontalImage->getWidth());
        EXPECT_EQ(result.horizontalImage->getHeight(), expected.horizontalImage->getHeight());
        EXPECT_EQ(result.verticalImage->getHeight(), expected.verticalImage->getHeight());
        EXPECT_EQ(result.horizontalOffsetSum, expected.horizontalOffsetSum);
    }
}

TEST_F(PolylineLabelBuilderTest, ReverseSetIsExactlyTheSidewaysCharacters) {
    std::set<wchar_t> const expected{L'(', L')', L'!', L'?', L'~', L':', L';', L'&', L'<', L'>', L'-',
                                     L'{', L'}', L'[', L']', L'/', L'\'', L'"', L'\u2190', L'\u2192', L' '};
    // The whole set is compared, so a character added or dropped fails here. The full stop below
    // is a punctuation mark that is not in it.
    EXPECT_EQ(PolylineLabelBuilder::GetReverseCharSet(), expected);
    EXPECT_TRUE(PolylineLabelBuilder::IsReverse(L' '));
    EXPECT_FALSE(PolylineLabelBuilder::IsReverse(L'A'));
    EXPECT_FALSE(PolylineLabelBuilder::IsReverse(L'.'));
}

TEST_F(PolylineLabelBuilderTest, GlyphOutsideItsAtlasFallsBackToOneSpace) {
    // A lone combining mark measures narrower than its own bearing, so its
    // copy would leave the atlas.
    auto const style = styleWith({14});
    auto const space = PolylineLabelBuilder::MakeLabelStyle(view_, " ", style);
    // The two escaped bytes are U+0301 in UTF-8, a combining acute accent, so the text has five
    // characters. One chunk in the result shows that the whole text gives way, not just the mark.
    auto const result = PolylineLabelBuilder::MakeLabelStyle(view_, "Cafe\xCC\x81", style);
    ASSERT_EQ(result.horizontalChunks.size(), 1u);
    EXPECT_EQ(result.verticalChunks.size(), 1u);
    // A lone space still counts as text, unlike the empty text, whose value is 0.5.
    EXPECT_EQ(result.emptyValue, 0.0f);
    EXPECT_TRUE(sameBytes(*result.horizontalImage, *space.horizontalImage));
    EXPECT_TRUE(sameBytes(*result.verticalImage, *space.verticalImage));
}

TEST_F(PolylineLabelBuilderTest, MalformedTextThrows) {
    // 0xC3 opens a two-byte UTF-8 sequence and must be followed by a byte from 0x80 to 0xBF; the
    // parenthesis is 0x28. Types derived from std::logic_error are accepted too.
    EXPECT_THROW(PolylineLabelBuilder::MakeLabelStyle(view_, "\xC3(", styleWith({14})), std::logic_error);
}

TEST_F(PolylineLabelBuilderTest, BuildLabelLaysTheLabelOnItsLineAndBindsTheStyle) {
    geometry::label::PolylineLabelData data;
    data.data.name = "Main Street";
    data.data.dimmed = true;
    data.text = "Main Street";
    data.line = {{0, 0, 0, 0}, {400, 0, 0, 0}};
    auto style = styleWith({16});
    style.scale = 1.5f;
    auto const label = PolylineLabelBuilder::BuildLabel(view_, data, style);
    ASSERT_NE(label, nullptr);
    // The label sits at the middle of its line, 400 / 2 = 200.
    EXPECT_EQ(label->getPosition().x, 200.0);
    EXPECT_EQ(label->getData().name, "Main Street");
    EXPECT_TRUE(label->getIcon().getDimmed());
    EXPECT_EQ(label->getIcon().getAlpha(), 1.0f);
    EXPECT_EQ(label->getIcon().getTransformData().info.orientation, geometry::label::OrientationMethod::Screen);
    // One glyph for each character, the space included: 4 + 1 + 6 = 11.
    EXPECT_EQ(label->getIcon().getCount(), 11);
    // The label's scale is the style's scale times the density ratio, not the style's scale alone.
    EXPECT_EQ(label->getScale(), 1.5f * info_.densityRatio);
    EXPECT_NE(label->peekTransitionLabel(), nullptr);
    // One remaining point makes no line, so the build must throw instead of placing a label there.
    data.line.pop_back();
    EXPECT_THROW(PolylineLabelBuilder::BuildLabel(view_, data, style), std::out_of_range);
}

using PolylineLabelBuilderConcurrency = PolylineLabelBuilderTest;

// Builders on several threads meet one transparent placeholder.
TEST_F(PolylineLabelBuilderConcurrency, WorkersShareOneNullImage) {
    // Both vectors get their full size before the threads start, and each worker writes only to
    // its own index, so no lock is needed. They are read after the joins.
    std::vector<std::shared_ptr<image::ImageData>> seen(6);
    std::vector<std::size_t> glyphs(6);
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // The index is captured by value because the loop moves on while the worker runs.
        workers.emplace_back([&, i] {
            seen[i] = PolylineLabelBuilder::MakeLabelStyle(view_, "", LabelStyleData{}).horizontalImage;
            // A real text next to the empty one has the threads laying out glyphs at the same
            // time.
            glyphs[i] = PolylineLabelBuilder::MakeLabelStyle(view_, "Ring Road", styleWith({14})).horizontalChunks.size();
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i], seen[0]);
        // "Ring Road" has 4 + 1 + 4 = 9 characters, and the space has a chunk of its own.
        EXPECT_EQ(glyphs[i], 9u);
    }
    EXPECT_EQ(paintedBox(*seen[0], 0, 0, 2, 2).width(), 0);
}

}  // namespace
}  // namespace varmo::test::label
