#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/ByteWriter.h"
#include "scene/TileFixture.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/geometry/IGeometryManager.h"
#include "varmo/geometry/factory/LabelStyleFactory.h"
#include "varmo/geometry/factory/StyleFactory.h"
#include "varmo/geometry/font/IFontManager.h"
#include "varmo/geometry/label/LabelManager.h"
#include "varmo/geometry/style/ILabelStyle.h"
#include "varmo/geometry/style/IStylesSet.h"
#include "varmo/geometry/style/StyleManager.h"

namespace varmo::test::serialization {

// A copy of `bytes` in an owned byte array positioned at 0.
inline std::shared_ptr<base::container::ByteArray> byteArrayOf(std::vector<std::uint8_t> const& bytes) {
    auto* copy = new unsigned char[bytes.empty() ? 1 : bytes.size()];
    if (!bytes.empty()) {
        std::memcpy(copy, bytes.data(), bytes.size());
    }
    return std::make_shared<base::container::ByteArray>(copy, static_cast<unsigned int>(bytes.size()));
}

// Stands in for the view's geometry manager, which is not built yet: only the
// style manager, a real one, is there.
class StyleOnlyGeometryManager : public base::object::ObjectBase<geometry::IGeometryManager> {
public:
    explicit StyleOnlyGeometryManager(view::IRenderView const& view)
        : _styleManager(std::make_shared<geometry::style::StyleManager>(view)) {
        _styleManager->initialize();
    }

    std::shared_ptr<geometry::style::IStyleManager> const& getStyleManager() const override { return _styleManager; }
    std::shared_ptr<scene::label::ILabelManager> const& getLabelManager() const override {
        return _labelManager;
    }

    // A set registered under `name`; an uninitialised set is not valid.
    std::shared_ptr<geometry::style::IStylesSet> addSet(std::string const& name, bool valid) {
        auto set = geometry::factory::StyleFactory::CreateStylesSet();
        set->setName(name);
        if (valid) {
            set->initialize();
        }
        _styleManager->addStylesSet(set);
        return set;
    }

private:
    std::shared_ptr<geometry::style::IStyleManager> _styleManager;
    std::shared_ptr<scene::label::ILabelManager> _labelManager;
};

// The view's geometry side as the label chunks use it: real style and label
// style managers, a label manager that is not initialised (no device: it
// gives the font scale and no transitions) and a real font manager.
class LabelGeometryManager : public base::object::ObjectBase<geometry::IGeometryManager> {
public:
    LabelGeometryManager(view::IRenderView& view, std::shared_ptr<geometry::font::IFontManager> fonts)
        : _styleManager(std::make_shared<geometry::style::StyleManager>(view)),
          _labelStyleManager(geometry::factory::LabelStyleFactory::CreateStyleManager(view)),
          _labelManager(std::make_shared<geometry::label::LabelManager>(&view)),
          _fonts(std::move(fonts)) {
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
    std::shared_ptr<geometry::font::IFontManager> const& getFontManager() const override { return _fonts; }

private:
    std::shared_ptr<geometry::style::IStyleManager> _styleManager;
    std::shared_ptr<geometry::style::ILabelStyleManager> _labelStyleManager;
    std::shared_ptr<scene::label::ILabelManager> _labelManager;
    std::shared_ptr<geometry::font::IFontManager> _fonts;
};

// A 1080 x 1920 view over the quadtree world with a geometry manager.
struct ImporterFixture {
    ImporterFixture() {
        geometry = std::make_shared<StyleOnlyGeometryManager>(tiles.view);
        tiles.view.setGeometryManager(geometry);
    }

    view::IRenderView& view() { return tiles.view; }

    scene::testing::TileFixture tiles;
    std::shared_ptr<StyleOnlyGeometryManager> geometry;
};

}  // namespace varmo::test::serialization
