// Writes map sample data cut from the geographic data of a Debian package:
//   varmo-sample-coast --out <folder> [--data <package data folder>]
//                      [--base <address> --icons <POI icon atlas PNG>]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "sampledata/Documents.h"
#include "sampledata/SampleCoast.h"

namespace {

void usage(std::FILE* out, char const* program) {
    std::fprintf(out,
                 "usage: %s --out <folder> [--data <folder>] [--base <address> --icons <png>]\n"
                 "Writes vector, building, POI and raster tiles and dataset.json into <folder>,\n"
                 "cut from the world coastline and the national-grid sample square of package\n"
                 "libplplot-data (found under /usr/share unless --data names its folder).\n"
                 "With --base, also the view-information and style documents that serve the\n"
                 "folder from <address> (ending in /), the POI icons taken from the atlas <png>\n"
                 "that the asset tool draws (svc/images/symbols/poi_icons.png of the asset root).\n",
                 program);
}

}  // namespace

int main(int argc, char** argv) {
    std::string out, data, base, icons;
    for (int i = 1; i < argc; ++i) {
        bool const hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            usage(stdout, argv[0]);
            return 0;
        } else if (std::strcmp(argv[i], "--out") == 0 && hasValue) {
            out = argv[++i];
        } else if (std::strcmp(argv[i], "--data") == 0 && hasValue) {
            data = argv[++i];
        } else if (std::strcmp(argv[i], "--base") == 0 && hasValue) {
            base = argv[++i];
        } else if (std::strcmp(argv[i], "--icons") == 0 && hasValue) {
            icons = argv[++i];
        } else {
            std::fprintf(stderr, "%s: unexpected argument %s\n", argv[0], argv[i]);
            usage(stderr, argv[0]);
            return 2;
        }
    }
    if (out.empty() || base.empty() != icons.empty()) {
        usage(stderr, argv[0]);
        return 2;
    }
    if (!base.empty() && base.back() != '/') base += '/';
    try {
        auto const started = std::chrono::steady_clock::now();
        auto const set = varmo::sampledata::buildSampleSet(varmo::sampledata::findDataFolder(data));
        for (auto const& line : set.log) std::fprintf(stderr, "%s: %s\n", argv[0], line.c_str());
        auto files = varmo::sampledata::outputFiles(set);
        if (!base.empty()) {
            auto const documents = varmo::sampledata::sampleDocuments(
                base, varmo::sampledata::readFile(icons), varmo::sampledata::defaultDocumentTemplates());
            for (auto& file : varmo::sampledata::documentFiles(documents)) files.push_back(std::move(file));
        }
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
