#pragma once

#include <memory>
#include <string>

namespace varmo::content::reader {
class ITypeReader;
}
namespace varmo::view {
class IRenderView;
}

namespace varmo::app::config::factory {

// Makes the readers of panorama view documents; each call constructs one
// reader.
class PanoramaViewReaderFactory {
public:
    // By back end: OpenGL ES and Metal.
    static std::shared_ptr<content::reader::ITypeReader> CreateJsonTypeReaderToPanoramaViewResult(
        view::IRenderView* view, std::string const& contentType);
    static std::shared_ptr<content::reader::ITypeReader> CreateJsonTypeReaderToMetalPanoramaViewResult(
        view::IRenderView* view, std::string const& contentType);
};

}  // namespace varmo::app::config::factory
