// The panorama layers and the LayerFactory rows of their policies: they live
// with those classes, above the panorama sphere.
#include "varmo/scene/factory/PanoramaLayerFactory.h"

#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/layer/PanoramaLayer.h"
#include "varmo/scene/layer/policy/PanoramaLayerPolicy.h"

namespace varmo::scene::factory {

namespace {

// Shared by the three layer methods below. Unlike the policies, a layer takes the view in its
// constructor, and the pointer is passed on without a null check.
template <class L>
std::shared_ptr<layer::ILayer> makePanoramaLayer(view::IRenderView* view, std::string const& id) {
    auto made = std::make_shared<L>(view);
    // Set through the concrete type; the conversion to ILayer happens only at the return, which is
    // why the full class definitions are included here.
    made->setId(id);
    return made;
}

}  // namespace

// The view stays a raw pointer all the way, so this call takes no ownership of it.
std::shared_ptr<layer::ILayer> PanoramaLayerFactory::CreatePanoramaSphereTileLayer(view::IRenderView* view,
                                                                                   std::string const& id) {
    return makePanoramaLayer<layer::PanoramaSphereTileLayer>(view, id);
}

std::shared_ptr<layer::ILayer> PanoramaLayerFactory::CreatePanoramaSpherePreviewLayer(view::IRenderView* view,
                                                                                      std::string const& id) {
    return makePanoramaLayer<layer::PanoramaSpherePreviewLayer>(view, id);
}

std::shared_ptr<layer::ILayer> PanoramaLayerFactory::CreatePanoramaSphereMaskingLayer(view::IRenderView* view,
                                                                                      std::string const& id) {
    return makePanoramaLayer<layer::PanoramaSphereMaskingLayer>(view, id);
}

// A member of LayerFactory, although defined beside another factory: a program that calls it must
// link this translation unit, or the symbol stays undefined.
std::shared_ptr<layer::policy::ILayerPolicy> LayerFactory::CreatePanoramaPreviewLayerPolicy(
    layer::policy::LayerPolicyOption const& option) {
    return std::make_shared<layer::policy::PanoramaPreviewLayerPolicy>(option);
}

// The policy gets the option alone, neither view nor layer; the caller joins the two with the
// layer's setLayerPolicy.
std::shared_ptr<layer::policy::ILayerPolicy> LayerFactory::CreatePanoramaTileLayerPolicy(
    layer::policy::LayerPolicyOption const& option) {
    return std::make_shared<layer::policy::PanoramaTileLayerPolicy>(option);
}

std::shared_ptr<layer::policy::ILayerPolicy> LayerFactory::CreatePanoramaMaskingLayerPolicy(
    layer::policy::LayerPolicyOption const& option) {
    return std::make_shared<layer::policy::PanoramaMaskingLayerPolicy>(option);
}

}  // namespace varmo::scene::factory
