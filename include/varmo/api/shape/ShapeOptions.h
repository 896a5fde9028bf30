#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "varmo/api/view/SharedCreation.h"

namespace varmo::sdk {

class MapPoint;
class MapPolygon;
class MapPolyline;
class Polygon;
class Polyline;

namespace detail {

/// What every shape's options hold: the wanted shape ID (the creator makes
/// one when it is absent), the style set to draw with and the drawing order.
class ShapeOptionsBase {
public:
    ShapeOptionsBase(ShapeOptionsBase const&) = delete;
    ShapeOptionsBase& operator=(ShapeOptionsBase const&) = delete;

    std::optional<std::string> const& shapeID() const { return shapeID_; }
    void setShapeID(std::optional<std::string> shapeID) { shapeID_ = std::move(shapeID); }
    std::string const& styleID() const { return styleID_; }
    std::int64_t zOrder() const { return zOrder_; }

protected:
    ShapeOptionsBase(std::optional<std::string> shapeID, std::string styleID, std::int64_t zOrder)
        : shapeID_(std::move(shapeID)), styleID_(std::move(styleID)), zOrder_(zOrder) {}
    ~ShapeOptionsBase() = default;

private:
    std::optional<std::string> shapeID_;
    std::string styleID_;
    std::int64_t zOrder_;
};

/// The options of a local shape also hold the origin of its offsets. The
/// point object is made once and never replaced: a shape made from these
/// options keeps that very point as its base position.
class LocalShapeOptionsBase : public ShapeOptionsBase {
public:
    /// At first a point without a coordinate (reads (0, 0)).
    std::shared_ptr<MapPoint> const& basePosition() const { return basePosition_; }
    /// Copies the point's coordinate, or its lack of one, into the held point,
    /// which earlier readers and shapes made from these options share. An
    /// empty `position` changes nothing.
    void setBasePosition(std::shared_ptr<MapPoint const> const& position);

protected:
    LocalShapeOptionsBase(std::optional<std::string> shapeID, std::string styleID, std::int64_t zOrder);
    ~LocalShapeOptionsBase() = default;

private:
    std::shared_ptr<MapPoint> basePosition_;
};

}  // namespace detail

/// The options of a local polygon shape, handed to a shape layer or the
/// dimming screen, which read them at once.
class PolygonShapeOptions final : public detail::LocalShapeOptionsBase {
public:
    /// Without a shape ID: the layer or the dimming screen makes one up.
    /// `styleID` names a style set added to the shape manager (or the
    /// dimming screen); an unknown one draws the default style with a
    /// warning. `zOrder` is handed to the engine (low 32 bits), which keeps
    /// it with the shape but orders nothing by it.
    static std::shared_ptr<PolygonShapeOptions> create(std::string styleID, std::int64_t zOrder);
    /// As the other create, with the shape ID to use; an ID already held is
    /// refused when the shape is added.
    static std::shared_ptr<PolygonShapeOptions> create(std::string shapeID, std::string styleID, std::int64_t zOrder);

    /// The shape's polygons, the host's objects; none at first.
    ///@{
    std::vector<std::shared_ptr<Polygon>> const& polygons() const { return polygons_; }
    void setPolygons(std::vector<std::shared_ptr<Polygon>> polygons) { polygons_ = std::move(polygons); }
    ///@}
    /// Some polygon has an exterior ring of 3 or more points; holes, style
    /// indices and the base position are not looked at.
    bool isValid() const;

private:
    friend class detail::Creation<PolygonShapeOptions>;
    PolygonShapeOptions(std::optional<std::string> shapeID, std::string styleID, std::int64_t zOrder);

    std::vector<std::shared_ptr<Polygon>> polygons_;
};

/// The options of a geographic polygon shape.
class MapPolygonShapeOptions final : public detail::ShapeOptionsBase {
public:
    /// Without a shape ID: the layer or the dimming screen makes one up.
    /// `styleID` names a style set added to the shape manager (or the
    /// dimming screen); an unknown one draws the default style with a
    /// warning. `zOrder` is handed to the engine (low 32 bits), which keeps
    /// it with the shape but orders nothing by it.
    static std::shared_ptr<MapPolygonShapeOptions> create(std::string styleID, std::int64_t zOrder);
    /// As the other create, with the shape ID to use; an ID already held is
    /// refused when the shape is added.
    static std::shared_ptr<MapPolygonShapeOptions> create(std::string shapeID, std::string styleID,
                                                          std::int64_t zOrder);

    /// The shape's polygons, the host's objects; none at first.
    ///@{
    std::vector<std::shared_ptr<MapPolygon>> const& polygons() const { return polygons_; }
    void setPolygons(std::vector<std::shared_ptr<MapPolygon>> polygons) { polygons_ = std::move(polygons); }
    ///@}
    /// As PolygonShapeOptions::isValid.
    bool isValid() const;

private:
    friend class detail::Creation<MapPolygonShapeOptions>;
    MapPolygonShapeOptions(std::optional<std::string> shapeID, std::string styleID, std::int64_t zOrder);

    std::vector<std::shared_ptr<MapPolygon>> polygons_;
};

/// The options of a local polyline shape.
class PolylineShapeOptions final : public detail::LocalShapeOptionsBase {
public:
    /// Without a shape ID: the layer or the dimming screen makes one up.
    /// `styleID` names a style set added to the shape manager (or the
    /// dimming screen); an unknown one draws the default style with a
    /// warning. `zOrder` is handed to the engine (low 32 bits), which keeps
    /// it with the shape but orders nothing by it.
    static std::shared_ptr<PolylineShapeOptions> create(std::string styleID, std::int64_t zOrder);
    /// As the other create, with the shape ID to use; an ID already held is
    /// refused when the shape is added.
    static std::shared_ptr<PolylineShapeOptions> create(std::string shapeID, std::string styleID,
                                                        std::int64_t zOrder);

    /// The shape's lines, the host's objects; none at first.
    ///@{
    std::vector<std::shared_ptr<Polyline>> const& polylines() const { return polylines_; }
    void setPolylines(std::vector<std::shared_ptr<Polyline>> polylines) { polylines_ = std::move(polylines); }
    ///@}
    /// Some line has 2 or more points; style indices and the base position
    /// are not looked at.
    bool isValid() const;

private:
    friend class detail::Creation<PolylineShapeOptions>;
    PolylineShapeOptions(std::optional<std::string> shapeID, std::string styleID, std::int64_t zOrder);

    std::vector<std::shared_ptr<Polyline>> polylines_;
};

/// The options of a geographic polyline shape.
class MapPolylineShapeOptions final : public detail::ShapeOptionsBase {
public:
    /// Without a shape ID: the layer or the dimming screen makes one up.
    /// `styleID` names a style set added to the shape manager (or the
    /// dimming screen); an unknown one draws the default style with a
    /// warning. `zOrder` is handed to the engine (low 32 bits), which keeps
    /// it with the shape but orders nothing by it.
    static std::shared_ptr<MapPolylineShapeOptions> create(std::string styleID, std::int64_t zOrder);
    /// As the other create, with the shape ID to use; an ID already held is
    /// refused when the shape is added.
    static std::shared_ptr<MapPolylineShapeOptions> create(std::string shapeID, std::string styleID,
                                                           std::int64_t zOrder);

    /// The shape's lines, the host's objects; none at first.
    ///@{
    std::vector<std::shared_ptr<MapPolyline>> const& polylines() const { return polylines_; }
    void setPolylines(std::vector<std::shared_ptr<MapPolyline>> polylines) { polylines_ = std::move(polylines); }
    ///@}
    /// As PolylineShapeOptions::isValid.
    bool isValid() const;

private:
    friend class detail::Creation<MapPolylineShapeOptions>;
    MapPolylineShapeOptions(std::optional<std::string> shapeID, std::string styleID, std::int64_t zOrder);

    std::vector<std::shared_ptr<MapPolyline>> polylines_;
};

namespace detail {

/// The geometry check of shapes, as the POIs' points are checked: the first
/// point a shape could not be drawn at, named by its place ("polygon 0 hole
/// 1 point 2 (nan, 10) …"), or nothing when every point is sound. Geographic
/// points as refusedGeometryPath; a local shape's base as refusedPoint and
/// its offsets as refusedOffsets from the base's latitude (0 without a
/// coordinate). Empty entries pass: they hold no points.
std::optional<std::string> refusedPolygons(std::vector<std::shared_ptr<Polygon>> const& polygons,
                                           MapPoint const* base);
std::optional<std::string> refusedPolygons(std::vector<std::shared_ptr<MapPolygon>> const& polygons);
std::optional<std::string> refusedPolylines(std::vector<std::shared_ptr<Polyline>> const& polylines,
                                            MapPoint const* base);
std::optional<std::string> refusedPolylines(std::vector<std::shared_ptr<MapPolyline>> const& polylines);
/// The options' geometry (and base) as above.
std::optional<std::string> refusedGeometry(PolygonShapeOptions const& options);
std::optional<std::string> refusedGeometry(MapPolygonShapeOptions const& options);
std::optional<std::string> refusedGeometry(PolylineShapeOptions const& options);
std::optional<std::string> refusedGeometry(MapPolylineShapeOptions const& options);

}  // namespace detail

}  // namespace varmo::sdk
