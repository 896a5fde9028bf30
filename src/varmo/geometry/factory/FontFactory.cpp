/*
 * Constructs the font manager and returns it as its interface, so callers stay independent of the
 * concrete class.
 */
#include "varmo/geometry/factory/FontFactory.h"

#include "varmo/geometry/font/FontManager.h"

namespace varmo::geometry::factory {

// Construction just stores the arguments; caches and default fonts come with
// FontManager::initialize.
std::shared_ptr<font::IFontManager> FontFactory::CreateFontManager(font::FontHost const& host,
                                                                   std::string const& remoteFontLocation,
                                                                   font::FontCacheOption const& option) {
    return std::make_shared<font::FontManager>(host, remoteFontLocation, option);
}

}  // namespace varmo::geometry::factory
