#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "varmo/base/command/ICommand.h"
#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/content/ILazyCacheUpdator.h"
#include "varmo/scene/layer/policy/LayerPolicyBase.h"
#include "varmo/scene/terrain/ITileSystem.h"

namespace varmo::scene::terrain {
class ITileNode;
}

namespace varmo::scene::layer::policy {

// Loads every leaf the traverser reports, in view or next to it, down to
// `range` levels coarser than the current one. While a load runs, the shown
// tiles of its family stay on screen; what no load needs any more goes at a
// later extraction. Coarser levels are drawn first, so finer content covers
// them.
class VisibleAndAdjacentNode : public LayerPolicyBase {
public:
    using NodePtr = std::shared_ptr<terrain::ITileNode>;
    using ShapePtr = std::shared_ptr<node::shape::IShape>;
    using CommandPtr = std::shared_ptr<base::command::ICommand>;

    // A load in flight and the shown family tiles it holds on screen.
    struct CommandData {
        CommandPtr command;
        std::vector<terrain::TileKey> familyKeys;
    };
    // A shown tile on hold (holdCount loads need it) or due (0: it goes at
    // the next extraction).
    struct TimeLimitNode {
        terrain::TileKey key;
        ShapePtr shape;
        std::int32_t holdCount = 0;
    };
    using PendingLoads = std::map<terrain::TileKey, CommandData>;
    using HeldTiles = std::map<terrain::TileKey, TimeLimitNode>;

    VisibleAndAdjacentNode(LayerPolicyOption const& option, int range);
    ~VisibleAndAdjacentNode() override;

    void enable() override;
    void disable() override;
    void extractVisibleShape(traverser::IShapeCollector* collector) override;
    void updateTile(terrain::TileKey const& key, ShapePtr const& shape) override;

    PendingLoads const& getPendingLoads() const { return _pendingLoads; }
    HeldTiles const& getHeldTiles() const { return _heldTiles; }
    int getRange() const { return _range; }

protected:
    // The coarsest level served: the current level less the range, never
    // finer than the layer's maximum level.
    int _getBaseLevel() const;
    void _makeEventListner();
    void _collectCreatingNodes();
    void _collectCreatingNodesKeepMaxLevel();
    void _createVisibleNode(NodePtr const& node);
    void _removeVisibleNode(NodePtr const& node);
    // One of the two tiles lies within the other: the centre of the finer
    // one is strictly inside the coarser one's box.
    static bool _isFamily(NodePtr const& node, terrain::TileKey const& key,
                          terrain::ITileSystem::Box const& box);
    std::shared_ptr<content::ILazyCacheUpdator::Completion> onLoadingComplete(NodePtr const& node);

    void onRemoved(base::event::Event const& event);
    void onChanged(base::event::Event const& event);
    void onRemovedKeepMaxLevel(base::event::Event const& event);
    void onChangedKeepMaxLevel(base::event::Event const& event);

    // A load that ends (completed or cancelled) no longer holds its family.
    void _releaseFamily(CommandData const& data);
    // Forgets a hold record; loads still listing its key stop counting on
    // it, so a later record for the same key starts from its own count.
    void _forgetHeld(HeldTiles::iterator held);
    ShapePtr _shownShape(terrain::TileKey const& key) const;

    PendingLoads _pendingLoads;
    HeldTiles _heldTiles;
    base::event::EventListenerPtr _updatedListener;
    base::event::EventListenerPtr _removedListener;
    int _range;
    std::vector<terrain::TileKey> _expiredKeys;
    bool _listenersMade = false;
};

}  // namespace varmo::scene::layer::policy
