// The view manager of a panorama view on the real engine: the managers it
// registers, what it builds from the served sample panorama's view document,
// what an unusable document leaves, and what release leaves.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "panorama/PanoramaViewSupport.h"
#include "support/LogCapture.h"
#include "varmo/app/api/ObjectSelectionManager.h"
#include "varmo/app/api/WayscopeSceneManager.h"
#include "varmo/app/api/WayscopeSystemGuiManager.h"
#include "varmo/app/api/gui/Logo.h"
#include "varmo/app/config/builder/PanoramaViewResult.h"
#include "varmo/app/config/reader/JsonTypeReaderToPanoramaViewResult.h"
#include "varmo/app/config/uri/TileUri.h"
#include "varmo/app/event/IAppEventManager.h"
#include "varmo/base/command/Command.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/content/IContentManager.h"
#include "varmo/content/reader/ITypeReader.h"
#include "varmo/graphics/effect/IEffectTechnique.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/terrain/ITerrain.h"

namespace varmo::test::panorama {
namespace {

using app::config::WayscopeViewManager;

// Adds no members of its own; the harness, the served document and the recorded events come from
// the panorama test support, so each test starts from that shared set-up.
class WayscopeViewManagerTest : public ServedPanoramaViewTest {};

TEST_F(WayscopeViewManagerTest, RegistersTheTablesManagersInOrderEachEnabled) {
    // This test does not call settled(), so what it checks must already hold once the view is
    // created, with no document loaded.
    auto const view = create();
    ASSERT_TRUE(view);
    auto const manager = viewManager(view.get());
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->getType(), 2);
    EXPECT_TRUE(app::api::WayscopeSceneManager::Get(&harness.anyEngine(), view.get()))
        << "found before the document arrives";

    // The whole vector is compared, so a manager that is added, dropped or moved fails the test; a
    // new registration has to be entered here at its place in the order.
    std::vector<std::string> const expected = {
        "map_global_attribute_manager",         "wayscope_scene_manager",
        "depthmap_manager",                     "touch_interaction",
        "gestures",                             "panorama_camera_navigation_manager",
        "map_object_selector",                  "panorama_camera_manager",
        "wayscope_minimap_camera_sync_manager", "wayscope_transition_gui_manager",
        "wayscope_roadname_gui_manager",        "wayscope_marker_manager",
        "panorama_view_info_manager",           "wayscope_system_gui_manager",
    };
    std::vector<std::string> names;
    for (auto const& registered : manager->getApiManagers()) {
        names.push_back(registered->getName());
        EXPECT_TRUE(registered->isEnable()) << registered->getName();
    }
    EXPECT_EQ(names, expected);

    auto const selection = app::api::ObjectSelectionManager::Get(&harness.anyEngine(), view.get());
    ASSERT_TRUE(selection);
    // Comparing the full list means the selection manager takes one gesture and no other.
    EXPECT_EQ(selection->getGestureOrder(),
              std::vector<app::input::touch::GestureType>{app::input::touch::GestureType::OneFingerSingleTap});

    auto const& events = manager->getAppEventManager();
    ASSERT_TRUE(events);
    // These categories have a dispatcher as soon as the view exists, while the lookup for the ones
    // in the next loop gives null.
    for (std::uint32_t category : {0u, 1u, 4u, 200u, 1000u}) {
        EXPECT_TRUE(events->getEventDispatcher(category)) << category;
    }
    for (std::uint32_t category : {2u, 3u, 100u}) {
        EXPECT_FALSE(events->getEventDispatcher(category)) << category;
    }
    auto const& contents = view->getContentManager();
    ASSERT_TRUE(contents);
    // A dynamic cast also accepts a derived reader, so this checks the family of the reader
    // registered under "wayscope" and not its exact class.
    EXPECT_TRUE(std::dynamic_pointer_cast<app::config::reader::JsonTypeReaderToPanoramaViewResult>(
        contents->getTypeReader("wayscope")));
}

TEST_F(WayscopeViewManagerTest, BuildsTheSphereCameraAddressesAndLayersFromTheDocument) {
    auto const view = create();
    ASSERT_TRUE(view);
    auto const manager = viewManager(view.get());
    ASSERT_TRUE(manager);
    // Taken before settled() lets the document arrive, because the later check needs the technique
    // the view had before the build replaced it.
    auto const defaultTechnique = view->getEffectTechnique();
    ASSERT_TRUE(settled());
    // A first successful build reports code 3 exactly once. The other tests see 4 for a document
    // that cannot be used and 5 for a rebuild.
    EXPECT_EQ(events, std::vector<unsigned>{3});
    EXPECT_TRUE(manager->getState());

    auto const& scene = view->getSceneManager();
    ASSERT_TRUE(scene->getTerrain());
    EXPECT_NE(view->getEffectTechnique(), defaultTechnique);
    for (char const* layer : {"preview", "tile", "masking"}) {
        EXPECT_TRUE(scene->getLayer(layer)) << layer;
    }

    auto const& camera = scene->getCamera();
    auto const lens = camera->getLense();
    ASSERT_TRUE(lens);
    // The lens keeps its field of view in radians: 70 degrees is 70 * pi / 180 = 1.2217305.
    EXPECT_NEAR(lens->getFov(), 1.2217305, 1e-6);
    EXPECT_DOUBLE_EQ(lens->getNear(), 1.0);
    EXPECT_DOUBLE_EQ(lens->getFar(), 2000.0);
    // Looking north: a point ahead along +Y sits at the view's centre.
    auto const eye = camera->getAbsolutePosition();
    // The probe is 100 units ahead, well between the near plane at 1 and the far plane at 2000,
    // and must land within one pixel of the middle.
    auto const ahead = view->project2d({eye.x, eye.y + 100.0, eye.z});
    EXPECT_NEAR(ahead.x, MapViewHarness::kWidth / 2.0, 1.0);
    EXPECT_NEAR(ahead.y, MapViewHarness::kHeight / 2.0, 1.0);

    std::string const base = service->baseUrl();
    // The three addresses are compared in full against the test service's base, so both the
    // joining and the trailing slash, present on two of them and absent on the search address,
    // count.
    EXPECT_EQ(manager->getInfoRequestUri()->getData().url, base + "wayscope/info/");
    EXPECT_EQ(manager->getSearchRequestUri()->getData().url, base + "wayscope/search");
    EXPECT_EQ(manager->getDepthMapUri()->getData().url, base + "wayscope/images/");
    auto const scenes = app::api::WayscopeSceneManager::Get(&harness.anyEngine(), view.get());
    ASSERT_TRUE(scenes);
    // The two radii differ, so a mix-up between the search and the retry value would show.
    EXPECT_EQ(scenes->getSearchRadius(), 100);
    EXPECT_EQ(scenes->getRetryRadius(), 400);

    auto const gui = app::api::WayscopeSystemGuiManager::Get(&harness.anyEngine(), view.get());
    ASSERT_TRUE(gui && gui->getLogoGui());
    EXPECT_FALSE(gui->getLogoGui()->isShow()) << "a panorama document never asks for the logo";
    // The managers were enabled at creation; loading a document must leave them so.
    for (auto const& registered : manager->getApiManagers()) {
        EXPECT_TRUE(registered->isEnable()) << registered->getName();
    }
}

TEST_F(WayscopeViewManagerTest, ADocumentWithoutADepthMapAddressStillBuilds) {
    std::string text = document();
    // Finds the end of the depth map entry by its last field and closing brace. The sample
    // document must keep this exact spacing, or the assertion below stops the test.
    auto const depth = text.find(R"("type": "depthmap"})");
    ASSERT_NE(depth, std::string::npos);
    // Searching backwards for the nearest comma and line break finds the end of the entry before,
    // provided the depth map entry sits on one line and is not the first in its list.
    auto const cut = text.rfind(",\n", depth);
    ASSERT_NE(cut, std::string::npos);
    // Erases from that comma through the closing brace, so the JSON stays valid: "A,\n{depth
    // map}\n]" becomes "A\n]". The length is the end of the marker minus the cut.
    text.erase(cut, depth + std::string(R"("type": "depthmap"})").size() - cut);
    ASSERT_EQ(text.find("depthmap"), std::string::npos) << text;
    // Has to come before create(), so that the view loads the edited text and not the default
    // document.
    serveDocument(text);

    auto const view = create();
    ASSERT_TRUE(view && settled());
    EXPECT_EQ(events, std::vector<unsigned>{3});
    auto const manager = viewManager(view.get());
    ASSERT_TRUE(manager);
    // The address object still exists and only its url is empty, so code that uses it must test
    // the url. After release the address getters give null instead.
    EXPECT_TRUE(manager->getDepthMapUri()->getData().url.empty());
    EXPECT_FALSE(manager->getInfoRequestUri()->getData().url.empty());
}

TEST_F(WayscopeViewManagerTest, AnUnusableDocumentFailsAndANullRefreshChangesNothing) {
    std::string const good = document();
    // The text stops after a key, with no value and no closing brace, so it cannot be parsed.
    serveDocument(R"({"terrain": {"system": "sphere"}, "technique": )");
    // The failed view stays in the same engine while the second one is built, so it needs a name
    // of its own.
    auto const failing = create("failing");
    ASSERT_TRUE(failing && settled());
    EXPECT_EQ(events, std::vector<unsigned>{4});
    EXPECT_FALSE(viewManager(failing.get())->getState());

    // A good document for a second view, then a refresh with the reader's
    // null result.
    events.clear();
    serveDocument(good);
    auto const view = create();
    ASSERT_TRUE(view && settled());
    // The list was cleared after the first view, so the 4 from the failure is gone and this 3
    // belongs to the second view.
    ASSERT_EQ(events, std::vector<unsigned>{3});
    auto const manager = viewManager(view.get());
    ASSERT_TRUE(manager && manager->getCacheUpdator()) << "the refresh waits";
    auto const terrain = view->getSceneManager()->getTerrain();
    auto const& reader = view->getContentManager()->getTypeReader("wayscope");
    ASSERT_TRUE(reader);
    // A null result must be dropped before any teardown: no event, the state still true, and the
    // same terrain in the scene. Unlike a failed first load, it does not turn the state to false.
    manager->updateView(nullptr, reader->getNullData());
    EXPECT_EQ(events, std::vector<unsigned>{3}) << "nothing dispatched";
    EXPECT_TRUE(manager->getState());
    EXPECT_EQ(view->getSceneManager()->getTerrain(), terrain);
}

TEST_F(WayscopeViewManagerTest, ARefreshThatRebuildsTellsUpdated) {
    auto const view = create();
    ASSERT_TRUE(view && settled());
    ASSERT_EQ(events, std::vector<unsigned>{3});
    auto const manager = viewManager(view.get());
    ASSERT_TRUE(manager && manager->getCacheUpdator());
    // Kept from before the refresh so that the check at the end can tell a new terrain from the
    // old one.
    auto const terrain = view->getSceneManager()->getTerrain();

    // The same document read again, as a refresh delivers it.
    std::string const text = document();
    auto bytes = std::make_shared<base::container::ByteArray>(static_cast<unsigned>(text.size()));
    bytes->writeBuffer(text.data(), static_cast<unsigned>(text.size()));
    // Writing leaves the position at the end of the buffer, so it is rewound for the reader to
    // start at the first byte.
    bytes->setPosition(0);
    std::shared_ptr<base::object::IObject> result;
    // The callback stores into a local by reference, so the test has to stay in this scope until
    // the reader has answered.
    auto const done = std::make_shared<content::reader::ITypeReader::Callback>(
        [&result](std::shared_ptr<base::object::IObject> object) { result = std::move(object); });
    view->getContentManager()->getTypeReader("wayscope")->read(bytes, base::command::MakeCommand([] {}), done);
    // Runs frames until the callback has delivered. A null object would never end the wait
    // successfully, so the refresh below cannot silently become the null case of the test above.
    ASSERT_TRUE(harness.framesUntil([&] { return result != nullptr; }));

    manager->updateView(nullptr, result);
    // 3 is from the first load and 5 from the rebuild. The extra parentheses keep the macro from
    // splitting its arguments at the comma inside the braces.
    EXPECT_EQ(events, (std::vector<unsigned>{3, 5}));
    EXPECT_TRUE(manager->getState());
    EXPECT_NE(view->getSceneManager()->getTerrain(), terrain) << "rebuilt";
    for (auto const& registered : manager->getApiManagers()) {
        EXPECT_TRUE(registered->isEnable()) << registered->getName();
    }
}

TEST_F(WayscopeViewManagerTest, ReleaseLeavesNoManager) {
    auto const view = create();
    ASSERT_TRUE(view && settled());
    auto const manager = viewManager(view.get());
    ASSERT_TRUE(manager);
    // A copy of the list, not a reference: release empties the manager's own list, and the copy
    // keeps the entries at hand for the checks below.
    auto const managers = manager->getApiManagers();
    ASSERT_FALSE(managers.empty());
    // Looked up before the view is removed, so that its state after release can still be examined.
    auto const gui = app::api::WayscopeSystemGuiManager::Get(&harness.anyEngine(), view.get());

    // Removal goes by the view's name. The test still holds the view, so the checks that follow
    // look at released objects that are still alive.
    harness.anyEngine().removeRenderView("pano");
    EXPECT_TRUE(manager->getApiManagers().empty());
    EXPECT_FALSE(manager->getApiManager("wayscope_scene_manager"));
    for (auto const& released : managers) {
        EXPECT_FALSE(released->isEnable()) << released->getName();
    }
    ASSERT_TRUE(gui);
    EXPECT_FALSE(gui->getLogoGui());
    EXPECT_FALSE(manager->getInfoRequestUri());
    EXPECT_FALSE(manager->getAppEventManager());
    EXPECT_TRUE(harness.framesUntil([] { return true; }, 1));
}

// Uses a harness of its own because the Metal option has to be set before start(). No document is
// needed, since the reader is registered when the view is created.
TEST(WayscopeViewManagerMetalTest, AMetalDeviceReadsTheDocumentWithTheMetalReader) {
    MapViewHarness harness;
    MapViewHarness::Options options;
    options.assetRoot = VARMO_ASSET_ROOT;
    options.metal = true;
    std::string why;
    ASSERT_TRUE(harness.start(options, why)) << why;
    app::api::ViewCreateData data;
    data.name = "pano";
    data.rectangle = {0, 0, 64, 64};
    auto const view = app::api::PanoramaViewInfoManager::CreatePanoramaView(&harness.anyEngine(), data);
    ASSERT_TRUE(view && view->getContentManager());
    EXPECT_TRUE(std::dynamic_pointer_cast<app::config::reader::JsonTypeReaderToMetalPanoramaViewResult>(
        view->getContentManager()->getTypeReader("wayscope")));
}

}  // namespace
}  // namespace varmo::test::panorama
