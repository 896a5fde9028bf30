#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>

#include "fixtures/GeometryCorpus.h"
#include "support/ScopedTempDir.h"

namespace varmo::fixtures {
namespace {

bool samePoints(std::vector<CorpusPoint> const& a, std::vector<CorpusPoint> const& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].x != b[i].x || a[i].y != b[i].y) {
            return false;
        }
    }
    return true;
}

TEST(GeometryCorpus, ReadsBackBitForBit) {
    GeometryCorpus const made = makeGeometryCorpus();
    test::ScopedTempDir dir;
    std::string const path = dir.file("geometry.txt");
    writeGeometryCorpus(made, path);
    GeometryCorpus const read = readGeometryCorpus(path);
    ASSERT_EQ(read.polylines.size(), made.polylines.size());
    ASSERT_EQ(read.polygons.size(), made.polygons.size());
    for (std::size_t i = 0; i < made.polylines.size(); ++i) {
        ASSERT_EQ(read.polylines[i].set, made.polylines[i].set);
        ASSERT_TRUE(samePoints(read.polylines[i].points, made.polylines[i].points)) << i;
    }
    for (std::size_t i = 0; i < made.polygons.size(); ++i) {
        ASSERT_EQ(read.polygons[i].ringSizes, made.polygons[i].ringSizes);
        ASSERT_TRUE(samePoints(read.polygons[i].points, made.polygons[i].points)) << i;
    }
}

TEST(GeometryCorpus, HoldsEverySetWithinItsBounds) {
    GeometryCorpus const c = makeGeometryCorpus();
    std::set<std::string> lineSets;
    for (auto const& line : c.polylines) {
        lineSets.insert(line.set);
        if (line.set == "walk") {
            EXPECT_GE(line.points.size(), 2u);
            EXPECT_LE(line.points.size(), 50u);
        }
    }
    EXPECT_EQ(lineSets, (std::set<std::string>{"walk", "zigzag", "route", "degenerate"}));
    std::set<std::string> polygonSets;
    std::size_t largestStar = 0;
    for (auto const& polygon : c.polygons) {
        polygonSets.insert(polygon.set);
        EXPECT_GT(corpusPolygonArea(polygon), 0.0) << polygon.set;
        if (polygon.set == "building") {
            EXPECT_GE(polygon.points.size(), 4u);
            EXPECT_LE(polygon.points.size(), 40u);
        }
        if (polygon.set == "star") {
            largestStar = std::max(largestStar, polygon.points.size());
        }
        if (polygon.set == "water") {
            EXPECT_GE(polygon.ringSizes.size(), 25u);
            EXPECT_GE(polygon.ringSizes[0], 2000u);
        }
    }
    EXPECT_EQ(largestStar, 60000u);
    EXPECT_EQ(polygonSets,
              (std::set<std::string>{"building", "water", "star", "holes", "ngon", "degenerate"}));
}

TEST(GeometryCorpus, MalformedFileThrows) {
    test::ScopedTempDir dir;
    std::string const path = dir.file("bad.txt");
    std::ofstream(path) << "P star 1 4 0 0 1 0 1\n";
    EXPECT_THROW(readGeometryCorpus(path), std::runtime_error);
    EXPECT_THROW(readGeometryCorpus(dir.file("missing.txt")), std::runtime_error);
}

}  // namespace
}  // namespace varmo::fixtures
