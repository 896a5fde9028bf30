#pragma once

#include <memory>

#include "varmo/app/AppInfo.h"
#include "varmo/content/ContentType.h"

namespace varmo::content::reader {
class ITypeReader;
}
namespace varmo::view {
class IRenderView;
}

namespace varmo::content::factory {

// Makes the readers of map views; each call constructs one reader.
class MapReaderFactory {
public:
    // The view-information reader of views drawn through OpenGL ES.
    static std::shared_ptr<reader::ITypeReader> CreateJsonTypeReaderToViewResult(view::IRenderView* view,
                                                                                 ContentType const& contentType);
    // The style document reader; the device type is the application's.
    static std::shared_ptr<reader::ITypeReader> CreateJsonTypeReaderToStyleResult(view::IRenderView* view,
                                                                                  ContentType const& contentType,
                                                                                  app::DeviceType deviceType);
};

}  // namespace varmo::content::factory
