#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "varmo/api/shape/ShapeHandleBase.h"
#include "varmo/api/view/SharedCreation.h"

namespace varmo::sdk {

class MapPolygon;
class Polygon;
class PolygonShapeOptions;

/// A host's handle to a local polygon shape of a shape layer or, without a
/// layer ID, of the dimming screen. Its geometry is offsets from a position
/// the engine can move and turn without new geometry.
class PolygonShape final : public detail::LocalShapeHandleBase {
public:
    /// Made by a shape layer or the dimming screen, which then sets the view.
    static std::shared_ptr<PolygonShape> create(std::optional<std::string> layerID, std::string shapeID,
                                                std::shared_ptr<PolygonShapeOptions> const& options);

    /// New geometry (offsets from the position) and style set; the list
    /// travels unchanged and no position goes with it.
    void changeStyleAndData(std::string const& styleID, std::vector<std::shared_ptr<Polygon>> const& polygons);

private:
    friend class detail::Creation<PolygonShape>;
    PolygonShape(std::optional<std::string> layerID, std::string shapeID, PolygonShapeOptions const* options);
};

/// A host's handle to a geographic polygon shape of a shape layer or, without
/// a layer ID, of the dimming screen.
class MapPolygonShape final : public detail::ShapeHandleBase {
public:
    /// Made by a shape layer or the dimming screen, which then sets the view.
    static std::shared_ptr<MapPolygonShape> create(std::optional<std::string> layerID, std::string shapeID);

    /// As PolygonShape::changeStyleAndData.
    void changeStyleAndData(std::string const& styleID, std::vector<std::shared_ptr<MapPolygon>> const& polygons);

private:
    friend class detail::Creation<MapPolygonShape>;
    MapPolygonShape(std::optional<std::string> layerID, std::string shapeID);
};

}  // namespace varmo::sdk
