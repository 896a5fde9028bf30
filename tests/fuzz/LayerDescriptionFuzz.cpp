// A layer-description file as the map configuration reads it for one layer
// entry: a JSON array whose every object entry makes a layer (class, level
// range, options), its content options and its loading policy. The layer's
// reader is only named by the entry; making it is not parsing and is left
// out, as is adding the layer to a scene.
#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "graphics/core/GraphicsDoubles.h"
#include "support/TestRenderView.h"
#include "varmo/app/config/LayerData.h"
#include "varmo/app/config/builder/MapSceneInfoMaker.h"
#include "varmo/app/config/builder/SceneInfoMaker.h"
#include "varmo/app/config/builder/ViewDocument.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/terrain/DefaultTerrain.h"

namespace {

using namespace varmo;
using app::config::builder::MapSceneInfoMaker;
using app::config::builder::SceneInfoMaker;

class LayerView final : public test::TestRenderView {
public:
    LayerView() {
        setGraphicsDevice(&device);
        viewport.setRectangle({0, 0, 1080, 1920});
        auto ground = std::make_shared<scene::terrain::DefaultTerrain>();
        scene::terrain::TerrainOption option;
        option.minLevel = 0;
        option.maxLevel = 20;
        ground->setOption(option);
        getSceneManager()->setTerrain(ground);
    }
    varmo::graphics::view::IViewport const& getViewport() const override { return viewport; }

    test::graphics::FakeGraphicsDevice device;
    varmo::graphics::view::Viewport viewport;
};

app::config::LayerData layerData() {
    app::config::LayerData data;
    data.id = "vector";
    data.type = "vector";
    data.configName = "vector";
    data.minLevel = 0;
    data.maxLevel = 16;
    return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    static LayerView view;
    static app::config::LayerData const entryData = layerData();
    auto const* text = reinterpret_cast<const char*>(data);
    Json::Value description;
    if (!app::config::builder::detail::ParseJson(text, text + size, description) || !description.isArray()) {
        return 0;
    }
    for (auto const& entry : description) {
        if (!entry.isObject()) {
            continue;
        }
        try {
            auto const layer = MapSceneInfoMaker::MakeLayer(&view, entryData, entry);
            if (!layer) {
                continue;
            }
            Json::Value const& content = entry["content"];
            if (!content.isNull()) {
                content["reader"].asString();
                SceneInfoMaker::GetLoadingPriority(content["priority"].asString());
                content["memory_cache"].asBool();
                content["disk_cache"].asBool();
                layer->setLayerPolicy(SceneInfoMaker::MakeLayerPolicy(&view, entry["policy"], 0, true));
            }
            entry["suffix_name"].asString();
        } catch (Json::Exception const&) {
            // The configuration logs such an entry and goes on with the next.
        }
    }
    return 0;
}
