// The compass, scale bar and logo of a map view: the scale bar's rounding
// and labels, its per-level table on a quadtree terrain, and the compass
// and logo placed, turned and read back in a 200 x 200 view on Mesa at
// display scales 1 and 2. Their camera, touch and fade behaviour on a
// configured map view is in the map API tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

// Before the GUI support: its view rig opens a namespace that would hide
// varmo::view from this header.
#include "support/TestEngine.h"

#include "app/gui/ComponentScene.h"
#include "app/gui/GuiObjectSupport.h"
#include "scene/TileFixture.h"
#include "varmo/app/api/gui/Compass.h"
#include "varmo/app/api/gui/Logo.h"
#include "varmo/app/api/gui/ScaleBar.h"
#include "varmo/app/api/gui/SystemGuiImage.h"
#include "varmo/app/api/gui/component/Bitmap.h"
#include "varmo/graphics/effect/EffectParameterType.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/math/algebra/EulerAngleT.h"

namespace varmo::test::gui {
namespace {

using app::api::gui::Compass;
using app::api::gui::Logo;
using app::api::gui::LogoGui;
using app::api::gui::ScaleBarGui;
using graphics::effect::EffectParameterType;
using Rectangle = base::toolkit::RectangleT<int>;

// The label is made from the rounded length, not the raw value, so it names the distance the bar
// really spans: 1700 is drawn as 1500 and reads 1.5km, not 1.7km.
TEST(ScaleBarRoundingTest, RoundsTheRawValueDownToAStepAndLabelsTheDrawnLength) {
    struct Case {
        int value;
        int length;
        char const* label;
    };
    // The cases pin the behaviour on the steps themselves. Below 1000 a value equal to a step
    // drops to the next lower one (250 gives 200, 5 gives 1), while 2000 stays 2000. Above 1000
    // the results fall on multiples of 500, so 12345 gives 12000 and 10600 gives 10500. Zero still
    // yields 1, so a bar never has length zero.
    for (Case const& c : {Case{730, 500, "500m"}, Case{260, 250, "250m"}, Case{250, 200, "200m"},
                          Case{180, 100, "100m"}, Case{75, 50, "50m"}, Case{42, 30, "30m"}, Case{27, 20, "20m"},
                          Case{8, 5, "5m"}, Case{6, 5, "5m"}, Case{5, 1, "1m"}, Case{4, 1, "1m"}, Case{0, 1, "1m"},
                          Case{999, 500, "500m"}, Case{1270, 1000, "1km"}, Case{1700, 1500, "1.5km"},
                          Case{2000, 2000, "2km"}, Case{2600, 2500, "2.5km"}, Case{12345, 12000, "12km"},
                          Case{10600, 10500, "10.5km"}}) {
        SCOPED_TRACE(c.value);
        int const length = ScaleBarGui::RoundLength(c.value);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(ScaleBarGui::LengthLabel(length), c.label);
    }
}

// The drawable alone on a quadtree terrain of levels 2 to 17 under a view
// without a device: tables, levels and labels, no pixels.
class ScaleBarTableTest : public ::testing::Test {
protected:
    // Must run before at() or any use of bar. The fixture is built first because the bar is given
    // a pointer to the fixture's view.
    void make(scene::terrain::TerrainOption const& option) {
        fixture = std::make_unique<scene::testing::TileFixture>(option);
        bar = std::make_shared<ScaleBarGui>(nullptr, &fixture->view, app::api::gui::ScaleBar::kId);
        bar->initialize();
    }
    void TearDown() override {
        // The bar is still null if the test never got as far as making it.
        if (bar) {
            bar->release();
        }
    }
    // Puts the camera at a fraction of the level's height and refreshes the bar by hand. The tests
    // rely on 0.75 and 0.6 of level 9's height both counting as level 9.
    void at(int level, double share = 0.75) {
        double const z = fixture->tiles->getTileInfoPerLevel(level).height * share;
        fixture->placeAt({0.0, 0.0, z});
        bar->updateScaleBar();
    }

    // Declared before the bar, so it is destroyed after it and the view outlives the drawable that
    // points to it.
    std::unique_ptr<scene::testing::TileFixture> fixture;
    std::shared_ptr<ScaleBarGui> bar;
};

TEST_F(ScaleBarTableTest, OneRoundLengthPerLevelAndTheLabelFollowsTheLevel) {
    make(scene::testing::TileFixture::WorldOption());
    auto const& lengths = bar->getLengths();
    // Fatal on a mismatch, since the loop and the checks below index both tables by level. The
    // table starts at level 0 even though the terrain's own levels start at 2, so a level is its
    // own index.
    ASSERT_EQ(lengths.size(), 18u) << "levels 0 to the maximum 17";
    ASSERT_EQ(bar->getLabelImages().size(), lengths.size());
    for (std::size_t level = 0; level < lengths.size(); ++level) {
        double const raw = std::round(100.0 * fixture->tiles->getTileInfoPerLevel(static_cast<int>(level)).resolution);
        EXPECT_EQ(lengths[level].x, ScaleBarGui::RoundLength(static_cast<int>(raw))) << level;
        // Equal neighbours are allowed because different raw values can round to one length, as 5
        // and 4 both give 1.
        if (level > 0) {
            EXPECT_LE(lengths[level].x, lengths[level - 1].x) << "deeper levels show shorter bars";
        }
    }

    at(9);
    EXPECT_EQ(bar->getLastLevel(), 9);
    // Compares with the table's own entry, so the label has to show the image prepared for that
    // level.
    EXPECT_EQ(bar->getLabel()->getImage(), bar->getLabelImages()[9]);
    at(9, 0.6);
    EXPECT_EQ(bar->getLastLevel(), 9);
    at(10);
    EXPECT_EQ(bar->getLastLevel(), 10);
    EXPECT_EQ(bar->getLabel()->getImage(), bar->getLabelImages()[10]);
}

// Away from the equator a projected metre covers cos(latitude) metres of
// ground: the lengths are chosen, and labelled, in ground metres there.
TEST_F(ScaleBarTableTest, LengthsAreGroundMetresAtTheCameraLatitude) {
    make(scene::testing::TileFixture::WorldOption());
    double const degree = std::numbers::pi / 180;
    for (double const latitude : {0.0, 51.2, 60.0, -60.0}) {
        SCOPED_TRACE(latitude);
        // The Mercator northing of the latitude. For 60 degrees the tangent is tan(75°) = 3.732,
        // its logarithm 1.317, and y about 8.4 million metres. There cos(60°) = 0.5, so the
        // expected lengths come from half the equator's raw value; -60 must give the same lengths
        // as 60.
        double const y = std::log(std::tan(std::numbers::pi / 4 + latitude * degree / 2)) * 6378137.0;
        fixture->placeAt({0.0, y, fixture->tiles->getTileInfoPerLevel(12).height * 0.75});
        bar->updateScaleBar();
        // The height is the same at each latitude, so the level must not change; only the lengths
        // may.
        ASSERT_EQ(bar->getLastLevel(), 12);
        // Level 12 is the one drawn. Checking 5 and 17 as well shows that a move in latitude
        // refreshes table entries other than the current level's.
        for (int level : {5, 12, 17}) {
            double const ground = 100.0 * fixture->tiles->getTileInfoPerLevel(level).resolution * std::cos(latitude * degree);
            EXPECT_EQ(bar->getLengths()[static_cast<std::size_t>(level)].x,
                      ScaleBarGui::RoundLength(static_cast<int>(std::lround(ground))))
                << level;
        }
    }
}

TEST_F(ScaleBarTableTest, ALevelOutsideTheTableIsHeldToItsEnds) {
    // A negative minimum makes the tile system answer -1 for any height.
    auto option = scene::testing::TileFixture::WorldOption();
    option.minLevel = -1;
    make(option);
    // Confirms the premise first: unless the tile system really answers -1, the checks below would
    // pass without the level having been held at 0.
    ASSERT_EQ(fixture->tiles->getLevelAtHeight(1000.0), -1);
    EXPECT_EQ(bar->getDrawnLevel(1000.0), 0);
    at(5);
    EXPECT_EQ(bar->getLastLevel(), 0);
    EXPECT_EQ(bar->getLabel()->getImage(), bar->getLabelImages().front());
}

// The compass or logo of the scene's view in a GUI layer of the scene.
struct SystemScene {
    explicit SystemScene(float scale) : scene(scale) {}
    // Releases the objects while the layer and the scene still exist, since members are destroyed
    // only after this body has run.
    ~SystemScene() {
        for (auto const& object : objects) {
            object->release();
        }
    }
    bool start(std::string& why) {
        if (!scene.start(why)) {
            return false;
        }
        // Made only once the scene has started, so that its layer can be handed over. After a
        // failed start this stays null and make() must not be used.
        layer = std::make_unique<TestGuiLayer>(scene.layer.get());
        return true;
    }
    template <class Object>
    std::shared_ptr<Object> make() {
        auto object = std::make_shared<Object>(scene.engine.get(), scene.view, layer.get());
        // Recorded before initialisation, so the destructor releases the object even if a later
        // step throws.
        objects.push_back(object);
        object->initialize();
        object->enable();
        return object;
    }
    // Where the image's inked pixels land when its top-left corner is at
    // (x, y) pixels.
    Rectangle inkOf(std::string const& path, float x, float y, float scale) const {
        // Measures the inked box of the source image and then scales and shifts it, so transparent
        // margins count equally in the expected and drawn boxes. An ink box starting at 4, with x
        // = 100 and scale 2, lands at 108.
        auto const image = app::api::gui::LoadSystemGuiImage(scene.view, path);
        Rectangle const box = inkedBox(*image);
        return {static_cast<int>(std::lround(x + static_cast<float>(box.x) * scale)),
                static_cast<int>(std::lround(y + static_cast<float>(box.y) * scale)),
                static_cast<int>(std::lround(static_cast<float>(box.width) * scale)),
                static_cast<int>(std::lround(static_cast<float>(box.height) * scale))};
    }
    ComponentScene scene;
    std::unique_ptr<TestGuiLayer> layer;
    std::vector<std::shared_ptr<app::api::IApiObject>> objects;
};

// Two pixels: the outer texels are filtered against the packed padding,
// more so at scale 2.
bool within(int drawn, int expected) { return std::abs(drawn - expected) <= 2; }

// Serves as both the right and the bottom edge, the view being square. It is in pixels and does
// not grow with the display scale, whereas the margins and image sizes below do.
constexpr float kEdge = static_cast<float>(ComponentScene::kSize);

TEST(CompassTest, SitsTwentyFivePointsInFromTheTopRightAtEachDisplayScale) {
    for (float const scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        SystemScene rig(scale);
        VARMO_APP_START_RIG(rig);
        auto const compass = rig.make<Compass>();
        EXPECT_EQ(compass->getId(), "system_compass");
        EXPECT_EQ(compass->getZOrder(), 1000);
        EXPECT_EQ(compass->getDrawable()->getZOrder(), 0) << "the z-order stays with the compass";
        compass->show();
        Rectangle const drawn = inkedBox(*rig.scene.frame());
        // The left edge is 200 - 25 - 48 = 127 at scale 1 and 200 - 50 - 96 = 54 at scale 2. The
        // checks use the top and right edges, the two the compass is placed from.
        Rectangle const expected = rig.inkOf(Compass::kImage, kEdge - 25.0f * scale - 48.0f * scale, 25.0f * scale, scale);
        EXPECT_TRUE(within(drawn.y, expected.y)) << drawn.y << " vs " << expected.y;
        EXPECT_TRUE(within(drawn.x + drawn.width, expected.x + expected.width))
            << drawn.x + drawn.width << " vs " << expected.x + expected.width;
        EXPECT_TRUE(within(drawn.width, expected.width));

        // Unlike the initial 1000, a z-order set later does reach the drawable.
        compass->setZOrder(7);
        EXPECT_EQ(compass->getDrawable()->getZOrder(), 7);
    }
}

TEST(CompassTest, TurnsTheNeedleAgainstTheHeadingOnlyWhileShown) {
    SystemScene rig(1.0f);
    VARMO_APP_START_RIG(rig);
    auto const& camera = rig.scene.view->getSceneManager()->getCamera();
    // Setting the orientation is followed by updateTransform, and the test calls nothing on the
    // compass itself: while shown, it has to pick up the new heading from the camera's update.
    auto const turnCamera = [&camera](double heading) {
        camera->setOrientation(math::algebra::EulerAngleT<double, double>(0.0, 0.0, heading).toQuaternion());
        camera->updateTransform();
    };
    auto const rotation = [](Compass const& c) {
        return c.getDrawable()->getRenderable(0)->getParameter(EffectParameterType::PixelRotation);
    };
    // The needle turns by the inverse of the heading. For 0.7 that is a turn of -0.7, whose
    // quaternion has z = sin(-0.35) = -0.343 and w = cos(0.35) = 0.939.
    auto const needleFor = [](float heading) {
        return math::algebra::EulerAngleT<float, float>(0.0f, 0.0f, heading).toQuaternion().inverseCopy();
    };
    auto const compass = rig.make<Compass>();
    compass->show();

    turnCamera(0.7);
    // Uses the heading read back from the camera rather than 0.7, so a small error from the trip
    // through a quaternion cannot upset the float comparisons.
    auto const turned = needleFor(static_cast<float>(camera->getEulerOrientation().third));
    EXPECT_NEAR(camera->getEulerOrientation().third, 0.7, 1e-6);
    EXPECT_FLOAT_EQ(rotation(*compass).z, turned.z);
    EXPECT_FLOAT_EQ(rotation(*compass).w, turned.w);
    EXPECT_LT(rotation(*compass).z, 0.0f) << "a turn of -0.7 about the screen normal";
    // Taken after the turn has been handled, so that only requests caused by the two repeated
    // updates would show.
    int const requests = rig.scene.engine->needDrawingCount;
    camera->updateTransform();
    camera->updateTransform();
    EXPECT_EQ(rig.scene.engine->needDrawingCount, requests) << "the same heading asks for no frame";

    // Drawn turned: with the camera turned a quarter clockwise the screen's
    // top looks east, and the red north half lies left of the centre.
    turnCamera(-1.5707963);
    auto const frame = rig.scene.frame();
    // The compass centre: 200 - 25 - 24 = 151 across and 49 down. The probes sit 10 pixels from
    // it, at (141, 49) and (151, 39). Strong red with little green marks the north half, and the
    // green value above the centre rules it out there.
    int const cx = static_cast<int>(kEdge - 25.0f - 24.0f);
    int const cy = 25 + 24;
    auto const west = gles::pixelAt(*frame, cx - 10, cy);
    auto const above = gles::pixelAt(*frame, cx, cy - 10);
    EXPECT_GT(west[0], 180);
    EXPECT_LT(west[1], 100);
    EXPECT_GT(above[1], 120) << "the needle no longer points up";

    compass->hide();
    turnCamera(0.3);
    // The camera is already at 0.3, but the drawable must still hold the heading from before
    // hide().
    EXPECT_NEAR(compass->getDrawable()->getLastHeading(), -1.5707963, 1e-5) << "hidden: no updates";
    compass->show();
    EXPECT_NEAR(compass->getDrawable()->getLastHeading(), 0.3, 1e-6) << "showing reads the heading first";
    auto const now = needleFor(0.3f);
    // Checks the rotation parameter too, because the stored heading alone would not show that the
    // needle was turned.
    EXPECT_FLOAT_EQ(rotation(*compass).z, now.z);
}

TEST(LogoTest, SitsTwentyFivePointsInFromTheBottomRightAndStaysInTheViewport) {
    for (float const scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        SystemScene rig(scale);
        VARMO_APP_START_RIG(rig);
        auto const logo = rig.make<Logo>();
        EXPECT_EQ(logo->getId(), "system_logo");
        logo->show();
        Rectangle const drawn = inkedBox(*rig.scene.frame());
        // At scale 1 the image's corner is at (79, 143). At scale 2 it is at (-42, 86), so part of
        // the image hangs off the left of the view; hence only the right and bottom edges are
        // compared, not the width.
        Rectangle const expected = rig.inkOf(LogoGui::kImage, kEdge - 25.0f * scale - 96.0f * scale,
                                             kEdge - 25.0f * scale - 32.0f * scale, scale);
        EXPECT_TRUE(within(drawn.x + drawn.width, expected.x + expected.width))
            << drawn.x + drawn.width << " vs " << expected.x + expected.width;
        EXPECT_TRUE(within(drawn.y + drawn.height, expected.y + expected.height))
            << drawn.y + drawn.height << " vs " << expected.y + expected.height;
        EXPECT_EQ(rig.scene.pick(drawn.x + drawn.width / 2.0, drawn.y + drawn.height / 2.0), "")
            << "nothing of the logo takes a tap";

        // Far beyond the viewport: the logo's centre is held at its edge.
        for (auto const& [position, corner] :
             {std::pair{Vector2(5000.0f, 5000.0f), Vector2(0.0f, 0.0f)},
              std::pair{Vector2(-5000.0f, -5000.0f), Vector2(kEdge, kEdge)}}) {
            // View positions count inwards from the bottom-right corner: a large positive one
            // pushes the logo to the top left (0, 0), a large negative one to (200, 200).
            logo->setViewPosition(position);
            auto const& t =
                logo->getDrawable()->getRenderable(0)->getParameter(EffectParameterType::PixelTranslationScale);
            // The parameter's x and y hold the logo's centre in pixels, and they are up to date
            // without another frame being drawn.
            EXPECT_FLOAT_EQ(t.x, corner.x);
            EXPECT_FLOAT_EQ(t.y, corner.y);
        }
    }
}

TEST(LogoTest, AResizeWhileHiddenWaitsForShow) {
    SystemScene rig(1.0f);
    VARMO_APP_START_RIG(rig);
    auto const logo = rig.make<Logo>();
    logo->show();
    // The lambda returns a copy, so the value saved before the resize does not follow later
    // changes to the parameter.
    auto const translation = [&logo] {
        return logo->getDrawable()->getRenderable(0)->getParameter(EffectParameterType::PixelTranslationScale);
    };
    auto const before = translation();
    EXPECT_FLOAT_EQ(before.x, kEdge - 25.0f - 48.0f);
    logo->hide();
    // Width and height differ, so a mix-up of the two axes would show. After show() the centre
    // must be at 160 - 25 - 48 = 87 and 120 - 25 - 16 = 79.
    rig.scene.view->setViewport(Rectangle(0, 0, 160, 120));
    EXPECT_EQ(translation(), before);
    logo->show();
    EXPECT_FLOAT_EQ(translation().x, 160.0f - 25.0f - 48.0f);
    EXPECT_FLOAT_EQ(translation().y, 120.0f - 25.0f - 16.0f);
}

}  // namespace
}  // namespace varmo::test::gui
