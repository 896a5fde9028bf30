#include "varmo/geometry/factory/FontFactory.h"

#include "varmo/geometry/font/FontManager.h"

namespace varmo::geometry::factory {

std::shared_ptr<font::IFontManager> FontFactory::CreateFontManager(app::IAppEngine* engine,
                                                                   std::string const& remoteFontLocation,
                                                                   font::FontCacheOption const& option) {
    return std::make_shared<font::FontManager>(engine, remoteFontLocation, option);
}

}  // namespace varmo::geometry::factory
