#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "varmo/platform/Image.h"
#include "varmo/platform/PlatformCaps.h"
#include "varmo/platform/Screen.h"

namespace varmo::platform {
namespace {

TEST(Image, KeepsPixelsSizeAndScale) {
    std::vector<std::uint8_t> pixels(3 * 2 * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<std::uint8_t>(i);
    }
    ImagePtr const image = Image::fromPixels(3, 2, pixels, 2.0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width(), 3);
    EXPECT_EQ(image->height(), 2);
    EXPECT_EQ(image->scale(), 2.0);
    EXPECT_EQ(image->size(), (Size{1.5, 1.0}));
    EXPECT_EQ(image->pixels(), pixels);
}

TEST(Image, RefusesInconsistentValues) {
    double const nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int width;
        int height;
        std::size_t bytes;
        double scale;
    } const cases[] = {
        {2, 2, 15, 1.0},
        {2, 2, 17, 1.0},
        {0, 2, 0, 1.0},
        {2, -1, 0, 1.0},
        {2, 2, 16, 0.0},
        {2, 2, 16, -1.0},
        {2, 2, 16, nan},
        // The product overflows 32 bits: a 32-bit check would accept 0 bytes.
        {65536, 16384, 0, 1.0},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(Image::fromPixels(c.width, c.height, std::vector<std::uint8_t>(c.bytes), c.scale), nullptr)
            << c.width << "x" << c.height << " bytes " << c.bytes << " scale " << c.scale;
    }
}

class ScreenTest : public ::testing::Test {
protected:
    void TearDown() override { Screen::setMain(Screen{}); }
};

TEST_F(ScreenTest, DefaultsAndImpossibleValues) {
    EXPECT_EQ(Screen::main(), (Screen{1.0, 60, 0.0}));

    Screen::setMain(Screen{2.0, 120, 401.0});
    EXPECT_EQ(Screen::main(), (Screen{2.0, 120, 401.0}));

    double const inf = std::numeric_limits<double>::infinity();
    struct Case {
        Screen given;
        Screen stored;
    } const cases[] = {
        {{0.0, 0, -1.0}, {1.0, 60, 0.0}},
        {{-2.0, -30, inf}, {1.0, 60, 0.0}},
        {{std::nan(""), 144, std::nan("")}, {1.0, 144, 0.0}},
    };
    for (auto const& c : cases) {
        Screen::setMain(c.given);
        Screen const stored = Screen::main();
        EXPECT_EQ(stored, c.stored) << stored.scale << " " << stored.maximumFramesPerSecond << " "
                                    << stored.pixelsPerInch;
    }
}

TEST(PlatformCapsTest, LinuxOffersEverythingAndTestsCanTakeItAway) {
    EXPECT_EQ(PlatformCaps::current(), (PlatformCaps{true, true, true}));
    PlatformCaps::setCurrent(PlatformCaps{false, true, false});
    EXPECT_FALSE(PlatformCaps::current().displayLink);
    EXPECT_FALSE(PlatformCaps::current().indirectRecognizers);
    PlatformCaps::setCurrent(PlatformCaps{});
    EXPECT_EQ(PlatformCaps::current(), (PlatformCaps{true, true, true}));
}

}  // namespace
}  // namespace varmo::platform
