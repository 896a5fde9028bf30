#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "SampleCoastDocumentsSupport.h"
#include "SampleCoastSupport.h"
#include "sampledata/Documents.h"
#include "sampledata/SampleCoast.h"
#include "support/MapViewHarness.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/ImageEncoder.h"

namespace varmo::test::sample_coast {

// The sample coast as a served site. The documents refer to each other by
// address, so they are written for the server's port together with the
// tool's tiles.
inline SampleMapService::Site coastSite(std::string const& servicePath) {
    return {[](std::string const& folder, std::string const& baseUrl) {
                auto files = sampledata::outputFiles(builtSet());
                for (auto& file : sampledata::documentFiles(documentsFor(baseUrl))) files.push_back(std::move(file));
                sampledata::writeOutput(files, folder);
            },
            servicePath};
}

// The camera's stops on the coast that the pace test and its benchmark
// share, looking straight down: the host's first camera over the square's
// centre, then stops that each bring tiles no earlier one asked for. The
// level-12 stop is the dearest: one tile of 163 KB holds most of the coast,
// about 120,000 vertices to build on a content worker and upload. `span` is
// the view's width on the ground at the first stop.
struct PaceStop {
    const char* name;
    double x;
    double y;
    int level;
};
inline std::vector<PaceStop> paceStops(double span) {
    auto const& set = builtSet();
    // A place in the square, as fractions of its width and height.
    auto const at = [&set](const char* name, double u, double v, int level) {
        return PaceStop{name, set.boxMin.x + u * (set.boxMax.x - set.boxMin.x),
                        set.boxMin.y + v * (set.boxMax.y - set.boxMin.y), level};
    };
    PaceStop const start = at("start", 0.5, 0.5, 15);
    return {start,
            {"half a screen east", start.x + span / 2, start.y, 15},
            at("across the square", 0.25, 0.3, 15),
            at("at level 14", 0.7, 0.25, 14),
            at("at level 16", 0.3, 0.75, 16),
            at("at level 12", 0.5, 0.5, 12)};
}

// Writes a frame as a PNG at `path` (folders made on demand); answers the
// path.
inline std::string writePicture(image::ImageData const& frame, std::string const& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    auto const png = image::ImageEncoder().encode(frame, image::ImageFormat::PNG, false);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<char const*>(png->getConstBuffer()),
               static_cast<std::streamsize>(png->getLength()));
    return path;
}

}  // namespace varmo::test::sample_coast
