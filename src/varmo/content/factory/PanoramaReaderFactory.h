#pragma once

#include <memory>
#include <string>

namespace varmo::content::reader {
class ITypeReader;
}
namespace varmo::view {
class IRenderView;
}

namespace varmo::content::factory {

// Makes the readers of panorama views; each call constructs one reader.
class PanoramaReaderFactory {
public:
    // The information document reader ("jsonWayscope").
    static std::shared_ptr<reader::ITypeReader> CreateWayscopeDocumentTypeReader(view::IRenderView* view);
    // The range-search document reader ("jsonWayscopeRangeSearch").
    static std::shared_ptr<reader::ITypeReader> CreateWayscopeRangeSearchDocumentTypeReader(
        view::IRenderView* view);
    // The panorama view document readers, by back end: OpenGL ES and Metal.
    // Both are defined in the varmo_panorama_view_readers library.
    static std::shared_ptr<reader::ITypeReader> CreateJsonTypeReaderToPanoramaViewResult(
        view::IRenderView* view, std::string const& contentType);
    static std::shared_ptr<reader::ITypeReader> CreateJsonTypeReaderToMetalPanoramaViewResult(
        view::IRenderView* view, std::string const& contentType);
};

}  // namespace varmo::content::factory
