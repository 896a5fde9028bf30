#pragma once

#include <map>
#include <memory>
#include <string>

#include "varmo/base/object/IObject.h"

namespace varmo::scene::traverser {
class IShapeCollector;
}

namespace varmo::geometry {

namespace label {
class ILabelManager;
}
namespace style {
class IStyleManager;
class ILabelStyleManager;
}  // namespace style
namespace font {
class IFontManager;
}

// The per-view geometry manager: the view's style, label style and label
// managers and its share of the engine's font manager.
class IGeometryManager : public base::object::IObject {
public:
    using CollectorTable = std::map<std::string, std::shared_ptr<scene::traverser::IShapeCollector>>;

    // Each empty before initialize and after release.
    virtual std::shared_ptr<style::IStyleManager> const& getStyleManager() const = 0;
    virtual std::shared_ptr<style::ILabelStyleManager> const& getLabelStyleManager() const = 0;
    virtual std::shared_ptr<label::ILabelManager> const& getLabelManager() const = 0;
    // Held from construction to destruction.
    virtual std::shared_ptr<font::IFontManager> const& getFontManager() const = 0;
    // Hands the frame's collector table to the label manager.
    virtual void extractScene(CollectorTable* collectors) = 0;
    virtual void initialize() = 0;
    virtual void release() = 0;
};

}  // namespace varmo::geometry
