#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/base/object/ObjectBase.h"

namespace varmo::geometry::style {
class IStylesSet;
class ILabelStylesSet;
}  // namespace varmo::geometry::style

namespace varmo::app::config::builder {

// One style category of a map's style document: what the map draws under that
// id and how its labels compete.
struct CategroryData {
    std::string id;
    // "label" 1, "vector-mesh" 2, "raster-mesh" 3, "raster-normal" 4,
    // "raster" 5, anything else 0.
    std::int16_t type = 0;
    // "L0" to "L4" give 0 to 4, anything else 1.
    std::int32_t groupLevel = 1;
    std::string competition;
    std::string semantics;
    std::string name;
    std::int32_t zOrder = 0;
    // "top-view-only" 1, "tilt-only" 2, anything else 0.
    std::int32_t visibleOnTilt = 0;
    bool clickable = false;
};

// What a map's style document describes: its categories, the built line,
// polygon and label styles, its font names and when the map is shown by
// camera tilt (0 always, 1 seen from the top only, 2 tilted only). It
// travels through the content pipeline as an IObject.
class StyleResult : public base::object::ObjectBase<base::object::IObject> {
public:
    std::vector<CategroryData> categories;
    std::shared_ptr<geometry::style::IStylesSet> styles;
    std::shared_ptr<geometry::style::ILabelStylesSet> labelStyles;
    std::vector<std::string> fontNames;
    std::int32_t visibleOnTilt = 0;
    // The document's address with its length and a hash of its bytes: two
    // results of one source were built alike.
    std::string source;

    // The object itself when it is a result, else an empty pointer.
    static std::shared_ptr<StyleResult> ToStyleResult(std::shared_ptr<base::object::IObject> const& object) {
        return std::dynamic_pointer_cast<StyleResult>(object);
    }
};

}  // namespace varmo::app::config::builder
