#pragma once

// The held-tile scene both back ends' tests draw: the sample map's documents
// with tiles of their own, served at nginx's "/slow/" rate. A level-14 parent
// fills its whole ground; three of its children draw a small square each, and
// the fourth is a few dozen kilobytes, in flight for most of a minute, so the
// parent stands in on that child's ground.

#include <cmath>
#include <cstddef>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures/MapGrid.h"
#include "fixtures/MapSample.h"
#include "fixtures/W8q.h"
#include "support/MapViewHarness.h"

namespace varmo::test::engine::clip {

namespace grid = fixtures::map_grid;

inline constexpr int kParentLevel = 14;
inline constexpr int kChildLevel = kParentLevel + 1;

// The parent: four level-14 tiles east of the sample's own features, far
// from its point of interest and label.
struct Place {
    int column = 0;
    int row = 0;
    grid::Point centre;
    double child = 0;  // the size of a child tile
};

inline Place parentPlace() {
    auto const site = fixtures::mapSampleSite();
    Place p;
    p.column = grid::columnOf(kParentLevel, site.centre.x) + 4;
    p.row = grid::rowOf(kParentLevel, site.centre.y);
    p.centre = grid::tileCentre(kParentLevel, p.column, p.row);
    p.child = grid::tileSizeAt(kChildLevel);
    return p;
}

// One quarter of the parent by the signs of its direction from the
// parent's centre; the first is the child that never arrives in time.
struct Quarter {
    int sx = 0, sy = 0;
};
inline constexpr Quarter kQuarters[] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};

inline grid::Point offset(Place const& p, Quarter q, double fraction) {
    return {p.centre.x + q.sx * fraction * p.child, p.centre.y + q.sy * fraction * p.child};
}

// The square each loaded child draws, well inside it, leaving the rest of
// its ground bare.
inline constexpr double kSquareAt = 0.25;
inline constexpr double kSquareHalf = 0.08;

inline fixtures::Ring square(grid::Point centre, double half, grid::Point tile, double unit) {
    double const x0 = (centre.x - half - tile.x) / unit, x1 = (centre.x + half - tile.x) / unit;
    double const y0 = (centre.y - half - tile.y) / unit, y1 = (centre.y + half - tile.y) / unit;
    return {{std::round(x0), std::round(y0)},
            {std::round(x1), std::round(y0)},
            {std::round(x1), std::round(y1)},
            {std::round(x0), std::round(y1)},
            {std::round(x0), std::round(y0)}};
}

inline fixtures::Bytes areaTile(std::vector<fixtures::Ring> const& outers, std::vector<fixtures::Point2> const& padding) {
    fixtures::PolygonChunk areas{"area", {}, {}};
    for (auto const& ring : outers) {
        fixtures::PolygonFeature area;
        area.styleId = 1;
        area.rings = {ring};
        area.tag.add(fixtures::vector_tag_key::Id, fixtures::TagValue::text("clip-area"))
            .add(fixtures::vector_tag_key::Type, fixtures::TagValue::text("park"))
            .add(fixtures::vector_tag_key::Entity, fixtures::TagValue::text("1"));
        areas.features.push_back(std::move(area));
    }
    fixtures::W8qWriter writer(fixtures::TileKind::Vector, fixtures::CoordinateType::Int16);
    writer.add(areas);
    if (!padding.empty()) {
        fixtures::PolylineFeature road;
        road.styleId = 1;
        road.points = padding;
        road.tag.add(fixtures::vector_tag_key::Value, fixtures::TagValue::float32(1));
        writer.add(fixtures::PolylineChunk{"road", {}, {road}});
    }
    return writer.bytes();
}

// The sample map's documents with tiles of its own, served at nginx's
// "/slow/" rate: the parent fills its whole ground, three children draw a
// small square each, and the fourth child is a few dozen kilobytes, in
// flight for most of a minute. `name` is the folder the view is made in.
inline SampleMapService::Site clipSite(std::string const& name) {
    return {[name](std::string const& folder, std::string const& baseUrl) {
        std::string const slowBase = [&] {
            std::string url = baseUrl;
            auto const at = url.rfind("/" + name + "/");
            return url.replace(at, 1, "/slow/");
        }();
        auto const slowFolder = std::filesystem::path(folder).parent_path() / "slow" / name;
        std::vector<fixtures::MapSampleFile> served;
        std::vector<fixtures::MapSampleFile> slow;
        for (auto& file : fixtures::mapSampleSet(baseUrl)) {
            if (file.path.rfind("tiles/", 0) == 0) continue;
            if (file.path.rfind("v1/view/", 0) == 0) {
                std::string text(file.bytes.begin(), file.bytes.end());
                std::string const from = baseUrl + "tiles/";
                text.replace(text.find(from), from.size(), slowBase + "tiles/");
                file.bytes.assign(text.begin(), text.end());
            }
            served.push_back(std::move(file));
        }
        auto const place = parentPlace();
        auto const tilePath = [](int level, int column, int row) {
            return "tiles/vector/" + std::to_string(level) + "/" + std::to_string(column) + "/" + std::to_string(row) +
                   ".w8q";
        };
        double const parentUnit = grid::unitAt(kParentLevel);
        double const parentHalf = grid::tileSizeAt(kParentLevel) / 2;
        slow.push_back({tilePath(kParentLevel, place.column, place.row),
                        areaTile({square(place.centre, parentHalf, place.centre, parentUnit)}, {})});
        double const childUnit = grid::unitAt(kChildLevel);
        for (std::size_t i = 0; i < std::size(kQuarters); ++i) {
            auto const inside = offset(place, kQuarters[i], 0.25);
            int const column = grid::columnOf(kChildLevel, inside.x);
            int const row = grid::rowOf(kChildLevel, inside.y);
            auto const tile = grid::tileCentre(kChildLevel, column, row);
            std::vector<fixtures::Point2> padding;
            if (i == 0) {
                for (int k = 0; k < 12000; ++k) padding.push_back({double(k % 1000), double(k / 1000)});
            }
            auto const centre = offset(place, kQuarters[i], kSquareAt);
            slow.push_back({tilePath(kChildLevel, column, row),
                            areaTile({square(centre, kSquareHalf * place.child, tile, childUnit)}, padding)});
        }
        fixtures::writeSampleFiles(folder, served);
        fixtures::writeSampleFiles(slowFolder, slow);
    }};
}

}  // namespace varmo::test::engine::clip
