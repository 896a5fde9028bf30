// Scene description builders: priority words, lenses, loading policies and
// animators, layer options and classes, reader keys over the reader-key
// table, and terrains from terrain descriptions.

#include <gtest/gtest.h>
#include <json/json.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "ConfigTestSupport.h"
#include "graphics/core/GraphicsDoubles.h"
#include "support/LogCapture.h"
#include "support/TestRenderView.h"
#include "varmo/app/config/builder/MapSceneInfoMaker.h"
#include "varmo/app/config/builder/SceneInfoMaker.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/content/reader/ITypeReader.h"
#include "varmo/image/ImageData.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/layer/LabelLayer.h"
#include "varmo/scene/layer/Layer.h"
#include "varmo/scene/layer/W8qLayer.h"
#include "varmo/scene/layer/WtmTerrain2dLayer.h"
#include "varmo/scene/layer/ZoneDetailLayer.h"
#include "varmo/scene/layer/ZoneLayer.h"
#include "varmo/scene/layer/policy/AutoRemoveUnvisibleContent.h"
#include "varmo/scene/layer/policy/KeepingVisibleNode.h"
#include "varmo/scene/layer/policy/LayerPolicyBase.h"
#include "varmo/scene/layer/policy/LeafNode.h"
#include "varmo/scene/layer/policy/PanoramaLayerPolicy.h"
#include "varmo/scene/layer/policy/VisibleAndAdjacentNode.h"
#include "varmo/scene/layer/policy/VisibleNode.h"
#include "varmo/scene/layer/policy/animation/EmptyShapeAnimator.h"
#include "varmo/scene/layer/policy/animation/FadeInShapeAnimator.h"
#include "varmo/scene/layer/policy/animation/GrowUpShapeAnimator.h"
#include "varmo/scene/layer/policy/animation/ScaleUpShapeAnimator.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/node/camera/lense/OrthogonalLense.h"
#include "varmo/scene/node/camera/lense/PerspectiveLense.h"
#include "varmo/scene/terrain/DefaultTerrain.h"
#include "varmo/scene/terrain/FlatTerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/scene/traverser/ShapeCollector.h"

namespace {

using varmo::app::config::LayerData;
using varmo::app::config::builder::LensOption;
using varmo::app::config::builder::MapSceneInfoMaker;
using varmo::app::config::builder::ReaderKeyTable;
using varmo::app::config::builder::ReaderRequest;
using varmo::app::config::builder::SceneInfoMaker;
using varmo::test::config::json;
namespace policy = varmo::scene::layer::policy;
namespace animation = varmo::scene::layer::policy::animation;
namespace terrain = varmo::scene::terrain;

// The test render view with a viewport rectangle and assets of the test's
// choosing, and a device for the display ratio.
class BuilderView : public varmo::test::TestRenderView {
public:
    // The device is a member, so it is already constructed when the body runs and its address can
    // be handed to the base view. The view does not own it separately.
    BuilderView() { setGraphicsDevice(&device); }
    // Returns the member, so a rectangle set by a test is what the builders read. The aspect ratio
    // of a lens depends on it.
    varmo::graphics::view::IViewport const& getViewport() const override { return viewport; }
    std::shared_ptr<varmo::content::asset::AssetManager> getAssetManager() const override { return assets; }

    void setRectangle(int width, int height) { viewport.setRectangle({0, 0, width, height}); }
    // Puts a terrain with the given level range into the scene. Layer options are clipped to this
    // range, so a test calls it before it makes layers; the terrain's other options stay at their
    // defaults.
    void setTerrainLevels(int minLevel, int maxLevel) {
        auto ground = std::make_shared<terrain::DefaultTerrain>();
        terrain::TerrainOption option;
        option.minLevel = minLevel;
        option.maxLevel = maxLevel;
        ground->setOption(option);
        getSceneManager()->setTerrain(ground);
    }

    // Tests may change its info, such as the density ratio by which terrain tile resolutions are
    // multiplied.
    varmo::test::graphics::FakeGraphicsDevice device;
    varmo::graphics::view::Viewport viewport;
    // Each view starts with an asset manager of its own, so an image added in one test is not
    // found in another.
    std::shared_ptr<varmo::content::asset::AssetManager> assets =
        std::make_shared<varmo::content::asset::AssetManager>();
};

// A smaller number stands for the higher priority: 0 for "high", 2 for "low". "normal" gives 1, as
// does any unlisted word, "HIGH" among them.
TEST(SceneInfoMakerTest, LoadingPriorityWords) {
    EXPECT_EQ(SceneInfoMaker::GetLoadingPriority("high"), 0);
    EXPECT_EQ(SceneInfoMaker::GetLoadingPriority("low"), 2);
    EXPECT_EQ(SceneInfoMaker::GetLoadingPriority("HIGH"), 1);
    EXPECT_EQ(SceneInfoMaker::GetLoadingPriority(""), 1);
    EXPECT_EQ(SceneInfoMaker::GetLoadingPriority("normal"), 1);
}

// The aspect is the shorter side over the longer, so it does not exceed 1: 1080 by 1920 and 1920
// by 1080 both give 0.5625. The flag records the orientation: the field of view is vertical when
// the height is at least the width, as in the square case.
TEST(SceneInfoMakerTest, LensAspectAndFieldOfViewSide) {
    struct Case {
        int width;
        int height;
        float aspect;
        bool useFovY;
    };
    std::vector<Case> const cases{
        {1080, 1920, 0.5625f, true},
        {1920, 1080, 0.5625f, false},
        {800, 800, 1.0f, true},
    };
    // The rule must hold for each of the three lens types alike.
    for (int lenseType : {0, 1, 2}) {
        for (auto const& c : cases) {
            // A new view for each case means that the lens found afterwards was made by this call
            // and is not left from the case before.
            BuilderView view;
            view.setRectangle(c.width, c.height);
            SceneInfoMaker::FillCameraOption(&view, LensOption{lenseType, 0.6435011f});
            auto const lense = view.getSceneManager()->getCamera()->getLense();
            ASSERT_NE(lense, nullptr);
            // The comparison is exact, without a tolerance: 0.5625 and 1 are both represented
            // exactly in binary floating point.
            EXPECT_EQ(static_cast<float>(lense->getAspectRatio()), c.aspect) << c.width << "x" << c.height;
            EXPECT_EQ(lense->getUseFovY(), c.useFovY) << c.width << "x" << c.height;
        }
    }
}

TEST(SceneInfoMakerTest, LensTypes) {
    // An angle in radians, about 36.87 degrees.
    float const fov = 0.6435011f;
    {
        // Any type but 1 and 2 is the map lens.
        BuilderView view;
        view.setRectangle(1080, 1920);
        SceneInfoMaker::FillCameraOption(&view, LensOption{5, fov});
        auto const lense = view.getSceneManager()->getCamera()->getLense();
        EXPECT_NE(std::dynamic_pointer_cast<varmo::scene::node::camera::lense::PerspectiveLense>(lense),
                  nullptr);
        // The lens holds the angle as a double, and the float is widened for the comparison. Any
        // conversion on the way, such as to degrees and back, could make the two differ.
        EXPECT_DOUBLE_EQ(lense->getFov(), fov);
        EXPECT_DOUBLE_EQ(lense->getNear(), 1.0);
        EXPECT_DOUBLE_EQ(lense->getFar(), 100.0);
    }
    {
        BuilderView view;
        view.setRectangle(1080, 1920);
        SceneInfoMaker::FillCameraOption(&view, LensOption{1, fov});
        auto const lense = view.getSceneManager()->getCamera()->getLense();
        EXPECT_NE(std::dynamic_pointer_cast<varmo::scene::node::camera::lense::OrthogonalLense>(lense),
                  nullptr);
        // The orthogonal lens reports the same number that chose it in the option.
        EXPECT_EQ(lense->getType(), 1);
    }
    {
        BuilderView view;
        view.setRectangle(1080, 1920);
        auto const& camera = view.getSceneManager()->getCamera();
        // Moves the camera away from the origin first. Otherwise the position check below would
        // pass even if the panorama option did not move the camera at all.
        camera->setPosition({5, 5, 5});
        // Seventy degrees in radians, about 1.2217.
        float const panoramaFov = static_cast<float>(70.0 * std::numbers::pi / 180.0);
        SceneInfoMaker::FillCameraOption(&view, LensOption{2, panoramaFov});
        auto const lense = camera->getLense();
        EXPECT_NE(std::dynamic_pointer_cast<varmo::scene::node::camera::lense::PerspectiveLense>(lense),
                  nullptr);
        EXPECT_DOUBLE_EQ(lense->getFov(), panoramaFov);
        EXPECT_DOUBLE_EQ(lense->getNear(), 1.0);
        // The panorama lens reaches to 2000, against 100 for the map lens above, while both have
        // their near plane at 1.
        EXPECT_DOUBLE_EQ(lense->getFar(), 2000.0);
        // From the origin along +Y (the camera looks down its -Z axis).
        auto const position = camera->getAbsolutePosition();
        EXPECT_NEAR(position.length(), 0.0, 1e-12);
        // The camera's Z axis points backwards, so looking along +Y means that this axis is (0,
        // -1, 0).
        auto const backward = camera->getAxisZ();
        EXPECT_NEAR(backward.x, 0.0, 1e-9);
        EXPECT_NEAR(backward.y, -1.0, 1e-9);
        EXPECT_NEAR(backward.z, 0.0, 1e-9);
        // +Z is up: a point above the target projects above the centre.
        auto const above = camera->project({0, 10, 1});
        EXPECT_GT(above.y, 0.0);
    }
}

// Makes loading policies from JSON text against one view per test.
class SceneInfoMakerPolicyTest : public ::testing::Test {
protected:
    // The defaults are device type 0 and a true caller flag; tests pass them only where the result
    // depends on them.
    std::shared_ptr<policy::ILayerPolicy> make(std::string const& text, varmo::app::DeviceType device = 0,
                                               bool callerFlag = true) {
        return SceneInfoMaker::MakeLayerPolicy(&view, json(text), device, callerFlag);
    }

    BuilderView view;
};

TEST_F(SceneInfoMakerPolicyTest, PolicyWordsAndTheirOption) {
    // The option combines three sources: the maximum-level flag and the animation come from the
    // description, the waiting-content flag from the caller, and the zoom flag from the policy
    // word.
    auto const visible = make(R"({"type": "visible_node", "keep_max_level": true,
                                  "animation": {"type": "grow_up", "duration": 300}})");
    ASSERT_NE(std::dynamic_pointer_cast<policy::VisibleNode>(visible), nullptr);
    auto const& option = visible->getOption();
    EXPECT_TRUE(option.keepMaxLevel);
    // "visible_node" leaves this false, although the description says nothing about it; the empty
    // policy further down has it true.
    EXPECT_FALSE(option.zoomInOut);
    EXPECT_TRUE(option.showWaitingContent);
    ASSERT_NE(std::dynamic_pointer_cast<animation::GrowUpShapeAnimator>(option.shapeAnimator), nullptr);
    EXPECT_EQ(option.shapeAnimator->getOption().duration, 300);

    // The caller flag is the argument, not the description's.
    auto const quiet = make(R"({"type": "visible_node"})", 0, false);
    EXPECT_FALSE(quiet->getOption().showWaitingContent);
    EXPECT_FALSE(quiet->getOption().keepMaxLevel);
    // No animation is the empty animator, never an empty pointer.
    EXPECT_NE(std::dynamic_pointer_cast<animation::EmptyShapeAnimator>(quiet->getOption().shapeAnimator),
              nullptr);
}

TEST_F(SceneInfoMakerPolicyTest, KeepingPoliciesDifferOnlyInTheZoomFlag) {
    // Continues an object begun by the type word, hence the leading comma, and closes it. Both
    // policies thus get the same text apart from their word.
    std::string const rest =
        R"(, "keep_max_level": true, "animation": {"type": "fade_in", "duration": 200}})";
    auto const zoomIn = make(R"({"type": "keeping_visible_node_zoom_in")" + rest);
    auto const zoomInOut = make(R"({"type": "keeping_visible_node_zoom_inout")" + rest);
    ASSERT_NE(std::dynamic_pointer_cast<policy::KeepingVisibleNode>(zoomIn), nullptr);
    ASSERT_NE(std::dynamic_pointer_cast<policy::KeepingVisibleNode>(zoomInOut), nullptr);
    // Both words make the same class, so this flag is the only thing that tells the two policies
    // apart.
    EXPECT_FALSE(zoomIn->getOption().zoomInOut);
    EXPECT_TRUE(zoomInOut->getOption().zoomInOut);
    for (auto const& made : {zoomIn, zoomInOut}) {
        EXPECT_TRUE(made->getOption().keepMaxLevel);
        EXPECT_TRUE(made->getOption().showWaitingContent);
        EXPECT_EQ(made->getOption().shapeAnimator->getOption().type, 1);
        EXPECT_EQ(made->getOption().shapeAnimator->getOption().duration, 200);
    }
}

// This word takes the flags and the animator like the others. The caller flag is false here to
// show that it is passed through and not set by the policy.
TEST_F(SceneInfoMakerPolicyTest, AutoRemoveKeepsTheOptionItWasGiven) {
    auto const made = make(R"({"type": "auto_remove_shape_by_level", "keep_max_level": true,
                               "animation": {"type": "scale_up", "duration": 120}})",
                           0, false);
    ASSERT_NE(std::dynamic_pointer_cast<policy::AutoRemoveUnvisibleContent>(made), nullptr);
    auto const& option = made->getOption();
    EXPECT_TRUE(option.keepMaxLevel);
    EXPECT_FALSE(option.zoomInOut);
    EXPECT_FALSE(option.showWaitingContent);
    EXPECT_EQ(option.shapeAnimator->getOption().type, 3);
    // It loads nothing, so it has no lazy refresh.
    EXPECT_EQ(made->getCacheUpdator(), nullptr);
}

// Also pins which policies have a lazy refresh: the adjacent policy does, the leaf policy does
// not.
TEST_F(SceneInfoMakerPolicyTest, AdjacentAndLeafWords) {
    struct Case {
        char const* description;
        int device;
        bool leaf;
        int range;  // of the adjacent policy
    };
    // The first two rows have the same text but different devices: a range of 2 stays 2 on device
    // 0 and becomes 1 on device 1. On device 2 a range of 3 is kept. An absent range is 0, -3 is
    // raised to 0, and the largest int is lowered to the deepest tile level.
    Case const cases[] = {
        {R"({"type": "visible_adjacent_node", "range": 2, "keep_max_level": true})", 0, false, 2},
        {R"({"type": "visible_adjacent_node", "range": 2, "keep_max_level": true})", 1, false, 1},
        {R"({"type": "visible_adjacent_node", "range": 3, "keep_max_level": true})", 2, false, 3},
        {R"({"type": "visible_adjacent_node", "keep_max_level": true})", 0, false, 0},
        // Out of the levels a tree can have: held to them.
        {R"({"type": "visible_adjacent_node", "range": -3, "keep_max_level": true})", 0, false, 0},
        {R"({"type": "visible_adjacent_node", "range": 2147483647, "keep_max_level": true})", 0, false,
         terrain::kDeepestTileLevel},
        {R"({"type": "leaf_node", "range": 2, "keep_max_level": true})", 1, true, 0},
    };
    for (Case const& c : cases) {
        auto const made = make(c.description, c.device);
        EXPECT_TRUE(made->getOption().keepMaxLevel) << c.description;
        if (c.leaf) {
            ASSERT_NE(std::dynamic_pointer_cast<policy::LeafNode>(made), nullptr) << c.description;
            // Its loads carry no lazy refresh.
            EXPECT_EQ(made->getCacheUpdator(), nullptr);
            // A leaf policy has no range to check, so the rest of the loop applies only to the
            // adjacent policy.
            continue;
        }
        auto const adjacent = std::dynamic_pointer_cast<policy::VisibleAndAdjacentNode>(made);
        ASSERT_NE(adjacent, nullptr) << c.description;
        EXPECT_EQ(adjacent->getRange(), c.range) << c.description << " on device " << c.device;
        EXPECT_NE(made->getCacheUpdator(), nullptr);
    }
}

TEST_F(SceneInfoMakerPolicyTest, PanoramaWordsMakeThePanoramaPolicies) {
    // Begins with the quote that closes the type word, which is why the three texts below end
    // inside an open string.
    std::string const rest = R"(", "keep_max_level": true, "animation": {"type": "scale_up", "duration": 40}})";
    auto const preview = make(R"({"type": "panorama_preview)" + rest);
    auto const tile = make(R"({"type": "panorama_tile)" + rest);
    auto const masking = make(R"({"type": "panorama_masking)" + rest);
    EXPECT_NE(std::dynamic_pointer_cast<policy::PanoramaPreviewLayerPolicy>(preview), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<policy::PanoramaTileLayerPolicy>(tile), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<policy::PanoramaMaskingLayerPolicy>(masking), nullptr);
    for (auto const& made : {preview, tile, masking}) {
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(made->getOption().keepMaxLevel);
        EXPECT_TRUE(made->getOption().showWaitingContent);
        EXPECT_NE(std::dynamic_pointer_cast<animation::ScaleUpShapeAnimator>(made->getOption().shapeAnimator),
                  nullptr);
        // They load without lazy refreshes.
        EXPECT_EQ(made->getCacheUpdator(), nullptr);
    }
    // The bare word "panorama" is not a prefix match for the three words above; it is simply
    // unlisted.
    EXPECT_NE(std::dynamic_pointer_cast<policy::EmptyLayerPolicy>(make(R"({"type": "panorama"})")), nullptr);
}

// An unlisted word discards the rest of the description as well. Its level flag and its fade-in
// animation are given on purpose here, and neither may reach the option.
TEST_F(SceneInfoMakerPolicyTest, UnknownWordsGiveTheEmptyPolicyWithItsOwnOption) {
    for (std::string const word : {"", "Visible_node", "visible-node", "tile"}) {
        // The device type changes the range of the adjacent policy, so several are tried to show
        // that it has no influence on this fallback.
        for (int device : {0, 1, 3}) {
            auto const made = make(R"({"type": ")" + word + R"(", "keep_max_level": true,
                                      "animation": {"type": "fade_in", "start_alpha": 0.5}})",
                                   device);
            ASSERT_NE(std::dynamic_pointer_cast<policy::EmptyLayerPolicy>(made), nullptr) << word;
            auto const& option = made->getOption();
            // The policy stands in the empty animator for none.
            EXPECT_NE(std::dynamic_pointer_cast<animation::EmptyShapeAnimator>(option.shapeAnimator), nullptr)
                << word;
            // These are the empty policy's own values. All three differ from what the call
            // supplied or from what "visible_node" would give: the description asks for true here,
            // and the caller flag is true as well.
            EXPECT_FALSE(option.keepMaxLevel) << word;
            EXPECT_TRUE(option.zoomInOut) << word;
            EXPECT_FALSE(option.showWaitingContent) << word;
        }
    }
    // An absent policy object reads as an empty word.
    EXPECT_NE(std::dynamic_pointer_cast<policy::EmptyLayerPolicy>(
                  SceneInfoMaker::MakeLayerPolicy(&view, Json::Value(), 0, true)),
              nullptr);
}

// The type numbers are 1 for fade-in, 2 for grow-up, 3 for scale-up and 0 for no animation.
TEST_F(SceneInfoMakerPolicyTest, AnimationWords) {
    struct Case {
        std::string text;
        int type;
        int duration;
        float startAlpha;
        float endAlpha;
    };
    // Absent numbers become 0, even the end alpha of a fade-in. An unlisted word keeps nothing:
    // "Fade_in" with a duration of 90 gives type 0 and duration 0. A null description is accepted
    // and gives the same as an empty object.
    std::vector<Case> const cases{
        {R"({"type": "fade_in"})", 1, 0, 0.0f, 0.0f},
        {R"({"type": "fade_in", "duration": 250, "start_alpha": 0.25, "end_alpha": 1})", 1, 250, 0.25f, 1.0f},
        // Only the fade-in reads alphas.
        {R"({"type": "grow_up", "duration": 120, "start_alpha": 0.5})", 2, 120, 0.0f, 0.0f},
        {R"({"type": "scale_up", "duration": 90})", 3, 90, 0.0f, 0.0f},
        {R"({"type": "Fade_in", "duration": 90})", 0, 0, 0.0f, 0.0f},
        {R"({})", 0, 0, 0.0f, 0.0f},
        {R"(null)", 0, 0, 0.0f, 0.0f},
    };
    for (auto const& c : cases) {
        auto const made = SceneInfoMaker::MakeShapeAnimator(&view, json(c.text));
        ASSERT_NE(made, nullptr) << c.text;
        auto const& option = made->getOption();
        EXPECT_EQ(option.type, c.type) << c.text;
        EXPECT_EQ(option.duration, c.duration) << c.text;
        EXPECT_EQ(option.startAlpha, c.startAlpha) << c.text;
        EXPECT_EQ(option.endAlpha, c.endAlpha) << c.text;
    }
    // The numbers above come from the option, so the classes are checked separately: a right type
    // number alone does not prove that the right animator was made.
    EXPECT_NE(std::dynamic_pointer_cast<animation::FadeInShapeAnimator>(
                  SceneInfoMaker::MakeShapeAnimator(&view, json(R"({"type": "fade_in"})"))),
              nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<animation::ScaleUpShapeAnimator>(
                  SceneInfoMaker::MakeShapeAnimator(&view, json(R"({"type": "scale_up"})"))),
              nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<animation::EmptyShapeAnimator>(
                  SceneInfoMaker::MakeShapeAnimator(&view, json(R"({"type": "bounce"})"))),
              nullptr);
}

// Every word-choosing key of a layer document warns once about a word it
// does not know, naming the document, the key, the word and what is done
// instead; a known, empty or absent word is quiet.
TEST(SceneInfoMakerWordsTest, AnUnknownWordWarnsOnceNamingDocumentKeyWordAndFallback) {
    BuilderView view;
    view.setTerrainLevels(0, 20);
    LayerData data;
    data.id = "roads";
    // The layer maker builds the document name in its warnings from this, "vector" becoming
    // "layers/vector". The policy and priority readers are handed that name as an argument
    // instead.
    data.configName = "vector";
    struct Case {
        char const* what;
        // The read is stored and not run while the table is built, because its warning must fall
        // within the log capture opened later for its own case.
        std::function<void()> read;
        // The key and the fallback a warning names; none when quiet.
        char const* key;
        char const* fallback;
    };
    std::string const document = "layers/vector";
    // Returns a function that reads the text when called. The text is captured as a pointer, which
    // stays valid because the callers pass string literals; the view and the document name are
    // captured by reference and outlive the table.
    auto const policy = [&](char const* text) {
        return [&view, &document, text] {
            SceneInfoMaker::MakeLayerPolicy(&view, json(text), 0, true, document);
        };
    };
    // Works like the helper above but goes through the layer maker, so the whole layer document is
    // read and not just a policy.
    auto const mapLayer = [&](char const* text) {
        return [&view, &data, text] { MapSceneInfoMaker::MakeLayer(&view, data, json(text)); };
    };
    // Each kind of word appears both in a warning row and in a quiet one. "panorama_tile" is a
    // policy word and still unlisted as a map layer type, so the place of a word matters as well
    // as its spelling.
    std::vector<Case> const cases{
        {"policy word", policy(R"({"type": "visible_nodes"})"), "policy.type", "the empty policy"},
        {"policy word in another case", policy(R"({"type": "Visible_node"})"), "policy.type",
         "the empty policy"},
        {"animation word", policy(R"({"type": "visible_node", "animation": {"type": "fade"}})"),
         "policy.animation.type", "no animation"},
        {"known policy and animation", policy(R"({"type": "leaf_node", "animation": {"type": "none"}})"),
         nullptr, nullptr},
        {"empty policy word", policy(R"({"type": ""})"), nullptr, nullptr},
        {"absent policy", policy("null"), nullptr, nullptr},
        {"map layer type", mapLayer(R"({"type": "w8"})"), "type", "a plain layer"},
        {"panorama type in a map document", mapLayer(R"({"type": "panorama_tile"})"), "type",
         "a plain layer"},
        {"known map layer type", mapLayer(R"({"type": "w8q"})"), nullptr, nullptr},
        {"absent map layer type", mapLayer("{}"), nullptr, nullptr},
        {"priority word", [&] { SceneInfoMaker::GetLoadingPriority("urgent", document); }, "content.priority",
         "normal"},
        {"known priority", [&] { SceneInfoMaker::GetLoadingPriority("low", document); }, nullptr, nullptr},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // The capture opens before the read and closes with the loop step, so the lines counted
        // below belong to this case alone.
        varmo::test::LogCapture log;
        c.read();
        auto const lines = log.lines();
        if (c.key == nullptr) {
            // The message reads the first line only when the check fails, which is when there is
            // one: the macro evaluates what is streamed into it only on failure.
            EXPECT_TRUE(lines.empty()) << lines.front().text;
            continue;
        }
        // Exactly one line is required, so a word that was reported twice, or by two readers,
        // would fail here. The check is fatal because the next lines index the first entry.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, varmo::common::LogLevel::Warning);
        // The space before the key makes it match as a whole: " type word " is not found in a
        // warning about "policy.type", so a warning for the wrong key is not accepted.
        for (std::string const& part :
             {"\"" + document + "\"", std::string(" ") + c.key + " word ", std::string(c.fallback)}) {
            EXPECT_NE(lines[0].text.find(part), std::string::npos) << part << " in " << lines[0].text;
        }
    }
}

// The frustum flag lives in the layer's shape collector, not in the layer. A collector of another
// class is recorded as a failure and reported as false, so the caller carries on without touching
// an empty pointer.
bool checksFrustum(varmo::scene::layer::ILayer const& layer) {
    auto const* collector =
        dynamic_cast<varmo::scene::traverser::ShapeCollector const*>(layer.getShapeCollector());
    EXPECT_NE(collector, nullptr);
    return collector != nullptr && collector->getCheckFrustum();
}

// The range that results is the overlap of the entry's levels and the terrain's: the larger
// minimum and the smaller maximum.
TEST(SceneInfoMakerLayerTest, LayerOptionsClipToTheTerrainLevels) {
    struct Case {
        std::string entry;
        int minLevel;
        int maxLevel;
        bool checkFrustum;
    };
    // With terrain levels 6 to 21, an entry of 5 to 30 is cut to 6 to 21, and 8 to 12 lies inside
    // and is kept. The entry without levels ends with a minimum of 6 above a maximum of 0, and
    // that is left as it is, not put in order.
    std::vector<Case> const cases{
        {R"({"min_level": 5, "max_level": 30})", 6, 21, false},
        {R"({"min_level": 8, "max_level": 12, "check_frustum": true})", 8, 12, true},
        // No level keys: max(0, 6) and min(0, 21).
        {R"({})", 6, 0, false},
    };
    BuilderView view;
    view.setTerrainLevels(6, 21);
    for (auto const& c : cases) {
        auto layer = varmo::scene::factory::LayerFactory::CreateLayer("roads");
        // Switched off beforehand so that the last check in the loop shows the option call itself
        // turning it on, although no key asks for it.
        layer->setCollisionable(false);
        SceneInfoMaker::FillLayerOption(layer, view.getSceneManager()->getTerrain(), json(c.entry));
        EXPECT_EQ(layer->getMinLevel(), c.minLevel) << c.entry;
        EXPECT_EQ(layer->getMaxLevel(), c.maxLevel) << c.entry;
        EXPECT_EQ(checksFrustum(*layer), c.checkFrustum) << c.entry;
        EXPECT_TRUE(layer->getCollisionable()) << c.entry;
    }
}

TEST(SceneInfoMakerLayerTest, MakeLayerWritesTheIdAndAppliesTheOptions) {
    BuilderView view;
    view.setTerrainLevels(6, 21);
    LayerData data;
    data.id = "buildings";
    data.configName = "buildings";
    // None of these is a layer word: "W8Q" has the wrong case and "labels" an extra letter.
    for (std::string const type : {"", "vector", "W8Q", "labels"}) {
        auto const layer = MapSceneInfoMaker::MakeLayer(
            &view, data, json(R"({"type": ")" + type + R"(", "min_level": 3, "max_level": 17})"));
        // Unknown words make the plain layer.
        ASSERT_NE(std::dynamic_pointer_cast<varmo::scene::layer::Layer<varmo::scene::layer::ILayer>>(layer),
                  nullptr)
            << type;
        EXPECT_EQ(layer->getId(), "buildings");
        // The terrain raises the entry's 3 to its own minimum of 6, while 17 is below the
        // terrain's 21 and stays.
        EXPECT_EQ(layer->getMinLevel(), 6);
        EXPECT_EQ(layer->getMaxLevel(), 17);
        EXPECT_TRUE(layer->getCollisionable());
        // Made, not enabled.
        EXPECT_FALSE(layer->getEnable());
    }
    // Without a terrain the range clips to a default option's 0 to 0.
    BuilderView bare;
    auto const layer =
        MapSceneInfoMaker::MakeLayer(&bare, data, json(R"({"min_level": 3, "max_level": 17})"));
    EXPECT_EQ(layer->getMinLevel(), 3);
    EXPECT_EQ(layer->getMaxLevel(), 0);
}

// The type word picks the family, and only for "w8q" does the config name refine it further.
// "label" with the name "zone" is still a label layer.
TEST(SceneInfoMakerLayerTest, TheTypeWordAndTheConfigNameChooseTheLayerClass) {
    namespace layer = varmo::scene::layer;
    BuilderView view;
    view.setTerrainLevels(0, 20);
    struct Case {
        char const* type;
        char const* configName;
        // A reference is enough, since type_info objects live until the program ends.
        std::type_info const& product;
    };
    // Both "detail-zone" and "zone-detail" give the detail class, so the order of the two parts
    // does not matter. "Zone" with a capital is not recognised and leaves the ordinary class, and
    // a trailing space makes "w8q " an unlisted word.
    Case const cases[] = {
        {"w8q", "vector", typeid(layer::W8qLayer)},
        {"w8q", "terrain_vector", typeid(layer::W8qLayer)},
        {"w8q", "zone", typeid(layer::ZoneLayer)},
        {"w8q", "detail-zone", typeid(layer::ZoneDetailLayer)},
        {"w8q", "zone-detail", typeid(layer::ZoneDetailLayer)},
        // The terrain flag puts "terrain_" before the type.
        {"w8q", "terrain_zone", typeid(layer::W8qLayer)},
        {"w8q", "Zone", typeid(layer::W8qLayer)},
        {"label", "zone", typeid(layer::LabelLayer)},
        {"wtm_terrain", "raster", typeid(layer::WtmTerrain2dLayer)},
        {"wtm_terrain", "zone", typeid(layer::WtmTerrain2dLayer)},
        {"WTM_terrain", "raster", typeid(layer::Layer<layer::ILayer>)},
        {"label", "label", typeid(layer::LabelLayer)},
        {"Label", "label", typeid(layer::Layer<layer::ILayer>)},
        {"w8q ", "vector", typeid(layer::Layer<layer::ILayer>)},
    };
    for (auto const& c : cases) {
        LayerData data;
        data.id = "roads";
        data.configName = c.configName;
        auto const made = MapSceneInfoMaker::MakeLayer(
            &view, data, json(std::string(R"({"type": ")") + c.type + R"(", "min_level": 3, "max_level": 17})"));
        ASSERT_NE(made, nullptr) << c.type << " " << c.configName;
        // Applied to a reference to a polymorphic object, typeid gives the object's real class.
        // The comparison is therefore exact, where a cast would also accept a class derived from
        // the expected one.
        auto const& madeLayer = *made;
        EXPECT_EQ(std::type_index(typeid(madeLayer)), std::type_index(c.product)) << c.type << " " << c.configName;
        EXPECT_EQ(made->getId(), "roads");
        EXPECT_EQ(made->getMinLevel(), 3);
        EXPECT_EQ(made->getMaxLevel(), 17);
    }
}

// Stands in for a reader of subsystem 13: remembers what its maker was given.
class TestReader : public varmo::base::object::ObjectBase<varmo::content::reader::ITypeReader> {
public:
    // Copies the fields out of the request, so the tests can inspect them after the request itself
    // is gone. The layer's id doubles as the content type.
    explicit TestReader(ReaderRequest const& request)
        : view(request.view),
          id(request.layerData.id),
          layer(request.layer),
          image(request.image),
          flag(request.flag),
          contentType(request.layerData.id) {}

    void read(std::shared_ptr<varmo::base::container::ByteArray> const&,
              std::shared_ptr<varmo::base::command::ICommand> const&,
              std::shared_ptr<Callback> const&) override {}
    // Returns a reference, so it needs a member to refer to; that member stays an empty pointer.
    std::shared_ptr<varmo::base::object::IObject> const& getNullData() override { return nullData; }
    void setCurrentURL(std::string const&) override {}
    varmo::content::ContentType const& getContentType() const override { return contentType; }
    void setContentManager(varmo::content::IContentManager*) override {}
    void setPriority(std::int32_t) override {}
    std::int32_t getPriority() const override { return 0; }
    void setOption(std::shared_ptr<varmo::content::LoadingOption> const&) override {}
    void release() override {}

    varmo::view::IRenderView* view;
    std::string id;
    std::shared_ptr<varmo::scene::layer::ILayer> layer;
    std::shared_ptr<varmo::image::ImageData> image;
    bool flag;
    varmo::content::ContentType contentType;
    // Filled in by the registered maker after construction, not by the constructor. It tells which
    // maker ran, which may differ from the key that was asked for.
    std::string key;
    std::shared_ptr<varmo::base::object::IObject> nullData;
};

// Registers a test maker for each key, so a test sees exactly what the builder passes on, without
// any real reader.
class MapSceneInfoMakerReaderTest : public ::testing::Test {
protected:
    // "m6k_to_shape" is deliberately not among them: the builder has to serve it through the maker
    // of "m6g_to_shape".
    static constexpr const char* kKeys[] = {"m6b_to_shape",
                                            "m6g_to_shape",
                                            "w8q_to_shape",
                                            "json_to_poi_shape",
                                            "image_to_wtm_2d_terrain_shape",
                                            "normal_map_to_wtm_2d_terrain_shape"};

    void SetUp() override {
        for (std::string const key : kKeys) {
            // The key is captured by value, because the table keeps the function after the loop
            // variable is gone.
            ReaderKeyTable::Register(key, [key](ReaderRequest const& request) {
                auto reader = std::make_shared<TestReader>(request);
                reader->key = key;
                return reader;
            });
        }
        data.id = "ground";
        // The bytes are red 0x40, green 0x60, blue 0x80 and alpha 0x20. All four differ, so a
        // swapped channel would show in the placeholder pixel.
        data.emptyColor = varmo::image::Color(0x40608020u);
        layer = varmo::scene::factory::LayerFactory::CreateLayer("ground");
    }
    // The table is shared by the whole process, so the makers are taken out again; otherwise they
    // would stay registered for tests that run later. One test removes a key itself, and that key
    // is then unregistered a second time here.
    void TearDown() override {
        for (std::string const key : kKeys) {
            ReaderKeyTable::Unregister(key);
        }
    }

    // Goes through the builder and casts to the test class to reach its fields. An empty pointer
    // from the builder stays empty through the cast.
    std::shared_ptr<TestReader> make(std::string const& key, bool notSimulator = true) {
        auto reader = MapSceneInfoMaker::MakeReader(&view, key, data, layer, notSimulator);
        return std::dynamic_pointer_cast<TestReader>(reader);
    }

    BuilderView view;
    LayerData data;
    std::shared_ptr<varmo::scene::layer::ILayer> layer;
};

TEST_F(MapSceneInfoMakerReaderTest, KeysReachTheirMakersExactly) {
    auto const m6g = make("m6g_to_shape");
    auto const m6k = make("m6k_to_shape");
    ASSERT_NE(m6g, nullptr);
    ASSERT_NE(m6k, nullptr);
    EXPECT_EQ(m6g->key, "m6g_to_shape");
    // The request was for "m6k_to_shape", but the maker that ran is the one registered under
    // "m6g_to_shape". The request still carries this layer's id, view and layer.
    EXPECT_EQ(m6k->key, "m6g_to_shape");
    EXPECT_EQ(m6k->id, "ground");
    EXPECT_EQ(m6k->view, &view);
    EXPECT_EQ(m6k->layer, layer);
    // The image is passed only with the keys that need one; this key gets an empty pointer.
    EXPECT_EQ(m6k->image, nullptr);

    for (std::string const key : {"M6G_to_shape", "m6k_To_shape", "W8Q_TO_SHAPE", "", "png_to_shape"}) {
        // Calls the builder directly, so the empty pointer is its own answer and cannot come from
        // a failed cast in the helper.
        EXPECT_EQ(MapSceneInfoMaker::MakeReader(&view, key, data, layer, true), nullptr) << key;
    }
    // A key whose maker is not registered gives no reader either.
    ReaderKeyTable::Unregister("json_to_poi_shape");
    EXPECT_EQ(MapSceneInfoMaker::MakeReader(&view, "json_to_poi_shape", data, layer, true), nullptr);
    // Removing one key leaves the others working.
    EXPECT_NE(make("w8q_to_shape"), nullptr);
}

TEST_F(MapSceneInfoMakerReaderTest, GroundTileKeysGetAPlaceholderInTheEmptyColour) {
    // Both keep the whole colour, alpha too: a tile with nothing to show is
    // drawn in it over what lies beneath.
    for (bool notSimulator : {true, false}) {
        for (char const* key : {"image_to_wtm_2d_terrain_shape", "normal_map_to_wtm_2d_terrain_shape"}) {
            SCOPED_TRACE(key);
            auto const made = make(key, notSimulator);
            ASSERT_NE(made, nullptr);
            ASSERT_NE(made->image, nullptr);
            // One pixel is enough, since the placeholder is a single colour throughout.
            EXPECT_EQ(made->image->getWidth(), 1u);
            EXPECT_EQ(made->image->getHeight(), 1u);
            EXPECT_EQ(made->image->getPixelFormat(), varmo::image::PixelFormat::RGBA8888);
            unsigned char const* pixel = made->image->getConstBuffer();
            // The bytes lie in the order red, green, blue, alpha. The colour 0x40608020 must
            // therefore appear as 0x40, 0x60, 0x80, 0x20, with the low alpha not raised to opaque.
            EXPECT_EQ(pixel[0], 0x40);
            EXPECT_EQ(pixel[1], 0x60);
            EXPECT_EQ(pixel[2], 0x80);
            EXPECT_EQ(pixel[3], 0x20);
            // Of the four combinations only one sets the flag: the image key when not on a
            // simulator. The normal-map key leaves it false whatever the caller passes.
            EXPECT_EQ(made->flag, notSimulator && std::string(key) == "image_to_wtm_2d_terrain_shape");
        }
    }
}

TEST_F(MapSceneInfoMakerReaderTest, BuildingKeyGetsTheBuildingImage) {
    auto const building =
        std::make_shared<varmo::image::ImageData>(2u, 2u, varmo::image::PixelFormat::RGBA8888);
    building->fillColor(varmo::image::Color(0x112233ffu));
    // The builder looks the image up under this exact name, so it must be in the view's assets
    // before the reader is made. The check is fatal because the rest would prove nothing without
    // it.
    ASSERT_TRUE(view.assets->addImageDataResource("svc/images/building.png", building));
    auto const reader = make("m6b_to_shape");
    ASSERT_NE(reader, nullptr);
    // Compares pointers: the reader shares the image held by the assets and does not get a copy.
    EXPECT_EQ(reader->image, building);
    // The image is present in the assets at this point, yet another key still gets none.
    EXPECT_EQ(make("w8q_to_shape")->image, nullptr);
}

// Makes terrains from JSON text. The view belongs to the fixture so that a test can set the
// density ratio before the terrain is made.
class MapSceneInfoMakerTerrainTest : public ::testing::Test {
protected:
    std::shared_ptr<terrain::ITerrain> make(std::string const& text) {
        return MapSceneInfoMaker::MakeTerrainSysytem(&view, json(text));
    }

    BuilderView view;
};

TEST_F(MapSceneInfoMakerTerrainTest, TypeWordChoosesTheFlatOr3dTerrain) {
    auto const flat = make(R"({"type": "flat"})");
    EXPECT_NE(std::dynamic_pointer_cast<terrain::FlatTerrain>(flat), nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<terrain::FlatTerrain3d>(flat), nullptr);
    // Everything but the exact word "flat" gives the 3D terrain, "Flat" and the empty word
    // included. The option still records the word as it was written and not the kind that was
    // chosen.
    for (std::string const type : {"Flat", "3d", ""}) {
        auto const made = make(R"({"type": ")" + type + R"("})");
        EXPECT_NE(std::dynamic_pointer_cast<terrain::FlatTerrain3d>(made), nullptr) << type;
        EXPECT_EQ(made->getOption().type, type);
    }
}

TEST_F(MapSceneInfoMakerTerrainTest, EveryOptionKeyIsRead) {
    // Set before the terrain is made, because both tile resolutions are multiplied by it while the
    // description is read. A ratio other than 1 makes that visible.
    view.device.info.densityRatio = 1.5f;
    auto const made = make(R"({
      "type": "flat", "tile_system": "varmo",
      "origin": [100.5, -20.25, 7, 8], "min_coord": [-1000, -2000, 5], "max_coord": [3000, 4000],
      "min_level": 6, "max_level": 21, "camera_min_level": 4, "base_level": 9,
      "root_size": 40075016.68, "root_scale": 0.5,
      "visible_tile_resolution": 256, "unvisible_tile_resolution": 100
    })");
    auto const& option = made->getOption();
    EXPECT_EQ(option.type, "flat");
    EXPECT_EQ(option.tileSystem, "varmo");
    EXPECT_DOUBLE_EQ(option.origin.x, 100.5);
    EXPECT_DOUBLE_EQ(option.origin.y, -20.25);
    // Only the first two numbers of a coordinate are used. The origin's third, 7, and its fourth
    // are dropped and z stays 0.
    EXPECT_DOUBLE_EQ(option.origin.z, 0.0);
    EXPECT_EQ(option.minLevel, 6);
    EXPECT_EQ(option.maxLevel, 21);
    // The description has no key for this in the text above; the value follows "max_level". The
    // camera's minimum does have a key of its own and differs from the terrain's: 4 against 6.
    EXPECT_EQ(option.cameraMaxLevel, 21);
    EXPECT_EQ(option.cameraMinLevel, 4);
    EXPECT_EQ(option.baseLevel, 9);
    EXPECT_DOUBLE_EQ(option.rootSize, 40075016.68);
    EXPECT_DOUBLE_EQ(option.rootScale, 0.5);
    EXPECT_DOUBLE_EQ(option.visibleTileResolution, 384.0);
    EXPECT_DOUBLE_EQ(option.unvisibleTileResolution, 150.0);
    // The corners bound the terrain's area, at z 0.
    auto const area = made->getArea();
    // Fatal, since the corners below are read through this pointer.
    ASSERT_NE(area, nullptr);
    EXPECT_DOUBLE_EQ(area->getMin().x, -1000.0);
    EXPECT_DOUBLE_EQ(area->getMin().y, -2000.0);
    // The minimum corner was given a third number, 5, which is ignored just as the origin's is.
    EXPECT_DOUBLE_EQ(area->getMin().z, 0.0);
    EXPECT_DOUBLE_EQ(area->getMax().x, 3000.0);
    EXPECT_DOUBLE_EQ(area->getMax().y, 4000.0);
    EXPECT_DOUBLE_EQ(area->getMax().z, 0.0);
}

// An empty description still writes every option checked here, so a default in the option record
// does not show through. The absent arrays are accepted as well and leave the origin at 0.
TEST_F(MapSceneInfoMakerTerrainTest, AbsentKeysSetZeroNotTheRecordDefaults) {
    auto const made = make("{}");
    auto const& option = made->getOption();
    EXPECT_DOUBLE_EQ(option.visibleTileResolution, 0.0);
    EXPECT_DOUBLE_EQ(option.unvisibleTileResolution, 0.0);
    EXPECT_EQ(option.maxLevel, 0);
    // It follows the maximum level here too, so both are 0.
    EXPECT_EQ(option.cameraMaxLevel, 0);
    EXPECT_EQ(option.tileSystem, "");
    EXPECT_DOUBLE_EQ(option.origin.x, 0.0);
}

}  // namespace
