#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "varmo/base/event/Event.h"
#include "varmo/base/event/EventDispatcherBase.h"
#include "varmo/base/toolkit/TimerT.h"
#include "varmo/common/Log.h"
#include "varmo/physics/bound/AxisAlignedBoundingBox.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/layer/event/LayerEvent.h"
#include "varmo/scene/layer/policy/ILayerPolicy.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/traverser/ShapeCollector.h"

namespace varmo::scene::layer {

namespace detail {

// The cache key of a reset period from a ctime-form time text; also moves
// *nextCheck (milliseconds) to the next period boundary plus a small margin.
// A text of fewer than four pieces gives "_unknown" and leaves *nextCheck.
std::string MakeCacheKey(std::string const& timeText, std::uint32_t resetTime, std::uint32_t* nextCheck);

// A reset time the key computation can divide by: 1 to 999 ms become 1000.
std::uint32_t SupportedResetTime(std::uint32_t resetTime);

}  // namespace detail

// The one layer implementation, over the interface it implements (ILayer or
// one derived from it). It keeps one shape per tile key and hands the visible
// ones to the frame through its policy; it loads nothing itself.
template <class I>
class Layer : public base::event::EventDispatcherBase<I> {
public:
    using TerrainPtr = ILayer::TerrainPtr;
    using ShapePtr = ILayer::ShapePtr;
    using ContentTiles = ILayer::ContentTiles;
    using PolicyPtr = std::shared_ptr<policy::ILayerPolicy>;
    using ContentManagerPtr = std::shared_ptr<content::IContentManager>;
    using UriFuncPtr = std::shared_ptr<terrain::TileUriFunc>;
    using VolumePtr = std::shared_ptr<physics::bound::IBoundingVolume>;

    Layer()
        : _area(std::make_shared<physics::bound::AxisAlignedBoundingBox>()),
          _shapeCollector(std::make_shared<traverser::ShapeCollector>(3000)),
          _policy(factory::LayerFactory::CreateEmptyLayerPolicy()),
          _uriEvent(this, LayerContentUriFuncSet),
          _enableEvent(this, LayerEnabled),
          _disableEvent(this, LayerDisabled),
          _contentAddedEvent(this, LayerContentAdded),
          _contentRemovedEvent(this, LayerContentRemoved) {
        _policy->setLayer(this);
    }
    // Drops the tiles in key order; no policy call, no event.
    ~Layer() override {
        while (!_contentTiles.empty()) {
            _contentTiles.erase(_contentTiles.begin());
        }
    }
    // The event records name this layer as their sender.
    Layer(Layer const&) = delete;
    Layer& operator=(Layer const&) = delete;

    void registTerrain(TerrainPtr const& terrain) override { _terrain = terrain; }
    // Disables while the terrain is still registered: the policy finds the
    // tile system through it and must take its listeners off before the
    // terrain goes, or they stay on a tile system that outlives the layer.
    void unregistTerrain(TerrainPtr const&) override {
        setEnable(false);
        _terrain.reset();
    }
    // An occupied key has its shape replaced.
    void addShape(terrain::TileKey const& key, ShapePtr const& shape) override {
        removeShape(key);
        _contentTiles.emplace(key, shape);
    }
    void removeShape(terrain::TileKey const& key) override { _contentTiles.erase(key); }

    // Files the collector under the layer's id whether or not anything was
    // drawn; an entry already filed under the id stays.
    void extractVisibleShape(traverser::ShapeCollectorTable* collectors) override {
        _shapeCollector->reset();
        if (_enable && _visible) {
            _checkResetTime();
            if (_policy) {
                _policy->extractVisibleShape(_shapeCollector.get());
            }
        }
        if (collectors != nullptr) {
            collectors->emplace(_id, _shapeCollector);
        }
    }
    // Straight to the policy, whatever the flags.
    void extractVisibleShape(traverser::IShapeCollector* collector) override {
        if (_policy) {
            _policy->extractVisibleShape(collector);
        }
    }

    // The content address ends with the cache key, so a new key means new
    // cache entries.
    // An address function that throws (an address the parser cannot take)
    // leaves the tile with no address, which loads nothing, and is reported
    // once per layer rather than once per tile and frame.
    content::LoadingOption makeLoadingOption(terrain::TileKey const& key) const override {
        base::io::Uri uri;
        if (_contentUriFunc) {
            try {
                uri = (*_contentUriFunc)(key, _cacheKey);
            } catch (std::exception const& error) {
                if (!_addressFailureLogged) {
                    _addressFailureLogged = true;
                    common::log2Error(common::kTagCore, "layer %s: tile address not made, tiles not loaded: %s",
                                      _id.c_str(), error.what());
                }
            }
        } else {
            common::log2Warn(common::kTagCore, "layer %s has no content address function", _id.c_str());
        }
        return _makeLoadingOption(key, std::move(uri));
    }

    traverser::IShapeCollector* getShapeCollector() const override { return _shapeCollector.get(); }
    void setContentManager(ContentManagerPtr const& contentManager) override { _contentManager = contentManager; }
    ContentManagerPtr const& getContentManager() const override { return _contentManager; }
    ContentOption const& getContentOption() const override { return _contentOption; }
    void setContentOption(ContentOption const& option) override { _contentOption = option; }
    UriFuncPtr const& getContentUriFunc() const override { return _contentUriFunc; }
    void setContentUriFunc(UriFuncPtr const& func) override {
        _contentUriFunc = func;
        _addressFailureLogged = false;
        this->dispatch(_uriEvent);
    }
    terrain::TileUriFuncData const& getTileUriFuncData() const override { return _tileUriFuncData; }
    void setTileUriFuncData(terrain::TileUriFuncData const& data) override { _tileUriFuncData = data; }

    // 0 switches resets off.
    void setResetTime(unsigned int milliseconds) override {
        _resetTime = detail::SupportedResetTime(milliseconds);
        _makeCacheKey();
        _resetTimer.start();
    }
    void reset() override {
        if (!_enable) {
            return;
        }
        _shapeCollector->reset();
        if (_policy) {
            _policy->reset();
        }
    }

    TerrainPtr const& getTerrain() const override { return _terrain; }
    ContentTiles const& getContentTiles() const override { return _contentTiles; }
    ContentTiles const& getPrevContentTiles() const override { return _contentTiles; }

    void setLayerPolicy(PolicyPtr const& policy) override {
        bool const running = _enable && _terrain;
        if (running && _policy) {
            _policy->disable();
        }
        _policy = policy;
        if (_policy) {
            _policy->setLayer(this);
            if (running) {
                _policy->enable();
            }
        }
    }
    // Disables with the terrain still registered (policy disabled, event 3),
    // then drops content manager, terrain and policy. The tiles stay.
    void release() override {
        setEnable(false);
        _contentManager.reset();
        _terrain.reset();
        _policy.reset();
    }

    std::string const& getId() const override { return _id; }
    void setId(std::string const& id) override { _id = id; }
    void setZOrder(int zOrder) override { _zOrder = zOrder; }
    int getZOrder() const override { return _zOrder; }
    int getMaxLevel() const override { return _maxLevel; }
    void setMaxLevel(int level) override { _maxLevel = level; }
    int getMinLevel() const override { return _minLevel; }
    void setMinLevel(int level) override { _minLevel = level; }
    VolumePtr const& getArea() const override { return _area; }
    // The layer keeps its own box and copies the corners.
    void setArea(VolumePtr const& area) override {
        if (area) {
            _area->setMin(area->getMin());
            _area->setMax(area->getMax());
        }
    }
    bool getCollisionable() const override { return _collisionable; }
    void setCollisionable(bool collisionable) override { _collisionable = collisionable; }
    bool getVisible() const override { return _visible; }
    void setVisible(bool visible) override { _visible = visible; }
    bool getEnable() const override { return _enable; }
    // Acts only with a terrain registered; a flag set before that waits for
    // the next change.
    void setEnable(bool enable) override {
        if (enable == _enable) {
            return;
        }
        _enable = enable;
        if (!_terrain) {
            return;
        }
        if (enable) {
            _shapeCollector->reset();
            _doEnable();
            this->dispatch(_enableEvent);
        } else {
            _doDisable();
            _shapeCollector->reset();
            this->dispatch(_disableEvent);
        }
    }
    void setCheckFrustum(bool check) override { _shapeCollector->checkFrustum(check); }
    PolicyPtr const& getPolicy() const override { return _policy; }
    std::string const& getCacheKey() const override { return _cacheKey; }
    void setCamera(std::shared_ptr<node::camera::ICamera const> const& camera) override {
        _shapeCollector->setCamera(camera);
    }

protected:
    virtual void _doEnable() {
        if (_policy) {
            _policy->enable();
        }
    }
    virtual void _doDisable() {
        if (_policy) {
            _policy->disable();
        }
    }
    // The content settings of the layer for one tile at the given address.
    content::LoadingOption _makeLoadingOption(terrain::TileKey const& key, base::io::Uri uri) const {
        content::LoadingOption option;
        option.uri = std::move(uri);
        option.contentType = content::ContentType(_contentOption.contentType);
        option.memoryCache = _contentOption.memoryCache;
        option.cacheType = _contentOption.diskCacheType;
        option.priority = _contentOption.priority;
        option.group = _contentOption.group;
        option.bodyLimit = _contentOption.bodyLimit;
        option.timeout = _contentOption.timeout;
        option.tileKey = key;
        return option;
    }
    // Once a period boundary has passed: a new cache key and a reset, so
    // content loaded from then on uses new addresses.
    virtual void _checkResetTime() {
        if (_resetTime == 0 || _resetTimer.getElapsedTime() <= static_cast<std::int64_t>(_nextResetCheck)) {
            return;
        }
        _resetTimer.start();
        _makeCacheKey();
        reset();
    }
    virtual void _makeCacheKey() {
        if (_resetTime == 0) {
            _cacheKey.clear();
            return;
        }
        _cacheKey = detail::MakeCacheKey(base::toolkit::TimerT<std::chrono::milliseconds>::GetCurrentTime(),
                                         _resetTime, &_nextResetCheck);
    }

    std::string _id;
    int _maxLevel = 0;
    int _minLevel = 0;
    VolumePtr _area;
    TerrainPtr _terrain;
    std::shared_ptr<traverser::IShapeCollector> _shapeCollector;
    UriFuncPtr _contentUriFunc;
    mutable bool _addressFailureLogged = false;
    ContentTiles _contentTiles;
    ContentManagerPtr _contentManager;
    PolicyPtr _policy;
    base::event::Event _uriEvent;
    base::event::Event _enableEvent;
    base::event::Event _disableEvent;
    LayerEvent _contentAddedEvent;
    LayerEvent _contentRemovedEvent;
    base::toolkit::TimerT<std::chrono::milliseconds> _resetTimer;
    std::uint32_t _resetTime = 0;
    std::uint32_t _nextResetCheck = 0;
    int _zOrder = 0;
    terrain::TileUriFuncData _tileUriFuncData;
    std::string _cacheKey;
    ContentOption _contentOption;
    bool _collisionable = true;
    bool _visible = false;
    bool _enable = false;
};

}  // namespace varmo::scene::layer
