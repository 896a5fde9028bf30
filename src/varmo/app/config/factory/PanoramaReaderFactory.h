#pragma once

#include <memory>

namespace varmo::content::reader {
class ITypeReader;
}
namespace varmo::view {
class IRenderView;
}

namespace varmo::app::config::factory {

// Makes the readers of the panorama service's documents; each call constructs one reader.
class PanoramaReaderFactory {
public:
    // The information document reader ("jsonWayscope").
    static std::shared_ptr<content::reader::ITypeReader> CreateWayscopeDocumentTypeReader(
        view::IRenderView* view);
    // The range-search document reader ("jsonWayscopeRangeSearch").
    static std::shared_ptr<content::reader::ITypeReader> CreateWayscopeRangeSearchDocumentTypeReader(
        view::IRenderView* view);
};

}  // namespace varmo::app::config::factory
