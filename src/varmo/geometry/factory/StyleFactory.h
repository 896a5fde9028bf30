/*
 * Lets other modules create styles, style groups and patterns without seeing the classes behind
 * them. The data structs are included in full because callers must fill them in, while the objects
 * handed back are just declared. All functions are static and share no state, so no factory object
 * is needed.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "varmo/geometry/style/StyleData.h"
#include "varmo/geometry/style/pattern/PatternData.h"
#include "varmo/image/PixelFormat.h"

namespace varmo::view {
class IRenderView;
}
namespace varmo::image {
// Appears here just inside a shared_ptr reference, which needs no complete type; a caller that
// makes the image includes its header.
class ImageData;
}
namespace varmo::geometry::style {
class IStyle;
class IStyles;
class IStylesSet;
class IStyleManager;
namespace pattern {
class IPattern;
}
}  // namespace varmo::geometry::style

namespace varmo::geometry::factory {

// Makes the style objects; each call constructs one object.
class StyleFactory {
public:
    static std::shared_ptr<style::IStyleManager> CreateStyleManager(view::IRenderView const& view);
    static std::shared_ptr<style::IStylesSet> CreateStylesSet();
    static std::shared_ptr<style::IStyles> CreatePalleteStyles(std::string const& name);
    // Unlike CreatePalletePerLevelStyle, this makes a named group of styles and takes the level
    // range explicitly, not from the length of a list.
    static std::shared_ptr<style::IStyles> CreatePalletePerLevelStyles(
        std::string const& name, int minLevel, int maxLevel, std::vector<style::DashStyleData> const& dashes);
    static std::shared_ptr<style::IStyle> CreatePalleteStyle(style::StyleData const& data);
    // One entry per level, level 0 first.
    static std::shared_ptr<style::IStyle> CreatePalletePerLevelStyle(
        std::vector<style::StyleData> const& levels);
    static std::shared_ptr<style::IStyles> CreateAtlasImageStyles(std::string const& name,
                                                                  image::PixelFormat const& format);
    // Over a default StyleData.
    static std::shared_ptr<style::IStyle> CreateImageStyle(std::shared_ptr<image::ImageData> const& image);
    static std::shared_ptr<style::pattern::IPattern> CreatePattern(style::pattern::PatternData const& data);
    static std::shared_ptr<style::pattern::IPattern> CreateFlowPattern(
        style::pattern::PatternData const& data);
};

}  // namespace varmo::geometry::factory
