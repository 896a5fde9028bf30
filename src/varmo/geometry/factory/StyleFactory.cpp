/*
 * Constructs the fill, line, image and pattern style objects and returns them as interfaces. The
 * caller chooses the concrete class by the function it calls, not by a value in the data. No
 * object is cached, so equal arguments still give distinct objects.
 */
#include "varmo/geometry/factory/StyleFactory.h"

#include "varmo/geometry/style/AtlasImageStyles.h"
#include "varmo/geometry/style/ImageStyle.h"
#include "varmo/geometry/style/PalletePerLevelStyles.h"
#include "varmo/geometry/style/PalleteStyles.h"
#include "varmo/geometry/style/StyleManager.h"
#include "varmo/geometry/style/StylesSet.h"
#include "varmo/geometry/style/pattern/PatternBase.h"

namespace varmo::geometry::factory {

using namespace style;

std::shared_ptr<IStyleManager> StyleFactory::CreateStyleManager(view::IRenderView const& view) {
    return std::make_shared<StyleManager>(view);
}

std::shared_ptr<IStylesSet> StyleFactory::CreateStylesSet() {
    return std::make_shared<StylesSet>();
}

std::shared_ptr<IStyles> StyleFactory::CreatePalleteStyles(std::string const& name) {
    return std::make_shared<PalleteStyles>(name);
}

// The level bounds and dashes are passed on as given; nothing here orders or clamps them.
std::shared_ptr<IStyles> StyleFactory::CreatePalletePerLevelStyles(std::string const& name, int minLevel,
                                                                   int maxLevel,
                                                                   std::vector<DashStyleData> const& dashes) {
    return std::make_shared<PalletePerLevelStyles>(name, minLevel, maxLevel, dashes);
}

std::shared_ptr<IStyle> StyleFactory::CreatePalleteStyle(StyleData const& data) {
    return std::make_shared<PalleteStyle>(data);
}

// Takes a list where CreatePalleteStyle takes one StyleData, yet both return IStyle, so the two
// kinds can be held alike.
std::shared_ptr<IStyle> StyleFactory::CreatePalletePerLevelStyle(std::vector<StyleData> const& levels) {
    return std::make_shared<PalletePerLevelStyle>(levels);
}

std::shared_ptr<IStyles> StyleFactory::CreateAtlasImageStyles(std::string const& name,
                                                              image::PixelFormat const& format) {
    return std::make_shared<AtlasImageStyles>(name, format);
}

// No style data is taken from the caller: the image is the one thing that differs between two
// styles made here.
std::shared_ptr<IStyle> StyleFactory::CreateImageStyle(std::shared_ptr<image::ImageData> const& image) {
    return std::make_shared<ImageStyle>(StyleData(), image);
}

std::shared_ptr<pattern::IPattern> StyleFactory::CreatePattern(pattern::PatternData const& data) {
    return std::make_shared<pattern::Pattern>(data);
}

// Reads the same PatternData as CreatePattern, so one description can serve for either class.
std::shared_ptr<pattern::IPattern> StyleFactory::CreateFlowPattern(pattern::PatternData const& data) {
    return std::make_shared<pattern::FlowPattern>(data);
}

}  // namespace varmo::geometry::factory
