#pragma once

#include <map>
#include <memory>

#include "varmo/base/command/ICommand.h"
#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/content/ILazyCacheUpdator.h"
#include "varmo/scene/layer/policy/TileVisibilityPolicyBase.h"

namespace varmo::scene::terrain {
class ITileNode;
class ITileSystem;
}  // namespace varmo::scene::terrain
namespace varmo::scene::traverser {
class ITileTraverser;
}

namespace varmo::scene::layer::policy {

// Serves every tile that is a leaf of the tile tree, in the frustum and within
// the layer's levels: its content shows as soon as it arrives and goes as soon
// as the tile stops being such a leaf.
class VisibleNode : public TileVisibilityPolicyBase {
public:
    using NodePtr = std::shared_ptr<terrain::ITileNode>;
    using CommandPtr = std::shared_ptr<base::command::ICommand>;
    using PendingLoads = std::map<terrain::TileKey, CommandPtr>;

    explicit VisibleNode(LayerPolicyOption const& option);
    ~VisibleNode() override;

    void enable() override;
    void disable() override;
    void updateTile(terrain::TileKey const& key, std::shared_ptr<node::shape::IShape> const& shape) override;

    PendingLoads const& getPendingLoads() const { return _pendingLoads; }

protected:
    void _createVisibleNode(NodePtr const& node);
    void _removeVisibleNode(NodePtr const& node);
    std::shared_ptr<content::ILazyCacheUpdator::Completion> onLoadingComplete(NodePtr const& node);

    void onCameraIn(base::event::Event const& event) override;
    void onCameraOut(base::event::Event const& event) override;
    void onRemoved(base::event::Event const& event) override;
    void onCameraInKeepMaxLevel(base::event::Event const& event) override;
    void onCameraOutKeepMaxLevel(base::event::Event const& event) override;
    void onRemovedKeepMaxLevel(base::event::Event const& event) override;

    bool _isShown(terrain::TileKey const& key) const;

    PendingLoads _pendingLoads;
};

}  // namespace varmo::scene::layer::policy
