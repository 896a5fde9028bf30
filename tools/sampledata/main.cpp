// Writes map sample data cut from the geographic data of a Debian package:
//   varmo-sample-coast --out <folder> [--data <package data folder>]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "sampledata/SampleCoast.h"

namespace {

void usage(std::FILE* out, char const* program) {
    std::fprintf(out,
                 "usage: %s --out <folder> [--data <folder>]\n"
                 "Writes vector, building, POI and raster tiles and dataset.json into <folder>,\n"
                 "cut from the world coastline and the national-grid sample square of package\n"
                 "libplplot-data (found under /usr/share unless --data names its folder).\n",
                 program);
}

}  // namespace

int main(int argc, char** argv) {
    std::string out, data;
    for (int i = 1; i < argc; ++i) {
        bool const hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            usage(stdout, argv[0]);
            return 0;
        } else if (std::strcmp(argv[i], "--out") == 0 && hasValue) {
            out = argv[++i];
        } else if (std::strcmp(argv[i], "--data") == 0 && hasValue) {
            data = argv[++i];
        } else {
            std::fprintf(stderr, "%s: unexpected argument %s\n", argv[0], argv[i]);
            usage(stderr, argv[0]);
            return 2;
        }
    }
    if (out.empty()) {
        usage(stderr, argv[0]);
        return 2;
    }
    try {
        auto const started = std::chrono::steady_clock::now();
        auto const set = varmo::sampledata::buildSampleSet(varmo::sampledata::findDataFolder(data));
        for (auto const& line : set.log) std::fprintf(stderr, "%s: %s\n", argv[0], line.c_str());
        auto const files = varmo::sampledata::outputFiles(set);
        varmo::sampledata::writeOutput(files, out);
        std::size_t bytes = 0;
        for (auto const& f : files) bytes += f.bytes.size();
        auto const ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                              started).count();
        std::printf("%zu files, %zu bytes in %s (%lld ms)\n", files.size(), bytes, out.c_str(),
                    static_cast<long long>(ms));
    } catch (std::exception const& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
