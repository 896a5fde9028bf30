#pragma once

#include <memory>
#include <string>

namespace varmo::content::reader {
class ITypeReader;
}
namespace varmo::view {
class IRenderView;
}

namespace varmo::scene::factory {

// Makes the reader of the panorama sphere's preview and tile images.
class PanoramaTileReaderFactory {
public:
    // Under the given content type; the flag is not used.
    static std::shared_ptr<content::reader::ITypeReader> CreateImageTypeReaderToPanoramaTileShape(
        view::IRenderView* view, std::string contentType, bool flag);
};

}  // namespace varmo::scene::factory
