#pragma once

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/gui/GuiTestSupport.h"
#include "support/ScopedTempDir.h"
#include "support/TestEngine.h"
#include "varmo/app/api/gui/SpriteLayer.h"
#include "varmo/app/EngineFontHost.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/geometry/font/FontManager.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/physics/chunk/IChunk.h"
#include "varmo/physics/pick/Collision.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/physics/pick/Collisions.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/layer/event/LayerEvent.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/pick/NearestPicker.h"
#include "DataPaths.h"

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
                              content::asset::RESOURCE_MAPPING_TABLE.at(content::asset::kDefaultFontResource);
        std::filesystem::create_directories(fontPath.parent_path());
        std::filesystem::copy_file(kDejaVuSansFile, fontPath);
        engine = std::make_unique<TestEngine>(assets.path(), cache.path());
        fonts = std::make_shared<geometry::font::FontManager>(
            app::EngineFontHost(*engine), "http://127.0.0.1:9", geometry::font::FontCacheOption{});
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
    template <class Gui = TestGui>
    std::shared_ptr<Gui> show(typename Gui::Build build, std::string const& name = "gui") {
        auto gui = std::make_shared<Gui>(engine.get(), view, name, std::move(build));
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

    // The hit component's id through the real picker; empty when nothing
    // is hit.
    std::string pick(double x, double y) {
        scene::pick::NearestPicker picker(*view);
        picker.setFireEvent(false);
        auto const& result = picker.pickScreenPoint({x, y}, kComponentLayer, 0);
        if (!result || result->getCollisionCount() == 0) {
            return {};
        }
        auto const& hit = result->getCollision(0);
        return hit && hit->chunk ? "chunk " + hit->chunk->getId() : std::string("a hit without a chunk");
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
            auto const& shape = gui->getPanelShape();
            if (!shape || shape->getMeshes().empty()) {
                continue;
            }
            for (auto const& owned : shape->getMeshes().front()->getChunks()) {
                if (owned.get() == chunk) {
                    return owned;
                }
            }
        }
        return nullptr;
    }

    float _scale;
};

// The box of the pixels drawn at more than half alpha.
inline base::toolkit::RectangleT<int> inkedBox(image::ImageData const& frame) {
    int const width = static_cast<int>(frame.getWidth());
    int const height = static_cast<int>(frame.getHeight());
    int x0 = width;
    int y0 = height;
    int x1 = -1;
    int y1 = -1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (gles::pixelAt(frame, x, y)[3] > 127) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
        }
    }
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// Corner and texture corner of quad k of a GUI's vertex data: its second
// vertex holds the minimum corner, its fourth the maximum.
struct QuadRead {
    float x0, y0, u0, v0, x1, y1, u1, v1;
};

inline QuadRead quadAt(GuiBase const& gui, unsigned int k) {
    auto const* bytes = gui.getVertexData()->getBegin();
    QuadRead q{};
    std::memcpy(&q.x0, bytes + (4 * k + 1) * 32 + 16, 16);
    std::memcpy(&q.x1, bytes + (4 * k + 3) * 32 + 16, 16);
    return q;
}

}  // namespace varmo::test::gui
