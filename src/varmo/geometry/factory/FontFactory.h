/*
 * Gives callers one way to obtain a font manager while they see nothing but its interface and the
 * two option structs they fill in.
 */
#pragma once

#include <memory>
#include <string>

#include "varmo/geometry/font/FontCacheOption.h"
#include "varmo/geometry/font/FontHost.h"

namespace varmo::geometry::font {
// A shared_ptr return type works with an incomplete type.
class IFontManager;
}

namespace varmo::geometry::factory {

class FontFactory {
public:
    // The engine's one font manager; not yet initialised.
    static std::shared_ptr<font::IFontManager> CreateFontManager(font::FontHost const& host,
                                                                 std::string const& remoteFontLocation,
                                                                 font::FontCacheOption const& option);
};

}  // namespace varmo::geometry::factory
