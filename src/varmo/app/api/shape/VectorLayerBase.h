#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/ApiObjectBase.h"
#include "varmo/app/api/AsyncApiObjectInitializer.h"
#include "varmo/app/api/IApiObject.h"
#include "varmo/app/api/shape/IInternalLayer.h"
#include "varmo/app/api/shape/LayerData.h"
#include "varmo/app/api/shape/LineBatch.h"
#include "varmo/app/api/shape/Polygon.h"
#include "varmo/app/api/shape/Polyline.h"
#include "varmo/common/Log.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/layer/OrderedLayer.h"

namespace varmo::app::api::shape {

// The shape work of a layer of host shapes (I: the host-facing interface,
// IVectorLayer or a sibling of it): one ordered scene layer, polygons and
// polylines filed by id in one id space, their builds posted to the engine's
// background worker. Where the scene layer is drawn is the derived class's
// business (its enable and disable hooks). Render thread only, except the
// look-ups and isVisible, which the host also reads. The polyline, show-all
// and hide-all operations override I's where I has them (a layer interface
// may offer polygons only), so they cannot carry `override` in every
// instantiation.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Winconsistent-missing-override"
#endif
template <class I>
class VectorLayerBase : public ApiObjectBase<IApiObject>, public I, public IInternalLayer {
public:
    using Completion = typename I::Completion;
    using PolygonPtr = typename I::PolygonPtr;
    using PolylinePtr = typename I::PolylinePtr;
    using PolygonTable = std::map<std::string, std::shared_ptr<Polygon>>;
    using PolylineTable = std::map<std::string, std::shared_ptr<Polyline>>;

    VectorLayerBase(IAppEngine* engine, view::IRenderView* view, LayerData const& data)
        : ApiObjectBase<IApiObject>(engine, view, data.id), _id(data.id), _zOrder(data.zOrder),
          _passType(data.passType), _initializer(engine) {}

    // The initializer, destroyed first, cancels what is still pending: a
    // layer destroyed without release runs no completion against its tables.
    ~VectorLayerBase() override = default;

    void setVisible(bool visible) override {
        if (_sceneLayer) {
            _sceneLayer->setVisible(visible);
        }
        _needDrawing();
    }
    bool isVisible() const override { return _sceneLayer && _sceneLayer->getVisible(); }
    std::string const& getId() const override { return _id; }

    PolygonPtr addPolygon(MapPolygonData const& data, Completion const& completion) override {
        return _addPolygon(data, completion, "add map polygon");
    }
    std::vector<PolygonPtr> addPolygons(std::vector<MapPolygonData> const& datas,
                                        Completion const& completion) override {
        return _addPolygons(datas, completion, "add map polygons");
    }
    PolygonPtr addPolygon(PolygonData const& data, Completion const& completion) override {
        return _addPolygon(data, completion, "add polygon");
    }
    std::vector<PolygonPtr> addPolygons(std::vector<PolygonData> const& datas, Completion const& completion) override {
        return _addPolygons(datas, completion, "add polygons");
    }
    PolygonPtr getPolygon(std::string const& id) const override {
        auto const found = _polygons.find(id);
        return found != _polygons.end() ? found->second : _defaultPolygon;
    }
    void removePolygon(std::string const& id, Completion const& completion) override {
        _remove(_polygons, id, completion);
    }
    void showAllPolygons() {
        _showAll(_polygons, true);
        _needDrawing();
    }
    void hideAllPolygons() {
        _showAll(_polygons, false);
        _needDrawing();
    }

    PolylinePtr addPolyline(MapPolylineData const& data, Completion const& completion) {
        if (_isTaken(data.id, "A polyline shape with the same ID( %s ) already exists.")) {
            return getPolyline(data.id);
        }
        // Nothing is made of a record without lines, and its id stays free:
        // no remove could ever find it to give it back.
        if (data.polylines.empty()) {
            return _defaultPolyline;
        }
        return _file(_polylines, std::make_shared<Polyline>(_engine, _renderView, this, data), completion,
                     "add map polyline");
    }
    PolylinePtr addPolyline(PolylineData const& data, Completion const& completion) {
        if (_isTaken(data.id, "A polyline shape with the same ID( %s ) already exists.")) {
            return getPolyline(data.id);
        }
        return _file(_polylines, std::make_shared<Polyline>(_engine, _renderView, this, data), completion,
                     "add polyline");
    }
    PolylinePtr getPolyline(std::string const& id) const {
        auto const found = _polylines.find(id);
        return found != _polylines.end() ? found->second : _defaultPolyline;
    }
    void removePolyline(std::string const& id, Completion const& completion) {
        _remove(_polylines, id, completion);
    }
    void showAllPolylines() {
        _showAll(_polylines, true);
        _needDrawing();
    }
    void hideAllPolylines() {
        _showAll(_polylines, false);
        _needDrawing();
    }

    // Pending builds are cancelled first: none of their completions runs.
    void clearAllShapes() override {
        _initializer.cancelAll();
        _releaseAll(_polygons);
        _releaseAll(_polylines);
        _polygons.clear();
        _polylines.clear();
        _shapeIds.clear();
        if (_lineBatch) {
            _lineBatch->clear();
        }
        _needDrawing();
    }
    void showAllShapes() {
        _showAll(_polygons, true);
        _showAll(_polylines, true);
        _needDrawing();
    }
    void hideAllShapes() {
        _showAll(_polygons, false);
        _showAll(_polylines, false);
        _needDrawing();
    }

    scene::layer::ILayer* getInternalLayer() const override { return _sceneLayer.get(); }
    LineBatch* getLineBatch() const override { return _batchLines ? _lineBatch.get() : nullptr; }
    // Whether polylines shown from now on are drawn together (on unless
    // turned off); those shown before stay as they are drawn.
    void setLinesBatched(bool batched) { _batchLines = batched; }

    std::int32_t getZOrder() const { return _zOrder; }
    std::int32_t getPassType() const { return _passType; }
    std::set<std::string> const& getShapeIds() const { return _shapeIds; }
    AsyncApiObjectInitializer const& getInitializer() const { return _initializer; }

protected:
    void _doInitialize() override {
        _sceneLayer = scene::factory::LayerFactory::CreateOrderedLayer(_id);
        if (auto const ordered = std::dynamic_pointer_cast<scene::layer::OrderedLayer>(_sceneLayer)) {
            _lineBatch = std::make_shared<LineBatch>(_renderView);
            ordered->setExtractor(_lineBatch);
        }
        _defaultPolygon = std::make_shared<Polygon>(_engine, _renderView, this, MapPolygonData{});
        _defaultPolyline = std::make_shared<Polyline>(_engine, _renderView, this, MapPolylineData{});
        _sceneLayer->setEnable(true);
        _sceneLayer->setVisible(true);
    }

    void _doRelease() override {
        clearAllShapes();
        if (auto const ordered = std::dynamic_pointer_cast<scene::layer::OrderedLayer>(_sceneLayer)) {
            ordered->setExtractor(nullptr);
        }
        _lineBatch.reset();
        if (_sceneLayer) {
            _sceneLayer->release();
        }
        _sceneLayer.reset();
        _defaultPolygon.reset();
        _defaultPolyline.reset();
    }

    void _needDrawing() {
        if (_engine != nullptr) {
            _engine->needDrawing();
        }
    }

    std::shared_ptr<scene::layer::ILayer> const& getSceneLayer() const { return _sceneLayer; }

    std::string _id;
    std::int32_t _zOrder;
    std::int32_t _passType;

private:
    // A taken id is warned about; the caller answers the filed shape of this
    // kind, or the default one when the id is the other kind's.
    bool _isTaken(std::string const& id, const char* warning) const {
        if (_shapeIds.count(id) == 0) {
            return false;
        }
        common::log2Warn(common::kTagCore, warning, id.c_str());
        return true;
    }

    template <class Table, class Shape>
    std::shared_ptr<Shape> _file(Table& table, std::shared_ptr<Shape> const& shape, Completion const& completion,
                                 const char* taskName) {
        _shapeIds.insert(shape->getName());
        table[shape->getName()] = shape;
        _initializer.initializeObject(&table, shape, taskName, completion);
        return shape;
    }

    template <class Data>
    PolygonPtr _addPolygon(Data const& data, Completion const& completion, const char* taskName) {
        if (_isTaken(data.id, "A polygon shape with the same ID( %s ) already exists.")) {
            return getPolygon(data.id);
        }
        return _file(_polygons, std::make_shared<Polygon>(_engine, _renderView, this, data), completion, taskName);
    }

    template <class Data>
    std::vector<PolygonPtr> _addPolygons(std::vector<Data> const& datas, Completion const& completion,
                                         const char* taskName) {
        std::vector<PolygonPtr> result;
        auto const fresh = std::make_shared<std::vector<std::shared_ptr<Polygon>>>();
        for (auto const& data : datas) {
            if (_isTaken(data.id, "A polygon shape with the same ID( %s ) already exists.")) {
                auto const found = _polygons.find(data.id);
                if (found != _polygons.end()) {
                    result.push_back(found->second);
                }
                continue;
            }
            auto const polygon = std::make_shared<Polygon>(_engine, _renderView, this, data);
            _shapeIds.insert(data.id);
            _polygons[data.id] = polygon;
            result.push_back(polygon);
            fresh->push_back(polygon);
        }
        _initializer.initializeObjects(&_polygons, fresh, taskName, completion);
        return result;
    }

    // Hidden first, so the scene shape leaves the scene layer; a build still
    // pending releases the shape again when it ends, since the table no longer
    // holds it.
    template <class Table>
    void _remove(Table& table, std::string const& id, Completion const& completion) {
        auto const found = table.find(id);
        if (found != table.end()) {
            auto const shape = found->second;
            shape->hide();
            shape->release();
            shape->detachLayer();
            table.erase(found);
            _shapeIds.erase(id);
        }
        if (completion && *completion) {
            (*completion)();
        }
        _needDrawing();
    }

    template <class Table>
    static void _showAll(Table const& table, bool show) {
        for (auto const& entry : table) {
            if (show) {
                entry.second->show();
            } else {
                entry.second->hide();
            }
        }
    }

    template <class Table>
    static void _releaseAll(Table const& table) {
        for (auto const& entry : table) {
            entry.second->hide();
            entry.second->release();
            entry.second->detachLayer();
        }
    }

    std::shared_ptr<scene::layer::ILayer> _sceneLayer;
    PolygonTable _polygons;
    PolylineTable _polylines;
    std::set<std::string> _shapeIds;
    std::shared_ptr<Polygon> _defaultPolygon;
    std::shared_ptr<Polyline> _defaultPolyline;
    std::shared_ptr<LineBatch> _lineBatch;
    bool _batchLines = true;
    AsyncApiObjectInitializer _initializer;
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

}  // namespace varmo::app::api::shape
