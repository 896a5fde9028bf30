#pragma once

#include <memory>

#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/base/object/ObjectBase.h"
#include "varmo/scene/layer/policy/ILayerPolicy.h"

namespace varmo::scene::terrain {
class ITileSystem;
}

namespace varmo::scene::layer::policy {

// What every policy shares: its layer (not owned; the layer owns the policy),
// the optional lazy cache updator and the option, whose animator is the
// policy's own.
class LayerPolicyBase : public base::object::ObjectBase<ILayerPolicy> {
public:
    // The option's animator is cloned, so the policy never shares the
    // record's object; without one the policy takes the empty animator.
    explicit LayerPolicyBase(LayerPolicyOption const& option);

    // The layer's content tiles in key order, each shape whose own
    // extraction accepts it; nothing while the layer is invisible.
    void extractVisibleShape(traverser::IShapeCollector* collector) override;
    // Through the virtual slots, so the derived versions run.
    void reset() override {
        disable();
        enable();
    }
    std::shared_ptr<content::ILazyCacheUpdator> const& getCacheUpdator() const override { return _cacheUpdator; }
    void setLayer(ILayer* layer) override { _layer = layer; }
    LayerPolicyOption const& getOption() const override { return _option; }
    void updateTile(terrain::TileKey const&, std::shared_ptr<node::shape::IShape> const&) override {}

    ILayer* getLayer() const { return _layer; }

protected:
    // Gives the policy its lazy refresh; called by the constructors of the
    // policies that load with an updator.
    void _initializeCacheUpdator();
    // The tile system of the layer's terrain; empty without layer or terrain.
    std::shared_ptr<terrain::ITileSystem> _tileSystem() const;
    // A delegate calling one of the policy's event handlers; the policy
    // takes it off the tile system before it goes.
    template <class Policy>
    base::event::EventListenerPtr _makeListener(void (Policy::*handler)(base::event::Event const&)) {
        auto* const policy = static_cast<Policy*>(this);
        return base::functional::MakeDelegate<void(base::event::Event const&)>(
            [policy, handler](base::event::Event const& event) { (policy->*handler)(event); });
    }

    ILayer* _layer = nullptr;
    std::shared_ptr<content::ILazyCacheUpdator> _cacheUpdator;
    LayerPolicyOption _option;
};

// The policy that loads nothing: it draws whatever other code put into the
// layer and drops it all when disabled.
class EmptyLayerPolicy : public LayerPolicyBase {
public:
    explicit EmptyLayerPolicy(LayerPolicyOption const& option) : LayerPolicyBase(option) {}

    void enable() override {}
    void disable() override;
    void reset() override {}
};

}  // namespace varmo::scene::layer::policy
