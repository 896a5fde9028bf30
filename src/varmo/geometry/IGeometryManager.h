#pragma once

#include <map>
#include <memory>
#include <string>

#include "varmo/base/object/IObject.h"

namespace varmo::scene::label {
class ILabelManager;
}
namespace varmo::geometry::font {
class IFontManager;
}
namespace varmo::geometry::style {
class IStyleManager;
class ILabelStyleManager;
}  // namespace varmo::geometry::style
namespace varmo::scene::traverser {
class IShapeCollector;
}

namespace varmo::geometry {

// The per-view geometry manager: the view's entry to its style model and
// label placement, owning the style, label style and label managers and
// sharing the engine's font manager. The scene asks only for the label
// manager; the other accessors answer an empty pointer until a manager
// overrides them.
class IGeometryManager : public base::object::IObject {
public:
    using CollectorTable = std::map<std::string, std::shared_ptr<scene::traverser::IShapeCollector>>;

    virtual std::shared_ptr<style::IStyleManager> const& getStyleManager() const {
        static std::shared_ptr<style::IStyleManager> const none;
        return none;
    }
    virtual std::shared_ptr<style::ILabelStyleManager> const& getLabelStyleManager() const {
        static std::shared_ptr<style::ILabelStyleManager> const none;
        return none;
    }
    // Empty while the view has no label manager.
    virtual std::shared_ptr<scene::label::ILabelManager> const& getLabelManager() const = 0;
    virtual std::shared_ptr<font::IFontManager> const& getFontManager() const {
        static std::shared_ptr<font::IFontManager> const none;
        return none;
    }
    virtual void extractScene(CollectorTable*) {}
    virtual void initialize() {}
    virtual void release() {}
};

}  // namespace varmo::geometry
