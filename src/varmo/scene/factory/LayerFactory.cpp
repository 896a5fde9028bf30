#include "varmo/scene/factory/LayerFactory.h"

#include "varmo/scene/layer/DummyLayer.h"
#include "varmo/scene/layer/Layer.h"
#include "varmo/scene/layer/OrderedLayer.h"
#include "varmo/scene/layer/policy/KeepingVisibleNode.h"
#include "varmo/scene/layer/policy/LayerPolicyBase.h"
#include "varmo/scene/layer/policy/VisibleNode.h"
#include "varmo/scene/layer/policy/animation/EmptyShapeAnimator.h"
#include "varmo/scene/layer/policy/animation/FadeInShapeAnimator.h"
#include "varmo/scene/layer/policy/animation/GrowUpShapeAnimator.h"
#include "varmo/scene/layer/policy/animation/ScaleUpShapeAnimator.h"

namespace varmo::scene::factory {

namespace {

template <class L>
std::shared_ptr<layer::ILayer> makeLayer(std::string const& id) {
    auto product = std::make_shared<L>();
    product->setId(id);
    return product;
}

}  // namespace

std::shared_ptr<layer::ILayer> LayerFactory::CreateLayer(std::string const& id) {
    return makeLayer<layer::Layer<layer::ILayer>>(id);
}

std::shared_ptr<layer::ILayer> LayerFactory::CreateDummyLayer(std::string const& id) {
    return makeLayer<layer::DummyLayer>(id);
}

std::shared_ptr<layer::ILayer> LayerFactory::CreateOrderedLayer(std::string const& id) {
    return makeLayer<layer::OrderedLayer>(id);
}

std::shared_ptr<layer::policy::ILayerPolicy> LayerFactory::CreateEmptyLayerPolicy() {
    return std::make_shared<layer::policy::EmptyLayerPolicy>(layer::policy::LayerPolicyOption());
}

std::shared_ptr<layer::policy::ILayerPolicy> LayerFactory::CreateVisibleNode(
    layer::policy::LayerPolicyOption const& option) {
    return std::make_shared<layer::policy::VisibleNode>(option);
}

std::shared_ptr<layer::policy::ILayerPolicy> LayerFactory::CreateKeepingVisibleNode(
    layer::policy::LayerPolicyOption const& option) {
    return std::make_shared<layer::policy::KeepingVisibleNode>(option);
}

std::shared_ptr<layer::policy::animation::IShapeAnimator> LayerFactory::CreateShapeAnimator(
    view::IRenderView& view, layer::policy::animation::ShapeAnimatorOption const& option) {
    using namespace layer::policy::animation;
    switch (option.type) {
        case 1:
            return std::make_shared<FadeInShapeAnimator>(view, option);
        case 2:
            return std::make_shared<GrowUpShapeAnimator>(view, option);
        case 3:
            return std::make_shared<ScaleUpShapeAnimator>(view, option);
        default:
            return std::make_shared<EmptyShapeAnimator>();
    }
}

std::shared_ptr<layer::policy::animation::IShapeAnimator> LayerFactory::CreateEmptyShapeAnimator() {
    return std::make_shared<layer::policy::animation::EmptyShapeAnimator>();
}

}  // namespace varmo::scene::factory
