#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/app/api/ShapeManagerBase.h"
#include "varmo/app/api/shape/IVectorLayer.h"
#include "varmo/app/api/shape/LayerData.h"
#include "varmo/app/api/shape/VectorLayer.h"
#include "varmo/app/api/shape/style/PolylineStyle.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::app::api {

// A circle outline around the origin, in metres.
struct CircleData {
    float radius = 0.0f;
    // Distinct points on the circle.
    std::int32_t numPoints = 0;
    // Clockwise in a y-up frame; otherwise counter-clockwise.
    bool cw = false;
};

// A rectangle outline around the origin, in metres.
struct RectangleData {
    float width = 0.0f;
    float height = 0.0f;
    bool cw = false;
};

// The shapes of a map view: shape layers, polygon and polyline style sets
// and shape animators by id, and a default of each kind that answers for an
// id that is not filed, so a host request that names one acts on an object
// the map never shows. All style sets share one styles set. Tables change
// on the render thread; the host's thread reads the look-ups.
class MapVectorManager : public ShapeManagerBase {
public:
    using Vector2f = math::algebra::Vector2T<float, float>;

    MapVectorManager(IAppEngine* engine, view::IRenderView* view);
    ~MapVectorManager() override;

    static std::string const& GetName();
    static std::shared_ptr<MapVectorManager> Get(IAppEngine* engine, view::IRenderView* view);

    // A new layer is enabled at once (into the scene and its passes),
    // whether the manager is enabled or not. A filed id answers its layer
    // unchanged.
    std::shared_ptr<shape::IVectorLayer> addLayer(shape::LayerData const& data);
    std::shared_ptr<shape::IVectorLayer> getLayer(std::string const& id) const;
    // Whether a layer is filed under the id (getLayer answers the default
    // layer, which is never drawn, for one that is not).
    bool hasLayer(std::string const& id) const { return _layers.count(id) != 0; }
    // Releases the layer (out of the scene, its shapes released).
    void removeLayer(std::string const& id);
    void clearAllShapes();

    std::shared_ptr<shape::style::IPolylineStyle> addPolylineStyle(
        shape::style::PolylineMultiStyleDatas const& datas);
    std::shared_ptr<shape::style::IPolylineStyle> addPolylineStyle(shape::style::PolylineStyleDatas const& datas);
    // An id it does not hold answers the default set, with a warning naming it.
    std::shared_ptr<shape::style::IPolylineStyle> getPolylineStyle(std::string const& id) const;
    void removePolylineStyle(std::string const& id);

    // numPoints + 1 points from angle 0 (east), the first repeated last;
    // none for numPoints of 0 or less.
    std::vector<Vector2f> getCirclePoints(CircleData const& circle) const;
    // Corners from the top left, then the top left again.
    std::vector<Vector2f> getRectanglePoints(RectangleData const& rect) const;
    // WGS84 longitude and latitude in degrees to EPSG:3857 metres.
    Vector2f convert4326DegreeTo3857(Vector2f const& p) const;

    ObjectTable<shape::VectorLayer> const& getLayers() const { return _layers; }
    ObjectTable<shape::style::PolylineStyle> const& getPolylineStyles() const { return _polylineStyles; }

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override;
    void _doDisable() override;

private:
    ObjectTable<shape::style::PolylineStyle> _polylineStyles;
    ObjectTable<shape::VectorLayer> _layers;
    std::shared_ptr<shape::VectorLayer> _defaultLayer;
    std::shared_ptr<shape::style::PolylineStyle> _defaultPolylineStyle;
};

}  // namespace varmo::app::api
