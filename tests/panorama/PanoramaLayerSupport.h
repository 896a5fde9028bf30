#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "scene/SceneTestSupport.h"
#include "support/TestRenderView.h"
#include "varmo/base/event/EventDispatcherBase.h"
#include "varmo/content/AsyncDownloaderManager.h"
#include "varmo/content/IContentManager.h"
#include "varmo/content/IDownloaderManager.h"
#include "varmo/math/MathConstants.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/PanoramaTerrainFactory.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/panorama/PanoramaInfo.h"
#include "varmo/scene/terrain/PanoramaSphereTerrain.h"
#include "varmo/scene/terrain/PanoramaSphereTileSystem.h"

namespace varmo::test::panorama {

// The test render view with what the panorama readers and managers ask of a
// view: a content manager and the releasing flag.
class PanoramaTestView : public TestRenderView {
public:
    using TestRenderView::TestRenderView;

    std::shared_ptr<content::IContentManager> const& getContentManager() const override { return contentManager; }
    bool isReleasing() const override { return releasing; }

    std::shared_ptr<content::IContentManager> contentManager;
    bool releasing = false;
};

inline std::shared_ptr<scene::panorama::PanoramaInfo> PanoramaRecord(std::string const& id,
                                                                     std::string const& path = "a/b/PANO",
                                                                     std::string const& shotTool = "") {
    auto record = std::make_shared<scene::panorama::PanoramaInfo>();
    record->setPanoId(id);
    record->setImagePath(path);
    record->setShotTool(shotTool);
    return record;
}

// A panorama sphere terrain on a view; the camera at the centre looks level
// at an azimuth (degrees from +Y towards +X) with a field of view.
class SphereRig {
public:
    using Vector3 = scene::terrain::PanoramaSphereTerrain::Vector3;

    explicit SphereRig(TestRenderView& view) : _view(view) {
        terrain = std::dynamic_pointer_cast<scene::terrain::PanoramaSphereTerrain>(
            scene::factory::PanoramaTerrainFactory::CreatePanoramaSphereTerrain(view));
        view.getSceneManager()->setTerrain(terrain);
        auto const lense = camera().getLense();
        lense->setNear(0.1);
        lense->setFar(100.0);
        view.setViewport({0, 0, 800, 600});
        terrain->initialize();
        tiles = terrain->getPanoramaTileSystem();
        look(60.0, 0.0);
    }
    ~SphereRig() { terrain->release(); }
    SphereRig(SphereRig const&) = delete;
    SphereRig& operator=(SphereRig const&) = delete;

    scene::node::camera::ICamera& camera() { return *_view.getSceneManager()->getCamera(); }
    void look(double fovDegrees, double yawDegrees) {
        camera().getLense()->setFov(fovDegrees * math::DegToRad);
        auto const up = scene::testing::AxisAngle(Vector3::UnitX(), math::PI / 2.0);
        auto const turn = scene::testing::AxisAngle(Vector3::UnitZ(), -yawDegrees * math::DegToRad);
        camera().setPosition(eye);
        camera().setOrientation(turn * up);
        camera().updateTransform();
    }
    // The terrain switches at its next update, which runs at once.
    void show(std::shared_ptr<scene::panorama::PanoramaInfo> const& record) {
        terrain->requestPanoramaUpdate(record);
        terrain->update();
    }
    void frame() {
        terrain->needUpdate();
        terrain->update();
    }

    std::shared_ptr<scene::terrain::PanoramaSphereTerrain> terrain;
    std::shared_ptr<scene::terrain::PanoramaSphereTileSystem> tiles;
    // Where look() puts the camera: the node coordinate of the panorama.
    Vector3 eye = Vector3::Zero();

private:
    TestRenderView& _view;
};

// A shape as the tile image reader makes it: one mesh with one renderable.
inline std::shared_ptr<scene::node::shape::IShape> ReaderLikeShape(std::string const& name = "") {
    auto shape = scene::factory::ShapeFactory::CreateShape();
    auto mesh = scene::factory::ShapeFactory::CreateMesh();
    mesh->addRenderable(scene::factory::ShapeFactory::CreateRenderable());
    shape->addMesh(mesh);
    shape->setName(name);
    return shape;
}

// The real downloader, noting the option of every download it is given, so
// a test reads the priority and cache settings a request went out with.
class RecordingDownloader : public base::event::EventDispatcherBase<content::IDownloaderManager> {
public:
    RecordingDownloader(std::shared_ptr<base::cache::DiskCache> const& diskCache, int maxDownloads, int threads)
        : _inner(std::make_shared<content::AsyncDownloaderManager>(diskCache, maxDownloads, threads)) {}

    std::shared_ptr<base::command::ICommand> download(
        std::shared_ptr<content::LoadingOption> const& option,
        std::shared_ptr<content::DownloadCallback> const& callback) override {
        options.push_back(option);
        return _inner->download(option, callback);
    }
    std::shared_ptr<base::command::ICommand> updateDiskCache(
        std::shared_ptr<content::LoadingOption> const& option,
        std::shared_ptr<content::DownloadCallback> const& callback) override {
        return _inner->updateDiskCache(option, callback);
    }
    void confirmDiskCache(std::shared_ptr<content::LoadingOption> const& option, bool confirm) override {
        _inner->confirmDiskCache(option, confirm);
    }
    void reset() override { _inner->reset(); }
    void setInvoker(base::invoke::IInvokable* invoker) override { _inner->setInvoker(invoker); }
    void invoke(std::shared_ptr<base::command::ICommand> const& command, base::invoke::Priority priority) override {
        _inner->invoke(command, priority);
    }
    void execute() override { _inner->execute(); }
    void setExcutionTime(unsigned int milliseconds) override { _inner->setExcutionTime(milliseconds); }
    void start() override { _inner->start(); }
    void stop() override { _inner->stop(); }
    void release() override { _inner->release(); }

    // The options of the downloads whose address contains `part`.
    std::vector<std::shared_ptr<content::LoadingOption>> matching(std::string const& part) const {
        std::vector<std::shared_ptr<content::LoadingOption>> found;
        for (auto const& option : options) {
            if (option->uri.getUri().find(part) != std::string::npos) {
                found.push_back(option);
            }
        }
        return found;
    }

    std::vector<std::shared_ptr<content::LoadingOption>> options;

private:
    std::shared_ptr<content::AsyncDownloaderManager> _inner;
};

}  // namespace varmo::test::panorama
