// Writes the engine's packaged images into an asset root:
//
//   varmo_assetgen <asset root> <wordmark font>
//
// The images are drawn here, so the repository holds no binary files. Bytes
// are deterministic: fixed compression settings and no time or text chunks.
// The wordmark is set in the given font (a bold sans) through FreeType.
//
// Sizes, in pixels:
//   svc/images/grid_32x32.png                     32 x 32
//   svc/images/building.png                       64 x 64
//   svc/images/gui/bitmap/map_ico_compass.png     48 x 48
//   svc/images/gui/bitmap/scalebar_body.png        8 x 8
//   svc/images/gui/bitmap/scalebar_left.png        4 x 8
//   svc/images/gui/bitmap/scalebar_right.png       4 x 8
//   svc/images/ci.png                             96 x 32
//   svc/wayscope/wayscope_direction_<d>[_pressed].png   64 x 64 each, <d> one
//                                                 of n ne e se s sw w nw empty
//                                                 (a 64 x 40 drawing stretched
//                                                 to a square: the quad it is
//                                                 drawn on is 16:10, the
//                                                 texture a power of two)
//   svc/images/symbols/wayscope_search_ico_pin_map.png  48 x 64
//   svc/images/symbols/poi_icons.png              40 x 20 (the sample map's
//                                                 POI icon atlas: "place" at
//                                                 x 0, "antiquity" at x 20)

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cmath>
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

// Straight-alpha colour of a shape at a point of the image plane, in pixel
// units (pixel (x, y) spans x .. x + 1).
using Shape = std::function<Rgba(float x, float y)>;

// Smooth edges: the mean of 4 x 4 samples per pixel, averaged with
// premultiplied alpha so transparent samples bring no colour.
Painter supersampled(Shape shape) {
    return [shape = std::move(shape)](unsigned x, unsigned y) {
        float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
        for (int j = 0; j < 4; ++j) {
            for (int i = 0; i < 4; ++i) {
                Rgba const c =
                    shape(float(x) + (float(i) + 0.5f) / 4.0f, float(y) + (float(j) + 0.5f) / 4.0f);
                float const alpha = c.a / 255.0f;
                r += c.r * alpha;
                g += c.g * alpha;
                b += c.b * alpha;
                a += alpha;
            }
        }
        if (a <= 0.0f) {
            return Rgba{255, 255, 255, 0};
        }
        auto byte = [](float v) {
            return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
        };
        return Rgba{byte(r / a), byte(g / a), byte(b / a), byte(a / 16.0f * 255.0f)};
    };
}

// The compass: a needle on a white disc with a grey rim, its north half red
// and pointing to the top of the image, its south half grey.
Rgba compass(float x, float y) {
    float const dx = x - 24.0f;
    float const dy = y - 24.0f;
    float const r = std::sqrt(dx * dx + dy * dy);
    // A diamond from (24, 5) to (24, 43), 7 pixels wide at the centre.
    if (std::fabs(dx) / 7.0f + std::fabs(dy) / 19.0f <= 1.0f) {
        return dy < 0.0f ? Rgba{222, 44, 44, 255} : Rgba{150, 150, 150, 255};
    }
    if (r <= 21.0f) {
        return {255, 255, 255, 235};
    }
    if (r <= 23.0f) {
        return {120, 120, 120, 255};
    }
    return {255, 255, 255, 0};
}

// The scale bar: a dark line along the bottom with a white halo; the caps
// add a dark tick rising from the line at their outer edge. The body is one
// column repeated, so stretching it sideways keeps its look.
constexpr Rgba kBarInk{48, 48, 48, 255};
constexpr Rgba kBarHalo{255, 255, 255, 255};
constexpr Rgba kClear{255, 255, 255, 0};

Rgba scaleBarBody(unsigned, unsigned y) {
    if (y == 5 || y == 6) {
        return kBarInk;
    }
    return y == 4 || y == 7 ? kBarHalo : kClear;
}

// Tick in column `tick` (rows 1 .. 6) with its halo; the line as in the body.
Rgba scaleBarCap(unsigned x, unsigned y, unsigned tick) {
    unsigned const distance = x > tick ? x - tick : tick - x;
    if (distance == 0 && y >= 1 && y <= 6) {
        return kBarInk;
    }
    if (y == 5 || y == 6) {
        return kBarInk;
    }
    if ((distance == 1 && y <= 7) || (distance == 0 && y == 0) || y == 4 || y == 7) {
        return kBarHalo;
    }
    return kClear;
}

// The wordmark: `text` in the font at `pixels` high, dark on a one-pixel
// white halo, centred in a width x height image. Empty when the font cannot
// be used.
std::vector<Rgba> wordmark(std::string const& fontPath, std::string const& text, unsigned width,
                           unsigned height, unsigned pixels) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        return {};
    }
    FT_Face face = nullptr;
    std::vector<float> coverage(static_cast<std::size_t>(width) * height, 0.0f);
    bool ok =
        FT_New_Face(library, fontPath.c_str(), 0, &face) == 0 && FT_Set_Pixel_Sizes(face, 0, pixels) == 0;
    if (ok) {
        // First the advance, to centre the line; then the glyphs.
        long advance = 0;
        for (char c : text) {
            ok = ok && FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_DEFAULT) == 0;
            advance += ok ? face->glyph->advance.x : 0;
        }
        long const ascender = face->size->metrics.ascender >> 6;
        long const descender = face->size->metrics.descender >> 6;
        long penX = (static_cast<long>(width) - (advance >> 6)) / 2;
        long const baseline = (static_cast<long>(height) + ascender + descender) / 2;
        for (char c : text) {
            if (!ok || FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER) != 0) {
                ok = false;
                break;
            }
            FT_Bitmap const& bitmap = face->glyph->bitmap;
            long const left = penX + face->glyph->bitmap_left;
            long const top = baseline - face->glyph->bitmap_top;
            for (unsigned row = 0; row < bitmap.rows; ++row) {
                for (unsigned column = 0; column < bitmap.width; ++column) {
                    long const x = left + column;
                    long const y = top + row;
                    if (x < 0 || y < 0 || x >= long(width) || y >= long(height)) {
                        continue;
                    }
                    float& cell = coverage[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)];
                    cell = std::max(cell, bitmap.buffer[row * bitmap.pitch + column] / 255.0f);
                }
            }
            penX += face->glyph->advance.x >> 6;
        }
    }
    if (face != nullptr) {
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    if (!ok) {
        return {};
    }
    std::vector<Rgba> pixelsOut(coverage.size());
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            float halo = 0.0f;
            for (int j = -1; j <= 1; ++j) {
                for (int i = -1; i <= 1; ++i) {
                    long const u = long(x) + i;
                    long const v = long(y) + j;
                    if (u >= 0 && v >= 0 && u < long(width) && v < long(height)) {
                        halo = std::max(halo, coverage[static_cast<std::size_t>(v) * width + std::size_t(u)]);
                    }
                }
            }
            // Ink over the halo, both straight alpha.
            float const ink = coverage[static_cast<std::size_t>(y) * width + x];
            float const alpha = ink + halo * (1.0f - ink);
            float const shade = alpha > 0.0f ? (52.0f * ink + 255.0f * halo * (1.0f - ink)) / alpha : 255.0f;
            auto const s = static_cast<std::uint8_t>(std::lround(shade));
            pixelsOut[static_cast<std::size_t>(y) * width + x] = {
                s, s, s, static_cast<std::uint8_t>(std::lround(alpha * 255.0f))};
        }
    }
    return pixelsOut;
}

// Panorama direction arrows for quads 16 x 10 units, drawn 64 x 40 and
// written 64 x 64, stretched: OpenGL ES 2 takes a texture of power-of-two
// sides without a warning, and the quad's texture coordinates span the whole
// image, so the picture on the quad is the 16:10 drawing. Each direction and
// state has its own flat colour, so that a frame read back tells which image
// is drawn; pressed ones are lighter and of the next hue.
struct ArrowImage {
    const char* direction;  // file name part
    const char* letters;    // drawn under the arrow; empty for none
    Rgba normal;
    Rgba pressed;
};
constexpr unsigned kArrowWidth = 64;
constexpr unsigned kArrowDrawnHeight = 40;
constexpr unsigned kArrowHeight = 64;
constexpr ArrowImage kArrows[] = {
    {"n", "N", {214, 54, 54, 255}, {255, 128, 104, 255}},
    {"ne", "NE", {214, 150, 54, 255}, {255, 212, 104, 255}},
    {"e", "E", {166, 200, 40, 255}, {200, 255, 96, 255}},
    {"se", "SE", {54, 180, 70, 255}, {104, 255, 150, 255}},
    {"s", "S", {40, 170, 180, 255}, {96, 230, 255, 255}},
    {"sw", "SW", {54, 96, 214, 255}, {120, 150, 255, 255}},
    {"w", "W", {130, 60, 200, 255}, {190, 120, 255, 255}},
    {"nw", "NW", {200, 50, 150, 255}, {255, 110, 210, 255}},
    {"empty", "", {110, 110, 110, 110}, {200, 200, 200, 150}},
};

// 3 x 5 capitals for the compass letters, a row a byte, bit 2 the left
// column.
bool letterCovers(char letter, int column, int row) {
    static constexpr std::uint8_t kN[5] = {5, 7, 7, 5, 5};
    static constexpr std::uint8_t kE[5] = {7, 4, 6, 4, 7};
    static constexpr std::uint8_t kS[5] = {7, 4, 7, 1, 7};
    static constexpr std::uint8_t kW[5] = {5, 5, 7, 7, 5};
    std::uint8_t const* rows = letter == 'N' ? kN : letter == 'E' ? kE : letter == 'S' ? kS : kW;
    return (rows[row] >> (2 - column) & 1) != 0;
}

// An arrow pointing to the top of the image with its letters under it in
// white; "empty" is a faint ring in its colour.
Shape arrow(ArrowImage const& image, Rgba fill) {
    return [image, fill](float x, float y) -> Rgba {
        std::string const letters = image.letters;
        if (letters.empty()) {
            float const r = std::hypot(x - 32.0f, y - 20.0f);
            return r >= 12.0f && r <= 17.0f ? fill : kClear;
        }
        // Letters: 3 x 5 cells of 2 pixels, one cell apart, centred, rows 29 .. 39.
        float const width = (4.0f * float(letters.size()) - 1.0f) * 2.0f;
        float const left = 32.0f - width / 2.0f;
        if (y >= 29.0f && y < 39.0f && x >= left && x < left + width) {
            int const column = static_cast<int>((x - left) / 2.0f);
            int const row = static_cast<int>((y - 29.0f) / 2.0f);
            if (column % 4 != 3 && letterCovers(letters[std::size_t(column / 4)], column % 4, row)) {
                return {255, 255, 255, 255};
            }
        }
        // Head: tip (32, 1), base corners (8, 19) and (56, 19); shaft 22 .. 42 wide down to 27.
        bool const head = y >= 1.0f && y <= 19.0f && std::fabs(x - 32.0f) <= (y - 1.0f) * 24.0f / 18.0f;
        bool const shaft = y > 19.0f && y <= 27.0f && x >= 22.0f && x <= 42.0f;
        return head || shaft ? fill : kClear;
    };
}

// The search pin: a red drop with a white hole, its tip at the bottom
// centre.
Rgba pin(float x, float y) {
    float const dx = x - 24.0f;
    float const dy = y - 22.0f;
    float const r = std::sqrt(dx * dx + dy * dy);
    if (r <= 7.0f) {
        return {255, 255, 255, 255};
    }
    if (r <= 20.0f) {
        return {226, 48, 48, 255};
    }
    // The two sides run from the circle's tangent points to the tip (24, 63).
    if (y > 22.0f && y <= 63.0f && std::fabs(dx) <= 20.0f * (63.0f - y) / 41.0f) {
        return {226, 48, 48, 255};
    }
    return kClear;
}

// The sample map's POI icons side by side, 20 x 20 each: a place is a dark
// red dot in a white ring, an antiquity a brown diamond with a light core.
Rgba poiIcons(float x, float y) {
    if (x < 20.0f) {
        float const r = std::sqrt((x - 10.0f) * (x - 10.0f) + (y - 10.0f) * (y - 10.0f));
        if (r <= 5.5f) {
            return {176, 32, 40, 255};
        }
        return r <= 8.5f ? Rgba{255, 255, 255, 255} : kClear;
    }
    float const d = std::fabs(x - 30.0f) + std::fabs(y - 10.0f);
    if (d <= 3.5f) {
        return {240, 220, 190, 255};
    }
    return d <= 8.5f ? Rgba{120, 66, 30, 255} : kClear;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: varmo_assetgen <asset root> <wordmark font>\n");
        return 2;
    }
    std::filesystem::path const root(argv[1]);
    std::filesystem::path const gui = root / "svc/images/gui/bitmap";
    bool ok = writePng(root / "svc/images/grid_32x32.png", 32, 32, grid);
    ok = writePng(root / "svc/images/building.png", 64, 64, building) && ok;
    ok = writePng(gui / "map_ico_compass.png", 48, 48, supersampled(compass)) && ok;
    ok = writePng(gui / "scalebar_body.png", 8, 8, scaleBarBody) && ok;
    ok = writePng(gui / "scalebar_left.png", 4, 8,
                  [](unsigned x, unsigned y) { return scaleBarCap(x, y, 1); }) &&
         ok;
    ok = writePng(gui / "scalebar_right.png", 4, 8,
                  [](unsigned x, unsigned y) { return scaleBarCap(x, y, 2); }) &&
         ok;
    // The drawing's rows, stretched to the written height.
    auto stretched = [](Shape shape) -> Shape {
        return [shape = std::move(shape)](float x, float y) {
            return shape(x, y * float(kArrowDrawnHeight) / float(kArrowHeight));
        };
    };
    for (auto const& image : kArrows) {
        std::string const name = std::string("svc/wayscope/wayscope_direction_") + image.direction;
        ok = writePng(root / (name + ".png"), kArrowWidth, kArrowHeight,
                      supersampled(stretched(arrow(image, image.normal)))) &&
             ok;
        ok = writePng(root / (name + "_pressed.png"), kArrowWidth, kArrowHeight,
                      supersampled(stretched(arrow(image, image.pressed)))) &&
             ok;
    }
    ok = writePng(root / "svc/images/symbols/wayscope_search_ico_pin_map.png", 48, 64, supersampled(pin)) &&
         ok;
    ok = writePng(root / "svc/images/symbols/poi_icons.png", 40, 20, supersampled(poiIcons)) && ok;
    auto const logo = wordmark(argv[2], "varmo", 96, 32, 24);
    if (logo.empty()) {
        std::fprintf(stderr, "assetgen: cannot set the wordmark in %s\n", argv[2]);
        ok = false;
    } else {
        ok = writePng(root / "svc/images/ci.png", 96, 32,
                      [&logo](unsigned x, unsigned y) { return logo[y * 96 + x]; }) &&
             ok;
    }
    return ok ? 0 : 1;
}
