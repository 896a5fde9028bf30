#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/gles/GlesTestSupport.h"
#include "support/ScriptedContentManager.h"
#include "support/TestEngine.h"
#include "support/TestRenderView.h"
#include "varmo/app/api/ApiManagerBase.h"
#include "varmo/app/config/builder/MapSceneInfoMaker.h"
#include "varmo/app/config/builder/ViewResult.h"
#include "varmo/graphics/gles/EffectTechnique.h"
#include "varmo/scene/ISceneManager.h"
#include "view/RenderViewRig.h"

namespace varmo::test::viewmanager {

using Journal = std::vector<std::string>;

// The scripted content manager with the calls the view manager makes counted
// into a journal.
class JournalContentManager : public ScriptedContentManager {
public:
    explicit JournalContentManager(std::shared_ptr<Journal> journal) : journal(std::move(journal)) {}

    void reset() override { journal->push_back("content:reset"); }
    void clearMemoryCache() override { journal->push_back("content:clearMemoryCache"); }
    void release() override { journal->push_back("content:release"); }
    void addTypeReader(std::shared_ptr<content::reader::ITypeReader> const& reader) override {
        readers.push_back(reader);
    }

    std::shared_ptr<Journal> journal;
    std::vector<std::shared_ptr<content::reader::ITypeReader>> readers;
};

// A test view (real scene manager, no drawing) over a real OpenGL ES device,
// whose content manager is scripted, and which journals scene updates.
class ScriptedView : public TestRenderView {
public:
    ScriptedView(std::string const& name, std::shared_ptr<Journal> journal)
        : TestRenderView(name),
          contentManager(std::make_shared<JournalContentManager>(journal)),
          journal(journal) {
        getSceneManager()->setContentManager(contentManager);
    }

    std::shared_ptr<content::IContentManager> const& getContentManager() const override { return _content; }
    void updateScene() override { journal->push_back("view:updateScene"); }

    std::shared_ptr<JournalContentManager> contentManager;
    std::shared_ptr<Journal> journal;

private:
    std::shared_ptr<content::IContentManager> _content = contentManager;
};

// Writes "<name>:<hook>" into a shared journal.
class JournalManager : public app::api::ApiManagerBase<app::api::IApiManager> {
public:
    JournalManager(app::IAppEngine* engine, ::varmo::view::IRenderView* view, std::string const& name,
                   std::shared_ptr<Journal> journal)
        : ApiManagerBase(engine, view, name), journal(std::move(journal)) {}

    std::shared_ptr<Journal> journal;

protected:
    void _doInitialize() override { journal->push_back(_name + ":initialize"); }
    void _doRelease() override { journal->push_back(_name + ":release"); }
    void _doEnable() override { journal->push_back(_name + ":enable"); }
    void _doDisable() override { journal->push_back(_name + ":disable"); }
};

// The packaged flat terrain description of a map view.
inline Json::Value mapTerrainDescription() {
    Json::Value value;
    value["type"] = "flat";
    value["tile_system"] = "varmo";
    Json::Value origin(Json::arrayValue);
    origin.append(20037508.342789244);
    origin.append(20037508.342789244);
    value["origin"] = origin;
    Json::Value low(Json::arrayValue);
    low.append(-20037508.342789244);
    low.append(-20037508.342789244);
    value["min_coord"] = low;
    value["max_coord"] = origin;
    value["min_level"] = 0;
    value["max_level"] = 20;
    value["camera_min_level"] = 0;
    value["base_level"] = 0;
    value["root_size"] = 40075016.68557849;
    value["root_scale"] = 9783.93962050256;
    value["visible_tile_resolution"] = 256;
    value["unvisible_tile_resolution"] = 1024;
    return value;
}

// A usable view result made by hand: a flat terrain, an empty technique and a
// base map with no layers (the manager itself does not look at the layers).
inline std::shared_ptr<app::config::builder::ViewResult> makeResult(::varmo::view::IRenderView* view,
                                                                    bool clickable = true) {
    auto result = std::make_shared<app::config::builder::ViewResult>();
    result->terrain =
        app::config::builder::MapSceneInfoMaker::MakeTerrainSysytem(view, mapTerrainDescription());
    result->technique = std::make_shared<graphics::effect::EffectTechnique>();
    result->baseMap.name = "base";
    result->clickable = clickable;
    return result;
}

}  // namespace varmo::test::viewmanager
