#pragma once

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "varmo/base/command/ICommand.h"
#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/content/ILazyCacheUpdator.h"
#include "varmo/scene/layer/policy/LayerPolicyBase.h"

namespace varmo::scene::terrain {
class ITileNode;
class ITileSystem;
}  // namespace varmo::scene::terrain

namespace varmo::scene::layer::policy {

// Serves the visible leaves like VisibleNode but leaves no holes while
// zooming: content of tiles that stop being visible leaves stays on screen,
// and new content overlapping it waits, until every load in flight is over;
// then the old content goes and the waiting content shows in one step.
class KeepingVisibleNode : public LayerPolicyBase {
public:
    using NodePtr = std::shared_ptr<terrain::ITileNode>;
    using ShapePtr = std::shared_ptr<node::shape::IShape>;
    using CommandPtr = std::shared_ptr<base::command::ICommand>;
    using PendingLoads = std::map<terrain::TileKey, CommandPtr>;
    using WaitingContents = std::map<terrain::TileKey, ShapePtr>;
    using KeepingTiles = std::set<terrain::TileKey>;

    explicit KeepingVisibleNode(LayerPolicyOption const& option);
    ~KeepingVisibleNode() override;

    void enable() override;
    void disable() override;
    void extractVisibleShape(traverser::IShapeCollector* collector) override;
    void updateTile(terrain::TileKey const& key, ShapePtr const& shape) override;

    PendingLoads const& getPendingLoads() const { return _pendingLoads; }
    WaitingContents const& getWaitingContents() const { return _waitingContents; }
    KeepingTiles const& getKeepingTiles() const { return _keepingTiles; }
    int getPendingCount() const { return _pendingCount; }

protected:
    void _makeEventListner();
    void _createVisibleNode(NodePtr const& node, bool eligible);
    void _removeVisibleNode(NodePtr const& node);
    void _immediatleyRemoveVisibleNode(NodePtr const& node);
    void _addWatingContent(NodePtr const& node, ShapePtr const& shape, bool animate);
    void _removeWatingContent(NodePtr const& node);
    bool _isExistFamily(NodePtr const& node) const;
    void _mergeTile();
    std::shared_ptr<content::ILazyCacheUpdator::Completion> onLoadingComplete(NodePtr const& node);

    void onCameraIn(base::event::Event const& event);
    void onCameraOut(base::event::Event const& event);
    void onRemoved(base::event::Event const& event);
    void onCameraInKeepMaxLevel(base::event::Event const& event);
    void onCameraOutKeepMaxLevel(base::event::Event const& event);
    void onRemovedKeepMaxLevel(base::event::Event const& event);

    // Below the layer's minimum level the kept tiles go at once and
    // nothing is drawn: answers true when that is the case.
    bool _dropKeptBelowMinLevel(terrain::ITileSystem const& tiles);
    ShapePtr _shownShape(terrain::TileKey const& key) const;
    bool _isShown(terrain::TileKey const& key) const;
    // Drops a shown tile, taking it from the animator first.
    void _dropShown(terrain::TileKey const& key);

    PendingLoads _pendingLoads;
    WaitingContents _waitingContents;
    KeepingTiles _keepingTiles;
    std::int32_t _pendingCount = 0;
    std::vector<terrain::TileKey> _shownKeys;
    std::vector<terrain::TileKey> _scratchKeys;
    base::event::EventListenerPtr _cameraInListener;
    base::event::EventListenerPtr _cameraOutListener;
    base::event::EventListenerPtr _removedListener;
    bool _listenersMade = false;
};

}  // namespace varmo::scene::layer::policy
