#pragma once

#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

#include "varmo/base/object/IObject.h"
#include "varmo/scene/terrain/TileKey.h"

namespace varmo::scene::node::camera {
class ICamera;
}
namespace varmo::scene::terrain {
class ITileNode;
}

namespace varmo::scene::traverser {

// The visitor a terrain hands to its tile system for one update: the nodes ask
// it whether they are in view and report which of them are visible and which
// are leaves; the layer policies read the sets afterwards.
class ITileTraverser : public base::object::IObject {
public:
    using NodePtr = std::shared_ptr<terrain::ITileNode>;
    // Hashed and compared by node identity.
    using NodeSet = std::unordered_set<NodePtr>;
    using NodeKeyTable = std::map<terrain::TileKey, NodePtr>;
    using NodeList = std::vector<NodePtr>;
    using CameraPtr = std::shared_ptr<node::camera::ICamera const>;

    virtual bool enterNode(NodePtr const& node) = 0;
    virtual void addNode(NodePtr const& node) = 0;
    virtual void addLeafNode(NodePtr const& node) = 0;
    virtual bool isVisibleNode(NodePtr const& node) const = 0;
    // Empties the visible set, the key table and the leaf set.
    virtual void reset() = 0;
    virtual float getMaxHeight() const = 0;
    virtual void setCamera(CameraPtr const& camera) = 0;
    virtual CameraPtr const& getCamera() const = 0;
    virtual NodeSet const& getVisibleNodes() const = 0;
    virtual NodeKeyTable const& getVisibleNodeKeyTable() const = 0;
    virtual NodeSet const& getLeafNodes() const = 0;
    virtual void setCreatedNodes(NodeList const& nodes) = 0;
    virtual NodeList const& getCreatedNodes() const = 0;
};

}  // namespace varmo::scene::traverser
