#pragma once

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <json/json.h>

#include "DataPaths.h"
#include "sampledata/Documents.h"
#include "sampledata/SampleCoast.h"
#include "scene/TileFixture.h"

namespace varmo::test::sample_coast {

// Built once per process: reading and cutting the package's data takes a
// few seconds.
inline sampledata::SampleSet const& builtSet() {
    static sampledata::SampleSet const set = sampledata::buildSampleSet(sampledata::findDataFolder());
    return set;
}

// The dataset's start camera: the square's centre in WGS84 degrees
// (longitude, latitude).
inline std::pair<double, double> squareCentre() {
    auto const& set = builtSet();
    double const pi = std::acos(-1.0);
    double const x = (set.boxMin.x + set.boxMax.x) / 2.0, y = (set.boxMin.y + set.boxMax.y) / 2.0;
    return {x / 6378137.0 * 180.0 / pi, (2.0 * std::atan(std::exp(y / 6378137.0)) - pi / 2.0) * 180.0 / pi};
}

// The packaged terrain "map" as the engine's tile system reads it.
inline scene::terrain::TerrainOption mapTerrain() {
    scene::terrain::TerrainOption option;
    double const h = fixtures::map_grid::kOrigin;
    option.origin = scene::testing::Vector3(h, h, 0);
    option.minCoord = scene::testing::Vector3(-h, -h, 0);
    option.maxCoord = scene::testing::Vector3(h, h, 0);
    option.minLevel = 0;
    option.maxLevel = 20;
    option.rootSize = fixtures::map_grid::kRootSize;
    option.rootScale = fixtures::map_grid::kRootSize / fixtures::map_grid::kTileUnits;
    option.visibleTileResolution = 256;
    option.unvisibleTileResolution = 1024;
    option.tileSystem = "varmo";
    return option;
}

// The folder the tool wrote as the tests' fixture.
inline std::filesystem::path outputFolder() {
    return VARMO_SAMPLE_COAST_OUT;
}

using sampledata::readFile;

// The text of a tag's "id" entry; empty when it has none.
inline std::string tagId(fixtures::TagBlock const& tag) {
    for (auto const& e : tag.entries) {
        if (e.key == fixtures::vector_tag_key::Id && e.value.bytes.size() >= 2) {
            return std::string(e.value.bytes.begin() + 2, e.value.bytes.end());
        }
    }
    return {};
}

// A JSON document the test's own writer made; a parse error fails the test.
inline Json::Value parseJson(std::string const& text) {
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << errors;
    return root;
}

}  // namespace varmo::test::sample_coast
