// Point labels end to end on Mesa: labels made by the point-label builder
// with icons and DejaVu text, handed to two policies of the label manager,
// placed, written into label pages and drawn with the label shader by a
// technique built here; then a tap picks a placed label through the label
// manager's layer.

#include <GLES2/gl2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "DataPaths.h"
#include "graphics/gles/GlesTestSupport.h"
#include "support/ScopedTempDir.h"
#include "support/TestEngine.h"
#include "support/TestRenderView.h"
#include "varmo/app/EngineFontHost.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/geometry/GeometryManager.h"
#include "varmo/geometry/builder/PointLabelBuilder.h"
#include "varmo/geometry/factory/GeometryFactory.h"
#include "varmo/geometry/factory/LabelFactory.h"
#include "varmo/geometry/font/FontManager.h"
#include "varmo/geometry/label/IPointLabel.h"
#include "varmo/geometry/label/IText.h"
#include "varmo/geometry/label/LabelManager.h"
#include "varmo/geometry/label/PointLabelData.h"
#include "varmo/geometry/label/policy/LabelPolicy.h"
#include "varmo/geometry/label/policy/collection/ILabelCollector.h"
#include "varmo/geometry/label/policy/deployment/ILabelDeployer.h"
#include "varmo/geometry/style/LabelStyleData.h"
#include "varmo/graphics/device/GraphicsDeviceInfo.h"
#include "varmo/graphics/device/IRenderTarget.h"
#include "varmo/graphics/effect/IEffectPass.h"
#include "varmo/graphics/effect/IGraphicsCommand.h"
#include "varmo/graphics/factory/EffectFactory.h"
#include "varmo/graphics/gles/EffectTechnique.h"
#include "varmo/graphics/gles/GraphicsDevice.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/ImageEncoder.h"
#include "varmo/math/intersection/RayT.h"
#include "varmo/physics/bound/ILabelBound.h"
#include "varmo/physics/chunk/ILabelChunk.h"
#include "varmo/physics/pick/ICollisions.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/label/ILabelLayer.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/pick/NearestPicker.h"

namespace varmo::test::label {
namespace {

using geometry::label::policy::LabelPolicy;
using graphics::factory::EffectFactory;
using physics::label::ILabel;
using physics::label::policy::PolicyData;
using Rgba = varmo::test::gles::Rgba;

constexpr char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// The test view, whose label outputs are the label manager's collectors of
// the frame.
class DrawingView : public TestRenderView {
public:
    scene::traverser::IShapeCollector* getShapeCollector(std::string const& name) const override {
        auto const found = labelCollectors.find(name);
        return found != labelCollectors.end() ? found->second.get() : TestRenderView::getShapeCollector(name);
    }
    geometry::IGeometryManager::CollectorTable labelCollectors;
};

// Hands its labels to the policy named in each, every frame.
class FixedLabelLayer : public scene::label::ILabelLayer {
public:
    void extractVisibleLables(
        std::map<std::string, std::shared_ptr<physics::label::policy::ILabelPolicy>>* table) override {
        for (auto& [name, labels] : byPolicy) {
            auto const found = table->find(name);
            if (found != table->end()) {
                found->second->addLabels(labels.begin(), labels.end());
            }
        }
    }
    void updateTerrainHeight(scene::terrain::TileKey const&) override {}
    std::map<std::string, std::vector<std::shared_ptr<ILabel>>> byPolicy;
};

// A solid square icon.
std::shared_ptr<image::ImageData> solid(unsigned side, image::Color color) {
    auto image = std::make_shared<image::ImageData>(side, side, image::PixelFormat::RGBA8888);
    image->fillColor(color);
    return image;
}

class LabelDrawIntegration : public ::testing::Test {
protected:
    void SetUp() override {
        VARMO_REQUIRE_HOST(host);
        host_ = std::move(host);
        info_ = gles::offscreenDeviceInfo();
        device_ = std::make_shared<graphics::device::GraphicsDevice>(
            info_, std::make_shared<content::asset::AssetManager>());
        device_->setViewSize({unsigned(kWidth), unsigned(kHeight)});
        device_->initialize();
        auto texture = device_->createTexture2D(kWidth, kHeight, image::PixelFormat::RGBA8888,
                                                graphics::SamplerFilterType::Nearest,
                                                graphics::SamplerFilterType::Nearest,
                                                graphics::SamplerWrapType::ClampToEdge,
                                                graphics::SamplerWrapType::ClampToEdge, false, true, false);
        screen_ = device_->createRenderTarget2D(texture, info_.renderTargetDescriptor);
        device_->setDefaultRenderTarget(screen_);
        device_->addVertexShader("label", readText("label/label_vs.glsl"));
        device_->addFragmentShader("label", readText("label/label_fs.glsl"));

        view_.setGraphicsDevice(device_.get());
        // Straight down from 1,000 units over the origin.
        auto const& camera = view_.getSceneManager()->getCamera();
        camera->getLense()->setNear(1.0);
        camera->getLense()->setFar(1e6);
        camera->setPosition({0.0, 0.0, 1000.0});
        camera->updateTransform();
        view_.setViewport({0, 0, kWidth, kHeight});
        view_.setEffectParameter(varmo::graphics::view::ViewEffectParameterType::DimmedColor,
                                 {1.0f, 1.0f, 1.0f, 1.0f});
        view_.setTickMilliseconds(33);

        std::filesystem::create_directories(assets_.file("svc/fonts"));
        std::filesystem::copy_file(kDejaVuSans, assets_.file("svc/fonts/NotoSans-Regular.ttf"));
        engine_ = std::make_unique<TestEngine>(assets_.path(), cache_.path());
        fonts_ = std::make_shared<geometry::font::FontManager>(
            app::EngineFontHost(*engine_), "http://127.0.0.1:9", geometry::font::FontCacheOption{});
        fonts_->initialize();
        geometry_ = geometry::factory::CreateGeometryManager(&view_, fonts_);
        view_.setGeometryManager(geometry_);
        geometry_->initialize();
        manager_ = std::dynamic_pointer_cast<geometry::label::LabelManager>(geometry_->getLabelManager());
        ASSERT_NE(manager_, nullptr);
    }

    void TearDown() override {
        if (HasFailure() && !frames_.empty()) {
            auto const* info = ::testing::UnitTest::GetInstance()->current_test_info();
            std::filesystem::path const dir(VARMO_TEST_OUTPUT_DIR);
            std::filesystem::create_directories(dir);
            auto const& [name, frame] = frames_.back();
            auto const file = dir / (std::string(info->test_suite_name()) + "." + info->name() + "." + name + ".png");
            // Rows top first, as on screen.
            auto const png = image::ImageEncoder().encode(*frame, image::ImageFormat::PNG, false);
            std::ofstream(file, std::ios::binary)
                .write(reinterpret_cast<char const*>(png->getConstBuffer()), png->getLength());
            std::cerr << "frame written to " << file << "\n";
        }
        view_.labelCollectors.clear();
        // The policies hold the labels raw: release them before the labels go.
        if (geometry_) {
            geometry_->release();
            view_.setGeometryManager(nullptr);
        }
        layer_.reset();
        if (fonts_) {
            fonts_->release();
        }
        screen_.reset();
        if (device_) {
            device_->release();
            device_.reset();
        }
        host_.reset();
    }

    static std::string readText(std::string const& name) {
        std::ifstream in(std::filesystem::path(VARMO_SHADER_ASSETS) / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The ground point under a screen pixel (y downwards).
    math::algebra::Vector3T<double, double> groundAt(double x, double y) const {
        view::IRenderView::Ray ray;
        view_.unproject(&ray, {x, y});
        double const t = -ray.origin.z / ray.direction.z;
        return ray.origin + ray.direction * t;
    }

    std::shared_ptr<ILabel> makeLabel(std::string const& id, double x, double y,
                                      geometry::style::LabelStyleData const& style) {
        geometry::label::PointLabelData data;
        auto const ground = groundAt(x, y);
        data.position = {ground.x, ground.y, 0.0, 0.0};
        data.textLines = {{"Lb" + id.substr(id.size() - 1), 0}};
        data.data.id = id;
        data.data.name = id;
        return geometry::builder::PointLabelBuilder::BuildLabel(view_, data, style);
    }

    std::shared_ptr<LabelPolicy> addPolicy(std::string const& name, int zOrder, bool secondGroup,
                                           int competitionType = 1) {
        PolicyData data;
        data.name = name;
        data.zOrder = zOrder;
        data.secondGroup = secondGroup;
        data.competitionType = competitionType;
        data.clickable = true;
        auto policy = geometry::factory::LabelFactory::CreatePolicy(&view_, data);
        manager_->addPolicy(policy);
        return std::dynamic_pointer_cast<LabelPolicy>(policy);
    }

    // Places and writes the labels of one frame and draws both outputs.
    std::shared_ptr<image::ImageData> drawFrame(std::string const& name) {
        view_.extractScene();
        view_.labelCollectors.clear();
        geometry_->extractScene(&view_.labelCollectors);

        auto tech = std::dynamic_pointer_cast<graphics::effect::EffectTechnique>(
            EffectFactory::CreateEffectTechnique(&view_));
        auto renderPass = std::make_shared<graphics::effect::RenderPass>();
        renderPass->setRenderTargetIndex(0);
        tech->addRenderPass(renderPass);
        tech->setRenderer(&view_);
        auto pass = EffectFactory::CreateEffectPass(&view_, "labels", "label", "label");
        // The background group first, the foreground over it.
        pass->addLayerInfo({"label_manager_bg", 0});
        pass->addLayerInfo({"label_manager", 0});
        pass->setCulling(graphics::CullFaceType::CullNone);
        pass->setDepthTest({graphics::CompareMode::Always, false});
        pass->setBlendState({graphics::BlendFactor::SourceAlpha, graphics::BlendFactor::OneMinusSourceAlpha,
                             graphics::BlendFactor::One, graphics::BlendFactor::OneMinusSourceAlpha,
                             graphics::BlendMode::Add, graphics::BlendMode::Add});
        pass->setZOrder(10);
        tech->addPass(pass, 0);
        auto clear = EffectFactory::CreateClearAllBufferCommand(&view_, image::Color(0x000000FFu), 1.0f, 0);
        clear->setZOrder(-5);
        tech->addCommand(clear, 0);
        tech->render(false);

        device_->getRenderingContext()->bindRenderTarget(screen_);
        std::vector<unsigned char> rows(std::size_t(kWidth) * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        auto image = std::make_shared<image::ImageData>(unsigned(kWidth), unsigned(kHeight),
                                                        image::PixelFormat::RGBA8888);
        for (int y = 0; y < kHeight; ++y) {
            std::memcpy(image->getBuffer() + std::size_t(y) * image->getLineByteLength(),
                        rows.data() + std::size_t(kHeight - 1 - y) * kWidth * 4, std::size_t(kWidth) * 4);
        }
        frames_.emplace_back(name, image);
        return image;
    }

    // The pixel under a label's anchor (screen y downwards).
    static Rgba anchorPixel(image::ImageData const& frame, ILabel const& label) {
        auto const p = label.getScreenPosition();
        return varmo::test::gles::pixelAt(frame, static_cast<int>(p.x), static_cast<int>(p.y));
    }

    // An 8-pixel icon of one colour over a 10-point text below it.
    static geometry::style::LabelStyleData iconStyle(image::Color color) {
        geometry::style::LabelStyleData style;
        style.icon.image = solid(8, color);
        style.text.formats.resize(1);
        style.text.formats[0].size = 10;
        style.text.layouts = {geometry::style::LayoutType::Bottom};
        return style;
    }

    // 200 labels on a 20 x 10 grid 16 pixels apart, alternately in the
    // policies "front" (red icons) and "back" (blue icons, second group).
    void makeGrid() {
        auto const red = iconStyle(image::Color(0xFF0000FFu));
        auto const blue = iconStyle(image::Color(0x0000FFFFu));
        layer_ = std::make_shared<FixedLabelLayer>();
        for (int row = 0; row < 10; ++row) {
            for (int column = 0; column < 20; ++column) {
                int const n = row * 20 + column;
                bool const front = n % 2 == 0;
                std::string const id = (front ? "front-" : "back-") + std::to_string(n);
                layer_->byPolicy[front ? "front" : "back"].push_back(
                    makeLabel(id, 8.5 + 16 * column, 40.5 + 16 * row, front ? red : blue));
            }
        }
        manager_->addLabelLayer("grid", layer_);
    }

    std::unique_ptr<platform::egl::EglHost> host_;
    graphics::device::GraphicsDeviceInfo info_;
    std::shared_ptr<graphics::device::GraphicsDevice> device_;
    std::shared_ptr<graphics::device::IRenderTarget> screen_;
    DrawingView view_;
    ScopedTempDir assets_{"varmo-label-draw-assets"};
    ScopedTempDir cache_{"varmo-label-draw-cache"};
    std::unique_ptr<TestEngine> engine_;
    std::shared_ptr<geometry::font::FontManager> fonts_;
    std::shared_ptr<geometry::GeometryManager> geometry_;
    std::shared_ptr<geometry::label::LabelManager> manager_;
    std::shared_ptr<FixedLabelLayer> layer_;
    std::vector<std::pair<std::string, std::shared_ptr<image::ImageData>>> frames_;
};

TEST_F(LabelDrawIntegration, PlacedLabelsShowAtTheirAnchorsAndFadeIn) {
    auto const front = addPolicy("front", 3000, false);
    auto const back = addPolicy("back", 2500, true);
    makeGrid();

    auto first = drawFrame("first");
    auto const& frontPlaced = front->getDeployer()->getIconRenderableLabels();
    auto const& backPlaced = back->getDeployer()->getIconRenderableLabels();
    ASSERT_FALSE(frontPlaced.empty());
    ASSERT_FALSE(backPlaced.empty());
    // Texts compete with icons: not every label of the grid finds room.
    EXPECT_LT(frontPlaced.size() + backPlaced.size(), 200u);

    // Entering labels start part-transparent and grow towards full colour.
    std::vector<int> red{anchorPixel(*first, *frontPlaced.front())[0]};
    std::vector<int> blue{anchorPixel(*first, *backPlaced.front())[2]};
    EXPECT_GT(red.front(), 0);
    EXPECT_LT(red.front(), 250);
    EXPECT_LT(blue.front(), 250);
    for (int frame = 0; frame < 60 && (red.back() < 254 || blue.back() < 254); ++frame) {
        auto image = drawFrame("fading");
        red.push_back(anchorPixel(*image, *frontPlaced.front())[0]);
        blue.push_back(anchorPixel(*image, *backPlaced.front())[2]);
    }
    EXPECT_GT(red.size(), 3u) << "the fade takes several frames";
    for (std::size_t i = 1; i < red.size(); ++i) {
        EXPECT_GE(red[i], red[i - 1]);
        EXPECT_GE(blue[i], blue[i - 1]);
    }

    auto last = drawFrame("settled");
    for (auto const* label : frontPlaced) {
        EXPECT_EQ(anchorPixel(*last, *label), (Rgba{255, 0, 0, 255})) << label->getData().id;
    }
    for (auto const* label : backPlaced) {
        EXPECT_EQ(anchorPixel(*last, *label), (Rgba{0, 0, 255, 255})) << label->getData().id;
    }
}

// A dimmed part takes the view's dimmed colour over its pixels; the others
// stay as drawn. The flag rides in the quad's colour bytes and the tint is
// picked per pixel, so both parts of a quad must agree.
TEST_F(LabelDrawIntegration, ADimmedLabelTakesTheViewsDimmedColourAndTheOthersKeepTheirs) {
    view_.setEffectParameter(varmo::graphics::view::ViewEffectParameterType::DimmedColor,
                             {0.25f, 0.5f, 1.0f, 1.0f});
    auto const front = addPolicy("front", 3000, false);
    auto const white = iconStyle(image::Color(0xFFFFFFFFu));
    layer_ = std::make_shared<FixedLabelLayer>();
    auto const plain = makeLabel("plain-1", 60.5, 60.5, white);
    auto const dimmed = makeLabel("dimmed-2", 200.5, 60.5, white);
    auto data = dimmed->getData();
    data.dimmed = true;
    dimmed->setData(data);
    layer_->byPolicy["front"] = {plain, dimmed};
    manager_->addLabelLayer("two", layer_);

    auto frame = drawFrame("first");
    ASSERT_EQ(front->getDeployer()->getIconRenderableLabels().size(), 2u);
    for (int i = 0; i < 60 && anchorPixel(*frame, *plain) != (Rgba{255, 255, 255, 255}); ++i) {
        frame = drawFrame("fading");
    }
    EXPECT_EQ(anchorPixel(*frame, *plain), (Rgba{255, 255, 255, 255}));
    auto const tinted = anchorPixel(*frame, *dimmed);
    EXPECT_NEAR(tinted[0], 64, 1);
    EXPECT_NEAR(tinted[1], 128, 1);
    EXPECT_EQ(tinted[2], 255);
}

TEST_F(LabelDrawIntegration, ATapOnAPlacedLabelReportsItsId) {
    auto const front = addPolicy("front", 3000, false);
    addPolicy("back", 2500, true);
    makeGrid();
    drawFrame("placed");
    auto const& placed = front->getDeployer()->getIconRenderableLabels();
    ASSERT_GE(placed.size(), 2u);

    scene::pick::NearestPicker picker(view_);
    for (auto const* label : {placed.front(), placed.back()}) {
        auto const at = label->getScreenPosition();
        auto const& hits = picker.pickScreenPoint({at.x, at.y}, "label_manager", 0);
        ASSERT_GE(hits->getCollisionCount(), 1u);
        EXPECT_EQ(hits->getLayer(), "label_manager");
        EXPECT_EQ(hits->getCollision(0)->id, label->getData().id);
    }
    // Empty ground picks nothing.
    auto const& none = picker.pickScreenPoint({kWidth - 2.0, 4.0}, "label_manager", 0);
    EXPECT_EQ(none->getCollisionCount(), 0u);
}

// The screen tree keeps the last placement's chunks until the next
// placement, and a tap can come in between: a label destroyed meanwhile (a
// POI the host removed, or its whole layer) must not be reached through its
// chunks, while the labels still there go on being found.
TEST_F(LabelDrawIntegration, ATapBeforeTheNextPlacementFindsNoDestroyedLabel) {
    auto const front = addPolicy("front", 3000, false);
    addPolicy("back", 2500, true);
    struct Case {
        char const* what;
        bool wholeLayer;
    };
    Case const cases[] = {{"one POI removed", false}, {"its layer removed", true}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        makeGrid();
        drawFrame("placed");
        auto const& icons = front->getDeployer()->getIconRenderableLabels();
        auto const& texts = front->getDeployer()->getTextRenderableLabels();
        // A label shown with its text, whose icon and text are both under a
        // finger, and another that stays.
        auto const shown = std::find_if(icons.begin(), icons.end(), [&texts](ILabel* label) {
            return std::find(texts.begin(), texts.end(), label) != texts.end();
        });
        ASSERT_NE(shown, icons.end());
        ILabel* const kept = *shown == icons.back() ? icons.front() : icons.back();
        std::string const goneId = (*shown)->getData().id;
        std::string const keptId = kept->getData().id;
        auto const textBox = (*shown)->getText().getChunk()->getLabelBound().getBound();
        std::vector<math::algebra::Vector2T<float, float>> const goneAt{(*shown)->getScreenPosition(),
                                                                        textBox.getCenter()};
        auto const keptAt = kept->getScreenPosition();

        scene::pick::NearestPicker picker(view_);
        for (auto const& at : goneAt) {
            auto const& hits = picker.pickScreenPoint({at.x, at.y}, "label_manager", 0);
            ASSERT_EQ(hits->getCollisionCount(), 1u);
            ASSERT_EQ(hits->getCollision(0)->id, goneId);
        }

        auto& list = layer_->byPolicy["front"];
        auto const gone = std::find_if(
            list.begin(), list.end(), [&goneId](auto const& label) { return label->getData().id == goneId; });
        ASSERT_NE(gone, list.end());
        std::weak_ptr<ILabel> const watch = *gone;
        if (c.wholeLayer) {
            manager_->removeLabelLayer("grid");
            layer_.reset();
        } else {
            list.erase(gone);
        }
        ASSERT_TRUE(watch.expired());

        for (auto const& at : goneAt) {
            auto const& hits = picker.pickScreenPoint({at.x, at.y}, "label_manager", 0);
            for (std::uint32_t i = 0; i < hits->getCollisionCount(); ++i) {
                EXPECT_NE(hits->getCollision(i)->id, goneId);
            }
        }
        auto const& still = picker.pickScreenPoint({keptAt.x, keptAt.y}, "label_manager", 0);
        if (c.wholeLayer) {
            EXPECT_EQ(still->getCollisionCount(), 0u);
        } else {
            ASSERT_EQ(still->getCollisionCount(), 1u);
            EXPECT_EQ(still->getCollision(0)->id, keptId);
            manager_->removeLabelLayer("grid");
            layer_.reset();
        }
        // The next placement lets the tree go of them.
        drawFrame("emptied");
        EXPECT_EQ(picker.pickScreenPoint({keptAt.x, keptAt.y}, "label_manager", 0)->getCollisionCount(), 0u);
    }
}

// Hiding a policy hands its placed labels to their exits, from the list the
// last placement left; a label destroyed since (a POI the host removed just
// before hiding its layer) is no longer there to hand over.
TEST_F(LabelDrawIntegration, HidingBeforeTheNextPlacementLeavesOutDestroyedLabels) {
    auto const front = addPolicy("front", 3000, false);
    addPolicy("back", 2500, true);
    makeGrid();
    drawFrame("placed");
    std::vector<std::string> placedIds;
    for (auto const* label : front->getDeployer()->getIconRenderableLabels()) {
        placedIds.push_back(label->getData().id);
    }
    ASSERT_GE(placedIds.size(), 2u);
    std::string const goneId = placedIds.front();

    auto& list = layer_->byPolicy["front"];
    auto const gone = std::find_if(list.begin(), list.end(),
                                   [&goneId](auto const& label) { return label->getData().id == goneId; });
    ASSERT_NE(gone, list.end());
    std::weak_ptr<ILabel> const watch = *gone;
    list.erase(gone);
    ASSERT_TRUE(watch.expired());

    front->setVisible(false);
    std::vector<std::string> exitIds;
    for (auto const& copy : front->getExitIconLabels()) {
        exitIds.push_back(copy->getData().id);
    }
    EXPECT_EQ(exitIds, std::vector<std::string>(placedIds.begin() + 1, placedIds.end()));
}

// Pairs of overlapping labels far from one another, so that each pair's
// higher score wins whatever else is on screen; one pair starts beyond the
// collection margin to the right. The camera then pans in steps: every step
// places again, the same winners stay (a pan changes no competition
// between labels it keeps in view), each winner's icon is drawn where its
// anchor now is, and the pair that comes into view is placed.
TEST_F(LabelDrawIntegration, APanKeepsTheWinnersAtTheirNewPixelsAndPlacesWhatComesIntoView) {
    auto const policy = addPolicy("pairs", 3000, false);
    geometry::style::LabelStyleData style;
    style.icon.image = solid(8, image::Color(0xFF0000FFu));
    style.text.formats.resize(1);
    style.text.formats[0].size = 10;
    style.text.layouts = {geometry::style::LayoutType::Bottom};

    struct Pair {
        double x;
        double y;
        // Which of the two (0: the one at the anchor, 1: the one 3 pixels
        // right and down of it) has the higher score.
        int winner;
    };
    std::vector<Pair> const pairs{{40, 40, 0},  {100, 40, 1},  {160, 40, 1}, {220, 40, 0}, {40, 150, 1},
                                  {100, 150, 0}, {160, 150, 0}, {220, 150, 1}, {420, 150, 1}};
    layer_ = std::make_shared<FixedLabelLayer>();
    std::map<std::string, std::string> winnerOf;
    std::map<std::string, ILabel const*> byId;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        auto const& pair = pairs[k];
        for (int member = 0; member < 2; ++member) {
            std::string const id = "pair" + std::to_string(k) + "-" + std::to_string(member);
            auto label = makeLabel(id, pair.x + 3.0 * member, pair.y + 3.0 * member, style);
            label->setScore(member == pair.winner ? 20 : 10);
            byId[id] = label.get();
            layer_->byPolicy["pairs"].push_back(std::move(label));
        }
        winnerOf["pair" + std::to_string(k)] = "pair" + std::to_string(k) + "-" + std::to_string(pair.winner);
    }
    manager_->addLabelLayer("pairs", layer_);

    auto const& camera = view_.getSceneManager()->getCamera();
    auto const centre = groundAt(kWidth / 2.0, kHeight / 2.0);
    struct Step {
        const char* name;
        // Where the labels move on screen, in pixels, from where they began.
        double dx;
        double dy;
    };
    Step const steps[] = {{"still", 0, 0}, {"right", 4, 0}, {"left and down", -3, 3}, {"far left", -123, 3}};
    // The camera moves against the labels, by the ground under the pixels
    // as the first view sees it.
    std::vector<math::algebra::Vector3T<double, double>> cameraAt;
    for (auto const& step : steps) {
        auto const moved = groundAt(kWidth / 2.0 - step.dx, kHeight / 2.0 - step.dy);
        cameraAt.emplace_back(moved.x - centre.x, moved.y - centre.y, 1000.0);
    }
    for (std::size_t s = 0; s < std::size(steps); ++s) {
        auto const& step = steps[s];
        SCOPED_TRACE(step.name);
        camera->setPosition(cameraAt[s]);
        camera->updateTransform();
        auto const frame = drawFrame(step.name);

        std::set<std::string> expected;
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            double const x = pairs[k].x + step.dx;
            // Well inside the view and its 50-pixel collection margin.
            if (x > -50.0 && x < kWidth + 50.0) {
                expected.insert(winnerOf["pair" + std::to_string(k)]);
            }
        }
        std::set<std::string> placed;
        for (auto const* label : policy->getDeployer()->getIconRenderableLabels()) {
            placed.insert(label->getData().id);
        }
        EXPECT_EQ(placed, expected);

        for (auto const& id : expected) {
            auto const* label = byId.at(id);
            auto const index = static_cast<std::size_t>(id[4] - '0');
            int const member = id.back() - '0';
            auto const at = label->getScreenPosition();
            EXPECT_NEAR(at.x, pairs[index].x + 3.0 * member + step.dx, 0.01) << id;
            EXPECT_NEAR(at.y, pairs[index].y + 3.0 * member + step.dy, 0.01) << id;
            if (at.x < 2 || at.x > kWidth - 2) {
                continue;
            }
            // Red over the black clear, however far its fade-in has come.
            auto const pixel = anchorPixel(*frame, *label);
            EXPECT_GT(pixel[0], 0) << id;
            EXPECT_EQ(pixel[1], 0) << id;
            EXPECT_EQ(pixel[2], 0) << id;
        }
        // Between the two rows of pairs nothing is drawn.
        EXPECT_EQ(varmo::test::gles::pixelAt(*frame, kWidth / 2, 100), (Rgba{0, 0, 0, 255}));
    }
}

// A label page packs its frame's parts again, from the first, when a part
// finds no room among the cells earlier frames left; the parts other
// policies wrote into the page before are drawn again then. Labels whose
// exit ends in that frame were written before it and must still be there:
// here one policy's labels leave, their tile gone, while a second writes,
// every frame, a new icon too large to share the page with the last one.
TEST_F(LabelDrawIntegration, LabelsWhoseExitEndsAreStillThereWhenTheirPageIsPackedAgain) {
    auto const leaving = addPolicy("leaving", 3000, false);
    // Competing with nothing: an entering label that competes waits until
    // the leaving labels it would cover are gone.
    auto const churn = addPolicy("churn", 2500, false, 0);
    geometry::style::LabelStyleData red;
    red.icon.image = solid(8, image::Color(0xFF0000FFu));
    layer_ = std::make_shared<FixedLabelLayer>();
    for (int n = 0; n < 6; ++n) {
        layer_->byPolicy["leaving"].push_back(
            makeLabel("leaving-" + std::to_string(n), 30.5 + 50 * n, 40.5, red));
    }
    manager_->addLabelLayer("labels", layer_);
    drawFrame("placed");
    ASSERT_EQ(leaving->getDeployer()->getIconRenderableLabels().size(), 6u);

    // The labels themselves go, as a tile's do when it leaves the view: only
    // their exits hold the copies that fade out.
    leaving->setVisible(false);
    layer_->byPolicy.erase("leaving");
    ASSERT_FALSE(leaving->getExitIconLabels().empty());
    int frames = 0;
    bool churned = false;
    while (!leaving->getExitIconLabels().empty()) {
        ASSERT_LT(++frames, 300) << "the exits never end";
        std::vector<std::weak_ptr<ILabel>> written;
        for (auto const& copy : leaving->getExitIconLabels()) {
            written.push_back(copy);
        }
        geometry::style::LabelStyleData big;
        big.icon.image = solid(600, image::Color(0x00FF00FFu));
        layer_->byPolicy["churn"] = {
            makeLabel("churn-" + std::to_string(frames), kWidth / 2.0, kHeight / 2.0, big)};
        drawFrame("leaving");
        churned |= !churn->getDeployer()->getIconRenderableLabels().empty();
        for (auto const& copy : written) {
            EXPECT_FALSE(copy.expired()) << "a label written this frame is gone before the frame ends";
        }
    }
    EXPECT_TRUE(churned) << "the large icons were never placed, so the page never packed again";
}

}  // namespace
}  // namespace varmo::test::label
