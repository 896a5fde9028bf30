#pragma once

#include <memory>
#include <string>
#include <vector>

#include "varmo/api/shape/ShapeHandleBase.h"
#include "varmo/api/view/SharedCreation.h"

namespace varmo::sdk {

class MapPolyline;
class Polyline;
class PolylineShapeOptions;

/// A host's handle to a local polyline shape of a shape layer. Polylines
/// live in shape layers only, so every message goes to the vector shape
/// bridge with shape type Polyline.
class PolylineShape final : public detail::LocalShapeHandleBase {
public:
    /// Made by a shape layer, which then sets the view.
    static std::shared_ptr<PolylineShape> create(std::string layerID, std::string shapeID,
                                                 std::shared_ptr<PolylineShapeOptions> const& options);

    /// New lines (offsets from the position) and style set; the list travels
    /// unchanged and no position goes with it.
    void changeStyleAndData(std::string const& styleID, std::vector<std::shared_ptr<Polyline>> const& lines);

private:
    friend class detail::Creation<PolylineShape>;
    PolylineShape(std::string layerID, std::string shapeID, PolylineShapeOptions const* options);
};

/// A host's handle to a geographic polyline shape of a shape layer.
class MapPolylineShape final : public detail::ShapeHandleBase {
public:
    /// Made by a shape layer, which then sets the view.
    static std::shared_ptr<MapPolylineShape> create(std::string layerID, std::string shapeID);

    /// As PolylineShape::changeStyleAndData.
    void changeStyleAndData(std::string const& styleID, std::vector<std::shared_ptr<MapPolyline>> const& lines);

private:
    friend class detail::Creation<MapPolylineShape>;
    MapPolylineShape(std::string layerID, std::string shapeID);
};

}  // namespace varmo::sdk
