/*
 * Builds the concrete layers, policies and animators and returns them through their interfaces, so
 * callers need none of the concrete headers. Plain layers only get their id; label layers are also
 * filed with the view's label manager. Sub-layers first have their parent checked, then are built
 * on it, given their id and added to it. The policy and animator creators pass their arguments
 * straight to the constructor, except that the animator kind is picked from the option's type.
 */
#include "varmo/scene/factory/LayerFactory.h"

#include "varmo/common/Log.h"
#include "varmo/scene/label/ILabelManager.h"
#include "varmo/scene/layer/DummyLayer.h"
#include "varmo/scene/layer/LabelLayer.h"
#include "varmo/scene/layer/Layer.h"
#include "varmo/scene/layer/OrderedLayer.h"
#include "varmo/scene/layer/W8qLayer.h"
#include "varmo/scene/layer/ZoneDetailLayer.h"
#include "varmo/scene/layer/ZoneLayer.h"
#include "varmo/scene/layer/policy/AutoRemoveUnvisibleContent.h"
#include "varmo/scene/layer/policy/KeepingVisibleNode.h"
#include "varmo/scene/layer/policy/LayerPolicyBase.h"
#include "varmo/scene/layer/policy/LeafNode.h"
#include "varmo/scene/layer/policy/TerrainOverlayPolicy.h"
#include "varmo/scene/layer/policy/VisibleAndAdjacentNode.h"
#include "varmo/scene/layer/policy/VisibleNode.h"
#include "varmo/scene/layer/policy/animation/EmptyShapeAnimator.h"
#include "varmo/scene/layer/policy/animation/FadeInShapeAnimator.h"
#include "varmo/scene/layer/policy/animation/GrowUpShapeAnimator.h"
#include "varmo/scene/layer/policy/animation/ScaleUpShapeAnimator.h"
#include "varmo/view/IRenderView.h"

namespace varmo::scene::factory {

namespace {

// Serves the layer kinds built without arguments; those that need a view or a parent are
// constructed separately.
template <class L>
std::shared_ptr<layer::ILayer> makeLayer(std::string const& id) {
    auto product = std::make_shared<L>();
    product->setId(id);
    return product;
}

// Files a label source with the view's label manager; a view without one
// gets a log line, and the layer takes no part in label placement.
void registerLabelLayer(view::IRenderView* view, std::string const& id,
                        std::shared_ptr<scene::label::ILabelLayer> const& layer) {
    // A null view is treated like a view without a manager: both end in the log line below, and
    // the creator still returns its layer.
    auto const manager = view != nullptr ? view->getLabelManager() : nullptr;
    if (!manager) {
        common::log2Error(common::kTagCore, "label layer %s: the view has no label manager", id.c_str());
        return;
    }
    manager->addLabelLayer(id, layer);
}

// A null parent and a parent of another kind both make the cast yield null, so either one is
// logged here and the creators need a single check before they return empty.
layer::W8qLayer* tileGeometryParent(layer::ILayer* parent, std::string const& id) {
    auto* const tiles = dynamic_cast<layer::W8qLayer*>(parent);
    if (tiles == nullptr) {
        common::log2Error(common::kTagCore, "sub-layer %s needs a tile-geometry parent", id.c_str());
    }
    return tiles;
}

// The parent is taken by reference because a sub-layer is constructed on it; callers have already
// ruled out null through tileGeometryParent. The concrete type is returned since
// registerLabelLayer and addSubLayer need more than an ILayer.
template <class S>
std::shared_ptr<S> makeSubLayer(layer::W8qLayer& parent, std::string const& id) {
    auto product = std::make_shared<S>(parent);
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

std::shared_ptr<layer::ILayer> LayerFactory::CreateLabelLayer(view::IRenderView* view, std::string const& id) {
    auto product = std::make_shared<layer::LabelLayer>(view);
    // The id is passed separately because the layer does not hold it yet: a manager that asked the
    // layer for its id during this call would not find the one given here.
    registerLabelLayer(view, id, product);
    product->setId(id);
    return product;
}

std::shared_ptr<layer::ILayer> LayerFactory::CreateW8qLayer(std::string const& id) {
    return makeLayer<layer::W8qLayer>(id);
}

std::shared_ptr<layer::ILayer> LayerFactory::CreateZoneLayer(view::IRenderView* view, std::string const& id) {
    auto product = std::make_shared<layer::ZoneLayer>(view);
    product->setId(id);
    return product;
}

std::shared_ptr<layer::ILayer> LayerFactory::CreateDetailZoneLayer(view::IRenderView* view, std::string const& id) {
    auto product = std::make_shared<layer::ZoneDetailLayer>(view);
    product->setId(id);
    return product;
}

std::shared_ptr<layer::ILayer> LayerFactory::CreateSubLayer(layer::ILayer* parent, std::string const& id) {
    auto* const tiles = tileGeometryParent(parent, id);
    // Leaves before anything is built, so a wrong parent has no side effect beyond the log line.
    if (tiles == nullptr) {
        return nullptr;
    }
    auto product = makeSubLayer<layer::W8qSubLayer>(*tiles, id);
    // The parent is handed a bare pointer; the shared ownership created here goes to the caller
    // with the return value. The id is already written at this point, so the parent is given a
    // named sub-layer.
    tiles->addSubLayer(product.get());
    return product;
}

std::shared_ptr<layer::ILayer> LayerFactory::CreateSubRasterMeshLayer(layer::ILayer* parent, std::string const& id) {
    auto* const tiles = tileGeometryParent(parent, id);
    if (tiles == nullptr) {
        return nullptr;
    }
    auto product = makeSubLayer<layer::RasterMeshSubLayer>(*tiles, id);
    // Same order as CreateSubLayer: the id is in place before the parent sees the sub-layer.
    tiles->addSubLayer(product.get());
    return product;
}

std::shared_ptr<layer::ILayer> LayerFactory::CreateSubLabelLayer(view::IRenderView* view, layer::ILayer* parent,
                                                                 std::string const& id) {
    auto* const tiles = tileGeometryParent(parent, id);
    // Checked ahead of the registration, so the label manager never receives an entry for a
    // sub-layer that could not be made.
    if (tiles == nullptr) {
        return nullptr;
    }
    auto product = makeSubLayer<layer::LabelSubLayer>(*tiles, id);
    // Unlike in CreateLabelLayer, the id is already written when the label manager gets the layer,
    // because makeSubLayer sets it. A missing manager does not stop the sub-layer from being added
    // to its parent.
    registerLabelLayer(view, id, product);
    tiles->addSubLayer(product.get());
    return product;
}

std::shared_ptr<layer::policy::ILayerPolicy> LayerFactory::CreateEmptyLayerPolicy() {
    // Takes no option from the caller, so the policy runs on the default values of
    // LayerPolicyOption.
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

std::shared_ptr<layer::policy::ILayerPolicy> LayerFactory::CreateVisibleAndAdjacentNode(
    layer::policy::LayerPolicyOption const& option, int range) {
    // The range goes to the policy as given; no limit is applied here, so zero and negative values
    // reach it too.
    return std::make_shared<layer::policy::VisibleAndAdjacentNode>(option, range);
}

std::shared_ptr<layer::policy::ILayerPolicy> LayerFactory::CreateTreeLeafNode(
    layer::policy::LayerPolicyOption const& option) {
    return std::make_shared<layer::policy::LeafNode>(option);
}

std::shared_ptr<layer::policy::ILayerPolicy> LayerFactory::CreateAutoRemoveUnvisibleContent(
    layer::policy::LayerPolicyOption const& option) {
    return std::make_shared<layer::policy::AutoRemoveUnvisibleContent>(option);
}

std::shared_ptr<layer::policy::ILayerPolicy> LayerFactory::CreateTerrainOverlayLayer() {
    return std::make_shared<layer::policy::TerrainOverlayPolicy>(layer::policy::LayerPolicyOption());
}

std::shared_ptr<layer::policy::animation::IShapeAnimator> LayerFactory::CreateShapeAnimator(
    view::IRenderView& view, layer::policy::animation::ShapeAnimatorOption const& option) {
    using namespace layer::policy::animation;
    // Type 2 gives the grow-up animator, while 0, 4 or -1 falls through to the empty one, so an
    // unknown type still yields a usable object and callers need no null check. A new kind needs
    // its own case here, or it silently becomes the empty animator.
    switch (option.type) {
        case 1:
            return std::make_shared<FadeInShapeAnimator>(view, option);
        case 2:
            return std::make_shared<GrowUpShapeAnimator>(view, option);
        case 3:
            return std::make_shared<ScaleUpShapeAnimator>(view, option);
        default:
            // Gets neither the view nor the option, so the remaining option values have no effect
            // for this kind.
            return std::make_shared<EmptyShapeAnimator>();
    }
}

std::shared_ptr<layer::policy::animation::IShapeAnimator> LayerFactory::CreateEmptyShapeAnimator() {
    // The same object the default case above gives, for callers that have no view or option at
    // hand.
    return std::make_shared<layer::policy::animation::EmptyShapeAnimator>();
}

}  // namespace varmo::scene::factory
