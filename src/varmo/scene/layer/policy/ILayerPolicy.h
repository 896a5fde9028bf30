#pragma once

#include <memory>
#include <optional>

#include "varmo/base/object/IObject.h"
#include "varmo/base/time/Clock.h"
#include "varmo/scene/layer/policy/LayerPolicyOption.h"
#include "varmo/scene/terrain/TileKey.h"

namespace varmo::content {
class ILazyCacheUpdator;
}
namespace varmo::scene::node::shape {
class IShape;
}
namespace varmo::scene::traverser {
class IShapeCollector;
}
namespace varmo::scene::layer {
class ILayer;
}

namespace varmo::scene::layer::policy {

// Decides which tiles of a layer get content, loads it, puts it into the
// layer, hands the shapes to the frame and drops them again.
class ILayerPolicy : public base::object::IObject {
public:
    virtual void enable() = 0;
    virtual void disable() = 0;
    virtual void extractVisibleShape(traverser::IShapeCollector* collector) = 0;
    virtual void reset() = 0;
    // Empty when the policy refreshes nothing lazily.
    virtual std::shared_ptr<content::ILazyCacheUpdator> const& getCacheUpdator() const = 0;
    virtual void setLayer(ILayer* layer) = 0;
    virtual LayerPolicyOption const& getOption() const = 0;
    // Refreshed content for a tile.
    virtual void updateTile(terrain::TileKey const& key, std::shared_ptr<node::shape::IShape> const& shape) = 0;
    // When a tile still in view, shown empty, is next asked again without
    // anything arriving (a transfer's back-off), on the engine's clock; empty
    // when no such ask is owed. A map at rest wakes for it.
    virtual std::optional<base::time::TimePoint> nextRetry() const { return std::nullopt; }
};

}  // namespace varmo::scene::layer::policy
