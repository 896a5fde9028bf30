#pragma once

#include <map>
#include <memory>
#include <string>

#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/content/LoadingOption.h"
#include "varmo/scene/layer/ContentOption.h"
#include "varmo/scene/terrain/TileKey.h"
#include "varmo/scene/terrain/TileTypes.h"
#include "varmo/scene/traverser/IShapeCollector.h"

namespace varmo::content {
class IContentManager;
}
namespace varmo::physics::bound {
class IBoundingVolume;
}
namespace varmo::scene::layer::policy {
class ILayerPolicy;
}
namespace varmo::scene::node::camera {
class ICamera;
}
namespace varmo::scene::node::shape {
class IShape;
}
namespace varmo::scene::terrain {
class ITerrain;
}

namespace varmo::scene::layer {

// The unit in which a view's scene holds content: shapes by tile key, handed
// to the frame's collectors once per drawn frame. Its policy loads and drops
// the content.
class ILayer : public base::event::IEventDispatcher {
public:
    using TerrainPtr = std::shared_ptr<terrain::ITerrain>;
    using ShapePtr = std::shared_ptr<node::shape::IShape>;
    using ContentTiles = std::map<terrain::TileKey, ShapePtr>;

    virtual void registTerrain(TerrainPtr const& terrain) = 0;
    virtual void unregistTerrain(TerrainPtr const& terrain) = 0;
    virtual void addShape(terrain::TileKey const& key, ShapePtr const& shape) = 0;
    virtual void removeShape(terrain::TileKey const& key) = 0;
    // Shows `shape` in place of the tile's shape as if it had been there all
    // along: nothing is told of a tile leaving or arriving. Only for a shape
    // that draws the same as the one it replaces, with meshes of the same
    // names; false where the layer cannot do so quietly, and then it is left
    // as it was.
    virtual bool replaceShape(terrain::TileKey const& key, ShapePtr const& shape) {
        (void)key;
        (void)shape;
        return false;
    }
    // Files the layer's collector in the table under the layer's id.
    virtual void extractVisibleShape(traverser::ShapeCollectorTable* collectors) = 0;
    virtual void extractVisibleShape(traverser::IShapeCollector* collector) = 0;
    virtual content::LoadingOption makeLoadingOption(terrain::TileKey const& key) const = 0;
    virtual traverser::IShapeCollector* getShapeCollector() const = 0;
    virtual void setContentManager(std::shared_ptr<content::IContentManager> const& contentManager) = 0;
    virtual std::shared_ptr<content::IContentManager> const& getContentManager() const = 0;
    virtual ContentOption const& getContentOption() const = 0;
    virtual void setContentOption(ContentOption const& option) = 0;
    virtual std::shared_ptr<terrain::TileUriFunc> const& getContentUriFunc() const = 0;
    virtual void setContentUriFunc(std::shared_ptr<terrain::TileUriFunc> const& func) = 0;
    virtual terrain::TileUriFuncData const& getTileUriFuncData() const = 0;
    virtual void setTileUriFuncData(terrain::TileUriFuncData const& data) = 0;
    virtual void setResetTime(unsigned int milliseconds) = 0;
    virtual void reset() = 0;
    virtual TerrainPtr const& getTerrain() const = 0;
    virtual ContentTiles const& getContentTiles() const = 0;
    virtual ContentTiles const& getPrevContentTiles() const = 0;
    virtual void setLayerPolicy(std::shared_ptr<policy::ILayerPolicy> const& policy) = 0;
    virtual void release() = 0;
    virtual std::string const& getId() const = 0;
    virtual void setId(std::string const& id) = 0;
    virtual void setZOrder(int zOrder) = 0;
    virtual int getZOrder() const = 0;
    virtual int getMaxLevel() const = 0;
    virtual void setMaxLevel(int level) = 0;
    virtual int getMinLevel() const = 0;
    virtual void setMinLevel(int level) = 0;
    virtual std::shared_ptr<physics::bound::IBoundingVolume> const& getArea() const = 0;
    virtual void setArea(std::shared_ptr<physics::bound::IBoundingVolume> const& area) = 0;
    virtual bool getCollisionable() const = 0;
    virtual void setCollisionable(bool collisionable) = 0;
    virtual bool getVisible() const = 0;
    virtual void setVisible(bool visible) = 0;
    virtual bool getEnable() const = 0;
    virtual void setEnable(bool enable) = 0;
    virtual void setCheckFrustum(bool check) = 0;
    virtual std::shared_ptr<policy::ILayerPolicy> const& getPolicy() const = 0;
    virtual std::string const& getCacheKey() const = 0;
    virtual void setCamera(std::shared_ptr<node::camera::ICamera const> const& camera) = 0;
};

}  // namespace varmo::scene::layer
