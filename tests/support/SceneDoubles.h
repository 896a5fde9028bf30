#pragma once

#include <memory>
#include <string>
#include <vector>

#include "varmo/base/event/EventDispatcherBase.h"
#include "varmo/content/IContentManager.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/physics/IPhysicsModel.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/traverser/IShapeCollector.h"

// Stand-ins for the scene's neighbours that are not built yet: a layer that
// keeps what it is given and notes what happens to it, a collector that only
// keeps lists, a content manager that loads nothing, a physics model that is
// only its bound, and a vertex buffer that is only its layout.
namespace varmo::test {

// Keeps the shapes and renderables it is given; every mesh enters.
class BasicShapeCollector : public base::object::ObjectBase<scene::traverser::IShapeCollector> {
public:
    void addRenderable(std::shared_ptr<graphics::renderable::IRenderable const> const& renderable) override {
        _renderables.push_back(renderable);
    }
    void addShapes(std::shared_ptr<scene::node::shape::IShape> const& shape) override {
        _shapes.push_back(shape);
    }
    ShapeList const& getShapes() const override { return _shapes; }
    int getShapeCount() const override { return static_cast<int>(_shapes.size()); }
    RenderableList const& getRenderables() const override { return _renderables; }
    int getRenderableCount() const override { return static_cast<int>(_renderables.size()); }
    bool enterMesh(std::shared_ptr<scene::mesh::IMesh const> const&) const override { return true; }
    void setClip(int shapes, int renderables, GroundRects const& rects) override {
        _clippedShapes = shapes;
        _clippedRenderables = renderables;
        _clipRects = rects;
    }
    int getClippedShapeCount() const override { return _clippedShapes; }
    int getClippedCount() const override { return _clippedRenderables; }
    GroundRects const& getClipRects() const override { return _clipRects; }
    void reset() override {
        _shapes.clear();
        _renderables.clear();
        setClip(0, 0, {});
    }
    void setCamera(std::shared_ptr<scene::node::camera::ICamera const> const& camera) override {
        _camera = camera;
    }
    void checkFrustum(bool check) override { _checkFrustum = check; }

    std::shared_ptr<scene::node::camera::ICamera const> const& getCamera() const { return _camera; }

private:
    ShapeList _shapes;
    RenderableList _renderables;
    std::shared_ptr<scene::node::camera::ICamera const> _camera;
    bool _checkFrustum = true;
    int _clippedShapes = 0;
    int _clippedRenderables = 0;
    GroundRects _clipRects;
};

// A layer that stores what it is given and, when given a journal, appends
// "<id>:<operation>" for the calls the scene manager makes on it. Its
// extraction resets its collector and files it under its id, like the layer
// template.
class RecordingLayer : public base::event::EventDispatcherBase<scene::layer::ILayer> {
public:
    explicit RecordingLayer(std::string id, std::shared_ptr<std::vector<std::string>> journal = nullptr);

    void registTerrain(TerrainPtr const& terrain) override;
    void unregistTerrain(TerrainPtr const& terrain) override;
    void addShape(scene::terrain::TileKey const& key, ShapePtr const& shape) override { _tiles[key] = shape; }
    void removeShape(scene::terrain::TileKey const& key) override { _tiles.erase(key); }
    void extractVisibleShape(scene::traverser::ShapeCollectorTable* collectors) override;
    void extractVisibleShape(scene::traverser::IShapeCollector*) override {}
    content::LoadingOption makeLoadingOption(scene::terrain::TileKey const& key) const override;
    scene::traverser::IShapeCollector* getShapeCollector() const override { return _collector.get(); }
    void setContentManager(std::shared_ptr<content::IContentManager> const& contentManager) override;
    std::shared_ptr<content::IContentManager> const& getContentManager() const override {
        return _contentManager;
    }
    scene::layer::ContentOption const& getContentOption() const override { return _contentOption; }
    void setContentOption(scene::layer::ContentOption const& option) override { _contentOption = option; }
    std::shared_ptr<scene::terrain::TileUriFunc> const& getContentUriFunc() const override {
        return _uriFunc;
    }
    void setContentUriFunc(std::shared_ptr<scene::terrain::TileUriFunc> const& func) override {
        _uriFunc = func;
    }
    scene::terrain::TileUriFuncData const& getTileUriFuncData() const override { return _uriData; }
    void setTileUriFuncData(scene::terrain::TileUriFuncData const& data) override { _uriData = data; }
    void setResetTime(unsigned int milliseconds) override { _resetTime = milliseconds; }
    void reset() override;
    TerrainPtr const& getTerrain() const override { return _terrain; }
    ContentTiles const& getContentTiles() const override { return _tiles; }
    ContentTiles const& getPrevContentTiles() const override { return _tiles; }
    void setLayerPolicy(std::shared_ptr<scene::layer::policy::ILayerPolicy> const& policy) override {
        _policy = policy;
    }
    void release() override;
    std::string const& getId() const override { return _id; }
    void setId(std::string const& id) override { _id = id; }
    void setZOrder(int zOrder) override { _zOrder = zOrder; }
    int getZOrder() const override { return _zOrder; }
    int getMaxLevel() const override { return _maxLevel; }
    void setMaxLevel(int level) override { _maxLevel = level; }
    int getMinLevel() const override { return _minLevel; }
    void setMinLevel(int level) override { _minLevel = level; }
    std::shared_ptr<physics::bound::IBoundingVolume> const& getArea() const override { return _area; }
    void setArea(std::shared_ptr<physics::bound::IBoundingVolume> const& area) override { _area = area; }
    bool getCollisionable() const override { return _collisionable; }
    void setCollisionable(bool collisionable) override { _collisionable = collisionable; }
    bool getVisible() const override { return _visible; }
    void setVisible(bool visible) override { _visible = visible; }
    bool getEnable() const override { return _enable; }
    void setEnable(bool enable) override;
    void setCheckFrustum(bool check) override { _collector->checkFrustum(check); }
    std::shared_ptr<scene::layer::policy::ILayerPolicy> const& getPolicy() const override { return _policy; }
    std::string const& getCacheKey() const override { return _cacheKey; }
    void setCamera(std::shared_ptr<scene::node::camera::ICamera const> const& camera) override;

    std::shared_ptr<scene::node::camera::ICamera const> const& getCamera() const { return _camera; }
    bool isReleased() const { return _released; }

private:
    void note(char const* operation) const;

    std::string _id;
    std::shared_ptr<std::vector<std::string>> _journal;
    std::shared_ptr<BasicShapeCollector> _collector = std::make_shared<BasicShapeCollector>();
    TerrainPtr _terrain;
    std::shared_ptr<content::IContentManager> _contentManager;
    std::shared_ptr<scene::node::camera::ICamera const> _camera;
    scene::layer::ContentOption _contentOption;
    std::shared_ptr<scene::terrain::TileUriFunc> _uriFunc;
    scene::terrain::TileUriFuncData _uriData;
    ContentTiles _tiles;
    std::shared_ptr<scene::layer::policy::ILayerPolicy> _policy;
    std::shared_ptr<physics::bound::IBoundingVolume> _area;
    std::string _cacheKey;
    unsigned int _resetTime = 0;
    int _zOrder = 0;
    int _maxLevel = 0;
    int _minLevel = 0;
    bool _collisionable = true;
    bool _visible = false;
    bool _enable = false;
    bool _released = false;
};

// Loads nothing and runs no work; only marks what it was asked to do.
class StubContentManager : public base::event::EventDispatcherBase<content::IContentManager> {
public:
    std::shared_ptr<base::command::ICommand> load(content::LoadingOption const&,
                                                  std::shared_ptr<content::ILazyCacheUpdator> const&,
                                                  std::shared_ptr<Completion> const&) override {
        return nullptr;
    }
    std::shared_ptr<base::object::IObject> loadSyncFromDiskCache(content::LoadingOption const&) override {
        return nullptr;
    }
    std::shared_ptr<base::command::ICommand> requestProcessing(std::shared_ptr<Work> const&,
                                                               std::shared_ptr<Work> const&,
                                                               base::invoke::Priority) override {
        return nullptr;
    }
    void execute() override { ++executeCount; }
    void setExcutionTime(unsigned int milliseconds) override { executionTime = milliseconds; }
    void reset() override {}
    void clearMemoryCache() override {}
    void clearDiskCache() override {}
    void initialize() override {}
    void release() override { released = true; }
    void addTypeReader(std::shared_ptr<content::reader::ITypeReader> const&) override {}
    std::shared_ptr<content::reader::ITypeReader> const& getTypeReader(
        content::ContentType const&) const override;
    void removeTypeReader(content::ContentType const&) override {}
    std::shared_ptr<content::IDownloaderManager> const& getDownloadManager() const override {
        return _downloader;
    }
    int getDiskCacheCount() const override { return 0; }
    int getDiskCacheSize() const override { return 0; }

    int executeCount = 0;
    unsigned int executionTime = 0;
    bool released = false;

private:
    std::shared_ptr<content::IDownloaderManager> _downloader;
};

// A physics model that is only the volume it is given: its frustum test is
// the volume's, and it counts bound refreshes instead of recomputing.
class BoundPhysicsModel : public base::object::ObjectBase<physics::IPhysicsModel> {
public:
    explicit BoundPhysicsModel(std::shared_ptr<physics::bound::IBoundingVolume> bound)
        : _bound(std::move(bound)) {}

    bool isInFrustum(math::primitive::FrustumT<double, double> const& frustum) const override {
        return _bound->isInFrustum(frustum);
    }
    bool intersectRay(physics::pick::Collision*, math::intersection::RayT<double, double> const&) override {
        return false;
    }
    void updateModelBound() override { ++boundUpdates; }
    physics::ICollisionMesh const* getMesh() const override { return _mesh; }
    void setMesh(physics::ICollisionMesh const* mesh) override { _mesh = mesh; }
    std::shared_ptr<physics::bound::IBoundingVolume> getBound() const override { return _bound; }
    std::shared_ptr<physics::bvh::IBoundingVolumeHierachy> getRoot() override { return _root; }
    void setRoot(std::shared_ptr<physics::bvh::IBoundingVolumeHierachy> const& root) override {
        _root = root;
    }

    int boundUpdates = 0;

private:
    std::shared_ptr<physics::bound::IBoundingVolume> _bound;
    std::shared_ptr<physics::bvh::IBoundingVolumeHierachy> _root;
    physics::ICollisionMesh const* _mesh = nullptr;
};

// A vertex buffer with a layout and no storage.
class LayoutVertexBuffer : public base::object::ObjectBase<graphics::buffer::IVertexBuffer> {
public:
    explicit LayoutVertexBuffer(std::shared_ptr<graphics::buffer::VertexComponent const> layout)
        : _layout(std::move(layout)) {}

    void upload(std::shared_ptr<base::container::ByteArray>, unsigned, unsigned) override {}
    void makeSync() override {}
    std::shared_ptr<graphics::buffer::VertexComponent const> const& getVertexComponent() const override {
        return _layout;
    }
    void setVertexComponent(std::shared_ptr<graphics::buffer::VertexComponent const> const& layout) override {
        _layout = layout;
    }
    std::uint32_t getByteLength() const override { return 0; }
    std::uint32_t getCount() const override { return 0; }
    graphics::BufferUsageType getUsageType() const override { return graphics::BufferUsageType{}; }
    void* getBuffer() const override { return nullptr; }

private:
    std::shared_ptr<graphics::buffer::VertexComponent const> _layout;
};

}  // namespace varmo::test
