#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "varmo/api/view/SharedCreation.h"
#include "varmo/platform/Geometry.h"

namespace varmo::sdk {

class MapPoint;

// The geometry of polygon and polyline shapes. Local geometry is points
// offset from the shape's base position, x as degrees of longitude and y as
// degrees of latitude there, read at the latitude the shape stands at when
// the geometry is given (a shape later moved far north or south keeps the
// size on the map it was given); geographic geometry is MapPoints, the
// caller's own objects, so a later change of a point shows in the geometry.
// The lists are the geometry's own. Each entry names the style of its
// shape's style set it is drawn with by a 0-based index, which nothing here
// checks. The values never change once made.

namespace detail {

/// An area: an outer ring and the rings cut out of it.
template <class Point>
class PolygonRings {
public:
    using Ring = std::vector<Point>;

    PolygonRings(PolygonRings const&) = delete;
    PolygonRings& operator=(PolygonRings const&) = delete;

    Ring const& exteriorRing() const { return exteriorRing_; }
    /// Absent means no holes; an empty list stays empty.
    std::optional<std::vector<Ring>> const& holes() const { return holes_; }
    std::uint64_t styleIndex() const { return styleIndex_; }

protected:
    PolygonRings(Ring exteriorRing, std::optional<std::vector<Ring>> holes, std::uint64_t styleIndex)
        : exteriorRing_(std::move(exteriorRing)), holes_(std::move(holes)), styleIndex_(styleIndex) {}
    ~PolygonRings() = default;

    /// One hole, or none when `hole` is absent.
    static std::optional<std::vector<Ring>> oneHole(std::optional<Ring> hole) {
        if (!hole) {
            return std::nullopt;
        }
        return std::vector<Ring>{std::move(*hole)};
    }

private:
    Ring exteriorRing_;
    std::optional<std::vector<Ring>> holes_;
    std::uint64_t styleIndex_;
};

/// An open line, its points in drawing order.
template <class Point>
class LinePoints {
public:
    LinePoints(LinePoints const&) = delete;
    LinePoints& operator=(LinePoints const&) = delete;

    std::vector<Point> const& line() const { return line_; }
    std::uint64_t styleIndex() const { return styleIndex_; }

protected:
    LinePoints(std::vector<Point> line, std::uint64_t styleIndex) : line_(std::move(line)), styleIndex_(styleIndex) {}
    ~LinePoints() = default;

private:
    std::vector<Point> line_;
    std::uint64_t styleIndex_;
};

}  // namespace detail

/// A polygon of a local shape.
class Polygon final : public detail::PolygonRings<platform::Point> {
public:
    /// An outer ring of degree offsets (x longitude, y latitude) from the
    /// shape's base position, the rings cut out of it (absent for none),
    /// and the 0-based index of its style in the shape's style set (past the
    /// set's end: the set's first style, with a warning). A polygon needs 3
    /// points or more in its outer ring to count. A ring may repeat its first
    /// point at its end or not: it is filled and outlined as closed either way.
    static std::shared_ptr<Polygon> create(Ring exteriorRing, std::optional<std::vector<Ring>> holes,
                                           std::uint64_t styleIndex);
    /// As create, with one hole or none.
    static std::shared_ptr<Polygon> createWithHole(Ring exteriorRing, std::optional<Ring> hole,
                                                   std::uint64_t styleIndex);

private:
    friend class detail::Creation<Polygon>;
    using PolygonRings::PolygonRings;
};

/// A polygon of a geographic shape.
class MapPolygon final : public detail::PolygonRings<std::shared_ptr<MapPoint>> {
public:
    /// As Polygon::create, with the host's map points (shared, read when a
    /// shape is made or changed from them).
    static std::shared_ptr<MapPolygon> create(Ring exteriorRing, std::optional<std::vector<Ring>> holes,
                                              std::uint64_t styleIndex);
    /// As create, with one hole or none.
    static std::shared_ptr<MapPolygon> createWithHole(Ring exteriorRing, std::optional<Ring> hole,
                                                      std::uint64_t styleIndex);

private:
    friend class detail::Creation<MapPolygon>;
    using PolygonRings::PolygonRings;
};

/// A line of a local shape.
class Polyline final : public detail::LinePoints<platform::Point> {
public:
    /// Points in drawing order as degree offsets (x longitude, y latitude)
    /// from the shape's base position, and the 0-based index of its style in
    /// the shape's style set (past the set's end: the set's first style, with
    /// a warning). A line needs 2 points or more to count.
    static std::shared_ptr<Polyline> create(std::vector<platform::Point> line, std::uint64_t styleIndex);

private:
    friend class detail::Creation<Polyline>;
    using LinePoints::LinePoints;
};

/// A line of a geographic shape.
class MapPolyline final : public detail::LinePoints<std::shared_ptr<MapPoint>> {
public:
    /// As Polyline::create, with the host's map points (shared, read when a
    /// shape is made or changed from them).
    static std::shared_ptr<MapPolyline> create(std::vector<std::shared_ptr<MapPoint>> line,
                                               std::uint64_t styleIndex);

private:
    friend class detail::Creation<MapPolyline>;
    using LinePoints::LinePoints;
};

}  // namespace varmo::sdk
