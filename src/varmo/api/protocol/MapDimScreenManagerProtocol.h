#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "varmo/api/protocol/ShapeAnimatorsProtocol.h"
#include "varmo/platform/Color.h"

namespace varmo::sdk {

class MapPoint;
class MapPolygon;
class MapPolygonShapeOptions;
class Polygon;
class PolygonShapeOptions;
class PolygonStyle;

/// The dimming-screen bridge of a map view: the dimming itself and its
/// highlight shapes, which are polygons only (local and geographic in one
/// table), with style sets and animators (ShapeAnimatorsProtocol) of their
/// own, apart from the vector shape bridge's. Messages carry neither shape
/// type nor layer ID. Commands and getters behave as the vector shape
/// bridge's (MapVectorShapeManagerProtocol.h).
class MapDimScreenManagerProtocol : public ShapeAnimatorsProtocol {
public:
    static constexpr char kName[] = "MapDimScreenManagerProtocol";


    /// Shows or hides the dimming together with its highlight shapes.
    virtual void setDimScreenEnabled(bool enabled, std::string const& viewName) = 0;
    virtual void setDimColor(platform::Color color, std::string const& viewName) = 0;
    /// The raw cover code: how much of the map's drawing the dimming covers.
    virtual void setDimScreenCover(std::int64_t cover, std::string const& viewName) = 0;

    virtual void createPolygonStyleSet(std::vector<std::shared_ptr<PolygonStyle>> const& styles,
                                       std::string const& styleSetID, std::string const& viewName) = 0;

    /// Highlight shapes. The create operations read the options at once.
    virtual void createPolygonShapes(std::vector<std::string> const& shapeIDs,
                                     std::vector<std::shared_ptr<PolygonShapeOptions>> const& options,
                                     Completion callback, std::string const& viewName) = 0;
    virtual void createMapPolygonShapes(std::vector<std::string> const& shapeIDs,
                                        std::vector<std::shared_ptr<MapPolygonShapeOptions>> const& options,
                                        Completion callback, std::string const& viewName) = 0;
    /// A given completion runs once, after the last removal; never for an
    /// empty list.
    virtual void removeShapes(std::vector<std::string> const& shapeIDs, Completion callback,
                              std::string const& viewName) = 0;
    virtual void clearAllShapes(std::string const& viewName) = 0;
    virtual void showShapes(std::vector<std::string> const& shapeIDs, std::string const& viewName) = 0;
    virtual void hideShapes(std::vector<std::string> const& shapeIDs, std::string const& viewName) = 0;
    /// Getters, as the vector shape bridge's.
    virtual bool getShapeIsShow(std::string const& shapeID, std::string const& viewName) = 0;
    virtual std::shared_ptr<MapPoint> getShapePosition(std::string const& shapeID, std::string const& viewName) = 0;
    virtual double getShapeOrientation(std::string const& shapeID, std::string const& viewName) = 0;
    virtual void setShapePosition(std::shared_ptr<MapPoint> position, std::string const& shapeID,
                                  std::string const& viewName) = 0;
    virtual void setShapeOrientation(double angle, std::string const& shapeID, std::string const& viewName) = 0;
    virtual void changePolygonStyle(std::string const& styleSetID, std::vector<std::shared_ptr<Polygon>> const& data,
                                    std::string const& shapeID, std::string const& viewName) = 0;
    virtual void changeMapPolygonStyle(std::string const& styleSetID,
                                       std::vector<std::shared_ptr<MapPolygon>> const& data,
                                       std::string const& shapeID, std::string const& viewName) = 0;
};

}  // namespace varmo::sdk
