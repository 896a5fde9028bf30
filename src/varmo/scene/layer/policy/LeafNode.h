#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "varmo/base/command/ICommand.h"
#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/content/ILazyCacheUpdator.h"
#include "varmo/content/LoadingOption.h"
#include "varmo/scene/layer/policy/LayerPolicyBase.h"

namespace varmo::scene::terrain {
class ITileNode;
}

namespace varmo::scene::layer::policy {

// Serves every leaf of the tile tree, in view or not, and replaces content
// level by level without holes: a split parent stays until all of its new
// children have loaded, then they swap in one step; merged children stay
// until their parent's content has arrived.
class LeafNode : public LayerPolicyBase {
public:
    using NodePtr = std::shared_ptr<terrain::ITileNode>;
    using ShapePtr = std::shared_ptr<node::shape::IShape>;
    using CommandPtr = std::shared_ptr<base::command::ICommand>;
    using Loads = std::map<terrain::TileKey, CommandPtr>;
    using KeySet = std::set<terrain::TileKey>;
    using ParkedShapes = std::map<terrain::TileKey, ShapePtr>;

    explicit LeafNode(LayerPolicyOption const& option) : LayerPolicyBase(option) {}
    ~LeafNode() override;

    void enable() override;
    void disable() override;
    void extractVisibleShape(traverser::IShapeCollector* collector) override;

    Loads const& getCreatingLoads() const { return _creatingLoads; }
    Loads const& getRemovingLoads() const { return _removingLoads; }
    KeySet const& getCreatingKeys() const { return _creatingKeys; }
    std::map<terrain::TileKey, terrain::TileKey> const& getCreatingHolders() const {
        return _creatingHolders;
    }
    std::map<terrain::TileKey, KeySet> const& getRemovingHeldNodes() const { return _removingHeldNodes; }
    std::map<terrain::TileKey, std::int32_t> const& getHolderWaitCounts() const { return _holderWaitCounts; }
    std::map<terrain::TileKey, ParkedShapes> const& getCompletedChildren() const {
        return _completedChildren;
    }
    KeySet const& getHeldKeys() const { return _heldKeys; }

protected:
    void _makeEventListner();
    void _createContent(NodePtr const& node, content::LoadingPriority priority);
    void _deleteContent(NodePtr const& node, content::LoadingPriority priority);
    NodePtr _findHoldingNodeForCreating(NodePtr const& node);
    // The shown tiles beneath the tile of `key` that no removing load holds
    // yet. Found by key, not through the node's children: a merge has
    // already detached those when the events arrive.
    void _findHoldingNodeForRemovingNode(terrain::TileKey const& key, KeySet& held) const;
    void _doLoadingForCreatingNode(NodePtr const& holder, NodePtr const& node,
                                   content::LoadingPriority priority);
    bool _doLoadingForRemovingNode(NodePtr const& node, content::LoadingPriority priority);
    void _issueCreatingLoad(NodePtr const& node, terrain::TileKey const& holder,
                            content::LoadingPriority priority);
    CommandPtr _load(terrain::TileKey const& key, content::LoadingPriority priority,
                     std::shared_ptr<content::ILazyCacheUpdator::Completion> const& completion);
    std::shared_ptr<content::ILazyCacheUpdator::Completion> onLoadingCompleteForCreating(
        terrain::TileKey const& key);
    std::shared_ptr<content::ILazyCacheUpdator::Completion> onLoadingCompleteForRemoving(
        terrain::TileKey const& key);
    void _onCompleteCreatingChildren(terrain::TileKey const& holder, ParkedShapes const& children);
    void _deleteCreatingContentProcessingContent(terrain::TileKey const& key, terrain::TileKey const& holder);
    // Cancels the removing load of a tile that left the tree; the tiles it
    // held are released: a removing load of this update may hold them
    // again, the others go at the end of the update.
    void _deleteRemovingNodeContentProcessingContent(terrain::TileKey const& key);
    // A tile taken off hold because it is current again or holds loads.
    void _unhold(terrain::TileKey const& key);
    // The end-of-update clean-up: released tiles nothing took up go, and
    // children parked with a holder that waits for nothing more are shown.
    void _settle();

    void onCreated(base::event::Event const& event);
    void onRemoved(base::event::Event const& event);
    void onChanged(base::event::Event const& event);
    void onPartitionNodePostUpdate(base::event::Event const& event);

    bool _isShown(terrain::TileKey const& key) const;
    content::LoadingPriority _layerPriority() const;
    // The layer's priority in view; out of view never ahead of what is in
    // view, whatever layer that belongs to.
    content::LoadingPriority _priorityAt(terrain::ITileNode const& node) const;

    Loads _creatingLoads;
    Loads _removingLoads;
    KeySet _creatingKeys;
    KeySet _removingKeys;
    std::map<terrain::TileKey, terrain::TileKey> _creatingHolders;
    // Keys rather than nodes: the held tiles have mostly left the tree.
    std::map<terrain::TileKey, KeySet> _removingHeldNodes;
    std::map<terrain::TileKey, std::int32_t> _holderWaitCounts;
    std::map<terrain::TileKey, ParkedShapes> _completedChildren;
    KeySet _heldKeys;
    base::event::EventListenerPtr _changedListener;
    base::event::EventListenerPtr _createdListener;
    base::event::EventListenerPtr _removedListener;
    base::event::EventListenerPtr _updatedListener;
    std::vector<terrain::TileKey> _changedKeys;
    std::vector<NodePtr> _deferredCreated;
    std::vector<NodePtr> _deferredRemoved;
    KeySet _releasedKeys;
    std::vector<terrain::TileKey> _settlingHolders;
    bool _listenersMade = false;
};

}  // namespace varmo::scene::layer::policy
