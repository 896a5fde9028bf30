#pragma once

#include <memory>
#include <string>

namespace varmo::scene::layer {
class ILayer;
}
namespace varmo::view {
class IRenderView;
}

namespace varmo::scene::factory {

// The three layers of a panorama sphere, each made for the render view with
// the given id; levels, content, policy and enabling are the caller's. Their
// policies come from LayerFactory (CreatePanorama...LayerPolicy). Both live
// in the varmo_panorama_layers library.
class PanoramaLayerFactory {
public:
    static std::shared_ptr<layer::ILayer> CreatePanoramaSphereTileLayer(view::IRenderView* view,
                                                                        std::string const& id);
    static std::shared_ptr<layer::ILayer> CreatePanoramaSpherePreviewLayer(view::IRenderView* view,
                                                                           std::string const& id);
    static std::shared_ptr<layer::ILayer> CreatePanoramaSphereMaskingLayer(view::IRenderView* view,
                                                                           std::string const& id);
};

}  // namespace varmo::scene::factory
