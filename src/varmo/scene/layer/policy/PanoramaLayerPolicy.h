#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "varmo/base/command/ICommand.h"
#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/content/IContentManager.h"
#include "varmo/scene/layer/policy/LayerPolicyBase.h"

namespace varmo::scene::terrain {
class ITileNode;
class PanoramaSphereTerrain;
}  // namespace varmo::scene::terrain

namespace varmo::scene::layer::policy {

// What the three panorama policies share: one listener on the panorama tile
// system while enabled, and the content request running for each node. A
// completion whose object is not a shape (a content type without a reader
// delivers the bytes) adds nothing and only clears its entry. Render thread.
class PanoramaLayerPolicyBase : public LayerPolicyBase {
public:
    using NodePtr = std::shared_ptr<terrain::ITileNode>;
    using CommandPtr = std::shared_ptr<base::command::ICommand>;
    using PendingLoads = std::unordered_map<NodePtr, CommandPtr>;

    ~PanoramaLayerPolicyBase() override;

    // The listener goes on the layer's tile system.
    void enable() override;
    // The listener comes off; every pending request is cancelled and
    // forgotten, so no completion follows.
    void disable() override;

    PendingLoads const& getPendingLoads() const { return _pendingLoads; }

protected:
    PanoramaLayerPolicyBase(LayerPolicyOption const& option, unsigned int eventType);

    terrain::PanoramaSphereTerrain* _terrain() const;
    // "0" without a panorama terrain.
    std::string _currentPanoramaId() const;
    // Hands the content to the layer under the node's key unless the terrain
    // moved on from `panoramaId` (empty: no test); the entry goes in either
    // case.
    std::shared_ptr<content::IContentManager::Completion> _completion(NodePtr const& node,
                                                                      std::string const& panoramaId);
    void _request(NodePtr const& node, terrain::TileKey const& key, int priority, std::string const& panoramaId);

    // One of the two is set, by the kind of event listened to.
    base::event::EventListenerPtr _listener;
    base::event::EventObjectListenerPtr _objectListener;
    PendingLoads _pendingLoads;

private:
    unsigned int const _eventType;
};

// The tiles of levels 1 and 2: every created node not loaded or loading,
// priority 0 when it is of the camera's level and visible, 1 otherwise. The
// previous panorama's tiles are drawn with the current ones, all in z-order.
class PanoramaTileLayerPolicy : public PanoramaLayerPolicyBase {
public:
    explicit PanoramaTileLayerPolicy(LayerPolicyOption const& option);

    void extractVisibleShape(traverser::IShapeCollector* collector) override;
    void onNodeEvent(base::event::Event const& event);

private:
    void _load(NodePtr const& node, int priority);
};

// The preview image of the current panorama, once per panorama.
class PanoramaPreviewLayerPolicy : public PanoramaLayerPolicyBase {
public:
    explicit PanoramaPreviewLayerPolicy(LayerPolicyOption const& option);

    void onPreviewNodeCreated(base::event::Event const& event, std::shared_ptr<base::object::IObject> const& node);

private:
    void _load(NodePtr const& node);
};

// The bottom caps under level-1 tiles of rows 0 and 1, for panoramas whose
// shot tool calls for them; requested under key (-1, row, column), low
// priority, kept whatever the panorama.
class PanoramaMaskingLayerPolicy : public PanoramaLayerPolicyBase {
public:
    static constexpr int kPriority = 2;

    explicit PanoramaMaskingLayerPolicy(LayerPolicyOption const& option);

    void onNodeEvent(base::event::Event const& event);

private:
    void _load(NodePtr const& node, int priority);
};

}  // namespace varmo::scene::layer::policy
