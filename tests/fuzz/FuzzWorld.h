#pragma once

// The view the document and tile harnesses read for: the scene's test view
// over a quadtree world (no GL), with real style and label-style managers
// holding the sets that a style document of the sample map makes, registered
// under one name as the map configuration does. The name must be one the
// managers do not hold already (they keep the first set of a name, and hold
// "default" from the start): a harness whose styles were not taken would
// read every input against empty styles, and fails at once instead.
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "fixtures/MapSample.h"
#include "scene/TileFixture.h"
#include <json/json.h>

#include "varmo/geometry/builder/StyleBuilder.h"
#include "varmo/geometry/IGeometryManager.h"
#include "varmo/geometry/factory/LabelStyleFactory.h"
#include "varmo/geometry/label/LabelManager.h"
#include "varmo/geometry/style/ILabelStyle.h"
#include "varmo/geometry/style/IStylesSet.h"
#include "varmo/geometry/style/StyleManager.h"

namespace varmo::fuzz {

// Real style managers and a label manager that is not initialised (without
// a device it gives the font scale and no transitions); no fonts.
class StyleGeometryManager : public base::object::ObjectBase<geometry::IGeometryManager> {
public:
    explicit StyleGeometryManager(view::IRenderView& view)
        : _styleManager(std::make_shared<geometry::style::StyleManager>(view)),
          _labelStyleManager(geometry::factory::LabelStyleFactory::CreateStyleManager(view)),
          _labelManager(std::make_shared<geometry::label::LabelManager>(&view)) {
        _styleManager->initialize();
        _labelStyleManager->initialize();
    }
    std::shared_ptr<geometry::style::IStyleManager> const& getStyleManager() const override { return _styleManager; }
    std::shared_ptr<geometry::style::ILabelStyleManager> const& getLabelStyleManager() const override {
        return _labelStyleManager;
    }
    std::shared_ptr<scene::label::ILabelManager> const& getLabelManager() const override {
        return _labelManager;
    }

private:
    std::shared_ptr<geometry::style::IStyleManager> _styleManager;
    std::shared_ptr<geometry::style::ILabelStyleManager> _labelStyleManager;
    std::shared_ptr<scene::label::ILabelManager> _labelManager;
};

// The first file of the sample map whose path starts with `prefix`.
inline std::string sampleMapFile(std::string const& prefix) {
    for (auto const& file : fixtures::mapSampleSet("https://127.0.0.1:8443/")) {
        if (file.path.rfind(prefix, 0) == 0) {
            return std::string(file.bytes.begin(), file.bytes.end());
        }
    }
    __builtin_trap();
}

class FuzzWorld {
public:
    static scene::terrain::TerrainOption WorldOption() {
        auto option = scene::testing::TileFixture::WorldOption();
        option.maxLevel = 24;
        return option;
    }

    // `styleDocument` is built by the engine's own style builder.
    FuzzWorld(std::string const& styleName, std::string const& styleDocument)
        : tiles(WorldOption()), geometry(std::make_shared<StyleGeometryManager>(tiles.view)) {
        tiles.view.setGeometryManager(geometry);
        Json::Value document;
        std::unique_ptr<Json::CharReader> const reader(Json::CharReaderBuilder().newCharReader());
        if (!reader->parse(styleDocument.data(), styleDocument.data() + styleDocument.size(), &document,
                           nullptr)) {
            __builtin_trap();  // the sample style must read
        }
        auto [styles, labelStyles] = geometry::builder::StyleBuilder::BuildStylesSet(tiles.view, document, 1.0f);
        if (!styles || !labelStyles) {
            __builtin_trap();
        }
        styles->setName(styleName);
        labelStyles->setName(styleName);
        auto const& styleManager = geometry->getStyleManager();
        auto const& labelStyleManager = geometry->getLabelStyleManager();
        styleManager->addStylesSet(styles);
        labelStyleManager->addStylesSet(labelStyles);
        if (styleManager->getStylesSet(styleName) != styles ||
            labelStyleManager->getStylesSet(styleName) != labelStyles) {
            __builtin_trap();  // the world's styles are not the ones in use
        }
    }
    ~FuzzWorld() { tiles.view.setGeometryManager(nullptr); }
    FuzzWorld(FuzzWorld const&) = delete;
    FuzzWorld& operator=(FuzzWorld const&) = delete;

    view::IRenderView& view() { return tiles.view; }

    scene::testing::TileFixture tiles;
    std::shared_ptr<StyleGeometryManager> geometry;
};

}  // namespace varmo::fuzz
