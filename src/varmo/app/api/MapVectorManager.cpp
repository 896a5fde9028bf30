/*
 * Holds the vector layers and polyline style sets of a view and computes closed circle and
 * rectangle outlines for shapes. The tables are handled by helpers shared with other shape
 * managers, which take the table, the id and a fallback object. Style sets are built on one common
 * styles set, so that is made first and released last. The outline functions use no state of the
 * manager: they turn metres into degrees around longitude and latitude zero, then project each
 * point to map coordinates.
 */
#include "varmo/app/api/MapVectorManager.h"

#include <cmath>

#include "varmo/common/Log.h"
#include "varmo/math/MathConstants.h"
#include "varmo/math/coords/CoordsConstants.h"
#include "varmo/math/coords/GeoCoords2.h"

namespace varmo::app::api {

namespace {

// Metres along the equator to degrees, in the precision the outline
// functions have always used.
float metresToDegrees(float metres) {
    // Arc length over radius is an angle in radians: a length equal to EARTH_RADIUS gives 1
    // radian, about 57.3 degrees. The division runs in double and is narrowed only at the end.
    return static_cast<float>(double(metres) / math::coords::EARTH_RADIUS * math::RadToDeg);
}

}  // namespace

MapVectorManager::MapVectorManager(IAppEngine* engine, view::IRenderView* view)
    : ShapeManagerBase(engine, view, GetName()) {}

MapVectorManager::~MapVectorManager() = default;

std::string const& MapVectorManager::GetName() {
    static std::string const& name = *new std::string("map_vector_manager");
    return name;
}

std::shared_ptr<MapVectorManager> MapVectorManager::Get(IAppEngine* engine, view::IRenderView* view) {
    return GetApiManager<MapVectorManager>(engine, view);
}

void MapVectorManager::_doInitialize() {
    // Comes first because the default polyline style below is constructed with _stylesSet.
    _makeStylesSet();
    // Never enabled: what is added to it never reaches the scene.
    _defaultLayer = std::make_shared<shape::VectorLayer>(_engine, _renderView, shape::LayerData{"", 10000, 0});
    _defaultLayer->initialize();
    _makeDefaultPolygonStyle();
    // The fallback has an empty id and one default style, and it is not entered in
    // _polylineStyles, so removePolylineStyle cannot reach it.
    _defaultPolylineStyle = std::make_shared<shape::style::PolylineStyle>(
        _engine, _renderView, shape::style::PolylineStyleDatas{"", {shape::style::PolylineStyleData{}}, {}, {}},
        _stylesSet);
    _defaultPolylineStyle->initialize();
    _makeDefaultAnimator();
}

// The layer table stays: layers leave only through removeLayer or with the
// manager.
void MapVectorManager::_doRelease() {
    clearAllAnimators();
    if (_defaultLayer) {
        _defaultLayer->release();
    }
    _defaultLayer.reset();
    _releaseDefaultPolygonStyle();
    if (_defaultPolylineStyle) {
        _defaultPolylineStyle->release();
    }
    _defaultPolylineStyle.reset();
    _releaseDefaultAnimator();
    _releasePolygonStyles();
    ReleaseObjects(_polylineStyles);
    // Comes after the release of the style sets, which were constructed with this set.
    _releaseStylesSet();
}

void MapVectorManager::_doEnable() {
    for (auto const& entry : _layers) {
        entry.second->enable();
    }
}

void MapVectorManager::_doDisable() {
    for (auto const& entry : _layers) {
        entry.second->disable();
    }
}

std::shared_ptr<shape::IVectorLayer> MapVectorManager::addLayer(shape::LayerData const& data) {
    return FileNewObject(_layers, data.id, true,
                         [&] { return std::make_shared<shape::VectorLayer>(_engine, _renderView, data); });
}

std::shared_ptr<shape::IVectorLayer> MapVectorManager::getLayer(std::string const& id) const {
    return FindObject(_layers, id, _defaultLayer);
}

void MapVectorManager::removeLayer(std::string const& id) { ReleaseObject(_layers, id); }

void MapVectorManager::clearAllShapes() {
    for (auto const& entry : _layers) {
        entry.second->clearAllShapes();
    }
}

std::shared_ptr<shape::style::IPolylineStyle> MapVectorManager::addPolylineStyle(
    shape::style::PolylineMultiStyleDatas const& datas) {
    // Both overloads file into the same table, so multi-style and plain data compete for the same
    // ids.
    return FileStyleSet(_polylineStyles, _engine, _renderView, datas, _stylesSet);
}

std::shared_ptr<shape::style::IPolylineStyle> MapVectorManager::addPolylineStyle(
    shape::style::PolylineStyleDatas const& datas) {
    return FileStyleSet(_polylineStyles, _engine, _renderView, datas, _stylesSet);
}

std::shared_ptr<shape::style::IPolylineStyle> MapVectorManager::getPolylineStyle(std::string const& id) const {
    // This lookup only decides on the warning; FindObject below does its own and supplies the
    // default.
    if (_polylineStyles.count(id) == 0) {
        common::log2Warn(common::kTagCore,
                         "No polyline style \"%s\" in this view: the default polyline style is used instead",
                         id.c_str());
    }
    return FindObject(_polylineStyles, id, _defaultPolylineStyle);
}

void MapVectorManager::removePolylineStyle(std::string const& id) { ReleaseObject(_polylineStyles, id); }

std::vector<MapVectorManager::Vector2f> MapVectorManager::getCirclePoints(CircleData const& circle) const {
    // Without a point there is no step to take and no first point to close
    // the ring with.
    if (circle.numPoints <= 0) {
        return {};
    }
    // The full turn is split evenly: 4 points give steps of a quarter turn, so the ring runs east,
    // north, west, south. With cw the negated step makes it east, south, west, north.
    float step = static_cast<float>(2.0 * math::PI / circle.numPoints);
    if (circle.cw) {
        step = -step;
    }
    std::vector<Vector2f> points;
    // One more than numPoints, for the closing point: 4 points give a ring of 5.
    points.reserve(static_cast<std::size_t>(circle.numPoints) + 1);
    for (std::int32_t i = 0; i < circle.numPoints; ++i) {
        float const angle = static_cast<float>(i) * step;
        float const s = std::sin(angle);
        float const k = std::cos(angle);
        // The points lie around the origin, not around a place on the map. Close to the origin the
        // projection nearly undoes the conversion to degrees, so a radius of 100 starts the ring
        // near (100, 0).
        points.push_back(convert4326DegreeTo3857({metresToDegrees(k * circle.radius), metresToDegrees(s * circle.radius)}));
    }
    // The first point is copied instead of computed for a full turn, where rounding in sine and
    // cosine could leave a small gap in the ring.
    points.push_back(points.front());
    return points;
}

std::vector<MapVectorManager::Vector2f> MapVectorManager::getRectanglePoints(RectangleData const& rect) const {
    // Half sizes put the rectangle's centre at the origin: width 200 and height 100 give corners
    // at 100 metres left and right and 50 metres up and down.
    float const hw = rect.width * 0.5f;
    float const hh = 0.5f * rect.height;
    float const left = metresToDegrees(-hw);
    float const right = metresToDegrees(hw);
    float const top = metresToDegrees(hh);
    float const bottom = metresToDegrees(-hh);
    Vector2f const a = convert4326DegreeTo3857({left, top});
    Vector2f const b = convert4326DegreeTo3857({right, top});
    Vector2f const c = convert4326DegreeTo3857({right, bottom});
    Vector2f const d = convert4326DegreeTo3857({left, bottom});
    // Both orders start and end at the top left corner, so the outline has five points and is
    // closed; only the direction of travel differs.
    if (rect.cw) {
        return {a, b, c, d, a};
    }
    return {a, d, c, b, a};
}

MapVectorManager::Vector2f MapVectorManager::convert4326DegreeTo3857(Vector2f const& p) const {
    // Here x is the longitude and y the latitude, both in degrees. They become radians in double,
    // and the projected result is narrowed to float on return.
    math::coords::GeoCoords2 const geo{double(p.x) * math::DegToRad, double(p.y) * math::DegToRad};
    auto const metres = geo.to3857();
    return {static_cast<float>(metres.x), static_cast<float>(metres.y)};
}

}  // namespace varmo::app::api
