#pragma once

#include <array>

#include "varmo/base/event/Event.h"
#include "varmo/base/event/EventDispatcherBase.h"
#include "varmo/scene/terrain/ITileSystem.h"

namespace varmo::scene::terrain {

// A registered node under two handles to one object: the typed one for the
// tree, the interface one for lookups and lists, so neither needs a cast.
template <class Node>
struct RegisteredTile {
    std::shared_ptr<Node> node;
    ITileSystem::NodePtr handle;
};

// What every tile system shares: the owning terrain, the four node lists of
// the running update and the six event records. The answers of operations a
// system does not support are the neutral ones (0, an empty address, the zero
// vector, no node).
class TileSystemBase : public base::event::EventDispatcherBase<ITileSystem> {
public:
    using ITileSystem::toString;

    explicit TileSystemBase(ITerrain const* terrain) : _terrain(terrain) {}
    // The event records name this system as their sender.
    TileSystemBase(TileSystemBase const&) = delete;
    TileSystemBase& operator=(TileSystemBase const&) = delete;

    // Forgets the terrain.
    void release() override { _terrain = nullptr; }
    NodePtr const& findNode(TileKey const&) const override { return _NullNode; }
    NodePtr const& findNodeOrParent(TileKey const&) const override { return _NullNode; }
    Box const& getNodeBound(TileKey const&) override { return _nodeBound; }
    std::shared_ptr<TileUriFunc> getTileUriFunc(std::shared_ptr<TileUriFuncData> const& data) const override;
    int getRow(int, double) const override { return 0; }
    int getColumn(int, double) const override { return 0; }
    // "level, row, column" in decimal.
    std::string toString(TileKey const& key) const override;
    Vector3 getTileCenter(TileKey const&) const override { return Vector3::Zero(); }
    void calculateHeightPerLevel() override {}
    int getCurrentLevel() const override { return 0; }
    int getLevelAtHeight(double const&) const override { return 0; }
    void addCreatedNode(NodePtr const& node) override { _createdNodes.push_back(node); }
    void addRemovedNode(NodePtr const& node) override { _removedNodes.push_back(node); }
    void addCameraInNode(NodePtr const& node) override { _cameraInNodes.push_back(node); }
    void addCameraOutNode(NodePtr const& node) override { _cameraOutNodes.push_back(node); }
    NodeList const& getCreatedNode() const override { return _createdNodes; }
    NodeList const& getRemovedNode() const override { return _removedNodes; }
    NodeList const& getCameraInNode() const override { return _cameraInNodes; }
    NodeList const& getCameraOutNode() const override { return _cameraOutNodes; }
    ITerrain const* getTerrain() const override { return _terrain; }
    void calculateViewSizePerLevel() override {}

    static const NodePtr _NullNode;

protected:
    // Gives the six records this system as sender and their type ids; the
    // concrete systems call it from initialize.
    void _initializeEvents();
    // The events of one update, in their order: changed (when nodes were
    // created or removed, and also when nodes entered or left the view if
    // `viewChangesToo`), created (after handing the traverser the created
    // nodes), removed, camera-in, camera-out and updated; then the four
    // lists are emptied.
    void _dispatchUpdateEvents(TraverserPtr const& traverser, bool viewChangesToo);

    ITerrain const* _terrain;
    NodeList _createdNodes;
    NodeList _removedNodes;
    NodeList _cameraInNodes;
    NodeList _cameraOutNodes;
    // Indexed by TileSystemEventType.
    std::array<base::event::Event, 6> _events;
    Box _nodeBound;
};

}  // namespace varmo::scene::terrain
