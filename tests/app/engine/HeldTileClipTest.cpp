// A map view on the real engine, tiles over nginx over TLS, pixels read
// back: while a tile loads, the content of its ancestor that left the scene
// is drawn on that tile's ground and nowhere else, so the loaded neighbours
// show only their own content.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/MapGrid.h"
#include "fixtures/MapSample.h"
#include "fixtures/W8q.h"
#include "graphics/gles/GlesTestSupport.h"
#include "net/SharedServer.h"
#include "support/MapViewHarness.h"
#include "varmo/content/IContentManager.h"
#include "varmo/image/ImageData.h"
#include "varmo/view/IRenderView.h"
#include "DataPaths.h"

namespace varmo::test::engine::clip {
namespace {

namespace grid = fixtures::map_grid;

constexpr int kParentLevel = 14;
constexpr int kChildLevel = kParentLevel + 1;
constexpr char kFolder[] = "held-tile-clip";

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// The technique's clear colour, which shows where nothing is drawn.
constexpr Rgb kGround{0xF2, 0xEF, 0xE9};

bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

Rgb fillOf(fixtures::MapSampleSite const& site) {
    return {int(site.fillColour >> 24), int((site.fillColour >> 16) & 0xff), int((site.fillColour >> 8) & 0xff)};
}

// The parent: four level-14 tiles east of the sample's own features, far
// from its point of interest and label.
struct Place {
    int column = 0;
    int row = 0;
    grid::Point centre;
    double child = 0;  // the size of a child tile
};

Place parentPlace() {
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
constexpr Quarter kQuarters[] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};

grid::Point offset(Place const& p, Quarter q, double fraction) {
    return {p.centre.x + q.sx * fraction * p.child, p.centre.y + q.sy * fraction * p.child};
}

// The square each loaded child draws, well inside it, leaving the rest of
// its ground bare.
constexpr double kSquareAt = 0.25;
constexpr double kSquareHalf = 0.08;

fixtures::Ring square(grid::Point centre, double half, grid::Point tile, double unit) {
    double const x0 = (centre.x - half - tile.x) / unit, x1 = (centre.x + half - tile.x) / unit;
    double const y0 = (centre.y - half - tile.y) / unit, y1 = (centre.y + half - tile.y) / unit;
    return {{std::round(x0), std::round(y0)},
            {std::round(x1), std::round(y0)},
            {std::round(x1), std::round(y1)},
            {std::round(x0), std::round(y1)},
            {std::round(x0), std::round(y0)}};
}

fixtures::Bytes areaTile(std::vector<fixtures::Ring> const& outers, std::vector<fixtures::Point2> const& padding) {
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
// flight for most of a minute.
SampleMapService::Site clipSite() {
    return {[](std::string const& folder, std::string const& baseUrl) {
        std::string const slowBase = [&] {
            std::string url = baseUrl;
            auto const at = url.rfind(std::string("/") + kFolder + "/");
            return url.replace(at, 1, "/slow/");
        }();
        auto const slowFolder = std::filesystem::path(folder).parent_path() / "slow" / kFolder;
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

class HeldTileClip : public ::testing::Test {
protected:
    void SetUp() override {
        server = sharedServer();
        VARMO_REQUIRE_SERVER(server);
        MapViewHarness::Options options;
        options.assetRoot = VARMO_ASSET_ROOT;
        options.remoteFontLocation = server->tlsUrl("/fonts/");
        VARMO_START_MAP_VIEW_HARNESS(harness, options);
        view = harness.makeMapView(*server, kFolder, "map", clipSite());
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(harness.framesUntil([&] { return !harness.viewEvents().empty(); }));
        ASSERT_EQ(harness.viewEvents().front(), 3u) << "the view failed to build";
    }

    Rgb at(image::ImageData const& frame, grid::Point p, std::string const& what) {
        auto const s = view->project({p.x, p.y, 0});
        int const x = int(std::lround(s.x)), y = int(std::lround(s.y));
        if (x < 0 || y < 0 || x >= int(frame.getWidth()) || y >= int(frame.getHeight())) {
            ADD_FAILURE() << what << " at (" << x << ", " << y << ") is off the frame";
            return {};
        }
        unsigned char const* px = frame.getConstBuffer() + std::size_t(y) * frame.getLineByteLength() + std::size_t(x) * 4;
        report << what << " (" << x << ", " << y << "): " << int(px[0]) << "," << int(px[1]) << "," << int(px[2])
               << "\n";
        return {px[0], px[1], px[2]};
    }

    NginxServer* server = nullptr;
    MapViewHarness harness;
    std::shared_ptr<view::IRenderView> view;
    std::ostringstream report;
};

TEST_F(HeldTileClip, AnAncestorStandsInOnlyOnTheGroundOfTheChildStillLoading) {
    if (IsSkipped() || HasFatalFailure()) return;
    auto const place = parentPlace();
    Rgb const fill = fillOf(fixtures::mapSampleSite());
    auto const shows = [&](image::ImageData const& frame, grid::Point p, Rgb colour, char const* what) {
        return near(at(frame, p, what), colour, 16);
    };

    // The parent drawn, then left behind: its content is held.
    harness.lookAt(*view, place.centre.x, place.centre.y, kParentLevel);
    ASSERT_TRUE(harness.framesUntil([&] {
        return shows(*harness.readBack(), offset(place, kQuarters[0], 0.2), fill, "parent");
    })) << report.str();
    report.str("");
    double const away = 20 * grid::tileSizeAt(kParentLevel);
    harness.lookAt(*view, place.centre.x + away, place.centre.y, kParentLevel);
    ASSERT_TRUE(harness.framesUntil([&] {
        return shows(*harness.readBack(), {place.centre.x + away, place.centre.y}, kGround, "away");
    }));

    // Back, a level down: three children arrive, the fourth stays in flight
    // (the tiles around have nothing and are answered at once).
    harness.lookAt(*view, place.centre.x, place.centre.y, kChildLevel);
    auto const& content = view->getContentManager();
    ASSERT_TRUE(content);
    bool const arrived = harness.framesUntil([&] { return content->getPendingCount() == 1; },
                                             std::numeric_limits<int>::max(), std::chrono::seconds(20));
    std::string const picture = std::string(VARMO_TEST_OUTPUT_DIR) + "/HeldTileClip.png";
    ASSERT_TRUE(arrived) << "frame: " << harness.writeFrame(picture);
    // Past their fade in.
    for (int i = 0; i < 30; ++i) harness.frame();
    ASSERT_EQ(content->getPendingCount(), 1) << "the fourth child arrived too soon for the test";
    auto const frame = harness.readBack();
    report.str("");

    bool ok = shows(*frame, offset(place, kQuarters[0], 0.2), fill, "the loading child's ground");
    for (std::size_t i = 1; i < std::size(kQuarters); ++i) {
        ok = shows(*frame, offset(place, kQuarters[i], kSquareAt), fill, "a loaded child's square") && ok;
        ok = shows(*frame, offset(place, kQuarters[i], 0.08), kGround, "beside a loaded child's square") && ok;
        ok = shows(*frame, offset(place, kQuarters[i], kSquareAt + kSquareHalf + 0.05), kGround,
                   "beyond a loaded child's square") && ok;
    }
    EXPECT_TRUE(ok) << "the parent shows on the loading child's ground only\n"
                    << report.str() << "frame: " << harness.writeFrame(picture);
}

}  // namespace
}  // namespace varmo::test::engine::clip
