#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/gui/GuiTestSupport.h"
#include "support/ScopedTempDir.h"
#include "support/TestEngine.h"
#include "varmo/app/api/gui/SpriteLayer.h"
#include "varmo/geometry/font/FontManager.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/physics/pick/Collisions.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/layer/event/LayerEvent.h"
#include "varmo/scene/node/camera/ICamera.h"

namespace varmo::test::gui {

inline constexpr char kComponentLayer[] = "component_layer";
inline constexpr char kDejaVuSansFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A 200 x 200 view drawing one sprite layer, a test engine whose update
// event runs on runFrame, and a font manager whose default font is DejaVu
// Sans placed under the default font path of a temporary asset root.
class ComponentScene {
public:
    using Vector3d = math::algebra::Vector3T<double, double>;
    static constexpr int kSize = 200;

    explicit ComponentScene(float scale = 1.0f) : _scale(scale) {}

    bool start(std::string& why) {
        rig.width = kSize;
        rig.height = kSize;
        rig.densityRatio = _scale;
        rig.assetRoot = VARMO_ASSET_ROOT;
        if (!rig.start(why)) {
            return false;
        }
        view = rig.view.get();
        view->setViewport(base::toolkit::RectangleT<int>(0, 0, kSize, kSize));
        auto const& camera = view->getSceneManager()->getCamera();
        camera->setPosition(Vector3d(0.0, 0.0, 1000.0));
        camera->updateTransform();
        useSpriteTechnique(view, *rig.assets);
        layer = app::api::MakeSpriteLayer(nullptr, view, kComponentLayer, {});
        app::api::EnableSpriteLayer(view, layer.get());

        auto const fontPath = std::filesystem::path(assets.path()) /
                              geometry::font::FontManager::RESOURCE_MAPPING_TABLE.at(1);
        std::filesystem::create_directories(fontPath.parent_path());
        std::filesystem::copy_file(kDejaVuSansFile, fontPath);
        engine = std::make_unique<TestEngine>(assets.path(), cache.path());
        fonts = std::make_shared<geometry::font::FontManager>(engine.get(), "http://127.0.0.1:9",
                                                              geometry::font::FontCacheOption{});
        fonts->initialize();
        engine->fontManager = fonts;
        return true;
    }
    ~ComponentScene() {
        for (auto const& gui : guis) {
            gui->release();
        }
        if (view != nullptr) {
            app::api::DisableSpriteLayer(view, layer.get());
        }
        if (fonts) {
            fonts->release();
        }
    }

    // A GUI on the test engine, initialised and shown in the layer.
    std::shared_ptr<TestGui> show(TestGui::Build build, std::string const& name = "gui") {
        auto gui = std::make_shared<TestGui>(engine.get(), view, name, std::move(build));
        guis.push_back(gui);
        gui->initialize();
        gui->setLayer(layer.get());
        gui->show();
        return gui;
    }

    std::shared_ptr<image::ImageData> frame() {
        view->draw(false);
        return rig.readBack(rig.screen);
    }

    // Sends one touch-interaction event to the layer as the interaction
    // manager does: the action and a pick list whose first hit is `chunk`
    // (none when null).
    void touch(std::uint32_t action, physics::chunk::IChunk* chunk) {
        auto hits = std::make_shared<physics::pick::Collisions>(1);
        hits->setLayer(kComponentLayer);
        if (chunk != nullptr) {
            hits->setCollisionCount(1);
            hits->getCollision(0)->chunk = findChunk(chunk);
            hits->getCollision(0)->id = chunk->getId();
        }
        scene::layer::LayerEvent event(nullptr, 0);
        event.actionType = action;
        layer->dispatch(event, hits);
    }

    view::RenderViewRig rig;
    varmo::view::RenderView* view = nullptr;
    std::shared_ptr<scene::layer::ILayer> layer;
    ScopedTempDir assets{"varmo-gui-assets"};
    ScopedTempDir cache{"varmo-gui-cache"};
    std::unique_ptr<TestEngine> engine;
    std::shared_ptr<geometry::font::FontManager> fonts;
    std::vector<std::shared_ptr<GuiBase>> guis;

private:
    // The shared chunk of the GUIs' meshes behind the pointer.
    std::shared_ptr<physics::chunk::IChunk> findChunk(physics::chunk::IChunk* chunk) const {
        for (auto const& gui : guis) {
            if (auto* mesh = static_cast<TestGui*>(gui.get())->_mesh()) {
                for (auto const& owned : mesh->getChunks()) {
                    if (owned.get() == chunk) {
                        return owned;
                    }
                }
            }
        }
        return nullptr;
    }

    float _scale;
};

}  // namespace varmo::test::gui
