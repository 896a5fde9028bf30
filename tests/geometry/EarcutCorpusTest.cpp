// Ear clipping over a corpus of real-world polygons (water bodies, buildings,
// self-touching and degenerate rings), read from JSON at test time: each
// fixture is a list of rings, outer first, each ring a list of [x, y].
// expected.json lists every fixture and, for some, the relative area
// deviation a well-known double-precision triangulator reaches on it.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "varmo/geometry/polygon/processing/TriangulatorT.h"
#include "DataPaths.h"
#include "support/OutsideService.h"

namespace varmo::test::line {
namespace {

namespace fs = std::filesystem;
using Triangulator = geometry::polygon::processing::TriangulatorT<float>;
using Vector2f = math::algebra::Vector2T<float, float>;

// How much of a fixture's area may be covered wrongly: left bare, covered
// outside the polygon or covered twice (see measureCover). On a simple
// polygon any complete triangulation covers exactly its area, so only
// rounding remains. It grows where rings touch, cross or fold back, and there
// a triangulator working in float may choose other ears than one in double.
// One triangle spanning or missing a piece of the shape costs far more (1.8 %
// and up where touching rings were once left bare), so 1e-3 keeps such
// faults visible.
constexpr double kBound = 1e-3;
// Lines through the bounding box along which the cover is measured: the
// figures printed move by less than 2e-5 between 1,024 and 8,192.
constexpr int kRows = 1024;

// Triangle counts per fixture, so that a change that alters a triangulation
// shows. Where a ring crosses itself, the triangles use the points added at
// its crossings too. Where a count differs from expected.json, this triangulator keeps a
// collinear point the reference filters or the other way round. Counts that
// changed when touching rings were mended say what they were before: on
// shapes that were covered already, the bridges now filtered at both ends
// leave a few points more or less.
struct Golden {
    std::string_view name;
    int triangles;
};
constexpr Golden kTriangles[] = {
    {"bad-diagonals", 7},
    {"bad-hole", 43},  // was 42 before its hole was joined to its outer ring where they cross
    {"boxy", 58},  // was 57, leaving part of the shape bare
    {"building", 13},
    {"collinear-diagonal", 14},  // was 12, leaving part of the shape bare
    {"degenerate", 0},
    {"dude", 106},
    {"earcut", 558},
    {"eberly-3", 73},
    {"eberly-6", 1429},
    {"empty-square", 0},
    {"filtered-bridge-jhl", 25},
    {"hilbert", 1024},
    {"hole-touching-outer", 77},
    {"hourglass", 2},
    {"infinite-loop-jhl", 0},
    {"issue107", 0},
    {"issue111", 18},  // was 11, leaving part of the shape bare
    {"issue119", 18},  // was 12, leaving part of the shape bare
    {"issue131", 12},
    {"issue142", 5},
    {"issue147", 30},  // was 31, leaving part of the shape bare
    {"issue149", 2},
    {"issue16", 12},
    {"issue17", 11},
    {"issue186", 41},
    {"issue29", 40},
    {"issue34", 139},
    {"issue35", 844},
    {"issue45", 10},
    {"issue52", 109},
    {"issue83", 0},
    {"outside-ring", 64},
    {"rain", 2681},  // was 2684
    {"self-tangent-1", 23},
    {"self-tangent-2", 25},
    {"self-tangent-3", 174},
    {"self-tangent-4", 3083},  // was 3078
    {"self-touching", 124},
    {"shared-points", 4},
    {"simplified-us-border", 120},
    {"steiner", 9},
    {"touching-holes", 57},
    {"touching-holes2", 10},  // was 7, leaving part of the shape bare
    {"touching-holes3", 82},  // was 38, leaving part of the shape bare
    {"touching-holes4", 55},  // was 47, leaving part of the shape bare
    {"touching-holes5", 133},  // was 44, leaving part of the shape bare
    {"touching-holes6", 3098},  // was 3099
    {"touching2", 8},  // left part of the shape bare
    {"touching3", 15},
    {"touching4", 19},  // was 10, leaving part of the shape bare
    {"water", 2501},  // was 2482 before its 19 crossings were cut
    {"water-huge", 5228},  // 5170 before its 61 crossings were cut, 5221 with 53 (each ring's own)
    {"water-huge2", 4561},  // 4460 before its 132 crossings were cut, 4537 with 94 (each ring's own)
    {"water-huge3", 15470},  // was 15465
    {"water2", 1212},
    {"water3", 197},
    {"water3b", 25},
    {"water4", 705},
};

struct Polygon {
    std::vector<Vector2f> points;
    std::vector<std::uint16_t> rings;
};

Json::Value readJson(fs::path const& path) {
    std::ifstream in(path, std::ios::binary);
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    if (!in || !Json::parseFromStream(builder, in, &root, &errors)) {
        ADD_FAILURE() << path << ": " << errors;
        return Json::Value();
    }
    return root;
}

// False (with a failure) when the file is not a list of rings of [x, y].
bool readPolygon(fs::path const& path, Polygon* polygon) {
    Json::Value const root = readJson(path);
    if (!root.isArray() || root.empty()) {
        ADD_FAILURE() << path << " is not a list of rings";
        return false;
    }
    for (Json::Value const& ring : root) {
        if (!ring.isArray() || ring.size() > 65535) {
            ADD_FAILURE() << path << " has a ring that is not a list of points";
            return false;
        }
        for (Json::Value const& p : ring) {
            if (!p.isArray() || p.size() != 2 || !p[0].isNumeric() || !p[1].isNumeric()) {
                ADD_FAILURE() << path << " has a point that is not [x, y]";
                return false;
            }
            polygon->points.emplace_back(static_cast<float>(p[0].asDouble()),
                                         static_cast<float>(p[1].asDouble()));
        }
        polygon->rings.push_back(static_cast<std::uint16_t>(ring.size()));
    }
    return true;
}

// Outer ring area minus the holes', from the float points the triangulator
// sees, so that the rounding of the input is not counted as deviation.
double polygonArea(Polygon const& polygon) {
    double area = 0.0;
    std::size_t start = 0;
    for (std::size_t r = 0; r < polygon.rings.size(); ++r) {
        std::size_t const end = start + polygon.rings[r];
        double twice = 0.0;
        for (std::size_t i = start, j = end - 1; i < end; j = i++) {
            Vector2f const& a = polygon.points[j];
            Vector2f const& b = polygon.points[i];
            twice += (static_cast<double>(a.x) - b.x) * (static_cast<double>(a.y) + b.y);
        }
        area += (r == 0 ? 1.0 : -1.0) * std::abs(twice) / 2.0;
        start = end;
    }
    return area;
}

double triangleArea(std::vector<Vector2f> const& points, std::vector<std::uint16_t> const& indices) {
    double sum = 0.0;
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        Vector2f const& a = points[indices[t]];
        Vector2f const& b = points[indices[t + 1]];
        Vector2f const& c = points[indices[t + 2]];
        sum += std::abs((static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
                        (static_cast<double>(c.x) - a.x) * (static_cast<double>(b.y) - a.y)) /
               2.0;
    }
    return sum;
}

// Where the triangles' cover differs from the polygon by the even-odd rule:
// ground covered twice, covered outside the polygon, or left bare inside,
// each counted once per extra or missing layer. Measured exactly along
// horizontal lines through the middle of `rows` equal bands of the bounding
// box and summed over the bands. Unlike the ring areas' sum this holds for
// rings that touch or cross, where outer minus holes is not the area any
// fill could cover. Also answers the even-odd area measured the same way.
struct Cover {
    double mismatched = 0.0;
    double evenOdd = 0.0;
    // Of `mismatched`: inside left bare, outside covered, covered more than once.
    double bare = 0.0;
    double outside = 0.0;
    double overlap = 0.0;
};

// `vertices` are what the indices point at: the polygon's points and then
// the points the triangulator added.
Cover measureCover(Polygon const& polygon, std::vector<Vector2f> const& vertices,
                   std::vector<std::uint16_t> const& indices, int rows) {
    double minY = polygon.points.front().y;
    double maxY = minY;
    for (Vector2f const& p : polygon.points) {
        minY = std::min<double>(minY, p.y);
        maxY = std::max<double>(maxY, p.y);
    }
    Cover cover;
    if (!(maxY > minY)) {
        return cover;
    }
    double const band = (maxY - minY) / rows;
    // Where the segment a-b crosses the line at y, by the half-open rule that
    // counts a vertex on the line once.
    auto const crossing = [](Vector2f const& a, Vector2f const& b, double y, double* x) {
        if ((a.y > y) == (b.y > y)) {
            return false;
        }
        *x = a.x + (y - a.y) * (static_cast<double>(b.x) - a.x) / (static_cast<double>(b.y) - a.y);
        return true;
    };
    struct Event {
        double x;
        int layers;  // triangles starting (+1) or ending (-1) here
        bool toggles;  // a ring's edge: the even-odd inside flips
    };
    std::vector<Event> events;
    for (int row = 0; row < rows; ++row) {
        double const y = minY + (row + 0.5) * band;
        events.clear();
        std::size_t start = 0;
        for (std::uint16_t size : polygon.rings) {
            std::size_t const end = start + size;
            for (std::size_t i = start, j = end - 1; i < end; j = i++) {
                double x = 0.0;
                if (crossing(polygon.points[j], polygon.points[i], y, &x)) {
                    events.push_back({x, 0, true});
                }
            }
            start = end;
        }
        for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
            Vector2f const* const corners[3] = {&vertices[indices[t]], &vertices[indices[t + 1]],
                                                &vertices[indices[t + 2]]};
            double xs[2];
            int found = 0;
            for (int k = 0; k < 3 && found < 2; ++k) {
                if (crossing(*corners[k], *corners[(k + 1) % 3], y, &xs[found])) {
                    ++found;
                }
            }
            if (found == 2 && xs[0] != xs[1]) {
                events.push_back({std::min(xs[0], xs[1]), 1, false});
                events.push_back({std::max(xs[0], xs[1]), -1, false});
            }
        }
        std::sort(events.begin(), events.end(), [](Event const& a, Event const& b) { return a.x < b.x; });
        int layers = 0;
        bool inside = false;
        for (std::size_t i = 0; i + 1 < events.size(); ++i) {
            layers += events[i].layers;
            inside = inside != events[i].toggles;
            double const width = events[i + 1].x - events[i].x;
            double const wrong = std::abs(layers - (inside ? 1 : 0)) * width * band;
            cover.mismatched += wrong;
            if (inside && layers == 0) {
                cover.bare += wrong;
            } else if (!inside) {
                cover.outside += wrong;
            } else {
                cover.overlap += wrong;
            }
            cover.evenOdd += (inside ? width : 0.0) * band;
        }
    }
    return cover;
}

TEST(EarCutCorpus, EveryFixtureEndsInRangeWithItsArea) {
    fs::path const dir = VARMO_EARCUT_CORPUS_DIR;
    if (!fs::is_directory(dir / "fixtures")) {
        VARMO_SERVICE_MISSING("the polygon corpus", dir.string());
    }
    Json::Value const expected = readJson(dir / "expected.json");
    ASSERT_TRUE(expected["triangles"].isObject());
    Json::Value const& errors = expected["errors"];

    std::vector<fs::path> files;
    for (auto const& entry : fs::directory_iterator(dir / "fixtures")) {
        if (entry.path().extension() == ".json") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files.size(), expected["triangles"].size());
    EXPECT_EQ(files.size(), std::size(kTriangles));

    for (fs::path const& file : files) {
        std::string const name = file.stem().string();
        SCOPED_TRACE(name);
        EXPECT_TRUE(expected["triangles"].isMember(name)) << "not listed in expected.json";
        Polygon polygon;
        if (!readPolygon(file, &polygon)) {
            continue;
        }
        std::vector<std::uint16_t> out{7, 7, 7};
        std::vector<Vector2f> added{{1, 2}};
        Triangulator::EarCut(&out, polygon.points, polygon.rings, &added);
        std::vector<Vector2f> vertices = polygon.points;
        vertices.insert(vertices.end(), added.begin(), added.end());
        ASSERT_EQ(out.size() % 3, 0u);
        for (std::uint16_t i : out) {
            ASSERT_LT(i, vertices.size());
        }
        double const area = polygonArea(polygon);
        double const covered = triangleArea(vertices, out);
        if (area <= 0.0) {
            // Nothing to fill (a hole as large as its ring, all points on a
            // line): nothing may be drawn either.
            EXPECT_EQ(covered, 0.0);
            continue;
        }
        double const reference = errors.isMember(name) ? errors[name].asDouble() : 0.0;
        Cover const cover = measureCover(polygon, vertices, out, kRows);
        double const wrong = cover.evenOdd > 0.0 ? cover.mismatched / cover.evenOdd : 0.0;
        if (wrong > 1e-6 || reference > 1e-6) {
            std::printf("%-22s ours %.6f (bare %.6f, outside %.6f, twice %.6f, %zu points added)  reference %.6f\n",
                        name.c_str(), wrong, cover.bare / cover.evenOdd, cover.outside / cover.evenOdd,
                        cover.overlap / cover.evenOdd, added.size(), reference);
        }
        EXPECT_LE(wrong, kBound) << out.size() / 3 << " triangles, reference "
                                << expected["triangles"][name].asInt() << "; bare " << cover.bare / cover.evenOdd
                                << ", outside " << cover.outside / cover.evenOdd << ", twice "
                                << cover.overlap / cover.evenOdd;
        // The old measure too (triangle areas against outer minus holes),
        // which the reference's figures in expected.json use, where that is
        // the polygon's area: where a hole crosses its outer ring, the
        // even-odd area is more (bad-hole: 2145.5 against 2142).
        if (std::abs(cover.evenOdd - area) / area <= kBound) {
            EXPECT_LE(std::abs(covered - area) / area, kBound);
        }
        auto const golden = std::find_if(std::begin(kTriangles), std::end(kTriangles),
                                         [&](Golden const& g) { return g.name == name; });
        ASSERT_NE(golden, std::end(kTriangles)) << "no triangle count recorded";
        EXPECT_EQ(out.size() / 3, static_cast<std::size_t>(golden->triangles));
    }
}

}  // namespace
}  // namespace varmo::test::line
