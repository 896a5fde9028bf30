#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "varmo/api/protocol/ShapeAnimatorsProtocol.h"
#include "varmo/api/shape/ShapeTypes.h"

namespace varmo::sdk {

class MapPoint;
class MapPolygon;
class MapPolygonShapeOptions;
class MapPolyline;
class MapPolylineShape;
class MapPolylineShapeOptions;
class Polygon;
class PolygonShapeOptions;
class PolygonStyle;
class Polyline;
class PolylineShape;
class PolylineShapeOptions;
class PolylineStyle;

/// The vector-shape bridge of a map view: polygon and polyline style sets,
/// shape layers, their shapes and the circle-wave shape animators
/// (ShapeAnimatorsProtocol). Every operation but the getters posts one command
/// that the engine runs in its next frame, in call order; a getter answers at
/// once from the engine's current state, so it does not see a command posted
/// just before. A command reads the public objects it is given when it runs,
/// unless its comment says "at once". The view name is the map view's. Style
/// sets, layers and animators registered under an ID the engine holds already
/// are ignored. Completions run on the main thread.
///
/// Main thread only; every operation throws QMInitializeException while the
/// engine is not prepared. Shapes made for a layer ID the view does not hold
/// are refused with a warning (their completion never runs); any other
/// request with an unknown layer ID addresses the view's default layer, and
/// an unknown shape ID a placeholder shape that is never drawn.
class MapVectorShapeManagerProtocol : public ShapeAnimatorsProtocol {
public:
    /// The name the engine interface answers this protocol under.
    static constexpr char kName[] = "MapVectorShapeManagerProtocol";

    /// The elements of a polygon style set, in order.
    using PolygonStyles = std::vector<std::shared_ptr<PolygonStyle>>;
    /// The elements of a polyline style set, in order.
    using PolylineStyles = std::vector<std::shared_ptr<PolylineStyle>>;

    /// Style sets: one engine style per element, in list order, from the
    /// per-level entries of its `styles`, read when the command runs.
    /// `capType` is the raw PolylineCapType.
    ///@{
    virtual void createPolygonStyleSet(PolygonStyles const& styles, std::string const& styleSetID,
                                       std::string const& viewName) = 0;
    virtual void createPolylineStyleSet(PolylineStyles const& styles, std::string const& styleSetID,
                                        std::int64_t capType, std::string const& viewName) = 0;
    ///@}

    /// Shape layers. `passType` is the raw pass code of the layer (0 vector,
    /// 1 overlay, 2 route, 3 top; other values draw in no pass).
    virtual void createShapeLayer(std::string const& layerID, std::int32_t zOrder, std::int64_t passType,
                                  std::string const& viewName) = 0;
    /// Drops the layer and its shapes.
    virtual void removeShapeLayer(std::string const& layerID, std::string const& viewName) = 0;
    /// Shows or hides the whole layer.
    virtual void setShapeLayerVisible(bool visible, std::string const& layerID, std::string const& viewName) = 0;
    /// Getter.
    virtual bool getShapeLayerVisible(std::string const& layerID, std::string const& viewName) = 0;
    /// Shows or hides every polygon, every polyline or every shape of the
    /// layer.
    ///@{
    virtual void showAllPolygonShapes(std::string const& layerID, std::string const& viewName) = 0;
    virtual void hideAllPolygonShapes(std::string const& layerID, std::string const& viewName) = 0;
    virtual void showAllPolylineShapes(std::string const& layerID, std::string const& viewName) = 0;
    virtual void hideAllPolylineShapes(std::string const& layerID, std::string const& viewName) = 0;
    virtual void showAllShapes(std::string const& layerID, std::string const& viewName) = 0;
    virtual void hideAllShapes(std::string const& layerID, std::string const& viewName) = 0;
    ///@}
    /// Removes every shape of the layer; the layer stays.
    virtual void clearAllShapes(std::string const& layerID, std::string const& viewName) = 0;

    /// Shapes of a layer. The create operations read the options at once (the
    /// i-th options belong to the i-th ID) and call a given completion once,
    /// after the last shape has been added (never when a shape of the batch
    /// is refused). Extra IDs or options, and empty options, are left out
    /// with a warning.
    ///@{
    virtual void createPolygonShapes(std::vector<std::string> const& shapeIDs,
                                     std::vector<std::shared_ptr<PolygonShapeOptions>> const& options,
                                     std::string const& layerID, Completion callback,
                                     std::string const& viewName) = 0;
    virtual void createMapPolygonShapes(std::vector<std::string> const& shapeIDs,
                                        std::vector<std::shared_ptr<MapPolygonShapeOptions>> const& options,
                                        std::string const& layerID, Completion callback,
                                        std::string const& viewName) = 0;
    virtual void createPolylineShapes(std::vector<std::string> const& shapeIDs,
                                      std::vector<std::shared_ptr<PolylineShapeOptions>> const& options,
                                      std::string const& layerID, Completion callback,
                                      std::string const& viewName) = 0;
    virtual void createMapPolylineShapes(std::vector<std::string> const& shapeIDs,
                                         std::vector<std::shared_ptr<MapPolylineShapeOptions>> const& options,
                                         std::string const& layerID, Completion callback,
                                         std::string const& viewName) = 0;
    ///@}
    /// A given completion runs once, after the last removal; never for an
    /// empty list.
    virtual void removeShapes(std::vector<std::string> const& shapeIDs, ShapeType shapeType,
                              std::string const& layerID, Completion callback, std::string const& viewName) = 0;
    /// Shows or hides the shapes of those IDs and kind.
    ///@{
    virtual void showShapes(std::vector<std::string> const& shapeIDs, ShapeType shapeType,
                            std::string const& layerID, std::string const& viewName) = 0;
    virtual void hideShapes(std::vector<std::string> const& shapeIDs, ShapeType shapeType,
                            std::string const& layerID, std::string const& viewName) = 0;
    ///@}
    /// Getter.
    virtual bool getShapeIsShow(std::string const& shapeID, ShapeType shapeType, std::string const& layerID,
                                std::string const& viewName) = 0;
    /// Getter; a new point at every call (WGS84), none when the engine does
    /// not hold the shape.
    virtual std::shared_ptr<MapPoint> getShapePosition(std::string const& shapeID, ShapeType shapeType,
                                                       std::string const& layerID, std::string const& viewName) = 0;
    /// Moves the shape's origin; its geometry keeps its offsets. The point is
    /// read when the command runs.
    virtual void setShapePosition(std::shared_ptr<MapPoint> position, ShapeType shapeType,
                                  std::string const& shapeID, std::string const& layerID,
                                  std::string const& viewName) = 0;
    /// Getter; radians about the vertical axis.
    virtual double getShapeOrientation(std::string const& shapeID, ShapeType shapeType, std::string const& layerID,
                                       std::string const& viewName) = 0;
    /// Radians about the vertical axis; turns the geometry about the shape's
    /// origin.
    virtual void setShapeOrientation(double angle, ShapeType shapeType, std::string const& shapeID,
                                     std::string const& layerID, std::string const& viewName) = 0;
    /// New geometry and style set of one shape; no position travels with it.
    /// The data are read when the command runs; an unknown style set gives
    /// the default look.
    ///@{
    virtual void changePolygonStyle(std::string const& styleSetID, std::vector<std::shared_ptr<Polygon>> const& data,
                                    std::string const& shapeID, std::string const& layerID,
                                    std::string const& viewName) = 0;
    virtual void changeMapPolygonStyle(std::string const& styleSetID,
                                       std::vector<std::shared_ptr<MapPolygon>> const& data,
                                       std::string const& shapeID, std::string const& layerID,
                                       std::string const& viewName) = 0;
    virtual void changePolylineStyle(std::string const& styleSetID, std::vector<std::shared_ptr<Polyline>> const& data,
                                     std::string const& shapeID, std::string const& layerID,
                                     std::string const& viewName) = 0;
    virtual void changeMapPolylineStyle(std::string const& styleSetID,
                                        std::vector<std::shared_ptr<MapPolyline>> const& data,
                                        std::string const& shapeID, std::string const& layerID,
                                        std::string const& viewName) = 0;
    ///@}

    /// Polyline shapes for an animator; the polygon forms and the rest of
    /// the animator messages are ShapeAnimatorsProtocol's. Each shape is
    /// found through its own layer ID when the command runs.
    ///@{
    virtual void addPolylineShapes(std::vector<std::shared_ptr<PolylineShape>> const& shapes,
                                   std::string const& animatorID, std::string const& viewName) = 0;
    virtual void addMapPolylineShapes(std::vector<std::shared_ptr<MapPolylineShape>> const& shapes,
                                      std::string const& animatorID, std::string const& viewName) = 0;
    ///@}
};

}  // namespace varmo::sdk
