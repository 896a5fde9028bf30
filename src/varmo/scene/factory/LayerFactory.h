#pragma once

#include <memory>
#include <string>

namespace varmo::scene::layer {
class ILayer;
}
namespace varmo::scene::layer::policy {
class ILayerPolicy;
}
namespace varmo::scene::layer::policy::animation {
class IShapeAnimator;
}

namespace varmo::scene::factory {

// Makes layers, their policies and shape animators. A layer comes back with
// its id written and nothing else set: disabled, with the empty policy.
class LayerFactory {
public:
    static std::shared_ptr<layer::ILayer> CreateLayer(std::string const& id);
    static std::shared_ptr<layer::ILayer> CreateDummyLayer(std::string const& id);
    static std::shared_ptr<layer::ILayer> CreateOrderedLayer(std::string const& id);
    static std::shared_ptr<layer::policy::ILayerPolicy> CreateEmptyLayerPolicy();
    static std::shared_ptr<layer::policy::animation::IShapeAnimator> CreateEmptyShapeAnimator();
};

}  // namespace varmo::scene::factory
