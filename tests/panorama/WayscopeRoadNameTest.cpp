// Street-name labels of a panorama view on the real engine: made from the
// spots of a served panorama document when the sphere switches to it, shown
// once the scene manager has put the panorama in place, and hung in the
// scene in each spot's direction.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "panorama/PanoramaEngineSupport.h"
#include "support/ScopedTempDir.h"
#include "varmo/app/api/WayscopeRoadNameGuiManager.h"
#include "varmo/app/api/gui/WayscopeRoadNameGui.h"
#include "varmo/app/api/gui/builder/GuiComponentData.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/graphics/effect/EffectParameterType.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/image/ImageDecoder.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/panorama/PanoramaInfo.h"

namespace varmo::test::panorama {
namespace {

using app::api::WayscopeRoadNameGuiManager;
using Vector3 = scene::panorama::PanoramaInfo::Vector3;

class WayscopeRoadNameTest : public PanoramaEngineTest {
protected:
    void SetUp() override {
        PanoramaEngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        names = add<WayscopeRoadNameGuiManager>();
        serve("p3", {{"s0", 90.0, "East Road"}, {"s1", 200.0, "South Lane"}, {"s2", 300.0, "West Way"}});
    }

    std::vector<std::string> labels() const {
        std::vector<std::string> found;
        for (auto const& gui : names->getGuis()) {
            found.push_back(gui->getName() + " " + std::to_string(gui->getZOrder()) + " " + gui->getText());
        }
        return found;
    }
    int shown() const {
        int count = 0;
        for (auto const& gui : names->getGuis()) {
            count += gui->isShow() ? 1 : 0;
        }
        return count;
    }
    static std::array<float, 16> spriteMatrix(app::api::gui::WayscopeRoadNameGui const& gui) {
        std::array<float, 16> m{};
        unsigned char bytes[64] = {};
        std::uint32_t size = 0;
        auto const& renderable = gui.getPanelShape()->getMeshes().front()->getRenderables().front();
        if (renderable->tryGetParameter(::varmo::graphics::effect::EffectParameterType::SpriteMatrix, bytes, &size) &&
            size == sizeof(m)) {
            std::memcpy(m.data(), bytes, sizeof(m));
        }
        return m;
    }

    std::shared_ptr<WayscopeRoadNameGuiManager> names;
};

// A grey picture of a rectangle of an image as it shows over black.
struct Grey {
    int top = -1;  // of the rectangle in the image
    int width = 0;
    int height = 0;
    std::vector<double> values;
    double at(int x, int y) const { return values[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// The smallest rectangle holding every pixel that `inside` accepts, as a
// grey picture of `width` × `height` (its own size when zero), each value
// the mean of the pixels it covers.
Grey greyBox(image::ImageData const& image, bool (*inside)(unsigned char const*), int width = 0, int height = 0) {
    auto const pixel = [&](int x, int y) {
        return image.getConstBuffer() + std::size_t(y) * image.getLineByteLength() + std::size_t(x) * 4;
    };
    int x0 = int(image.getWidth());
    int y0 = int(image.getHeight());
    int x1 = -1;
    int y1 = -1;
    for (int y = 0; y < int(image.getHeight()); ++y) {
        for (int x = 0; x < int(image.getWidth()); ++x) {
            if (inside(pixel(x, y))) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
        }
    }
    Grey grey;
    if (x1 < x0) {
        return grey;
    }
    grey.top = y0;
    int const w = x1 - x0 + 1;
    int const h = y1 - y0 + 1;
    grey.width = width > 0 ? width : w;
    grey.height = height > 0 ? height : h;
    // The pixels that value i of n covers along an extent of `size` from `first`.
    auto const span = [](int first, int size, int i, int n) {
        int const begin = first + i * size / n;
        return std::make_pair(begin, std::max(first + (i + 1) * size / n, begin + 1));
    };
    for (int j = 0; j < grey.height; ++j) {
        auto const [top, bottom] = span(y0, h, j, grey.height);
        for (int i = 0; i < grey.width; ++i) {
            auto const [left, right] = span(x0, w, i, grey.width);
            double sum = 0.0;
            for (int y = top; y < bottom; ++y) {
                for (int x = left; x < right; ++x) {
                    auto const* p = pixel(x, y);
                    sum += p[0] * (p[3] / 255.0);
                }
            }
            grey.values.push_back(sum / ((bottom - top) * (right - left)));
        }
    }
    return grey;
}

// Squared difference of two pictures of one size, the second read turned
// over and/or mirrored.
double greyDistance(Grey const& a, Grey const& b, bool turnedOver, bool mirrored) {
    double d = 0.0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            double const e = a.at(x, y) - b.at(mirrored ? b.width - 1 - x : x, turnedOver ? b.height - 1 - y : y);
            d += e * e;
        }
    }
    return d;
}

std::shared_ptr<image::ImageData> readPng(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    base::container::ByteArray const array(bytes.data(), static_cast<unsigned>(bytes.size()), true);
    image::ImageDecoder const decoder;
    auto const header = decoder.decodeHeader(array, array.getLength());
    auto image = std::make_shared<image::ImageData>(header.width, header.height, image::PixelFormat::RGBA8888);
    return decoder.decode(image.get(), array, header.imageFormat, array.getLength()) ? image : nullptr;
}

TEST_F(WayscopeRoadNameTest, OneHiddenLabelPerSpotUntilThePanoramaIsInPlace) {
    auto const& layer = names->getLayer();
    EXPECT_EQ(layer->getId(), "wayscope_roadname_gui_manager_layer");
    EXPECT_EQ(layer->getZOrder(), 8000);
    EXPECT_EQ(WayscopeRoadNameGuiManager::Get(&engine(), view.get()), names);

    ASSERT_TRUE(switchTo("p3"));
    EXPECT_EQ(labels(), (std::vector<std::string>{"wayscope_roadname_0 20000 East Road",
                                                  "wayscope_roadname_1 19999 South Lane",
                                                  "wayscope_roadname_2 19998 West Way"}));
    for (auto const& gui : names->getGuis()) {
        EXPECT_EQ(gui->getLayer(), layer.get());
        EXPECT_FALSE(gui->isClickable());
    }
    // The spot at 90°: 40 east of the panorama and 12 below it.
    auto const& panorama = terrain->getCurrentPanoramaInfo();
    ASSERT_TRUE(panorama);
    auto const offset = names->getGuis().front()->getPanelShape()->getAbsolutePosition() - panorama->getPanoCoord();
    EXPECT_NEAR(offset.x, 40.0, 1e-6);
    EXPECT_NEAR(offset.y, 0.0, 1e-6);
    EXPECT_NEAR(offset.z, -12.0, 1e-6);

    ASSERT_TRUE(harness.frame());
    EXPECT_EQ(shown(), 0) << "hidden until the panorama is in place";
    EXPECT_TRUE(layer->getContentTiles().empty());
    ASSERT_TRUE(positioned());
    EXPECT_EQ(shown(), 3);
    EXPECT_EQ(layer->getContentTiles().size(), 3u);

    // Looking east from the panorama: the outlined text of the east spot's
    // label is drawn around where its point lands, over the empty sphere.
    look(-90.0, 0.0);
    ASSERT_TRUE(draw());
    auto const at = view->project2d(names->getGuis().front()->getPanelShape()->getAbsolutePosition());
    auto const frame = harness.readBack();
    ASSERT_TRUE(frame);
    int outline = 0;
    for (int y = int(at.y) - 40; y <= int(at.y) + 40; ++y) {
        for (int x = int(at.x) - 80; x <= int(at.x) + 80; ++x) {
            if (x < 0 || y < 0 || x >= int(frame->getWidth()) || y >= int(frame->getHeight())) {
                continue;
            }
            unsigned char const* p = frame->getBuffer() + std::size_t(y) * frame->getLineByteLength() + x * 4;
            outline += (p[0] > 200 && p[1] > 200 && p[2] > 200) ? 1 : 0;
        }
    }
    EXPECT_GT(outline, 20) << "around (" << at.x << ", " << at.y << ")";
}

TEST_F(WayscopeRoadNameTest, LabelsAreDarkTextOutlinedLightOnNoGround) {
    ASSERT_TRUE(switchTo("p3"));
    auto const& gui = *names->getGuis().front();
    auto const label = std::dynamic_pointer_cast<app::api::gui::builder::TextLabelData>(gui.getComponentData());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text, "East Road");
    EXPECT_EQ(label->format.size, 30u);
    EXPECT_EQ(label->format.color.getRGBAColor(), 0x222222FFu);
    EXPECT_EQ(label->format.stroke, 2u);
    EXPECT_EQ(label->format.strokeColor.getRGBAColor(), 0xDEDEDEFFu);
    EXPECT_EQ(label->format.backgroundColor.getRGBAColor(), 0xFFFFFF00u);
    EXPECT_EQ(label->padding.marginLeft, 10);
    EXPECT_EQ(label->padding.marginRight, 0);
    EXPECT_EQ(label->padding.marginTop, 10);
    EXPECT_EQ(label->padding.marginBottom, 10);
    EXPECT_EQ(label->alignment.vertical, app::api::gui::LayoutInfo::Vertical::Center);
    EXPECT_EQ(label->alignment.horizontal, app::api::gui::LayoutInfo::Horizontal::Center);
    ASSERT_TRUE(gui.getRootComponent());
    // The text drawn into the packed bitmap: wider than tall.
    ASSERT_TRUE(gui.getPackedBitmap());
    EXPECT_GT(gui.getPackedBitmap()->getWidth(), gui.getPackedBitmap()->getHeight());
}

TEST_F(WayscopeRoadNameTest, ASwitchAwayFromTheResultRemovesTheLabels) {
    ASSERT_TRUE(switchTo("p3"));
    ASSERT_TRUE(positioned());
    auto const first = names->getGuis();
    ASSERT_EQ(first.size(), 3u);

    // Still on the result's panorama: the labels are made anew, hidden.
    sendState(1);
    ASSERT_EQ(names->getGuis().size(), 3u);
    EXPECT_NE(names->getGuis().front(), first.front());
    EXPECT_EQ(shown(), 0);
    EXPECT_FALSE(first.front()->isInitialized()) << "the old labels are released";

    // The sphere switches to a panorama that is not the result's: the scene
    // manager reports it and no label is left.
    fired.clear();
    auto other = std::make_shared<scene::panorama::PanoramaInfo>();
    other->setPanoId("elsewhere");
    other->setImagePath("a/b/ELSE");
    terrain->requestPanoramaUpdate(other);
    ASSERT_TRUE(harness.framesUntil([&] { return sawEvent(2, 1); }));
    EXPECT_TRUE(names->getGuis().empty());
    ASSERT_TRUE(harness.frame());
    EXPECT_TRUE(names->getLayer()->getContentTiles().empty());
}

TEST_F(WayscopeRoadNameTest, ShownLabelsFollowTheCameraBeforeEveryDrawnFrame) {
    ASSERT_TRUE(switchTo("p3"));
    ASSERT_TRUE(positioned());
    ASSERT_TRUE(draw());
    auto const& gui = *names->getGuis().front();
    auto const before = spriteMatrix(gui);
    camera().setOrientation(app::api::controller::CommonSphereNodeControlFunc::GetQuaternion(
        {0.0, 90.0 * math::DegToRad, -80.0 * math::DegToRad}));
    camera().updateTransform();
    EXPECT_EQ(spriteMatrix(gui), before) << "not before the frame";
    ASSERT_TRUE(harness.frame());
    EXPECT_NE(spriteMatrix(gui), before);

    names->disable();
    auto const disabled = spriteMatrix(gui);
    camera().setOrientation(app::api::controller::CommonSphereNodeControlFunc::GetQuaternion(
        {0.0, 90.0 * math::DegToRad, 0.0}));
    camera().updateTransform();
    ASSERT_TRUE(draw());
    EXPECT_EQ(spriteMatrix(gui), disabled) << "a disabled manager listens to no frame";
    EXPECT_EQ(names->getGuis().size(), 3u) << "the labels stay";
}

TEST_F(WayscopeRoadNameTest, ALabelReadsUprightOnTheSphereCameraAndInItsWrittenFrame) {
    // Text with little top-bottom or left-right symmetry.
    serve("p5", {{"s0", 90.0, "Tiny Ferry Quay"}});
    ASSERT_TRUE(switchTo("p5"));
    ASSERT_TRUE(positioned());
    auto const& gui = *names->getGuis().front();
    ASSERT_TRUE(gui.getPackedBitmap());
    auto const& packed = *gui.getPackedBitmap();

    struct View {
        double pan, tilt;
    };
    for (View const v : {View{-90.0, 0.0}, View{-90.0, -10.0}, View{-100.0, 10.0}}) {
        SCOPED_TRACE(std::to_string(v.pan) + ", " + std::to_string(v.tilt));
        look(v.pan, v.tilt);
        ASSERT_TRUE(draw());
        auto const frame = harness.readBack();
        ASSERT_TRUE(frame);
        // Over the black of an empty sphere only the label shows; its light
        // outline bounds it.
        auto const drawn = greyBox(*frame, [](unsigned char const* p) { return p[0] > 100; });
        ASSERT_GT(drawn.height, 8);
        // The label hangs just below its point.
        auto const at = view->project2d(gui.getPanelShape()->getAbsolutePosition());
        EXPECT_GT(drawn.top, at.y);
        EXPECT_LT(drawn.top, at.y + 20.0);
        // The text as packed, brought to the drawn size, against the frame.
        auto const text = greyBox(
            packed, [](unsigned char const* p) { return p[3] > 128 && p[0] > 100; }, drawn.width, drawn.height);
        ASSERT_EQ(text.height, drawn.height);
        // Drawn smaller than packed, the text loses detail: upright it still
        // differs from the packed text far less than in any other way round.
        double const upright = greyDistance(drawn, text, false, false) * 1.5;
        EXPECT_LT(upright, greyDistance(drawn, text, true, false)) << "upside down";
        EXPECT_LT(upright, greyDistance(drawn, text, false, true)) << "mirrored";
        EXPECT_LT(upright, greyDistance(drawn, text, true, true)) << "turned half round";

        // The frame written for a failing test shows what was read back.
        ScopedTempDir const folder("varmo-roadname");
        auto const path = folder.file("frame.png");
        ASSERT_EQ(harness.writeFrame(path), path);
        auto const written = readPng(path);
        ASSERT_TRUE(written);
        ASSERT_EQ(written->getHeight(), frame->getHeight());
        EXPECT_EQ(std::memcmp(written->getConstBuffer(), frame->getConstBuffer(),
                              std::size_t(frame->getHeight()) * frame->getLineByteLength()),
                  0)
            << "the written frame differs from the read-back one";
    }
}

}  // namespace
}  // namespace varmo::test::panorama
