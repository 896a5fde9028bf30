// Writes a seed corpus for the image decoder fuzzer: one small image of each
// kind the decoder reads, written by the codec libraries' own encoders.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "fixtures/Images.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
        return 2;
    }
    namespace fx = varmo::fixtures;
    std::string const dir = argv[1];
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    fx::Image const gray = fx::syntheticImage(13, 9, 1, 1);
    fx::Image const rgb = fx::syntheticImage(13, 9, 3, 2);
    fx::Image const rgba = fx::syntheticImage(13, 9, 4, 3);
    struct Seed {
        const char* name;
        fx::Bytes bytes;
    } const seeds[] = {
        {"gray.png", fx::encodePng(gray)},
        {"rgb.png", fx::encodePng(rgb)},
        {"rgba.png", fx::encodePng(rgba)},
        {"rgb16.png", fx::encodePng16(rgb)},
        {"gray.jpg", fx::encodeJpeg(gray)},
        {"rgb.jpg", fx::encodeJpeg(rgb)},
        {"cmyk.jpg", fx::encodeJpegCmyk(rgba)},
        {"lossy.webp", fx::encodeWebpLossy(rgba)},
        {"lossless.webp", fx::encodeWebpLossless(rgba)},
    };
    for (Seed const& s : seeds) {
        std::ofstream out(dir + "/" + s.name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(s.bytes.data()), static_cast<std::streamsize>(s.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), s.name);
            return 1;
        }
    }
    return 0;
}
