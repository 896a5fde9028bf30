#pragma once

#include <memory>
#include <string>

namespace varmo::scene::layer {
class ILayer;
}
namespace varmo::scene::layer::policy {
class ILayerPolicy;
struct LayerPolicyOption;
}  // namespace varmo::scene::layer::policy
namespace varmo::scene::layer::policy::animation {
class IShapeAnimator;
struct ShapeAnimatorOption;
}  // namespace varmo::scene::layer::policy::animation
namespace varmo::view {
class IRenderView;
}

namespace varmo::scene::factory {

// Makes layers, their policies and shape animators. A layer comes back with
// its id written and nothing else set: disabled, with the empty policy.
class LayerFactory {
public:
    static std::shared_ptr<layer::ILayer> CreateLayer(std::string const& id);
    static std::shared_ptr<layer::ILayer> CreateDummyLayer(std::string const& id);
    static std::shared_ptr<layer::ILayer> CreateOrderedLayer(std::string const& id);
    // Registered with the view's label manager under id before the id is
    // written into it.
    static std::shared_ptr<layer::ILayer> CreateLabelLayer(view::IRenderView* view, std::string const& id);
    static std::shared_ptr<layer::ILayer> CreateW8qLayer(std::string const& id);
    // The view outlives both zone layers.
    static std::shared_ptr<layer::ILayer> CreateZoneLayer(view::IRenderView* view, std::string const& id);
    static std::shared_ptr<layer::ILayer> CreateDetailZoneLayer(view::IRenderView* view, std::string const& id);
    // The sub-layer creators need a tile-geometry parent; any other parent
    // gives an empty pointer. Each writes the id, registers a label
    // sub-layer with the view's label manager, then adds the sub-layer to
    // its parent, which copies its levels into it.
    static std::shared_ptr<layer::ILayer> CreateSubLayer(layer::ILayer* parent, std::string const& id);
    static std::shared_ptr<layer::ILayer> CreateSubRasterMeshLayer(layer::ILayer* parent, std::string const& id);
    static std::shared_ptr<layer::ILayer> CreateSubLabelLayer(view::IRenderView* view, layer::ILayer* parent,
                                                              std::string const& id);
    static std::shared_ptr<layer::policy::ILayerPolicy> CreateEmptyLayerPolicy();
    static std::shared_ptr<layer::policy::ILayerPolicy> CreateVisibleNode(layer::policy::LayerPolicyOption const& option);
    static std::shared_ptr<layer::policy::ILayerPolicy> CreateKeepingVisibleNode(
        layer::policy::LayerPolicyOption const& option);
    // Serves leaves down to `range` levels coarser than the current one.
    static std::shared_ptr<layer::policy::ILayerPolicy> CreateVisibleAndAdjacentNode(
        layer::policy::LayerPolicyOption const& option, int range);
    static std::shared_ptr<layer::policy::ILayerPolicy> CreateTreeLeafNode(
        layer::policy::LayerPolicyOption const& option);
    static std::shared_ptr<layer::policy::ILayerPolicy> CreateAutoRemoveUnvisibleContent(
        layer::policy::LayerPolicyOption const& option);
    // The panorama sphere's policies ("panorama_preview", "panorama_tile",
    // "panorama_masking"); defined with them in varmo_panorama_layers, which
    // a caller of these three links.
    static std::shared_ptr<layer::policy::ILayerPolicy> CreatePanoramaPreviewLayerPolicy(
        layer::policy::LayerPolicyOption const& option);
    static std::shared_ptr<layer::policy::ILayerPolicy> CreatePanoramaTileLayerPolicy(
        layer::policy::LayerPolicyOption const& option);
    static std::shared_ptr<layer::policy::ILayerPolicy> CreatePanoramaMaskingLayerPolicy(
        layer::policy::LayerPolicyOption const& option);
    // Makes the terrain overlay layer's own policy, from a default option:
    // a policy, whatever the name says.
    static std::shared_ptr<layer::policy::ILayerPolicy> CreateTerrainOverlayLayer();
    // By the option's type: 1 fade-in, 2 grow-up, 3 scale-up, any other the
    // empty animator. The animator listens to the view's frames, so the view
    // must outlive it.
    static std::shared_ptr<layer::policy::animation::IShapeAnimator> CreateShapeAnimator(
        view::IRenderView& view, layer::policy::animation::ShapeAnimatorOption const& option);
    static std::shared_ptr<layer::policy::animation::IShapeAnimator> CreateEmptyShapeAnimator();
};

}  // namespace varmo::scene::factory
