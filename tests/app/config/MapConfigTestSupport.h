/*
 * Lets tests build map configurations against a working render view while font arrival, content
 * loading and draw requests go to recorders the test can inspect. SetUp starts the view, gives it
 * a geometry manager tied to the recording fonts, then adds the engine, terrain and technique. A
 * test may then write layer descriptions, add passes or switch to scripted content before make()
 * creates and initializes a configuration. Every configuration made this way is kept by the
 * fixture, and TearDown releases them ahead of the terrain.
 */
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "graphics/gles/GlesTestSupport.h"
#include "support/OutsideService.h"
#include "support/ScriptedContentManager.h"
#include "support/TestEngine.h"
#include "varmo/app/config/BaseMapConfig.h"
#include "varmo/app/config/OverlayMapConfig.h"
#include "varmo/app/config/builder/MapSceneInfoMaker.h"
#include "varmo/app/config/uri/UriData.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/content/asset/FileAssetAccessor.h"
#include "varmo/content/reader/ITypeReader.h"
#include "varmo/geometry/IGeometryManager.h"
#include "varmo/geometry/GeometryManager.h"
#include "varmo/geometry/factory/GeometryFactory.h"
#include "varmo/geometry/font/IFontManager.h"
#include "varmo/graphics/effect/RenderPass.h"
#include "varmo/graphics/gles/EffectTechnique.h"
#include "varmo/graphics/gles/ScreenPasses.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "view/RenderViewRig.h"

namespace varmo::test::config {

// The engine of the configuration tests: counts draw requests.
class ConfigEngine : public TestEngine {
public:
    using TestEngine::TestEngine;

    // The base implementation is not called, so a request does nothing beyond raising the count.
    void needDrawing() override { ++drawRequests; }

    int drawRequests = 0;
};

// The font manager as the configurations see it: loads are recorded, and a
// font "arrives" when the test runs its callbacks in registration order,
// skipping cancelled ones, the way the engine's font manager does.
class RecordingFontManager : public base::object::ObjectBase<geometry::font::IFontManager> {
public:
    bool initialize() override { return true; }
    void release() override {}
    // Notes what text was laid out with which font; draws with none.
    std::shared_ptr<geometry::font::IFontRenderer> getFont(std::string const& name) override {
        // Several workers may ask for fonts at once, and unguarded push_back calls on one vector
        // would race.
        std::lock_guard<std::mutex> guard(askedLock);
        asked.push_back(name);
        return nullptr;
    }
    void loadFont(std::string const& name, CallbackPtr const& callback) override {
        // The callback is stored and not run, even if arrive() was already called for this font.
        // Repeated registrations are kept as separate entries, so each one runs.
        loads.emplace_back(name, callback);
    }
    bool loadFontFromMemory(std::string const&, std::shared_ptr<base::container::ByteArray> const&) override {
        return false;
    }
    void cancelFontCallback(std::string const& name, CallbackPtr const& callback) override {
        // The entry stays in loads; arrive() filters it out. A match needs the same font name and
        // the same callback object, because shared pointers compare by address. A cancelled pair
        // stays cancelled if it is loaded again.
        cancelled.emplace(name, callback);
    }
    // Runs the callbacks of the font once; returns how many ran.
    int arrive(std::string const& name) {
        // Callbacks are collected before the first one runs, because a callback may call loadFont
        // and grow loads, which would invalidate the iteration. With three loads of one font and
        // one of them cancelled, two run and 2 is returned. The entries remain in loads, so a
        // second arrival runs them again.
        std::vector<CallbackPtr> waiting;
        for (auto const& [font, callback] : loads) {
            if (font == name && cancelled.count({font, callback}) == 0) {
                waiting.push_back(callback);
            }
        }
        for (auto const& callback : waiting) {
            (*callback)();
        }
        return static_cast<int>(waiting.size());
    }

    std::vector<std::pair<std::string, CallbackPtr>> loads;
    std::set<std::pair<std::string, CallbackPtr>> cancelled;
    // Label building runs on the content workers.
    std::mutex askedLock;
    // Holds one entry per getFont call, repeats included, in the order the calls took the lock.
    // Take askedLock to read it while workers may still be running.
    std::vector<std::string> asked;
};

// The scripted content manager, which also records the readers registered
// with it and the clearing of its memory cache.
class RecordingContentManager : public ScriptedContentManager {
public:
    void addTypeReader(std::shared_ptr<content::reader::ITypeReader> const& reader) override {
        // The type name is all that is kept: the reader is neither stored nor passed to the base
        // class, and it must not be null.
        added.push_back(reader->getContentType().getName());
    }
    void removeTypeReader(content::ContentType const& type) override { removed.push_back(type.getName()); }
    void clearMemoryCache() override { ++memoryClears; }

    std::vector<std::string> added;
    std::vector<std::string> removed;
    int memoryClears = 0;
};

inline std::shared_ptr<base::container::ByteArray> bytesOf(std::string const& text) {
    auto bytes = std::make_shared<base::container::ByteArray>(static_cast<unsigned>(text.size()));
    bytes->writeBuffer(text.data(), static_cast<unsigned>(text.size()));
    // Rewinds the buffer so that a reader starts at the first byte and not where writing ended.
    bytes->setPosition(0);
    return bytes;
}

// A layer entry of the view-information document.
inline app::config::LayerData layerData(std::string const& id, std::string const& type, std::string const& configName,
                                        std::map<std::string, std::string> styles = {}) {
    app::config::LayerData data;
    data.id = id;
    data.type = type;
    data.configName = configName;
    // Exactly "label" gives 1; any other type string gives 0.
    data.kind = type == "label" ? 1 : 0;
    data.styles = std::move(styles);
    // The id becomes a path segment, so layers with different ids get different tile addresses.
    // The bracketed parts are passed on literally as placeholders.
    data.tileUriData = app::config::uri::UriData::MakeUriData("https://tiles.test/" + id + "/[z]/[x]/[y].w8q");
    // The range 3 to 17 lies inside the 0 to 20 levels of the fixture's terrain.
    data.minLevel = 3;
    data.maxLevel = 17;
    return data;
}

// A real render view on Mesa with the packaged terrain, a technique of the
// test's passes, a font manager of the test and the test's layer
// descriptions in its asset root.
class MapConfigFixture : public ::testing::Test {
protected:
    // The numbers depend on each other: root_size is twice 20037508.342789244, the full span from
    // min_coord to max_coord, and root_scale is root_size divided by 4096.
    static constexpr const char* kTerrain = R"({
        "type": "flat", "tile_system": "varmo",
        "origin": [20037508.342789244, 20037508.342789244],
        "min_coord": [-20037508.342789244, -20037508.342789244],
        "max_coord": [20037508.342789244, 20037508.342789244],
        "min_level": 0, "max_level": 20, "camera_min_level": 0, "base_level": 0,
        "root_size": 40075016.68557849, "root_scale": 9783.93962050256,
        "visible_tile_resolution": 256, "unvisible_tile_resolution": 1024})";

    void SetUp() override {
        std::string why;
        if (!rig.start(why)) {
            VARMO_SERVICE_MISSING("OpenGL ES", why);
        }
        rig.assets->setAssetAccessor(std::make_shared<content::asset::FileAssetAccessor>());
        rig.view->setViewport({0, 0, view::RenderViewRig::kWidth, view::RenderViewRig::kHeight});
        // The view's geometry manager shares the font manager of the test,
        // as every view's shares the engine's.
        auto const original = rig.view->getGeometryManager();
        auto geometry = geometry::factory::CreateGeometryManager(rig.view.get(), fonts);
        rig.view->setGeometryManager(geometry);
        geometry->initialize();
        // The local pointer is a copy, so the replaced manager is still alive here. Releasing it
        // after the swap means the view does not hold a released manager.
        original->release();
        engine = std::make_unique<ConfigEngine>(rig.dir.path(), rig.dir.path());
        engine->addRenderView(rig.view);

        Json::Value terrainDescription;
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> const reader(builder.newCharReader());
        std::string const text = kTerrain;
        // A parse failure leaves SetUp at this point with terrain still null. No error text is
        // collected.
        ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &terrainDescription, nullptr));
        terrain = app::config::builder::MapSceneInfoMaker::MakeTerrainSysytem(rig.view.get(), terrainDescription);
        scene()->setTerrain(terrain);
        terrain->initialize();

        // Kept as a member so that addPass can extend the technique after the view has received
        // it.
        technique = std::make_shared<graphics::effect::EffectTechnique>();
        technique->addRenderPass(std::make_shared<graphics::effect::RenderPass>());
        rig.view->setEffectTechnique(technique);
    }

    void TearDown() override {
        for (auto const& config : configs) {
            config->release();
        }
        configs.clear();
        // The terrain is null when SetUp stopped early, since googletest runs TearDown even after
        // a fatal failure in SetUp.
        if (terrain) {
            terrain->release();
        }
    }

    // Swaps the view's content loading for the scripted one.
    void useScriptedContent() { scene()->setContentManager(contents); }

    std::shared_ptr<graphics::effect::IEffectPass> addPass(std::string const& name) {
        auto pass = std::make_shared<graphics::effect::ScreenPass>(name, rig.view.get(), nullptr);
        technique->addPass(pass, 0);
        return pass;
    }

    void writeDescription(std::string const& name, std::string const& text) {
        auto const path = std::filesystem::path(rig.dir.path()) / "svc/config/layers" / name;
        // An output stream does not create directories. Using the parent path also allows a name
        // with subfolders, such as "dark/roads.json".
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before returning. Binary mode keeps line endings as given.
        std::ofstream(path, std::ios::binary) << text;
    }

    template <class Config = app::config::BaseMapConfig>
    std::shared_ptr<Config> make(std::vector<app::config::LayerData> layers, std::string const& styleId = "default",
                                 bool clickable = true, std::string const& passSuffix = "") {
        app::config::ViewControlData control;
        control.clickable = clickable;
        auto config = std::make_shared<Config>(engine.get(), rig.view.get(), control, styleId);
        // Set before initialize() so that the suffix is already in place while the configuration
        // sets itself up.
        config->setPassNameSuffix(passSuffix);
        app::config::ConfigData data;
        data.name = "base";
        data.layers = std::move(layers);
        config->initialize(data);
        // Registers the configuration for release in TearDown, so tests need not release it
        // themselves.
        configs.push_back(config);
        return config;
    }

    // What the style reader makes of the document.
    std::shared_ptr<base::object::IObject> style(app::config::MapConfigBase& config, std::string const& text) {
        std::shared_ptr<base::object::IObject> result;
        // The lambda writes to a local variable, so the reader has to call back before read()
        // returns. Without a callback the result is null.
        auto callback = std::make_shared<content::reader::ITypeReader::Callback>(
            [&result](std::shared_ptr<base::object::IObject> object) { result = std::move(object); });
        config.getStyleReader()->read(bytesOf(text), nullptr, callback);
        return result;
    }

    // The index of the last scripted load of that address, or -1.
    long requestOf(std::string const& url) const {
        // Searches backwards so that the newest match wins: if requests 0 and 2 share the address,
        // the result is 2. The size is made signed before subtracting, so an empty list starts at
        // -1 and skips the loop.
        for (long i = static_cast<long>(contents->requests.size()) - 1; i >= 0; --i) {
            if (contents->requests[std::size_t(i)].option.uri.getUri() == url) {
                return i;
            }
        }
        return -1;
    }

    std::shared_ptr<scene::ISceneManager> const& scene() const { return rig.view->getSceneManager(); }

    // The pass's entries as "name:order", by order.
    std::vector<std::string> entriesOf(std::shared_ptr<graphics::effect::IEffectPass> const& pass) const {
        auto infos = pass->getLayerInfos();
        // Sorts a copy, leaving the pass's own list alone. Stability keeps entries of equal order
        // in the pass's sequence: b:2, a:1, c:2 becomes a:1, b:2, c:2.
        std::stable_sort(infos.begin(), infos.end(),
                         [](auto const& a, auto const& b) { return a.zOrder < b.zOrder; });
        std::vector<std::string> names;
        for (auto const& info : infos) {
            names.push_back(info.layerName + ":" + std::to_string(info.zOrder));
        }
        return names;
    }

    std::shared_ptr<RecordingFontManager> fonts = std::make_shared<RecordingFontManager>();
    view::RenderViewRig rig;
    std::unique_ptr<ConfigEngine> engine;
    std::shared_ptr<scene::terrain::ITerrain> terrain;
    std::shared_ptr<graphics::effect::EffectTechnique> technique;
    std::shared_ptr<RecordingContentManager> contents = std::make_shared<RecordingContentManager>();
    // Configurations hold the engine as a raw pointer. Being declared after the engine, this list
    // is also destroyed before it.
    std::vector<std::shared_ptr<app::config::MapConfigBase>> configs;
};

}  // namespace varmo::test::config
