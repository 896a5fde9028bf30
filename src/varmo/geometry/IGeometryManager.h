#pragma once

#include <map>
#include <memory>
#include <string>

#include "varmo/base/object/IObject.h"

namespace varmo::geometry::font {
class IFontManager;
}
namespace varmo::geometry::label {
class ILabelManager;
}
namespace varmo::geometry::style {
class IStyleManager;
class ILabelStyleManager;
}  // namespace varmo::geometry::style
namespace varmo::scene::traverser {
class IShapeCollector;
}

namespace varmo::geometry {

// A view's entry to its style model and label placement: the style, label
// style and label managers it owns and the engine's font manager it shares.
class IGeometryManager : public base::object::IObject {
public:
    using CollectorTable = std::map<std::string, std::shared_ptr<scene::traverser::IShapeCollector>>;

    virtual std::shared_ptr<style::IStyleManager> const& getStyleManager() const = 0;
    virtual std::shared_ptr<style::ILabelStyleManager> const& getLabelStyleManager() const = 0;
    virtual std::shared_ptr<label::ILabelManager> const& getLabelManager() const = 0;
    virtual std::shared_ptr<font::IFontManager> const& getFontManager() const = 0;
    virtual void extractScene(CollectorTable* collectors) = 0;
    virtual void initialize() = 0;
    virtual void release() = 0;
};

}  // namespace varmo::geometry
