#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "LineTestSupport.h"
#include "fixtures/CrossingRings.h"
#include "support/LogCapture.h"
#include "varmo/geometry/polygon/processing/TriangulatorT.h"
#include "varmo/geometry/polygon/processing/detail/EarcutT.h"

namespace varmo::test::line {
namespace {

using Triangulator = geometry::polygon::processing::TriangulatorT<float>;
using Indices = std::vector<std::uint16_t>;

float area(Vector2f const& p, Vector2f const& q, Vector2f const& r) {
    return (q.y - p.y) * (r.x - q.x) - (q.x - p.x) * (r.y - q.y);
}

// The points added where rings cross go to `added`; without it, none may
// be added (the rings cross nowhere).
Indices earcut(std::vector<Vector2f> const& points, std::vector<std::uint16_t> const& rings,
               std::vector<Vector2f>* added = nullptr) {
    Indices out{7, 7, 7};
    std::vector<Vector2f> extra{{1, 2}};
    Triangulator::EarCut(&out, points, rings, &extra);
    if (added != nullptr) {
        *added = extra;
    } else {
        EXPECT_TRUE(extra.empty()) << extra.size() << " points added";
    }
    return out;
}

// Summed absolute area of the triangles, in double.
double triangleArea(std::vector<Vector2f> const& points, Indices const& indices) {
    double sum = 0.0;
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        Vector2f const& a = points.at(indices[t]);
        Vector2f const& b = points.at(indices[t + 1]);
        Vector2f const& c = points.at(indices[t + 2]);
        sum += std::abs((static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
                        (static_cast<double>(c.x) - a.x) * (static_cast<double>(b.y) - a.y)) /
               2.0;
    }
    return sum;
}

std::vector<Vector2f> square(float x, float y, float side, bool reversed = false) {
    std::vector<Vector2f> ring{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
    if (reversed) {
        std::reverse(ring.begin(), ring.end());
    }
    return ring;
}

std::vector<Vector2f> join(std::vector<std::vector<Vector2f>> const& rings) {
    std::vector<Vector2f> all;
    for (auto const& r : rings) {
        all.insert(all.end(), r.begin(), r.end());
    }
    return all;
}

TEST(EarCut, UnitSquareInEitherOrder) {
    for (bool reversed : {false, true}) {
        auto const points = square(0, 0, 1, reversed);
        Indices const out = earcut(points, {4});
        ASSERT_EQ(out.size(), 6u) << reversed;
        EXPECT_EQ(std::set<std::uint16_t>(out.begin(), out.end()), (std::set<std::uint16_t>{0, 1, 2, 3}));
        for (std::size_t t = 0; t < out.size(); t += 3) {
            EXPECT_LT(area(points[out[t]], points[out[t + 1]], points[out[t + 2]]), 0.0f) << reversed;
        }
        EXPECT_DOUBLE_EQ(triangleArea(points, out), 1.0);
    }
}

TEST(EarCut, SquareWithSquareHole) {
    auto const points = join({square(0, 0, 10), square(3, 3, 4)});
    Indices const out = earcut(points, {4, 4});
    EXPECT_EQ(out.size(), 24u);
    EXPECT_EQ(std::set<std::uint16_t>(out.begin(), out.end()),
              (std::set<std::uint16_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_DOUBLE_EQ(triangleArea(points, out), 84.0);
}

// The triangles by their corners, each corner list sorted, so that two
// triangulations compare equal whatever corner or point position they start at.
std::set<std::vector<std::pair<float, float>>> triangleSet(std::vector<Vector2f> const& points, Indices const& out) {
    std::set<std::vector<std::pair<float, float>>> set;
    for (std::size_t t = 0; t + 2 < out.size(); t += 3) {
        std::vector<std::pair<float, float>> corners;
        for (std::size_t k = 0; k < 3; ++k) {
            corners.emplace_back(points[out[t + k]].x, points[out[t + k]].y);
        }
        std::sort(corners.begin(), corners.end());
        set.insert(corners);
    }
    return set;
}

TEST(EarCut, RepeatedClosingPointChangesNothing) {
    std::vector<Vector2f> open{{0, 0}, {40, 0}, {40, 30}, {20, 10}, {0, 30}};
    std::vector<Vector2f> closed = open;
    closed.push_back(open.front());
    EXPECT_EQ(triangleSet(open, earcut(open, {5})), triangleSet(closed, earcut(closed, {6})));
    std::reverse(open.begin(), open.end());
    std::reverse(closed.begin(), closed.end());
    EXPECT_EQ(triangleSet(open, earcut(open, {5})), triangleSet(closed, earcut(closed, {6})));
}

TEST(EarCut, CollinearVerticesNeverMakeFlatTriangles) {
    std::vector<Vector2f> const points{{0, 0}, {10, 0}, {20, 0}, {30, 0}, {30, 10}, {30, 20}, {15, 20}, {0, 20}, {0, 10}};
    Indices const out = earcut(points, {9});
    ASSERT_FALSE(out.empty());
    for (std::size_t t = 0; t < out.size(); t += 3) {
        EXPECT_NE(area(points[out[t]], points[out[t + 1]], points[out[t + 2]]), 0.0f) << t;
    }
    EXPECT_DOUBLE_EQ(triangleArea(points, out), 600.0);
}

TEST(EarCut, CompleteBothSidesOfTheIndexThreshold) {
    for (int n : {80, 81}) {
        // A concave comb-like ring: a circle with every other point pulled in.
        std::vector<Vector2f> ring;
        for (int i = 0; i < n; ++i) {
            double const a = 2.0 * 3.14159265358979 * i / n;
            double const r = i % 2 == 0 ? 100.0 : 70.0;
            ring.emplace_back(static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a)));
        }
        Indices const out = earcut(ring, {static_cast<std::uint16_t>(n)});
        EXPECT_EQ(out.size(), static_cast<std::size_t>(3 * (n - 2))) << n;
        double expected = 0.0;
        for (int i = 0, j = n - 1; i < n; j = i++) {
            expected += static_cast<double>(ring[j].x) * ring[i].y - static_cast<double>(ring[i].x) * ring[j].y;
        }
        EXPECT_NEAR(triangleArea(ring, out), std::abs(expected) / 2.0, 1e-4 * std::abs(expected)) << n;
    }
}

TEST(EarCut, SinglePointHoleIsBridgedAndKept) {
    auto const points = join({square(0, 0, 100), {{50, 40}}});
    Indices const out = earcut(points, {4, 1});
    EXPECT_GE(std::count(out.begin(), out.end(), 4), 1);
    EXPECT_DOUBLE_EQ(triangleArea(points, out), 10000.0);
}

// A single point is a vertex the triangles must use, and only a point of the
// polygon can be one: inside the outer ring or on an outline; one outside
// the outer ring, inside a hole or not a number is dropped instead of being
// bridged across the outline. The cover is the polygon's area either
// way.
TEST(EarCut, SinglePointHolesOutsideThePolygonAreDropped) {
    struct Case {
        const char* what;
        Vector2f point;
        bool used;
    };
    Case const cases[] = {
        {"inside", {20, 70}, true},
        {"on the outline", {100, 50}, true},
        {"at a corner", {0, 0}, true},
        {"outside", {130, 50}, false},
        {"far outside", {-500, 2000}, false},
        {"inside the hole", {50, 50}, false},
        {"on the hole's outline", {40, 50}, true},
        {"not a number", {std::numeric_limits<float>::quiet_NaN(), 50}, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const points = join({square(0, 0, 100), square(40, 40, 20, true), {c.point}});
        Indices const out = earcut(points, {4, 4, 1});
        EXPECT_EQ(std::count(out.begin(), out.end(), 8) > 0, c.used);
        EXPECT_DOUBLE_EQ(triangleArea(points, out), 10000.0 - 400.0);
    }
}

// Rings that touch at a point: the bridge to the touching point has to leave
// from the pass of the ring whose corner holds the hole there, or the fill
// runs across a hole and leaves a piece of the polygon bare. A region whose
// boundary has V distinct points and B edges, with Euler characteristic X,
// triangulates into 2V - B - 2X triangles. Each case is also run with every
// ring reversed and with the holes in the opposite order.
TEST(EarCut, TouchingRingsAreCoveredExactly) {
    struct Case {
        char const* name;
        std::vector<std::vector<Vector2f>> rings;
        double area;
        std::size_t triangles;
    };
    std::vector<Vector2f> const diamond{{0, 5}, {3, 2}, {6, 5}, {3, 8}};
    Case const cases[] = {
        // V 8, B 9, X 0 (a loop runs round the hole through the touching point).
        {"hole touching an outer vertex", {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5}}, diamond}, 82.0, 7},
        // The same region: the touching point splits the outer edge.
        {"hole touching an outer edge", {square(0, 0, 10), diamond}, 82.0, 7},
        {"hole touching a slanted outer edge",
         {{{0, 0}, {10, 0}, {10, 10}, {2, 10}}, {{1, 5}, {4, 2}, {7, 5}, {4, 8}}},
         72.0,
         7},
        // V 11, B 12, X -1.
        {"two holes touching each other",
         {square(0, 0, 12), {{2, 6}, {4, 4}, {6, 6}, {4, 8}}, {{6, 6}, {8, 4}, {10, 6}, {8, 8}}},
         128.0,
         12},
        // V 9, B 10, X -1: the touching point is the leftmost of both.
        {"two holes touching at their leftmost point",
         {square(0, 0, 12), {{2, 6}, {8, 2}, {8, 5}}, {{2, 6}, {8, 7}, {8, 10}}},
         126.0,
         10},
    };
    for (Case const& c : cases) {
        for (bool reversed : {false, true}) {
            for (bool holesSwapped : {false, true}) {
                std::vector<std::vector<Vector2f>> rings = c.rings;
                if (reversed) {
                    for (auto& ring : rings) {
                        std::reverse(ring.begin(), ring.end());
                    }
                }
                if (holesSwapped) {
                    std::reverse(rings.begin() + 1, rings.end());
                }
                std::vector<std::uint16_t> sizes;
                for (auto const& ring : rings) {
                    sizes.push_back(static_cast<std::uint16_t>(ring.size()));
                }
                auto const points = join(rings);
                Indices const out = earcut(points, sizes);
                SCOPED_TRACE(std::string(c.name) + (reversed ? ", reversed" : "") + (holesSwapped ? ", swapped" : ""));
                EXPECT_EQ(out.size(), 3 * c.triangles);
                EXPECT_DOUBLE_EQ(triangleArea(points, out), c.area);
            }
        }
    }
}

// Whether (x, y) lies inside the rings by the even-odd rule, counting the
// edges a ray to the right crosses.
bool insideEvenOdd(std::vector<Vector2f> const& points, std::vector<std::uint16_t> const& rings, double x, double y) {
    bool inside = false;
    std::size_t start = 0;
    for (std::uint16_t size : rings) {
        for (std::size_t i = start, j = start + size - 1; i < start + size; j = i++) {
            double const x1 = points[j].x, y1 = points[j].y, x2 = points[i].x, y2 = points[i].y;
            if ((y1 > y) != (y2 > y) && x < x1 + (y - y1) * (x2 - x1) / (y2 - y1)) {
                inside = !inside;
            }
        }
        start += size;
    }
    return inside;
}

// How many triangles hold (x, y) strictly inside.
int layersAt(std::vector<Vector2f> const& vertices, Indices const& out, double x, double y) {
    int layers = 0;
    for (std::size_t t = 0; t + 2 < out.size(); t += 3) {
        double sides[3];
        for (std::size_t k = 0; k < 3; ++k) {
            Vector2f const& a = vertices.at(out[t + k]);
            Vector2f const& b = vertices.at(out[t + (k + 1) % 3]);
            sides[k] = (static_cast<double>(b.x) - a.x) * (y - a.y) - (static_cast<double>(b.y) - a.y) * (x - a.x);
        }
        if ((sides[0] > 0 && sides[1] > 0 && sides[2] > 0) || (sides[0] < 0 && sides[1] < 0 && sides[2] < 0)) {
            ++layers;
        }
    }
    return layers;
}

// A ring that crosses itself bounds, by the even-odd rule, the parts its
// crossings cut it into that an odd number of its edges surround. Ear
// clipping alone can only cover it with triangles between its own points,
// which either overlap where the ring turns the other way or leave ground
// bare; cut at its crossings (a point added at each), every sample point
// inside is covered exactly once and every one outside not at all. Each case
// runs as given, reversed, started at another point, closed (its first point
// repeated at its end) and with a point repeated in its middle: an edge of no
// length has no direction, and the turns must be counted past it.
TEST(EarCut, SelfCrossingRingsAreCoveredByTheEvenOddRule) {
    // A pentagram of radius 10: the five tips are inside, the pentagon they
    // surround (crossed twice from outside) is not.
    double const pi = 3.14159265358979;
    std::vector<Vector2f> pentagram;
    for (int i = 0; i < 5; ++i) {
        double const a = pi / 2 + 2 * pi * (2 * i) / 5;
        pentagram.emplace_back(static_cast<float>(10 * std::cos(a)), static_cast<float>(10 * std::sin(a)));
    }
    double const innerRadius = 10 * std::cos(2 * pi / 5) / std::cos(pi / 5);
    double const pentagramArea = 10 * 0.5 * 10 * innerRadius * std::sin(pi / 5) -
                                 5 * 0.5 * innerRadius * innerRadius * std::sin(2 * pi / 5);
    // A band whose upper and lower sides zigzag against each other and cross
    // once per unit of its length; past 80 points the ear test runs over the
    // z-order index.
    auto const band = [](int length) {
        std::vector<Vector2f> ring;
        for (int x = 0; x <= length; ++x) {
            ring.emplace_back(static_cast<float>(x), x % 2 == 0 ? 1.0f : -1.0f);
        }
        for (int x = length; x >= 0; --x) {
            ring.emplace_back(static_cast<float>(x), x % 2 == 0 ? -1.0f : 1.0f);
        }
        return ring;
    };
    struct Case {
        char const* name;
        std::vector<std::vector<Vector2f>> rings;
        double area;
        std::size_t crossings;
    };
    Case const cases[] = {
        {"bow tie", {{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}, 50.0, 1},
        // Loops of 9.6 and 21.6 meeting at (4.8, 2.4).
        {"figure eight of unequal loops", {{{0, 0}, {12, 6}, {12, 0}, {0, 4}}}, 31.2, 1},
        {"pentagram", {pentagram}, pentagramArea, 5},
        {"band crossing itself 4 times", {band(4)}, 4.0, 4},
        {"band crossing itself 60 times", {band(60)}, 60.0, 60},
        // The top edge dips into a loop that crosses it at (5, 8): the notch
        // above the crossing and the loop below it are both outside.
        {"loop twisted into a square",
         {{{0, 0}, {10, 0}, {10, 10}, {6, 10}, {4, 6}, {6, 6}, {4, 10}, {0, 10}}},
         96.0,
         1},
        {"hole crossing itself", {square(0, 0, 20), {{5, 5}, {15, 15}, {15, 5}, {5, 15}}}, 350.0, 1},
        // Where a hole crosses its outer ring, the part of the hole beyond
        // the ring is inside and the part of the ring inside the hole is
        // not: the two rings are joined at a crossing and cut at the others.
        {"hole sticking out of its outer ring's side", {square(0, 0, 20), square(15, 5, 10)}, 400.0, 2},
        // The outer ring's corner lies inside the hole.
        {"hole over a corner of its outer ring", {square(0, 0, 20), square(15, 15, 10)}, 450.0, 2},
        // Cuts the outer ring in two; both ends of the hole are inside.
        {"hole running through its outer ring", {square(0, 0, 20), {{-5, 8}, {25, 8}, {25, 12}, {-5, 12}}}, 360.0, 4},
        // Every point of the hole is inside the outer ring; a notch of the
        // outer ring runs through the hole, and where they overlap is inside.
        {"outer ring's notch running through a hole",
         {{{0, 0}, {20, 0}, {20, 20}, {11, 20}, {11, 2}, {9, 2}, {9, 20}, {0, 20}}, {{5, 8}, {15, 8}, {15, 12}, {5, 12}}},
         340.0,
         4},
        // Where the two holes overlap is inside.
        {"two holes crossing each other", {square(0, 0, 20), square(4, 4, 8), square(8, 8, 8)}, 304.0, 2},
        // One ring from three: the first hole is joined to the second, the
        // second to the outer ring.
        {"hole crossing a hole that crosses the outer ring",
         {square(0, 0, 20), square(4, 4, 8), square(8, 8, 14)},
         276.0,
         4},
    };
    char const* const variants[] = {"", ", reversed", ", rotated", ", closed", ", a point repeated"};
    for (Case const& c : cases) {
        for (int variant = 0; variant < 5; ++variant) {
            std::vector<std::vector<Vector2f>> rings = c.rings;
            for (auto& ring : rings) {
                if (variant == 1) {
                    std::reverse(ring.begin(), ring.end());
                } else if (variant == 2) {
                    std::rotate(ring.begin(), ring.begin() + 1, ring.end());
                } else if (variant == 3) {
                    ring.push_back(ring.front());
                } else if (variant == 4) {
                    Vector2f const middle = ring[ring.size() / 2];
                    ring.insert(ring.begin() + static_cast<std::ptrdiff_t>(ring.size() / 2), middle);
                }
            }
            std::vector<std::uint16_t> sizes;
            for (auto const& ring : rings) {
                sizes.push_back(static_cast<std::uint16_t>(ring.size()));
            }
            auto const points = join(rings);
            std::vector<Vector2f> added;
            Indices const out = earcut(points, sizes, &added);
            SCOPED_TRACE(std::string(c.name) + variants[variant]);
            EXPECT_EQ(added.size(), c.crossings);
            std::vector<Vector2f> vertices = points;
            vertices.insert(vertices.end(), added.begin(), added.end());
            ASSERT_EQ(out.size() % 3, 0u);
            EXPECT_NEAR(triangleArea(vertices, out), c.area, 1e-5 * c.area);
            // Sample points off every edge and vertex: a grid shifted by
            // irrational fractions of its step.
            float x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
            for (Vector2f const& p : points) {
                x0 = std::min(x0, p.x);
                y0 = std::min(y0, p.y);
                x1 = std::max(x1, p.x);
                y1 = std::max(y1, p.y);
            }
            int const steps = 61;
            int wrong = 0;
            for (int i = 0; i < steps; ++i) {
                for (int j = 0; j < steps; ++j) {
                    double const x = x0 + (i + 0.5 * std::sqrt(2.0) - 0.2) * (x1 - x0) / steps;
                    double const y = y0 + (j + 0.5 * std::sqrt(3.0) - 0.3) * (y1 - y0) / steps;
                    int const expected = insideEvenOdd(points, sizes, x, y) ? 1 : 0;
                    if (layersAt(vertices, out, x, y) != expected) {
                        ++wrong;
                        ADD_FAILURE() << "(" << x << ", " << y << ") covered " << layersAt(vertices, out, x, y)
                                      << " times, inside " << expected;
                    }
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

// A caller without room for added points gets the ring covered with its own
// points, no index past them.
TEST(EarCut, WithoutAddedPointsOnlyTheRingsOwnAreUsed) {
    std::vector<Vector2f> const bowTie{{0, 0}, {10, 10}, {10, 0}, {0, 10}};
    Indices out{7, 7, 7};
    Triangulator::EarCut(&out, bowTie, {4}, nullptr);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.size() % 3, 0u);
    for (std::uint16_t i : out) {
        EXPECT_LT(i, bowTie.size());
    }
}

TEST(EarCut, EmptyInputsAndShortRings) {
    EXPECT_TRUE(earcut({}, {4}).empty());
    EXPECT_TRUE(earcut(square(0, 0, 1), {}).empty());
    EXPECT_TRUE(earcut(square(0, 0, 1), {0}).empty());
    EXPECT_TRUE(earcut({{0, 0}, {1, 1}}, {2}).empty());
    EXPECT_TRUE(earcut({{0, 0}, {0, 0}, {0, 0}, {0, 0}}, {4}).empty());
    EXPECT_THROW(earcut(square(0, 0, 1), {5}), std::out_of_range);
    EXPECT_THROW(earcut(square(0, 0, 1), {4, 1}), std::out_of_range);
}

// Positions are 16-bit: a larger point list would wrap them. The rings here
// cover only a square; the rest of the list still counts.
TEST(EarCut, RefusesMoreThan65536Points) {
    for (std::size_t n : {std::size_t{65536}, std::size_t{65537}}) {
        std::vector<Vector2f> points = square(0, 0, 1);
        points.resize(n, Vector2f(0.5f, 0.5f));
        LogCapture log;
        Indices const out = earcut(points, {4});
        EXPECT_EQ(out.size(), n > 65536 ? 0u : 6u) << n;
        EXPECT_EQ(log.count("positions are 16-bit"), n > 65536 ? 1u : 0u) << n;
    }
}

// The outer ring closes on its first point and so keeps only two; a hole
// used to be bridged into it and the triangulation never ended.
TEST(EarCut, OuterRingOfTwoPointsWithAHoleDrawsNothing) {
    float const x[] = {7.943741826741378f, 7.973038701741378f, 8.002335576741377f, 8.031632451741377f};
    float const y[] = {46.43293749233343f, 46.46223436733343f, 46.49153124233343f};
    std::vector<Vector2f> const points{
        {x[0], y[1]}, {x[0], y[0]}, {x[0], y[1]},  // the outer ring
        {x[1], y[1]}, {x[2], y[1]}, {x[2], y[0]}, {x[3], y[0]}, {x[2], y[0]}, {x[2], y[1]},
        {x[3], y[1]}, {x[3], y[2]}, {x[2], y[2]}, {x[2], y[1]}, {x[1], y[1]},
    };
    EXPECT_TRUE(earcut(points, {3, 11}).empty());
}

TEST(EarCut, HostileCoordinatesEndWithoutAHang) {
    float const inf = std::numeric_limits<float>::infinity();
    float const nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<std::vector<Vector2f>> const cases{
        {{0, 0}, {inf, 0}, {1, 1}, {0, 1}},
        {{0, 0}, {nan, 0}, {1, 1}, {0, 1}},
        {{0, 0}, {10, 10}, {10, 0}, {0, 10}},  // a bow tie
        {{0, 0}, {10, 0}, {0, 0}, {10, 0}},
    };
    for (auto const& points : cases) {
        auto many = points;
        // The same shapes above the z-order threshold.
        for (int i = 0; i < 100; ++i) {
            many.emplace_back(static_cast<float>(i % 7), static_cast<float>(i % 5));
        }
        for (std::vector<Vector2f> const* input : std::vector<std::vector<Vector2f> const*>{&points, &many}) {
            std::vector<Vector2f> added;
            Indices const out = earcut(*input, {static_cast<std::uint16_t>(input->size())}, &added);
            EXPECT_EQ(out.size() % 3, 0u);
            for (std::uint16_t i : out) {
                ASSERT_LT(i, input->size() + added.size());
            }
        }
        // The same shapes as holes, beside one that touches them: the holes
        // are ordered by their coordinates.
        auto const holes = join({square(-20, -20, 60), points, {{0, 0}, {-5, 3}, {-5, -3}}});
        std::vector<Vector2f> added;
        Indices const out = earcut(holes, {4, static_cast<std::uint16_t>(points.size()), 3}, &added);
        EXPECT_EQ(out.size() % 3, 0u);
        for (std::uint16_t i : out) {
            ASSERT_LT(i, holes.size() + added.size());
        }
    }
}

TEST(EarCut, CorpusAreaMatchesThePolygon) {
    std::size_t polygons = 0;
    for (auto const& polygon : corpus().polygons) {
        std::vector<Vector2f> const points = toVectors(polygon.points);
        std::vector<std::uint16_t> rings;
        for (std::uint32_t size : polygon.ringSizes) {
            rings.push_back(static_cast<std::uint16_t>(size));
        }
        Indices const out = earcut(points, rings);
        ASSERT_EQ(out.size() % 3, 0u) << polygon.set;
        for (std::uint16_t i : out) {
            ASSERT_LT(i, points.size()) << polygon.set;
        }
        double const expected = fixtures::corpusPolygonArea(polygon);
        EXPECT_NEAR(triangleArea(points, out), expected, 1e-4 * expected)
            << polygon.set << " of " << points.size() << " points";
        ++polygons;
    }
    EXPECT_GT(polygons, 1000u);
}

namespace crossing {

using fixtures::starRing;
using fixtures::strewnRing;
using Earcut = geometry::polygon::processing::detail::EarcutT<float, std::uint16_t>;

}  // namespace crossing

// Cutting a ring at its crossings costs steps (edges and pairs of edges
// looked at, ring tree nodes visited) near the count of points and
// crossings, times a logarithm: turning each stretch round by walking it
// cost the crossings times the ring's length, some 10^7 steps and seconds
// for the rings below, whose crossings grow with the square of their points.
TEST(EarCut, CuttingCrossingsCostsStepsNearTheirCount) {
    struct Case {
        std::string name;
        std::vector<Vector2f> ring;
    };
    std::vector<Case> const cases{
        {"strewn 60", crossing::strewnRing<Vector2f>(60, 1)},
        {"strewn 120", crossing::strewnRing<Vector2f>(120, 2)},
        {"strewn 200", crossing::strewnRing<Vector2f>(200, 3)},
        {"star 40", crossing::starRing<Vector2f>(40)},
        {"star 70", crossing::starRing<Vector2f>(70)},
        {"star 100", crossing::starRing<Vector2f>(100)},
    };
    crossing::Earcut earcut;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Indices out;
        std::vector<Vector2f> added;
        earcut.triangulate(&out, c.ring, {static_cast<std::uint16_t>(c.ring.size())}, &added);
        EXPECT_FALSE(earcut.wasRefused());
        ASSERT_GT(added.size(), c.ring.size());
        ASSERT_FALSE(out.empty());
        double const size = static_cast<double>(c.ring.size() + added.size());
        double const perStep = static_cast<double>(earcut.getRepairSteps()) / (size * std::log2(size));
        EXPECT_LT(perStep, 12.0) << earcut.getRepairSteps() << " steps for " << added.size() << " crossings";
    }
}

// Rings that cross more often than are cut (positions are 16-bit, and
// clipping a ring cut everywhere can cost the square of its cuts; clipped as
// they are, the triangles would cover no part of them right) are refused,
// after a search that stops at the bound, with one warning. Among them the
// rings of 20, 3 and 1,300 points of an extruded polygon that held a tile's
// worker for 47 seconds.
TEST(EarCut, RingsCrossingPastTheBoundAreRefusedWithOneWarning) {
    struct Case {
        std::string name;
        std::vector<std::vector<Vector2f>> rings;
    };
    std::vector<Case> const cases{
        {"strewn 800", {crossing::strewnRing<Vector2f>(800, 4)}},
        {"strewn 3200", {crossing::strewnRing<Vector2f>(3200, 5)}},
        {"star 800", {crossing::starRing<Vector2f>(800)}},
        {"rings of 20, 3 and 1300",
         {crossing::strewnRing<Vector2f>(20, 6), crossing::strewnRing<Vector2f>(3, 7), crossing::strewnRing<Vector2f>(1300, 8)}},
    };
    crossing::Earcut earcut;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint16_t> sizes;
        for (auto const& ring : c.rings) {
            sizes.push_back(static_cast<std::uint16_t>(ring.size()));
        }
        auto const points = join(c.rings);
        LogCapture log;
        Indices out;
        std::vector<Vector2f> added{{1, 2}};
        earcut.triangulate(&out, points, sizes, &added);
        EXPECT_TRUE(earcut.wasRefused());
        EXPECT_TRUE(added.empty());
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(log.count("polygon of " + std::to_string(points.size()) +
                            " points not drawn: its rings cross more than 6144 times"),
                  1u);
        EXPECT_EQ(log.count("polygon of"), 1u);
        // The search stops at the bound: a few pairs of edges per crossing.
        EXPECT_LT(earcut.getRepairSteps(), 16u * (6144u + points.size())) << earcut.getRepairSteps();
    }
}

}  // namespace
}  // namespace varmo::test::line
