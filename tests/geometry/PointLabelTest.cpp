#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "graphics/core/GraphicsDoubles.h"
#include "support/TestRenderView.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/geometry/factory/LabelFactory.h"
#include "varmo/geometry/label/PointLabel.h"
#include "varmo/geometry/label/PointLabelStyleResult.h"
#include "varmo/geometry/label/badge/IBadge.h"
#include "varmo/geometry/label/transition/ILabelTransition.h"
#include "varmo/image/ImageData.h"
#include "varmo/math/MathConstants.h"
#include "varmo/physics/chunk/PointLabelChunkBase.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"

namespace varmo::geometry::label {
namespace {

using Vector2 = math::algebra::Vector2T<float, float>;
using Vector2d = math::algebra::Vector2T<double, double>;
using Vector3d = math::algebra::Vector3T<double, double>;
using QuaternionD = math::algebra::QuaternionT<double, double>;
using Box = physics::chunk::PointLabelChunkBase::Box;
using style::LayoutType;

QuaternionD axisAngle(Vector3d const& axis, double degrees) {
    double const half = degrees * math::PI / 360.0;
    double const s = std::sin(half);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
}

std::shared_ptr<image::ImageData> solidImage(unsigned w, unsigned h, std::uint8_t r, std::uint8_t g = 0,
                                             std::uint8_t b = 0) {
    auto image = std::make_shared<image::ImageData>(w, h, image::PixelFormat::RGBA8888);
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < w; ++x) {
            unsigned char* p = image->getBuffer() + y * image->getLineByteLength() + x * 4;
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = 255;
        }
    }
    return image;
}

std::array<std::uint8_t, 4> pixel(image::ImageData const& image, int x, int y) {
    const unsigned char* p = image.getConstBuffer() + y * image.getLineByteLength() + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

void expectBox(Box const& box, float minX, float minY, float maxX, float maxY, const char* what) {
    EXPECT_NEAR(box.min.x, minX, 1e-4f) << what;
    EXPECT_NEAR(box.min.y, minY, 1e-4f) << what;
    EXPECT_NEAR(box.max.x, maxX, 1e-4f) << what;
    EXPECT_NEAR(box.max.y, maxY, 1e-4f) << what;
}

LabelQuad readQuad(base::container::ByteArray& bytes, std::size_t index = 0) {
    LabelQuad quad{};
    EXPECT_GE(bytes.getLength(), (index + 1) * sizeof(quad));
    std::memcpy(&quad, bytes.getBegin() + index * sizeof(quad), sizeof(quad));
    return quad;
}

// Counts how often it was asked to start; never animates.
class CountingTransition : public base::object::ObjectBase<transition::ILabelTransition> {
public:
    bool needAnimation(physics::label::ILabel const&) const override { return true; }
    void initializeLabel(physics::label::ILabel*, physics::label::ILabel const&) override { ++initialized; }
    bool update(physics::label::ILabel*, float step) override {
        lastStep = step;
        ++updated;
        return false;
    }
    void setDruation(unsigned int) override {}
    int initialized = 0;
    int updated = 0;
    float lastStep = 0.0f;
};

class PointLabelTest : public ::testing::Test {
protected:
    PointLabelTest() {
        view.setViewport({0, 0, 1000, 1000});
        lookDown(0.0);
    }
    scene::node::camera::ICamera& camera() { return *view.getSceneManager()->getCamera(); }
    // The camera 1000 m above the origin, tilted about x.
    void lookDown(double tiltDegrees) {
        camera().setPosition(Vector3d(0, 0, 1000));
        camera().setOrientation(axisAngle(Vector3d(1, 0, 0), tiltDegrees));
        camera().updateTransform();
    }
    // A 40 x 60 icon anchored at the middle of its lower edge.
    PointLabelStyleResult iconStyle() {
        PointLabelStyleResult style;
        style.iconImage = solidImage(40, 60, 200);
        style.anchor = Vector2(0.5f, 1.0f);
        return style;
    }

    test::TestRenderView view;
};

TEST_F(PointLabelTest, AltitudeOffsetsAndViewScale) {
    PointLabel label(view);
    label.setPosition(Vector2d(10, 20));
    struct Case {
        float height;
        double expectedZ;
    };
    for (Case const c : {Case{10.0f, 25.0}, Case{100.0f, 100.0}}) {
        label.setHeight(c.height);
        label.setTerrainHeight(5.0f);
        label.updateScreenPosition(physics::label::HeightParam{2.0, 0.0, 100.0});
        EXPECT_DOUBLE_EQ(label.getPosition3d().z, c.expectedZ) << c.height;
        EXPECT_EQ(label.getPosition3d().x, 10.0);
    }

    // Pixel offset (0, -20) at scale 2: 40 px above the projected point.
    label.setScale(2.0f);
    label.setPixelOffset(Vector2(0, -20));
    label.updateScreenPosition(physics::label::HeightParam{2.0, 0.0, 100.0});
    Vector3d const projected = view.project(label.getPosition3d());
    EXPECT_NEAR(label.getScreenPosition().x, projected.x, 1e-3);
    EXPECT_NEAR(label.getScreenPosition().y, projected.y - 40.0, 1e-3);
    EXPECT_EQ(label.getScaledPixelOffset(), Vector2(0, -40));

    // Tilt weight 0.4 (cos 0.6): lower on the screen larger, higher smaller.
    lookDown(std::acos(0.6) * 180.0 / math::PI);
    ASSERT_NEAR(camera().getTiltWeight(), 0.4, 1e-9);
    label.setScale(1.0f);
    struct ScaleCase {
        float y;
        float expected;
    };
    for (ScaleCase const c : {ScaleCase{750, 1.1f}, ScaleCase{250, 0.9f}, ScaleCase{500, 1.0f}}) {
        label.setScreenPosition(Vector2(100, c.y));
        label.updateViewScale();
        EXPECT_NEAR(label.getViewScale(), c.expected, 1e-6f) << c.y;
    }
}

TEST_F(PointLabelTest, BindSetsScaleViewBoxAndBadgeOffsets) {
    test::graphics::FakeGraphicsDevice device;
    device.info.density = 3.0f;
    device.info.densityRatio = 1.5f;
    view.setGraphicsDevice(&device);
    PointLabel label(view);
    PointLabelStyleResult style = iconStyle();
    style.scale = 1.2f;
    label.bindStyleResult(style, {});
    EXPECT_NEAR(label.getScale(), 1.8f, 1e-6f);
    view.setGraphicsDevice(nullptr);

    PointLabel plain(view);
    style.scale = 1.0f;
    style.badges.push_back({solidImage(8, 8, 10), Vector2(1.0f, 0.0f), 0, "mark"});
    plain.bindStyleResult(style, {});
    plain.setScreenPosition(Vector2(500, 500));
    // The view box: x -20..20, y -60..0 about the screen position, inclusive.
    struct Case {
        Vector2 min, max;
        bool touches;
    };
    Case const cases[] = {
        {{0, 0}, {1000, 440}, true},    // ends exactly at y - 60
        {{0, 0}, {1000, 439.9f}, false},
        {{520, 0}, {1000, 1000}, true},  // starts exactly at x + 20
        {{520.1f, 0}, {1000, 1000}, false},
        {{0, 500}, {480, 1000}, true},
        {{0, 500.1f}, {1000, 1000}, false},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(plain.isInViewBound(c.min, c.max), c.touches) << c.min.x << "," << c.min.y;
    }
    ASSERT_EQ(plain.getConstIcon().getDecorations().size(), 1u);
    EXPECT_EQ(plain.getConstIcon().getDecorations()[0]->getOffset(), Vector2(20, -60));
    EXPECT_EQ(plain.getConstIcon().getCount(), 2);
}

TEST_F(PointLabelTest, EntranceStartsOnceAndSkipStepsByOne) {
    CountingTransition icon;
    CountingTransition text;
    PointLabel label(view);
    PointLabelStyleResult style = iconStyle();
    style.iconTransitions = {&icon, nullptr};
    style.textTransitions = {&text, nullptr};
    label.bindStyleResult(style, {true, false});
    EXPECT_EQ(icon.initialized, 1);
    EXPECT_EQ(text.initialized, 0);

    EXPECT_TRUE(label.isEntrance());
    label.setEntrance(true);  // already in entrance: nothing
    EXPECT_EQ(icon.initialized, 1);
    label.setEntrance(false);
    label.setEntrance(true);
    label.setEntrance(true);
    EXPECT_EQ(icon.initialized, 2);
    EXPECT_EQ(text.initialized, 1);

    label.skipEntrance();
    EXPECT_EQ(icon.updated, 1);
    EXPECT_EQ(text.updated, 1);
    EXPECT_EQ(icon.lastStep, 1.0f);
}

TEST_F(PointLabelTest, DimmedDataWritesTheFirstColourByteInBothParts) {
    PointLabel label(view);
    PointLabelStyleResult style = iconStyle();
    style.layouts = {LayoutType::Bottom};
    style.textLines = {{solidImage(50, 10, 7), 1.0f}};
    label.bindStyleResult(style, {});
    physics::label::LabelData data;
    data.dimmed = true;
    label.setData(data);
    label.getIcon().makeBound();
    label.getText().makeBound(label.getConstIcon());
    base::container::ByteArray bytes(1024);
    EXPECT_EQ(label.getConstIcon().fillVertices(&bytes, {0, 0}, Vector2(1, 1)), 1);
    EXPECT_EQ(label.getConstText().fillVertices(&bytes, {0, 0}, Vector2(1, 1)), 1);
    EXPECT_EQ(readQuad(bytes, 0)[0].color[0], 1);
    EXPECT_EQ(readQuad(bytes, 1)[3].color[0], 1);
}

TEST_F(PointLabelTest, TransitionCopyTakesThePresentStateAndKeepsItsOwnChunks) {
    PointLabel label(view);
    // Before any style: a copy is made on demand.
    auto early = label.getTransitionLabel();
    ASSERT_NE(early, nullptr);

    PointLabelStyleResult style = iconStyle();
    style.badges.push_back({solidImage(4, 4, 1), Vector2(0, 0), 2, "a"});
    style.badges.push_back({solidImage(4, 4, 2), Vector2(0, 0), 1, "b"});
    style.layouts = {LayoutType::Right, LayoutType::Left};
    style.textLines = {{solidImage(30, 10, 9), 1.2f}};
    physics::label::LabelData data;
    data.name = "Harbour";
    label.setData(data);
    label.bindStyleResult(style, {});
    label.setPosition(Vector2d(3, 4));
    label.setHeight(7.0f);
    label.setTerrainHeight(2.0f);
    label.setScreenPosition(Vector2(11, 12));
    label.setPixelOffset(Vector2(1, 2));
    label.setEntrance(false);
    label.getIcon().setAlpha(0.6f);
    label.getText().setAlpha(0.7f);
    label.getText().setLayout(LayoutType::Left);

    auto copy = label.getTransitionLabel();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), &label);
    EXPECT_EQ(copy->getPosition(), Vector2d(3, 4));
    EXPECT_EQ(copy->getHeight(), 7.0f);
    EXPECT_EQ(copy->getTerrainHeight(), 2.0f);
    EXPECT_EQ(copy->getScreenPosition(), Vector2(11, 12));
    EXPECT_EQ(copy->getPixelOffset(), Vector2(1, 2));
    EXPECT_FALSE(copy->isEntrance());
    EXPECT_EQ(copy->getData().name, "Harbour");
    EXPECT_EQ(copy->getConstIcon().getAlpha(), 0.6f);
    EXPECT_EQ(copy->getConstIcon().getCount(), 3) << "two badges shared with the label";
    EXPECT_EQ(copy->getConstIcon().getDecorations(), label.getConstIcon().getDecorations());
    EXPECT_EQ(copy->getConstText().getAlpha(), 0.7f);
    EXPECT_EQ(copy->getConstText().getLayout(), LayoutType::Left);
    EXPECT_EQ(copy->getConstText().getCount(), 1);
    // Its own chunks, pointing at the copy.
    EXPECT_NE(copy->getConstIcon().getChunk(), label.getConstIcon().getChunk());
    EXPECT_EQ(copy->getConstIcon().getChunk()->getLabel(), copy.get());
    EXPECT_EQ(copy->getConstText().getChunk()->getLabel(), copy.get());
    EXPECT_EQ(label.getConstIcon().getChunk()->getLabel(), &label);
    // Refreshed in place.
    EXPECT_EQ(label.getTransitionLabel(), copy);
}

TEST(PointLabelCodes, TransformCodesTable) {
    struct Case {
        const char* code;
        TransformType type;
        OrientationMethod orientation;
    };
    Case const cases[] = {
        {"SR_H", TransformType::SR, OrientationMethod::FollowMapUpright},
        {"SR_A", TransformType::SR, OrientationMethod::FollowMap},
        {"SR_X", TransformType::SR, OrientationMethod::Screen},
        {"SR_HH", TransformType::SR, OrientationMethod::Screen},
        {"SR_H_A", TransformType::SR, OrientationMethod::Screen},
        {"RT", TransformType::RT, OrientationMethod::Screen},
        {"S", TransformType::S, OrientationMethod::Screen},
        {"SRT_A", TransformType::SRT, OrientationMethod::FollowMap},
        {"ST", TransformType::ST, OrientationMethod::Screen},
        {"R_H", TransformType::R, OrientationMethod::FollowMapUpright},
        {"T", TransformType::T, OrientationMethod::Screen},
        {"sr_H", TransformType::None, OrientationMethod::FollowMapUpright},
        {"XY_A", TransformType::None, OrientationMethod::FollowMap},
        {"", TransformType::None, OrientationMethod::Screen},
        {"_", TransformType::None, OrientationMethod::Screen},
    };
    for (Case const& c : cases) {
        TransformInfo const info = PointLabel::_getTransform(c.code);
        EXPECT_EQ(info.type, c.type) << c.code;
        EXPECT_EQ(info.orientation, c.orientation) << c.code;
    }
}

TEST(PointLabelConcurrency, AutoRanksAreUniqueAcrossWorkers) {
    constexpr int kThreads = 4;
    constexpr int kEach = 2000;
    std::vector<std::vector<int>> ranks(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&ranks, t] {
            for (int i = 0; i < kEach; ++i) {
                ranks[t].push_back(PointLabel::_GetAutoRank());
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    std::set<int> all;
    for (auto const& list : ranks) {
        all.insert(list.begin(), list.end());
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
    }
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
}

// --- the text part ---------------------------------------------------------

class PointTextTest : public PointLabelTest {
protected:
    PointTextTest() : label(view) {
        PointLabelStyleResult style = iconStyle();
        label.bindStyleResult(style, {});
        label.setScreenPosition(Vector2(200, 300));
    }
    PointText& text() { return label.getPointText(); }
    PointLabel label;
};

TEST_F(PointTextTest, BlockSizeAndLinePlacementPerLayout) {
    text().addImage(solidImage(100, 20, 10), 1.5f);
    text().addImage(solidImage(60, 30, 20), 1.2f);
    EXPECT_EQ(text().getSize(), base::toolkit::SizeT<unsigned int>(100u, 60u));
    EXPECT_EQ(text().getCount(), 2);

    struct Case {
        LayoutType layout;
        int secondLineX;
    };
    for (Case const c : {Case{LayoutType::Center, 20}, Case{LayoutType::Top, 20}, Case{LayoutType::Bottom, 20},
                         Case{LayoutType::Left, 40}, Case{LayoutType::Right, 0}}) {
        image::ImageData page(160, 100, image::PixelFormat::RGBA8888);
        std::memset(page.getBuffer(), 0, page.getLength());
        text().setLayout(c.layout);
        text().draw(&page, {5, 7});
        // First line full width at the top, second line 30 rows down.
        EXPECT_EQ(pixel(page, 5, 7)[0], 10);
        EXPECT_EQ(pixel(page, 5 + c.secondLineX, 7 + 30)[0], 20) << int(c.layout);
        EXPECT_EQ(pixel(page, 5 + c.secondLineX + 59, 7 + 59)[0], 20) << int(c.layout);
        if (c.secondLineX > 0) {
            EXPECT_EQ(pixel(page, 5 + c.secondLineX - 1, 7 + 30)[0], 0) << int(c.layout);
        }
        EXPECT_EQ(pixel(page, 5 + c.secondLineX + 60, 7 + 30)[0], 0) << int(c.layout);
    }

    // New lines after clearImages count only their own line spaces.
    text().clearImages();
    EXPECT_EQ(text().getSize(), base::toolkit::SizeT<unsigned int>(0u, 0u));
    text().addImage(solidImage(10, 10, 1), 2.0f);
    text().addImage(solidImage(10, 10, 2), 1.0f);
    EXPECT_EQ(text().getSize().height, 30u);
    EXPECT_EQ(text().getLineSpaces(), (std::vector<float>{2.0f, 1.0f}));
}

TEST_F(PointTextTest, BoxesAroundTheIconPerLayout) {
    text().addImage(solidImage(100, 20, 1), 1.0f);
    struct Case {
        LayoutType layout;
        float minX, minY, maxX, maxY;
    };
    // Icon 40 x 60 anchored at (20, 60), label at (200, 300), view scale 1.
    Case const cases[] = {
        {LayoutType::Center, 150, 290, 250, 310},
        {LayoutType::Top, 150, 220, 250, 240},
        {LayoutType::Bottom, 150, 300, 250, 320},
        {LayoutType::Left, 80, 290, 180, 310},
        {LayoutType::Right, 220, 290, 320, 310},
    };
    for (Case const& c : cases) {
        text().setLayout(c.layout);
        text().makeBound(label.getConstIcon());
        text().makeCompetitionBound(1.7f);
        auto const& chunk = text().getTextChunk();
        expectBox(chunk.getLabelBound().getBound(), c.minX, c.minY, c.maxX, c.maxY, "label box");
        expectBox(chunk.getCompetitionBound().getBound(), c.minX, c.minY, c.maxX, c.maxY, "competition box");
        // The quad is drawn from the box this layout made, not an earlier one.
        base::container::ByteArray bytes(1024);
        ASSERT_EQ(text().fillVertices(&bytes, {0, 0}, Vector2(1, 1)), 1);
        LabelQuad const quad = readQuad(bytes);
        EXPECT_EQ(quad[1].position, Vector2(c.minX, c.minY)) << int(c.layout);
        EXPECT_EQ(quad[3].position, Vector2(c.maxX, c.maxY)) << int(c.layout);
    }
    text().setLayout(static_cast<LayoutType>(5));
    EXPECT_THROW(text().makeBound(label.getConstIcon()), std::out_of_range);
    image::ImageData page(4, 4, image::PixelFormat::RGBA8888);
    EXPECT_THROW(text().draw(&page, {0, 0}), std::out_of_range);
}

TEST_F(PointTextTest, OneQuadForTheBlockTurnedAboutItsMiddle) {
    text().addImage(solidImage(100, 20, 1), 1.0f);
    text().setLayout(LayoutType::Center);
    text().setAlpha(0.5f);
    text().makeBound(label.getConstIcon());
    base::container::ByteArray bytes(1024);
    Vector2 const texel(1.0f / 256, 1.0f / 128);
    ASSERT_EQ(text().fillVertices(&bytes, {10, 20}, texel), 1);
    ASSERT_EQ(bytes.getLength(), 80u);
    LabelQuad quad = readQuad(bytes);
    // Lower-left, upper-left, upper-right, lower-right with half-texel insets.
    EXPECT_EQ(quad[0].position, Vector2(150, 310));
    EXPECT_EQ(quad[1].position, Vector2(150, 290));
    EXPECT_EQ(quad[2].position, Vector2(250, 290));
    EXPECT_EQ(quad[3].position, Vector2(250, 310));
    EXPECT_EQ(quad[0].texCoord, Vector2(10.5f / 256, 39.5f / 128));
    EXPECT_EQ(quad[2].texCoord, Vector2(109.5f / 256, 20.5f / 128));
    EXPECT_EQ(quad[1].color, (std::array<std::uint8_t, 4>{0, 255, 255, 127}));

    // A half turn about the view axis, about the block's middle (200, 300).
    TransformData turn;
    turn.info = {TransformType::R, OrientationMethod::Screen};
    turn.rotation = math::algebra::QuaternionT<float, float>(0, 0, 1, 0);
    text().getTransform().setData(turn);
    bytes.reset();
    text().fillVertices(&bytes, {10, 20}, texel);
    quad = readQuad(bytes);
    EXPECT_NEAR(quad[0].position.x, 250, 1e-3);
    EXPECT_NEAR(quad[0].position.y, 290, 1e-3);
}

// --- the icon part ---------------------------------------------------------

class PointIconTest : public PointLabelTest {
protected:
    PointIconTest() : label(view) {
        label.bindStyleResult(iconStyle(), {});
        label.setScreenPosition(Vector2(200, 300));
        label.updateViewScale();
    }
    PointIcon& icon() { return label.getPointIcon(); }
    std::shared_ptr<badge::IBadge> badge(int zOrder, std::string id) {
        auto made = factory::LabelFactory::CreateBadge({solidImage(4, 4, 3), Vector2(0, 0), zOrder, id});
        made->setImage(solidImage(4, 4, 3));
        return made;
    }
    std::vector<int> zOrders() {
        std::vector<int> orders;
        for (auto const& decoration : icon().getDecorations()) {
            orders.push_back(decoration->getZOrder());
        }
        return orders;
    }
    PointLabel label;
};

TEST_F(PointIconTest, BoxesFollowViewScaleAndCompetitionUsesPaddingAndWeight) {
    icon().makeBound();
    expectBox(icon().getIconChunk().getLabelBound().getBound(), 180, 240, 220, 300, "view scale 1");
    label.setScale(1.5f);
    label.updateViewScale();
    icon().makeBound();
    expectBox(icon().getIconChunk().getLabelBound().getBound(), 170, 210, 230, 300, "view scale 1.5");

    label.setScale(1.0f);
    label.updateViewScale();
    icon().makeBound();
    icon().setPadding(4.0f);
    label.setCompetitionWeight(0.95f);
    icon().makeCompetitionBound(1.0f);
    expectBox(icon().getIconChunk().getCompetitionBound().getBound(), 176, 236, 224, 304, "competition");
    expectBox(icon().getIconChunk().getWeightedBound().getBound(), 177.2f, 239.2f, 222.8f, 303.8f, "weighted");

    // Without padding the weight of a shown label would pull its box inside
    // the drawn icon, which could then be drawn under a neighbour's text:
    // both boxes keep the drawn one.
    icon().setPadding(0.0f);
    icon().makeCompetitionBound(1.0f);
    expectBox(icon().getIconChunk().getCompetitionBound().getBound(), 180, 240, 220, 300, "competition, no padding");
    expectBox(icon().getIconChunk().getWeightedBound().getBound(), 180, 240, 220, 300, "weighted, no padding");
    // Drawn larger than its competition scale says (tilted far side): the
    // drawn box still counts.
    label.setScale(1.5f);
    label.updateViewScale();
    icon().makeBound();
    label.setScale(1.0f);
    icon().makeCompetitionBound(1.0f);
    expectBox(icon().getIconChunk().getWeightedBound().getBound(), 170, 210, 230, 300, "weighted, drawn larger");
}

TEST_F(PointIconTest, BadgesKeepZOrderAndAreRemovedByIdOneAtATime) {
    auto five = badge(5, "five");
    auto one = badge(1, "one");
    auto three = badge(3, "three");
    icon().addBadge(five);
    icon().addBadge(one);
    icon().addBadge(three);
    EXPECT_EQ(zOrders(), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(icon().getCount(), 4);
    icon().removeBadge("three");
    EXPECT_EQ(zOrders(), (std::vector<int>{1, 5}));
    EXPECT_EQ(icon().getCount(), 3);
    icon().removeBadge("unknown");
    EXPECT_EQ(icon().getCount(), 3);

    icon().clearBadge();
    EXPECT_EQ(icon().getCount(), 1);
    auto first = badge(2, "same");
    auto second = badge(2, "same");
    icon().addBadge(first);
    icon().addBadge(second);
    EXPECT_EQ(icon().getDecorations().size(), 2u) << "both are drawn";
    icon().removeBadge("same");
    ASSERT_EQ(icon().getDecorations().size(), 1u);
    EXPECT_EQ(icon().getDecorations()[0], second);
    EXPECT_EQ(icon().getCount(), 2);
    icon().removeBadge("same");
    EXPECT_TRUE(icon().getDecorations().empty()) << "the later one is not left drawn for good";
    EXPECT_EQ(icon().getCount(), 1);

    // A reset icon is taken up again by another label: a badge count left
    // over would count quads nobody writes.
    icon().addBadge(badge(4, "kept"));
    icon().reset();
    EXPECT_TRUE(icon().getDecorations().empty());
    EXPECT_EQ(icon().getCount(), 1);
}

TEST_F(PointIconTest, SpriteQuadAndPixelsAndTheMissingImage) {
    image::ImageData page(64, 96, image::PixelFormat::RGBA8888);
    std::memset(page.getBuffer(), 0, page.getLength());
    icon().draw(&page, {8, 16});
    EXPECT_EQ(pixel(page, 8, 16)[0], 200);
    EXPECT_EQ(pixel(page, 47, 75)[0], 200);
    EXPECT_EQ(pixel(page, 48, 75)[0], 0);

    icon().makeBound();
    icon().setAlpha(1.0f);
    TransformData scaleUp;
    scaleUp.info = {TransformType::S, OrientationMethod::Screen};
    scaleUp.scale = Vector2(2, 2);
    icon().getTransform().setData(scaleUp);
    base::container::ByteArray bytes(1024);
    Vector2 const texel(1.0f / 64, 1.0f / 96);
    ASSERT_EQ(icon().fillVertices(&bytes, {8, 16}, texel), 1);
    LabelQuad const quad = readQuad(bytes);
    // Scaled about the anchor (200, 300).
    EXPECT_EQ(quad[0].position, Vector2(160, 300));
    EXPECT_EQ(quad[1].position, Vector2(160, 180));
    EXPECT_EQ(quad[2].position, Vector2(240, 180));
    EXPECT_EQ(quad[3].position, Vector2(240, 300));
    EXPECT_EQ(quad[0].texCoord, Vector2(8.5f / 64, 75.5f / 96));
    EXPECT_EQ(quad[2].texCoord, Vector2(47.5f / 64, 16.5f / 96));
    EXPECT_EQ(quad[0].color, (std::array<std::uint8_t, 4>{0, 255, 255, 255}));

    // Without an image: a 0 x 0 box at the anchor, nothing drawn, no crash.
    icon().reset();
    EXPECT_EQ(icon().getImage(), nullptr);
    icon().makeBound();
    icon().makeCompetitionBound(1.0f);
    expectBox(icon().getIconChunk().getLabelBound().getBound(), 200, 300, 200, 300, "no image");
    icon().draw(&page, {0, 0});
    bytes.reset();
    EXPECT_EQ(icon().fillVertices(&bytes, {0, 0}, texel), 1);
    for (auto const& vertex : readQuad(bytes)) {
        EXPECT_EQ(vertex.position, Vector2(200, 300));
    }
    icon().setDecal(true);
    bytes.reset();
    EXPECT_EQ(icon().fillVertices(&bytes, {0, 0}, texel), 1);
}

TEST_F(PointIconTest, DecalLiesOnTheMapAndSkipsTheTransform) {
    lookDown(50.0);
    label.setPosition(Vector2d(0, 200));
    label.updateScreenPosition(physics::label::HeightParam{1.0, 0.0, 1.0e9});
    icon().setOrigin(Vector2(0.5f, 0.5f));
    icon().setDecal(true);
    TransformData moved;
    moved.info = {TransformType::ST, OrientationMethod::Screen};
    moved.translation = Vector2(500, 500);
    icon().getTransform().setData(moved);
    base::container::ByteArray bytes(1024);
    ASSERT_EQ(icon().fillVertices(&bytes, {0, 0}, Vector2(1, 1)), 1);
    LabelQuad const quad = readQuad(bytes);
    // The far (upper) edge is shorter than the near one: a trapezoid.
    float const nearWidth = quad[3].position.x - quad[0].position.x;
    float const farWidth = quad[2].position.x - quad[1].position.x;
    EXPECT_GT(nearWidth, 0.0f);
    EXPECT_LT(farWidth, nearWidth * 0.999f);
    EXPECT_LT(quad[1].position.y, quad[0].position.y);
    // Centred on the label's projected point, not moved by the translation.
    float const midX = (quad[0].position.x + quad[1].position.x + quad[2].position.x + quad[3].position.x) / 4;
    EXPECT_NEAR(midX, label.getScreenPosition().x, 1.0f);
}

}  // namespace
}  // namespace varmo::geometry::label
