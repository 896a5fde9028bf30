#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "varmo/image/ImageData.h"

namespace {

using varmo::image::Color;
using varmo::image::ImageData;
using varmo::image::ImageFormat;
using varmo::image::ImageHeader;
using varmo::image::PixelFormat;
using varmo::test::LogCapture;
using Point = ImageData::Point;
using Rect = ImageData::Rectangle;
using V4 = varmo::math::algebra::Vector4T<float, float>;
using Bytes = std::vector<unsigned char>;

constexpr unsigned char kSentinel = 0xAB;

// A bitmap whose every byte, padding included, starts as the sentinel.
ImageData makeFilled(unsigned int w, unsigned int h, PixelFormat format, unsigned char byte = kSentinel) {
    ImageData image(w, h, format);
    std::memset(image.getBuffer(), byte, image.getLength());
    return image;
}

Bytes pixelOf(ImageData const& image, int x, int y) {
    const unsigned char* p = image.getConstBuffer() +
                             static_cast<std::size_t>(y) * image.getLineByteLength() +
                             x * image.getPixelSize();
    return Bytes(p, p + image.getPixelSize());
}

void setPixel(ImageData& image, int x, int y, Bytes const& bytes) {
    std::memcpy(image.getBuffer() + static_cast<std::size_t>(y) * image.getLineByteLength() +
                    x * image.getPixelSize(),
                bytes.data(), bytes.size());
}

Bytes allBytes(ImageData const& image) {
    return Bytes(image.getConstBuffer(), image.getConstBuffer() + image.getLength());
}

void expectThrowsWith(const char* message, auto&& op) {
    try {
        op();
        ADD_FAILURE() << "no exception";
    } catch (std::logic_error const& e) {
        EXPECT_STREQ(e.what(), message);
    }
}

TEST(ImageData, GeometryPadsRowsToFourBytes) {
    struct Case {
        unsigned int w, h;
        PixelFormat format;
        unsigned int pixelSize, line, length;
    };
    Case const cases[] = {
        {3, 2, PixelFormat::RGB888, 3, 12, 24},  {5, 1, PixelFormat::Gray, 1, 8, 8},
        {2, 2, PixelFormat::RGBA8888, 4, 8, 16}, {1, 3, PixelFormat::GrayAlpha, 2, 4, 12},
        {3, 1, PixelFormat::RGB565, 2, 8, 8},    {2, 1, PixelFormat::RGBA4444, 2, 4, 4},
        {7, 2, PixelFormat::Depth16, 2, 16, 32}, {4, 4, PixelFormat::Stencil8, 1, 4, 16},
        {1, 1, PixelFormat::RGB888, 3, 4, 4},    {0, 5, PixelFormat::RGBA8888, 4, 0, 0},
        {5, 0, PixelFormat::RGBA8888, 4, 20, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " format " << static_cast<int>(c.format));
        ImageData const image(c.w, c.h, c.format);
        EXPECT_EQ(image.getWidth(), c.w);
        EXPECT_EQ(image.getHeight(), c.h);
        EXPECT_EQ(image.getSize(), ImageData::Size(c.w, c.h));
        EXPECT_EQ(image.getPixelFormat(), c.format);
        EXPECT_EQ(image.getPixelSize(), c.pixelSize);
        EXPECT_EQ(image.getLineByteLength(), c.line);
        EXPECT_EQ(image.getLength(), c.length);
        EXPECT_NE(image.getConstBuffer(), nullptr);
    }

    ImageData const fromSize(ImageData::Size(3u, 2u), PixelFormat::RGB888);
    EXPECT_EQ(fromSize.getLength(), 24u);
    // The header's image format plays no part.
    ImageData const fromHeader(ImageHeader(5, 1, PixelFormat::Gray, ImageFormat::JPEG));
    EXPECT_EQ(fromHeader.getLineByteLength(), 8u);
    EXPECT_EQ(fromHeader.getPixelFormat(), PixelFormat::Gray);
}

TEST(ImageData, RefusesFormatsOutsideOneToEight) {
    for (auto raw : {0u, 9u, 10u, 11u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(raw);
        expectThrowsWith("invalid image data pixel format",
                         [&] { ImageData(2, 2, static_cast<PixelFormat>(raw)); });
    }
    // The texture-only depth formats are not bitmap formats.
    expectThrowsWith("invalid image data pixel format",
                     [] { ImageData(1, 1, PixelFormat::Depth24Stencil8); });
    expectThrowsWith("invalid image data pixel format",
                     [] { ImageData(ImageHeader(1, 1, PixelFormat::Unknown, ImageFormat::PNG)); });
}

TEST(ImageData, RefusesSizesWhoseLengthWouldWrap) {
    struct Case {
        unsigned int w, h;
        PixelFormat format;
    };
    Case const cases[] = {
        // 2^16 x (2^16 + 1) RGBA is 2^34 + 2^18 bytes: 2^18 in 32 bits.
        {65536, 65537, PixelFormat::RGBA8888},
        // One row of 2^34 bytes, even with no rows.
        {0xFFFFFFFFu, 0, PixelFormat::RGBA8888},
        {0xFFFFFFFFu, 0xFFFFFFFFu, PixelFormat::Gray},
        // Just past the cap.
        {16384, 16385, PixelFormat::RGBA8888},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        LogCapture log;
        EXPECT_THROW(ImageData(c.w, c.h, c.format), std::length_error);
        EXPECT_THROW(ImageData(ImageHeader(c.w, c.h, c.format, ImageFormat::PNG)), std::length_error);
        EXPECT_TRUE(log.contains("more than 1073741824"));
    }
    // Adopting a buffer for such a size fails before the buffer is taken.
    auto* pixels = new unsigned char[16];
    bool adopted = false;
    try {
        ImageData const image(65536, 65537, PixelFormat::RGBA8888, pixels, false);
        adopted = true;  // `image` frees the buffer
        ADD_FAILURE() << "the buffer was adopted";
    } catch (std::length_error const&) {
    }
    if (!adopted) {
        delete[] pixels;
    }
}

TEST(ImageData, PixelConstructorCopiesOrAdopts) {
    auto* pixels = new unsigned char[24];
    for (int i = 0; i < 24; ++i) {
        pixels[i] = static_cast<unsigned char>(i);
    }
    ImageData const copied(3, 2, PixelFormat::RGB888, pixels, true);
    EXPECT_NE(copied.getConstBuffer(), pixels);
    EXPECT_EQ(allBytes(copied), Bytes(pixels, pixels + 24));

    ImageData const adopted(3, 2, PixelFormat::RGB888, pixels, false);
    EXPECT_EQ(adopted.getConstBuffer(), pixels);  // freed by `adopted`

    ImageData const deep(copied);
    EXPECT_NE(deep.getConstBuffer(), copied.getConstBuffer());
    EXPECT_EQ(allBytes(deep), allBytes(copied));
    EXPECT_EQ(deep.getLineByteLength(), 12u);
    EXPECT_EQ(deep.getPixelFormat(), PixelFormat::RGB888);
}

// A borrowing bitmap writes into the caller's storage, leaves it to the
// caller, and refuses storage shorter than its padded rows.
TEST(ImageData, BorrowingBitmapLeavesThePixelsToTheCaller) {
    std::vector<unsigned char> storage(24, 0);
    {
        auto const bitmap = ImageData::Borrowing(3, 2, PixelFormat::RGB888, storage.data(), storage.size());
        EXPECT_EQ(bitmap->getBuffer(), storage.data());
        bitmap->setColor(Point(2, 1), Color(0x010203FFu));
        ImageData const copy(*bitmap);
        EXPECT_NE(copy.getConstBuffer(), storage.data()) << "a copy owns its pixels";
        EXPECT_EQ(allBytes(copy), Bytes(storage.begin(), storage.end()));
    }
    // Still the caller's after the bitmap went (a second free would show
    // under the sanitizers).
    EXPECT_EQ(Bytes(storage.begin() + 18, storage.begin() + 21), Bytes({1, 2, 3}));
    EXPECT_THROW(ImageData::Borrowing(3, 2, PixelFormat::RGB888, storage.data(), 23), std::length_error)
        << "rows of 12 bytes, not 9";
    EXPECT_THROW(ImageData::Borrowing(3, 2, PixelFormat::RGB888, nullptr, 24), std::length_error);
    EXPECT_THROW(ImageData::Borrowing(3, 2, PixelFormat::Unknown, storage.data(), 24), std::logic_error);
}

TEST(ImageData, DrawAndOverlayBlendNumbers) {
    struct Case {
        const char* name;
        Bytes dst, src, drawn, overlaid;
    };
    Case const cases[] = {
        {"opaque source replaces",
         {10, 20, 30, 40},
         {200, 150, 100, 255},
         {200, 150, 100, 255},
         {200, 150, 100, 255}},
        {"transparent source keeps",
         {10, 20, 30, 40},
         {200, 150, 100, 0},
         {10, 20, 30, 40},
         {10, 20, 30, 40}},
        // rgb: trunc(d * 55/255 + s * 200/255); alpha trunc(100 * 55/255 + 200) = 221,
        // overlaid min(100 + 200, 255).
        {"alpha 200 over 100", {10, 20, 30, 100}, {250, 120, 0, 200}, {198, 98, 6, 221}, {198, 98, 6, 255}},
        {"small alphas add", {0, 0, 0, 50}, {255, 255, 255, 60}, {60, 60, 60, 98}, {60, 60, 60, 110}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ImageData src(1, 1, PixelFormat::RGBA8888);
        setPixel(src, 0, 0, c.src);

        ImageData drawn(1, 1, PixelFormat::RGBA8888);
        setPixel(drawn, 0, 0, c.dst);
        drawn.drawBitmap(src);
        EXPECT_EQ(pixelOf(drawn, 0, 0), c.drawn);

        ImageData overlaid(1, 1, PixelFormat::RGBA8888);
        setPixel(overlaid, 0, 0, c.dst);
        overlaid.overlayBitmap(src, Point(0, 0));
        EXPECT_EQ(pixelOf(overlaid, 0, 0), c.overlaid);
    }
}

TEST(ImageData, DrawMapsTheRectangleOntoThePoint) {
    ImageData src = makeFilled(3, 2, PixelFormat::RGBA8888, 0);
    setPixel(src, 2, 1, {9, 8, 7, 255});
    ImageData dst = makeFilled(4, 4, PixelFormat::RGBA8888);

    dst.drawBitmap(src, Rect(2, 1, 1, 1), Point(3, 0));
    Bytes expected = allBytes(makeFilled(4, 4, PixelFormat::RGBA8888));
    std::memcpy(expected.data() + 3 * 4, "\x09\x08\x07\xFF", 4);
    EXPECT_EQ(allBytes(dst), expected);

    dst.overlayBitmap(src, Rect(1, 1, 2, 1), Point(0, 3));
    EXPECT_EQ(pixelOf(dst, 1, 3), Bytes({9, 8, 7, 255}));
    EXPECT_EQ(pixelOf(dst, 0, 3), Bytes(4, kSentinel));  // a transparent source pixel changes nothing
    EXPECT_EQ(pixelOf(dst, 2, 3), Bytes(4, kSentinel));
}

TEST(ImageData, BlendsNeedRgbaOnBothSides) {
    ImageData rgb = makeFilled(2, 2, PixelFormat::RGB888, 0);
    ImageData rgba = makeFilled(2, 2, PixelFormat::RGBA8888, 0xFF);
    Bytes const before = allBytes(rgba);
    rgba.drawBitmap(rgb);
    rgba.overlayBitmap(rgb, Point(0, 0));
    EXPECT_EQ(allBytes(rgba), before);

    ImageData const src = makeFilled(2, 2, PixelFormat::RGBA8888, 0xFF);
    Bytes const rgbBefore = allBytes(rgb);
    rgb.drawBitmap(src);
    rgb.overlayBitmap(src, Point(0, 0));
    EXPECT_EQ(allBytes(rgb), rgbBefore);
}

// Every copy and blend must stay inside both bitmaps: the areas come from
// atlases and GUI documents. Nothing at all is written when either side is out.
TEST(ImageData, OutOfRangeAreasAreRefusedWhole) {
    struct Case {
        const char* name;
        Rect rect;
        Point point;
    };
    // A 4 x 3 source into a 5 x 4 target.
    Case const cases[] = {
        {"target right edge", Rect(0, 0, 4, 3), Point(2, 0)},
        {"target bottom edge", Rect(0, 0, 4, 3), Point(0, 2)},
        {"negative target", Rect(0, 0, 2, 2), Point(-1, 0)},
        {"negative target y", Rect(0, 0, 2, 2), Point(0, -1)},
        {"source rect past right", Rect(3, 0, 2, 1), Point(0, 0)},
        {"source rect past bottom", Rect(0, 2, 1, 2), Point(0, 0)},
        {"negative source rect", Rect(-1, 0, 2, 2), Point(0, 0)},
        {"negative width", Rect(2, 0, -2, 2), Point(0, 0)},
        {"negative height", Rect(0, 2, 2, -2), Point(0, 0)},
        {"huge width wraps in 32 bits", Rect(1, 0, 2147483647, 1), Point(0, 0)},
        {"huge point", Rect(0, 0, 1, 1), Point(2147483647, 0)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ImageData const src = makeFilled(4, 3, PixelFormat::RGBA8888, 0x11);
        ImageData dst = makeFilled(5, 4, PixelFormat::RGBA8888);
        Bytes const before = allBytes(dst);
        LogCapture log;

        dst.drawBitmap(src, c.rect, c.point);
        dst.overlayBitmap(src, c.rect, c.point);
        dst.fillBitmap(src, c.rect, c.point);
        EXPECT_EQ(allBytes(dst), before);
        EXPECT_EQ(log.count("refused"), 3u);
    }

    // The one-rectangle forms check the whole source against the target.
    ImageData const big = makeFilled(6, 2, PixelFormat::RGBA8888, 0xFF);
    ImageData dst = makeFilled(5, 4, PixelFormat::RGBA8888);
    Bytes const before = allBytes(dst);
    dst.drawBitmap(big);  // a 6-wide source never fits a 5-wide target
    dst.overlayBitmap(big, Point(0, 0));
    dst.fillBitmap(big);
    dst.fillBitmap(big, Point(0, 3));
    dst.fillBitmap(big, Rect(2, 0, 4, 3));  // rect past the source's bottom
    EXPECT_EQ(allBytes(dst), before);
    // An area that just fits is drawn.
    dst.drawBitmap(big, Rect(1, 0, 5, 2), Point(0, 2));
    EXPECT_EQ(pixelOf(dst, 4, 3), Bytes(4, 0xFF));
}

TEST(ImageData, DrawIntoFullBitmapAtOffsetDrawsNothing) {
    ImageData const src = makeFilled(10, 10, PixelFormat::RGBA8888, 0xFF);
    ImageData dst = makeFilled(10, 10, PixelFormat::RGBA8888, 0);
    dst.drawBitmap(src, Rect(0, 0, 10, 10), Point(1, 0));
    EXPECT_EQ(allBytes(dst), Bytes(400, 0));
    dst.drawBitmap(src, Rect(0, 0, 10, 10), Point(0, 0));
    EXPECT_EQ(allBytes(dst), Bytes(400, 0xFF));
}

TEST(ImageData, FillBitmapCopiesRowsOfOneFormat) {
    // Gray 3 x 3 has one padding byte per row; only pixels move.
    ImageData src(3, 3, PixelFormat::Gray);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            setPixel(src, x, y, {static_cast<unsigned char>(10 * y + x)});
        }
    }
    ImageData dst = makeFilled(5, 4, PixelFormat::Gray);
    dst.fillBitmap(src, Rect(1, 1, 2, 2), Point(3, 2));
    ImageData expected = makeFilled(5, 4, PixelFormat::Gray);
    setPixel(expected, 3, 2, {11});
    setPixel(expected, 4, 2, {12});
    setPixel(expected, 3, 3, {21});
    setPixel(expected, 4, 3, {22});
    EXPECT_EQ(allBytes(dst), allBytes(expected));

    dst.fillBitmap(src, Rect(0, 0, 1, 1));
    EXPECT_EQ(pixelOf(dst, 0, 0), Bytes{0});
    dst.fillBitmap(src, Point(0, 1));
    EXPECT_EQ(pixelOf(dst, 2, 3), Bytes{22});
    EXPECT_EQ(pixelOf(dst, 3, 3), Bytes{21});  // outside the copy: earlier value

    // Different formats: nothing.
    ImageData const stencil = makeFilled(3, 3, PixelFormat::Stencil8, 0);
    Bytes const before = allBytes(dst);
    dst.fillBitmap(stencil);
    EXPECT_EQ(allBytes(dst), before);

    // A bitmap copied onto itself with overlapping rows.
    ImageData row(4, 1, PixelFormat::Gray);
    std::memcpy(row.getBuffer(), "\x01\x02\x03\x04", 4);
    row.fillBitmap(row, Rect(0, 0, 3, 1), Point(1, 0));
    EXPECT_EQ(allBytes(row), Bytes({1, 1, 2, 3}));
}

TEST(ImageData, FillBitmapReverseWHTransposes) {
    ImageData row(3, 1, PixelFormat::RGB888);
    setPixel(row, 0, 0, {1, 1, 1});
    setPixel(row, 1, 0, {2, 2, 2});
    setPixel(row, 2, 0, {3, 3, 3});
    ImageData column = makeFilled(1, 3, PixelFormat::RGB888);
    column.fillBitmapReverseWH(row, Rect(0, 0, 3, 1), Point(0, 0));
    EXPECT_EQ(pixelOf(column, 0, 0), Bytes({1, 1, 1}));
    EXPECT_EQ(pixelOf(column, 0, 1), Bytes({2, 2, 2}));
    EXPECT_EQ(pixelOf(column, 0, 2), Bytes({3, 3, 3}));

    // A 3 x 2 area of a 4 x 3 source lands as 2 x 3 at (1, 1): (x, y) -> (1 + y - 1, 1 + x - 1).
    ImageData src(4, 3, PixelFormat::RGBA4444);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            setPixel(src, x, y, {static_cast<unsigned char>(x), static_cast<unsigned char>(y)});
        }
    }
    ImageData dst = makeFilled(3, 4, PixelFormat::RGBA4444);
    dst.fillBitmapReverseWH(src, Rect(1, 1, 3, 2), Point(1, 1));
    ImageData expected = makeFilled(3, 4, PixelFormat::RGBA4444);
    for (int y = 1; y < 3; ++y) {
        for (int x = 1; x < 4; ++x) {
            setPixel(expected, 1 + (y - 1), 1 + (x - 1),
                     {static_cast<unsigned char>(x), static_cast<unsigned char>(y)});
        }
    }
    EXPECT_EQ(allBytes(dst), allBytes(expected));

    // The transposed area must fit: 3 wide and 1 high becomes 1 wide and 3 high.
    LogCapture log;
    ImageData flat = makeFilled(3, 1, PixelFormat::RGB888);
    flat.fillBitmapReverseWH(row, Rect(0, 0, 3, 1), Point(0, 0));
    EXPECT_EQ(allBytes(flat), allBytes(makeFilled(3, 1, PixelFormat::RGB888)));
    column.fillBitmapReverseWH(row, Rect(1, 0, 3, 1), Point(0, 0));  // past the source
    column.fillBitmapReverseWH(row, Rect(0, 0, 3, 1), Point(0, 1));  // past the target
    EXPECT_EQ(pixelOf(column, 0, 1), Bytes({2, 2, 2}));
    EXPECT_EQ(log.count("fillBitmapReverseWH refused"), 3u);

    // Different formats: nothing.
    ImageData gray = makeFilled(1, 3, PixelFormat::Gray);
    gray.fillBitmapReverseWH(row, Rect(0, 0, 3, 1), Point(0, 0));
    EXPECT_EQ(allBytes(gray), allBytes(makeFilled(1, 3, PixelFormat::Gray)));
}

TEST(ImageData, FillColorPerFormat) {
    struct Case {
        PixelFormat format;
        Bytes pixel;
    };
    // 0x336699CC: grey (51*4897 + 102*9617 + 153*1868) >> 14 = 92; 565 of
    // (6, 25, 19) = 0x3333; 4444 of (3, 6, 9, 12) = 0x369C; both little-endian.
    Case const cases[] = {
        {PixelFormat::Gray, {92}},
        {PixelFormat::RGB888, {0x33, 0x66, 0x99}},
        {PixelFormat::RGBA8888, {0x33, 0x66, 0x99, 0xCC}},
        {PixelFormat::RGB565, {0x33, 0x33}},
        {PixelFormat::RGBA4444, {0x9C, 0x36}},
        {PixelFormat::Stencil8, {0xCC}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        ImageData image = makeFilled(3, 2, c.format);
        image.fillColor(Color(0x336699CCu));
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                EXPECT_EQ(pixelOf(image, x, y), c.pixel) << x << "," << y;
            }
            // The padding bytes stay as they were.
            unsigned int const rowEnd = 3 * image.getPixelSize();
            for (unsigned int i = rowEnd; i < image.getLineByteLength(); ++i) {
                EXPECT_EQ(image.getConstBuffer()[y * image.getLineByteLength() + i], kSentinel);
            }
        }
    }

    ImageData red = makeFilled(2, 1, PixelFormat::RGB565);
    red.fillColor(Color(0xFF0000FFu));
    EXPECT_EQ(pixelOf(red, 1, 0), Bytes({0x00, 0xF8}));

    for (PixelFormat format : {PixelFormat::GrayAlpha, PixelFormat::Depth16}) {
        ImageData image = makeFilled(2, 2, format);
        expectThrowsWith("Can't support a pixel format", [&] { image.fillColor(Color()); });
        // The format is refused whatever the rectangle.
        expectThrowsWith("Can't support a pixel format", [&] { image.fillColor(Color(), Rect(0, 0, 0, 0)); });
        expectThrowsWith("Can't support a pixel format", [&] { image.fillColor(Color(), Rect(5, 5, 9, 9)); });
    }
}

TEST(ImageData, FillColorRectangle) {
    ImageData image = makeFilled(4, 3, PixelFormat::RGBA8888);
    image.fillColor(Color(0x01020304u), Rect(1, 1, 3, 2));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            bool const inside = x >= 1 && y >= 1;
            EXPECT_EQ(pixelOf(image, x, y), inside ? Bytes({1, 2, 3, 4}) : Bytes(4, kSentinel))
                << x << "," << y;
        }
    }

    LogCapture log;
    Bytes const before = allBytes(image);
    for (Rect const& r : {Rect(2, 0, 3, 1), Rect(0, 2, 1, 2), Rect(-1, 0, 2, 2), Rect(0, 0, -1, 1),
                          Rect(2147483647, 0, 1, 1), Rect(1, 0, 2147483647, 1)}) {
        image.fillColor(Color(0u), r);
    }
    EXPECT_EQ(allBytes(image), before);
    EXPECT_EQ(log.count("fillColor refused"), 6u);
}

TEST(ImageData, SetColorWritesOnlyItsFormats) {
    ImageData gray = makeFilled(2, 2, PixelFormat::Gray);
    gray.setColor(Point(1, 1), static_cast<unsigned char>(7));
    EXPECT_EQ(pixelOf(gray, 1, 1), Bytes{7});
    gray.setColor(Point(0, 0), Color(0x11223344u));  // a colour on Gray: nothing
    gray.setColor(Point(0, 0), 0x11223344u);
    EXPECT_EQ(pixelOf(gray, 0, 0), Bytes{kSentinel});

    ImageData stencil = makeFilled(1, 1, PixelFormat::Stencil8);
    stencil.setColor(Point(0, 0), static_cast<unsigned char>(9));
    EXPECT_EQ(pixelOf(stencil, 0, 0), Bytes{9});

    ImageData rgba = makeFilled(2, 1, PixelFormat::RGBA8888);
    rgba.setColor(Point(0, 0), static_cast<unsigned char>(7));  // a byte on RGBA: nothing
    EXPECT_EQ(pixelOf(rgba, 0, 0), Bytes(4, kSentinel));
    rgba.setColor(Point(0, 0), Color(0x11223344u));
    rgba.setColor(Point(1, 0), 0x55667788u);
    EXPECT_EQ(allBytes(rgba), Bytes({0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));

    ImageData rgb = makeFilled(2, 1, PixelFormat::RGB888);
    rgb.setColor(Point(0, 0), Color(0x11223344u));
    EXPECT_EQ(allBytes(rgb),
              Bytes({0x11, 0x22, 0x33, kSentinel, kSentinel, kSentinel, kSentinel, kSentinel}));

    ImageData other = makeFilled(1, 1, PixelFormat::RGB565);
    other.setColor(Point(0, 0), Color(0u));
    EXPECT_EQ(allBytes(other), Bytes(4, kSentinel));
}

TEST(ImageData, PointOperationsRefusePointsOutside) {
    // 3 x 1 RGBA8888 and Gray: (3, 0) and (0, 1) would land past the end.
    for (Point const& p : {Point(3, 0), Point(0, 1), Point(-1, 0), Point(0, -1), Point(-2147483647 - 1, 0)}) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        LogCapture log;
        ImageData rgba = makeFilled(3, 1, PixelFormat::RGBA8888);
        ImageData gray = makeFilled(3, 1, PixelFormat::Gray);
        Bytes const rgbaBefore = allBytes(rgba);
        Bytes const grayBefore = allBytes(gray);
        rgba.setColor(p, Color(0u));
        rgba.setColorWithAlphaBlending(p, V4(1, 1, 1, 1));
        V4 const n = rgba.getNColor(p);
        gray.setColor(p, static_cast<unsigned char>(0));
        EXPECT_EQ(allBytes(rgba), rgbaBefore);
        EXPECT_EQ(allBytes(gray), grayBefore);
        EXPECT_EQ(n, V4(0, 0, 0, 0));
        EXPECT_EQ(log.count("refused"), 4u);
    }
}

TEST(ImageData, AlphaBlendingAndNormalisedReadOnlyOnRgba) {
    ImageData rgba(2, 1, PixelFormat::RGBA8888);
    setPixel(rgba, 1, 0, {0, 0, 255, 255});
    // Half red over opaque blue: 127, 0, 127 (trunc of 127.5) and alpha 1.
    rgba.setColorWithAlphaBlending(Point(1, 0), V4(1.0f, 0.0f, 0.0f, 0.5f));
    EXPECT_EQ(pixelOf(rgba, 1, 0), Bytes({127, 0, 127, 255}));
    V4 const n = rgba.getNColor(Point(1, 0));
    EXPECT_EQ(n.x, 127 * Color::Invert255());
    EXPECT_EQ(n.y, 0.0f);
    EXPECT_EQ(n.w, 255 * Color::Invert255());

    // Other formats: no access at all, even at the last pixel of a bitmap
    // without padding, where four bytes would run past the buffer.
    for (PixelFormat format :
         {PixelFormat::RGB888, PixelFormat::Gray, PixelFormat::RGB565, PixelFormat::GrayAlpha}) {
        SCOPED_TRACE(static_cast<int>(format));
        ImageData image = makeFilled(4, 1, format);
        Bytes const before = allBytes(image);
        image.setColorWithAlphaBlending(Point(3, 0), V4(1, 1, 1, 1));
        EXPECT_EQ(allBytes(image), before);
        EXPECT_EQ(image.getNColor(Point(3, 0)), V4(0, 0, 0, 0));
    }
}

}  // namespace
