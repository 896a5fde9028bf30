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
/// bridge's (MapVectorShapeManagerProtocol.h): main thread only, and each
/// throws QMInitializeException while the engine is not prepared. An unknown
/// shape ID addresses a placeholder polygon that is never drawn; an unknown
/// style set or animator the dimming screen's default one.
class MapDimScreenManagerProtocol : public ShapeAnimatorsProtocol {
public:
    /// The name the engine interface answers this protocol under.
    static constexpr char kName[] = "MapDimScreenManagerProtocol";


    /// Shows or hides the dimming together with its highlight shapes; shapes,
    /// style sets and animators stay either way.
    virtual void setDimScreenEnabled(bool enabled, std::string const& viewName) = 0;
    /// The dimming's colour, alpha included; components are cut to 0...1.
    virtual void setDimColor(platform::Color color, std::string const& viewName) = 0;
    /// The raw cover code: how much of the map's drawing the dimming covers.
    /// The dimming's passes are drawn at z-order 2900 for 0, 4000 for 1 and
    /// 999999 for any other value among the view's passes. A cover set
    /// before the dimming is first used applies once it is.
    virtual void setDimScreenCover(std::int64_t cover, std::string const& viewName) = 0;

    /// As MapVectorShapeManagerProtocol::createPolygonStyleSet, in the
    /// dimming screen's own table.
    virtual void createPolygonStyleSet(std::vector<std::shared_ptr<PolygonStyle>> const& styles,
                                       std::string const& styleSetID, std::string const& viewName) = 0;

    /// Highlight shapes. The create operations read the options at once (the
    /// i-th options belong to the i-th ID); new polygons start hidden. A
    /// given completion runs once, after the last polygon is built, and never
    /// when one is refused.
    ///@{
    virtual void createPolygonShapes(std::vector<std::string> const& shapeIDs,
                                     std::vector<std::shared_ptr<PolygonShapeOptions>> const& options,
                                     Completion callback, std::string const& viewName) = 0;
    virtual void createMapPolygonShapes(std::vector<std::string> const& shapeIDs,
                                        std::vector<std::shared_ptr<MapPolygonShapeOptions>> const& options,
                                        Completion callback, std::string const& viewName) = 0;
    ///@}
    /// A given completion runs once, after the last removal; never for an
    /// empty list.
    virtual void removeShapes(std::vector<std::string> const& shapeIDs, Completion callback,
                              std::string const& viewName) = 0;
    /// Removes every highlight polygon (pending builds are cancelled); the
    /// dimming keeps its state.
    virtual void clearAllShapes(std::string const& viewName) = 0;
    /// Shows or hides the highlight polygons of those IDs.
    ///@{
    virtual void showShapes(std::vector<std::string> const& shapeIDs, std::string const& viewName) = 0;
    virtual void hideShapes(std::vector<std::string> const& shapeIDs, std::string const& viewName) = 0;
    ///@}
    /// Getters, as the vector shape bridge's: whether shown, the position (a
    /// new WGS84 point) and the turn in radians about the vertical axis.
    ///@{
    virtual bool getShapeIsShow(std::string const& shapeID, std::string const& viewName) = 0;
    virtual std::shared_ptr<MapPoint> getShapePosition(std::string const& shapeID, std::string const& viewName) = 0;
    virtual double getShapeOrientation(std::string const& shapeID, std::string const& viewName) = 0;
    ///@}
    /// Moves or turns (radians about the vertical axis) a polygon about its
    /// origin, as the vector shape bridge's; the point is read when the
    /// command runs.
    ///@{
    virtual void setShapePosition(std::shared_ptr<MapPoint> position, std::string const& shapeID,
                                  std::string const& viewName) = 0;
    virtual void setShapeOrientation(double angle, std::string const& shapeID, std::string const& viewName) = 0;
    ///@}
    /// New geometry and style set of one polygon, read when the command runs;
    /// no position travels with it.
    ///@{
    virtual void changePolygonStyle(std::string const& styleSetID, std::vector<std::shared_ptr<Polygon>> const& data,
                                    std::string const& shapeID, std::string const& viewName) = 0;
    virtual void changeMapPolygonStyle(std::string const& styleSetID,
                                       std::vector<std::shared_ptr<MapPolygon>> const& data,
                                       std::string const& shapeID, std::string const& viewName) = 0;
    ///@}
};

}  // namespace varmo::sdk
