// Writes the engine's packaged images into an asset root:
//
//   varmo_assetgen <asset root>
//
// The images are drawn here, so the repository holds no binary files. Bytes
// are deterministic: fixed compression settings and no time or text chunks.

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Rgba {
    std::uint8_t r, g, b, a;
};

using Painter = std::function<Rgba(unsigned x, unsigned y)>;

bool writePng(std::filesystem::path const& path, unsigned width, unsigned height, Painter const& paint) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            Rgba const c = paint(x, y);
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    }
    std::filesystem::create_directories(path.parent_path());
    std::string const temporary = path.string() + ".part";
    // volatile: the encoder's errors come back through longjmp, after which a
    // pointer kept in a register could be stale.
    std::FILE* volatile file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "assetgen: cannot write %s\n", temporary.c_str());
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        std::remove(temporary.c_str());
        std::fprintf(stderr, "assetgen: PNG encoding failed for %s\n", path.string().c_str());
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 9);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (unsigned y = 0; y < height; ++y) {
        png_write_row(png, &pixels[static_cast<std::size_t>(y) * width * 4]);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    std::filesystem::rename(temporary, path);
    return true;
}

// A light grid: lines every 8 texels on an almost white ground, so a texture
// that was never bound shows up as squared paper, not as a flat colour.
Rgba grid(unsigned x, unsigned y) {
    if (x % 8 == 0 || y % 8 == 0) {
        return {200, 200, 200, 255};
    }
    return {240, 240, 240, 255};
}

// The facade of extruded buildings: rows of windows on a wall colour, with a
// light band at the bottom of every storey.
Rgba building(unsigned x, unsigned y) {
    unsigned const cx = x % 16;
    unsigned const cy = y % 16;
    if (cy >= 14) {
        return {214, 208, 198, 255};
    }
    if (cx >= 4 && cx < 12 && cy >= 3 && cy < 11) {
        return {156, 178, 196, 255};
    }
    return {232, 226, 216, 255};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: varmo_assetgen <asset root>\n");
        return 2;
    }
    std::filesystem::path const root(argv[1]);
    bool ok = writePng(root / "svc/images/grid_32x32.png", 32, 32, grid);
    ok = writePng(root / "svc/images/building.png", 64, 64, building) && ok;
    return ok ? 0 : 1;
}
