#pragma once

#include <memory>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/geometry/IGeometryManager.h"

namespace varmo::view {
class IRenderView;
}

namespace varmo::geometry {

// The view's entry to the style model and to label placement. The font
// manager belongs to the engine; the three managers are made by initialize
// and dropped by release.
class GeometryManager : public base::object::ObjectBase<IGeometryManager> {
public:
    GeometryManager(view::IRenderView* view, std::shared_ptr<font::IFontManager> const& fontManager);
    ~GeometryManager() override;

    std::shared_ptr<style::IStyleManager> const& getStyleManager() const override { return _styleManager; }
    std::shared_ptr<style::ILabelStyleManager> const& getLabelStyleManager() const override {
        return _labelStyleManager;
    }
    std::shared_ptr<scene::label::ILabelManager> const& getLabelManager() const override {
        return _labelManager;
    }
    std::shared_ptr<font::IFontManager> const& getFontManager() const override { return _fontManager; }
    // Ignored while there is no label manager.
    void extractScene(CollectorTable* collectors) override;
    void initialize() override;
    void release() override;

private:
    std::shared_ptr<scene::label::ILabelManager> _labelManager;
    std::shared_ptr<style::IStyleManager> _styleManager;
    std::shared_ptr<style::ILabelStyleManager> _labelStyleManager;
    std::shared_ptr<font::IFontManager> _fontManager;
    view::IRenderView* _renderView;
};

}  // namespace varmo::geometry
