// A map view built by its view manager from documents served by nginx over
// TLS, on a real render view over OpenGL ES on Mesa with the packaged asset
// set: the refresh of a stale view-information document through the real
// disk cache, and the first configured map view drawing the sample map.

#include "MapViewFixture.h"

namespace varmo::test::viewmanager {
namespace {

TEST_F(MapViewIntegration, WithoutAServiceAddressTheLoadFails) {
    VARMO_START_VIEW(64, 48);
    manager->createView(viewInfo);
    ASSERT_TRUE(runUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events, (std::vector<unsigned int>{4}));
    EXPECT_FALSE(manager->getState());
}

TEST_F(MapViewIntegration, AStaleDocumentBuildsAtOnceAndTheChangedBodyRebuildsOnce) {
    VARMO_START_VIEW(64, 48);
    std::string const folder = "stale/refresh/";
    server->writeFile(folder + kDocumentPath, viewDocument(true, "en"));
    server->setFileTime(folder + kDocumentPath, kFirstVersionTime);
    ViewInfoBase::SetDevConfigAddress(server->tlsUrl("/" + folder + "v1/view/Z4Rv2/"));

    // First load: downloaded, built, and kept in the disk cache already stale.
    ASSERT_TRUE(buildIntoDiskCache());

    // The server's body changes: the stale copy builds the view at once, and
    // the refresh rebuilds it from the new body.
    server->writeFile(folder + kDocumentPath, viewDocument(false, "fr"));
    server->setFileTime(folder + kDocumentPath, kSecondVersionTime);
    events.clear();
    manager->createView(viewInfo);
    ASSERT_TRUE(runUntil([&] { return events.size() >= 2; }));
    EXPECT_EQ(events, (std::vector<unsigned int>{3, 5}));
    EXPECT_TRUE(manager->getState());
    EXPECT_EQ(manager->getViewControlData().languages, (std::set<std::string>{"fr"}));
    EXPECT_FALSE(manager->getViewControlData().clickable);
    EXPECT_FALSE(manager->getMapAppEventManager()->getEventDispatcher(102));
    EXPECT_FALSE(manager->getCacheUpdator());

    // A second refresh is ignored.
    auto const terrain = rig.view->getSceneManager()->getTerrain();
    for (int i = 0; i < 5; ++i) {
        frame();
    }
    manager->updateView(viewInfo, nullptr);
    EXPECT_EQ(events, (std::vector<unsigned int>{3, 5}));
    EXPECT_EQ(rig.view->getSceneManager()->getTerrain(), terrain);
}

TEST_F(MapViewIntegration, AnUnusableRefreshChangesNothingAndFiresNothing) {
    VARMO_START_VIEW(64, 48);
    std::string const folder = "stale/unusable/";
    server->writeFile(folder + kDocumentPath, viewDocument(true, "en"));
    server->setFileTime(folder + kDocumentPath, kFirstVersionTime);
    ViewInfoBase::SetDevConfigAddress(server->tlsUrl("/" + folder + "v1/view/Z4Rv2/"));
    ASSERT_TRUE(buildIntoDiskCache());

    server->writeFile(folder + kDocumentPath, R"({"terrain": {"system": "map"}, "maps": {}})");
    server->setFileTime(folder + kDocumentPath, kSecondVersionTime);
    events.clear();
    manager->createView(viewInfo);
    // The refresh is over once the server has answered it and the updator
    // has let its command go.
    auto const updator =
        std::dynamic_pointer_cast<app::config::ViewInfoCacheUpdator>(manager->getCacheUpdator());
    ASSERT_TRUE(updator);
    ASSERT_TRUE(runUntil([&] {
        return !events.empty() &&
               server->waitForLogLines("/" + folder, 2, std::chrono::milliseconds(0)).size() >= 2 &&
               !updator->getCommand();
    }));
    auto const terrain = rig.view->getSceneManager()->getTerrain();
    for (int i = 0; i < 5; ++i) {
        frame();
    }
    EXPECT_EQ(events, (std::vector<unsigned int>{3}));
    EXPECT_TRUE(manager->getState());
    EXPECT_EQ(manager->getViewControlData().languages, (std::set<std::string>{"en"}));
    EXPECT_EQ(rig.view->getSceneManager()->getTerrain(), terrain);
}

TEST_F(MapViewMilestoneIntegration, AViewFromServedDocumentsDrawsThePolygonTheLineAndTheLabels) {
    VARMO_START_VIEW(kWidth, kHeight);
    std::string const base = server->tlsUrl("/sample/");
    fixtures::writeMapSampleSet(std::filesystem::path(server->docRoot()) / "sample", base);
    ViewInfoBase::SetDevConfigAddress(base + "v1/view/Z4Rv2/");
    auto const site = fixtures::mapSampleSite();

    auto const started = Clock::now();
    manager->createView(viewInfo);
    ASSERT_TRUE(runUntil([&] { return !events.empty(); })) << "no view event";
    ASSERT_EQ(events, (std::vector<unsigned int>{3}));
    EXPECT_TRUE(manager->getState());
    auto const& scene = rig.view->getSceneManager();
    ASSERT_TRUE(scene->getTerrain());
    ASSERT_TRUE(rig.view->getEffectTechnique());
    ASSERT_TRUE(manager->getConfig());

    // Straight down over the site, the whole site in view. The test places
    // the camera and its planes, as the camera manager and its constraints
    // do in the engine.
    auto const& camera = scene->getCamera();
    double const height = 1.6 * site.tileSize;
    camera->getLense()->setNear(1.0);
    camera->getLense()->setFar(1e9);
    camera->lookAt({site.centre.x, site.centre.y, height}, {site.centre.x, site.centre.y, 0}, {0, 1, 0});
    camera->updateTransform();

    // Until the frame shows the map, reading back every fourth, with a time
    // guard for a stalled server. No count of frames: they are cheap while
    // the bodies are on their way, and a loaded machine ran 5000 of them
    // before the style document had arrived.
    MapCheck last;
    std::shared_ptr<image::ImageData> frameImage;
    int frames = 0;
    bool const drawn = runUntil(
        [&] {
            if (++frames % 4 != 0) {
                return false;
            }
            frameImage = rig.readBack(rig.screen);
            last = check(*frameImage);
            return last.passed();
        },
        std::chrono::seconds(60));
    auto const elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    std::cout << "createView to the first frame showing the tiles: " << elapsed.count() << " ms, " << frames
              << " frames\n";
    EXPECT_TRUE(scene->getLayer(site.layerId)) << "the configuration made the vector layer";
    auto const config = std::dynamic_pointer_cast<app::config::MapConfigBase>(manager->getConfig());
    ASSERT_TRUE(config);
    EXPECT_TRUE(config->getStyleCommandTable().empty()) << "the style document arrived";
    EXPECT_EQ(config->getCategoryInfoTable().count(site.layerId), 1u);
    EXPECT_EQ(config->getLabelLayerTable().count(site.poiLayerId), 1u)
        << "the configuration made the label layer";
    EXPECT_TRUE(drawn) << last.report;
    if (!drawn && frameImage) {
        writePng(*frameImage, "map_view_milestone.png");
    }
}

}  // namespace
}  // namespace varmo::test::viewmanager
