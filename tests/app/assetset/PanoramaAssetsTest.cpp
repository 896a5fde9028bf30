// The panorama view's asset set on a real device on Mesa: the technique
// "pano" built as the panorama readers build it, the sphere shader drawing a
// coarse sphere of the sample picture around the camera, and the images a
// panorama view reads (arrows, pin, default depth map) through the asset
// manager and the engine's PNG decoder.

#include <GLES2/gl2.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "app/config/ConfigTestSupport.h"
#include "fixtures/PanoramaSample.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/buffer/VertexSemantic.h"
#include "varmo/graphics/gles/GraphicsCommands.h"
#include "varmo/graphics/gles/PassBase.h"
#include "varmo/graphics/gles/ShaderProgram.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/material/MaterialType.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/graphics/texture/TextureLayer.h"
#include "varmo/image/ImageData.h"

namespace {

using namespace varmo::graphics;
using namespace varmo::graphics::effect;
using Matrix4d = varmo::test::graphics::Matrix4d;
using varmo::test::gles::Rgba;

constexpr double kPi = std::numbers::pi;

// Each pass of "pano": where it sits, its shaders, the layout it draws and
// the uniforms its program reads with their types.
struct PanoPassRow {
    // The table's key: the test looks each pass up in the technique by this name, and drawPano
    // uses "sphere" the same way.
    const char* name;
    std::int32_t z;
    const char* vp;
    const char* fp;
    // The program's active attributes must all be found in this layout, because the mesh drawn by
    // the pass supplies nothing else.
    std::shared_ptr<buffer::VertexComponent const> layout;
    // The comparison is exact in both names and types. An empty map means the uniforms of this
    // pass are not compared at all, as for the sprite row.
    std::map<std::string, GLenum> uniforms;
};

std::vector<PanoPassRow> panoPassTable() {
    std::map<std::string, GLenum> const textured = {
        {"u_mvp", GL_FLOAT_MAT4}, {"u_diffuse_texture", GL_SAMPLER_2D}, {"u_diffuse_color", GL_FLOAT_VEC4}};
    // The sphere program reads the same three uniforms as the textured one plus its distance, so
    // the row starts from a copy and adds one entry.
    auto sphere = textured;
    sphere["u_distance_max"] = GL_FLOAT;
    return {
        {"sphere", 100, "sphere/sphere_vs", "sphere/sphere_fs", buffer::VertexComponentPreset::GetPTD(),
         sphere},
        {"shape", 200, "textured/textured_vs", "textured/textured_fs", buffer::VertexComponentPreset::GetPT(),
         textured},
        {"sprite", 300, "sprite/sprite_vs", "sprite/sprite_fs", buffer::VertexComponentPreset::GetP4N4(), {}},
    };
}

// Fixture for drawing through the "pano" technique. A test puts meshes into view_ under a layer
// name, then calls drawPano, which builds the technique, names the layers its sphere pass
// collects, renders and reads the frame back. The matrices from cameraAt go into the meshes, so
// the camera is fixed when a mesh is made, not when it is drawn.
class PanoramaAssets : public varmo::test::config::ConfigEffectFixture {
protected:
    std::shared_ptr<EffectTechnique> build() {
        // The last argument selects the panorama way of reading: every operation lands in render
        // pass 0, which is why the tests look at getOperations(0).
        return varmo::test::config::buildTechnique(view_.get(), *assets_, "pano", true);
    }

    // Turns a tightly packed picture of three bytes per pixel into an RGBA texture. Alpha is 255
    // throughout, so any transparency on screen comes from the material and not from the picture.
    std::shared_ptr<texture::ITexture> texture(varmo::fixtures::Image const& rgb) {
        auto image = std::make_shared<varmo::image::ImageData>(rgb.width, rgb.height,
                                                               varmo::image::PixelFormat::RGBA8888);
        for (std::uint32_t y = 0; y < rgb.height; ++y) {
            // Destination rows are stepped by the image's own line length, while the source offset
            // assumes rows of exactly width * 3 bytes: in a picture 2 wide, pixel (1, 1) starts at
            // byte (1 * 2 + 1) * 3 = 9.
            unsigned char* row = image->getBuffer() + std::size_t(y) * image->getLineByteLength();
            for (std::uint32_t x = 0; x < rgb.width; ++x) {
                auto const* p = &rgb.pixels[(std::size_t(y) * rgb.width + x) * 3];
                row[x * 4] = p[0];
                row[x * 4 + 1] = p[1];
                row[x * 4 + 2] = p[2];
                row[x * 4 + 3] = 255;
            }
        }
        // Nearest filtering keeps the flat sector colours unmixed, so a pixel can be compared with
        // one exact colour. Clamping stops the picture's left and right edges from bleeding into
        // each other.
        auto result = device_->createTexture2D(
            int(rgb.width), int(rgb.height), varmo::image::PixelFormat::RGBA8888, SamplerFilterType::Nearest,
            SamplerFilterType::Nearest, SamplerWrapType::ClampToEdge, SamplerWrapType::ClampToEdge, false,
            true, false);
        result->upload(image);
        return result;
    }

    // A patch of the unit sphere in the layout PTD: polar angle from phi0 to
    // phi1 (0 at +Z) in `bands`, azimuth from theta0 to theta1 (0 along +Y,
    // pi/2 along +X) in `columns`, a_uv running 0 .. 1 over the patch, every
    // position x = -sin(theta + pi) sin(phi), y = -cos(theta + pi) sin(phi),
    // z = cos(phi); drawn at `radius`, seen through `mvp`.
    std::shared_ptr<renderable::RenderableCustomMesh> spherePatch(double phi0, double phi1, int bands,
                                                                  double theta0, double theta1, int columns,
                                                                  Matrix4d const& mvp, float radius) {
        std::vector<float> vertices;
        // Both loops include their upper bound, giving (bands + 1) * (columns + 1) vertices; the
        // preview's 32 by 64 cells need 33 * 65 = 2145. On a full circle the first and last
        // columns share positions but have u = 0 and u = 1, so the last cell does not run the
        // whole picture backwards.
        for (int i = 0; i <= bands; ++i) {
            for (int j = 0; j <= columns; ++j) {
                float const v = float(i) / float(bands);
                float const u = float(j) / float(columns);
                float const phi = float(phi0 + (phi1 - phi0) * v);
                // The half turn works with the minus signs below to put azimuth 0 on +Y: there
                // theta is pi, and at phi = pi/2 the vertex is (-sin pi, -cos pi, 0) = (0, 1, 0).
                // Azimuth pi/2 gives 3pi/2 and so (1, 0, 0).
                float const theta = float(theta0 + (theta1 - theta0) * u) + float(kPi);
                // Seven floats per vertex, in the order the PTD layout expects: the position, then
                // the pair u, v written twice. Adding or dropping a value here would shift every
                // later vertex.
                vertices.insert(vertices.end(),
                                {-std::sin(theta) * std::sin(phi), -std::cos(theta) * std::sin(phi),
                                 std::cos(phi), u, v, u, v});
            }
        }
        std::vector<std::uint16_t> indices;
        // Vertices lie row by row, so one band down is columns + 1 further on: with 64 columns,
        // at(1, 0) is 65. Indices are 16 bits wide, so a patch must not have more than 65536
        // vertices.
        auto at = [columns](int i, int j) { return static_cast<std::uint16_t>(i * (columns + 1) + j); };
        for (int i = 0; i < bands; ++i) {
            for (int j = 1; j <= columns; ++j) {
                // Two triangles per cell, sharing the diagonal from at(i + 1, j - 1) to at(i, j).
                // At the +Z pole the whole first row falls on one point, so the first triangle of
                // each cell there has no area and the second alone fills it. The winding has no
                // effect on the result, since the sphere pass does not cull.
                indices.insert(indices.end(), {at(i, j - 1), at(i + 1, j - 1), at(i, j), at(i, j),
                                               at(i + 1, j - 1), at(i + 1, j)});
            }
        }
        auto patch = mesh(buffer::VertexComponentPreset::GetPTD(), vertices, indices, mvp);
        // The vertices stay on the unit sphere; the radius reaches the shader in the first
        // component of this parameter, so one mesh shape serves every distance.
        patch->setParameter(EffectParameterType::DistanceMax, {radius, 0.0f, 0.0f, 0.0f});
        return patch;
    }

    // The camera at the centre looking level towards `bearing` (0 along +Y,
    // pi/2 along +X), up +Z, a 90° square view from 1.0 to 2000.
    static Matrix4d cameraAt(double bearing) {
        // The rows of the rotation are right, up and back, stored at index 4 * column + row. At
        // bearing 0 they are (1, 0, 0), (0, 0, 1) and (0, -1, 0), so the view looks along +Y with
        // +X to the right. There is no translation because the camera sits at the sphere's centre.
        Matrix4d view = Matrix4d::Identity();
        double const right[3] = {std::cos(bearing), -std::sin(bearing), 0.0};
        double const up[3] = {0.0, 0.0, 1.0};
        double const back[3] = {-std::sin(bearing), -std::cos(bearing), 0.0};
        for (int c = 0; c < 3; ++c) {
            view.m[4 * c] = right[c];
            view.m[4 * c + 1] = up[c];
            view.m[4 * c + 2] = back[c];
        }
        // The focal factor is 1 / tan(45°) = 1, so the edges of the frame lie 45° from the view
        // axis.
        double const n = 1.0, f = 2000.0, focal = 1.0 / std::tan(kPi / 4.0);
        Matrix4d projection = Matrix4d::Zero();
        projection.m[0] = focal;
        projection.m[5] = focal;
        // Together with the 2fn / (n - f) term, this maps distance 1 to depth -1 and distance 2000
        // to depth +1 after the division by w, which the -1 below sets to the distance in front of
        // the camera. Anything nearer than 1 or beyond 2000 is clipped.
        projection.m[10] = (f + n) / (n - f);
        projection.m[11] = -1.0;
        projection.m[14] = 2.0 * f * n / (n - f);
        // The view must be applied first, so it stands on the right.
        return projection * view;
    }

    // The preview of the sample panorama around the camera: a coarse sphere
    // of 32 bands and 64 columns, alpha 1 as the preview layer gives it.
    std::shared_ptr<renderable::RenderableCustomMesh> preview(Matrix4d const& mvp, float radius) {
        auto sphere = spherePatch(0.0, kPi, 32, 0.0, 2.0 * kPi, 64, mvp, radius);
        // Only alpha matters to the expected result: red, green and blue are zero here, yet the
        // tests look for the picture's own colours.
        sphere->getMaterial()->setParameter(material::MaterialType::DiffuseColor, {0.0f, 0.0f, 0.0f, 1.0f});
        sphere->getMaterial()->addTexture(
            texture::TextureLayer::Diffuse,
            texture(varmo::fixtures::panoramaPicture(varmo::fixtures::kPanoramaPreviewWidth,
                                                     varmo::fixtures::kPanoramaPreviewHeight)));
        return sphere;
    }

    // Meshes have to be in view_ before this call. A fresh technique is built for each frame and
    // released after it, so no pass or layer setting carries over from one case to the next.
    std::shared_ptr<varmo::image::ImageData> drawPano(std::string const& label) {
        auto technique = build();
        // The names must match those given to addRenderable. The pass neither tests nor writes
        // depth, so whatever is drawn later covers what came before; the tile has the higher
        // number and is expected on top of the preview.
        technique->getPasses("sphere").front()->addLayerInfo({"preview", 100});
        technique->getPasses("sphere").front()->addLayerInfo({"tile", 110});
        technique->render(false);
        // The pixels are read back while the technique still exists; release comes last.
        auto frame = readFrame(label);
        technique->release();
        return frame;
    }
};

Rgba sectorColour(int sector) {
    // The colours are packed as 0xRRGGBB, and the shift binds tighter than the mask: 0x336699
    // gives 51, 102, 153. The sector must be a valid index of the sample site's table.
    std::uint32_t const c = varmo::fixtures::panoramaSampleSite().sectorColours[std::size_t(sector)];
    return {int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF), 255};
}

::testing::AssertionResult close(Rgba actual, Rgba expected, int tolerance = 3) {
    for (int c = 0; c < 4; ++c) {
        // Channels are judged one by one, alpha included. With the default tolerance, 103 passes
        // against 100 and 104 does not.
        if (std::abs(actual[c] - expected[c]) > tolerance) {
            return ::testing::AssertionFailure()
                   << "(" << actual[0] << ", " << actual[1] << ", " << actual[2] << ", " << actual[3]
                   << ") is not (" << expected[0] << ", " << expected[1] << ", " << expected[2] << ", "
                   << expected[3] << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_F(PanoramaAssets, TechniqueHoldsOneRenderPassOfLinkedSphereShapeAndSpritePasses) {
    auto technique = build();
    ASSERT_EQ(technique->getRenderPassCount(), 1u);
    auto const rows = panoPassTable();
    auto const& operations = technique->getOperations(0);
    // One clear command comes ahead of the three passes, so four operations are expected. This is
    // an ASSERT because front() below needs a list that is not empty.
    ASSERT_EQ(operations.size(), rows.size() + 1);
    auto const clear = std::dynamic_pointer_cast<ClearAllBufferCommand>(operations.front());
    ASSERT_NE(clear, nullptr);
    EXPECT_FLOAT_EQ(clear->getDepth(), 1.0f);
    EXPECT_EQ(clear->getStencil(), 0u);

    // The handle registered as "default" serves as a marker: a pass whose vertex shader has the
    // same handle is not using the shader its row names.
    unsigned const builtInVertex = device_->getVertexShaders().at("default");
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        auto const& passes = technique->getPasses(row.name);
        ASSERT_EQ(passes.size(), 1u);
        // The getters used below belong to PassBase. The reference cast throws if a pass is of
        // another kind, which also fails the test.
        auto const& pass = dynamic_cast<PassBase const&>(*passes.front());
        EXPECT_EQ(pass.getZOrder(), row.z);
        EXPECT_EQ(pass.getCulling(), CullFaceType::CullNone);
        EXPECT_EQ(pass.getDepthTest().compareMode, CompareMode::Always);
        EXPECT_FALSE(pass.getDepthTest().depthWrite);
        EXPECT_EQ(pass.getBlendState().sourceFactor, BlendFactor::SourceAlpha);
        EXPECT_EQ(pass.getBlendState().destinationFactor, BlendFactor::OneMinusSourceAlpha);
        ASSERT_NE(pass.getProgram(), nullptr);
        unsigned const program = pass.getProgram()->getHandle();
        // Starting from GL_FALSE makes the check fail even when the query itself is rejected and
        // writes nothing.
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE);
        // at() throws if the named shader was never registered, so this line checks both that it
        // is present and that it differs from the built-in one.
        EXPECT_NE(device_->getVertexShaders().at(row.vp), builtInVertex);
        EXPECT_NE(device_->getFragmentShaders().count(row.fp), 0u);

        int active = 0;
        EXPECT_EQ(varmo::test::gles::attributesOutsideLayout(program, *row.layout, &active),
                  std::vector<std::string>{});
        // An empty list of stray attributes would also result from a program with no attributes,
        // so at least one active attribute is required as well.
        EXPECT_GT(active, 0);
        if (row.uniforms.empty()) {
            continue;
        }
        std::map<std::string, GLenum> uniforms;
        GLint count = 0;
        // GL lists only uniforms the linked program really uses. One that is declared but never
        // contributes is absent here, and then differs from the table just like an unexpected one.
        glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
        for (GLint i = 0; i < count; ++i) {
            char name[128];
            GLint size = 0;
            GLenum type = 0;
            glGetActiveUniform(program, static_cast<GLuint>(i), sizeof(name), nullptr, &size, &type, name);
            uniforms[name] = type;
        }
        EXPECT_EQ(uniforms, row.uniforms);
    }
    technique->release();
}

// The expected colours fit eight sectors of 45°, each centred on its bearing. Turned to 90°, the
// middle shows sector 2; 35° to the right is 125°, inside sector 3 (112.5° to 157.5°), and 34° to
// the left is 56°, inside sector 1.
TEST_F(PanoramaAssets, SphereShowsTheSectorItFacesAndATileOnlyWhereItHasAnImage) {
    using varmo::test::gles::pixelAt;
    // Row 26 is a little above the horizon, clear of the drawn bearings;
    // column 40 looks 14° right of the view axis, 54 35° right, 10 34° left.
    struct Case {
        const char* what;
        double bearing;
        float radius;
        float tileAlpha;  // < 0: no tile
        // Each entry pairs a column and a row, counted from the top left, with the colour expected
        // there.
        std::vector<std::pair<std::array<int, 2>, Rgba>> pixels;
    } const cases[] = {
        {"looking along +Y",
         0.0,
         300.0f,
         -1.0f,
         {{{32, 26}, sectorColour(0)},
          {{40, 26}, sectorColour(0)},
          {{54, 26}, sectorColour(1)},
          {{10, 26}, sectorColour(7)}}},
        {"turned to +X",
         kPi / 2.0,
         300.0f,
         -1.0f,
         {{{32, 26}, sectorColour(2)}, {{54, 26}, sectorColour(3)}, {{10, 26}, sectorColour(1)}}},
        {"a tile without an image lets the preview show",
         0.0,
         300.0f,
         0.0f,
         {{{40, 26}, sectorColour(0)}, {{20, 26}, sectorColour(0)}}},
        {"a tile with an image covers the preview",
         0.0,
         300.0f,
         1.0f,
         {{{40, 26}, {255, 0, 255, 255}}, {{20, 26}, sectorColour(0)}}},
        // At the unit radius the sphere sits on the near plane: off the view
        // axis it is cut away and the clear shows.
        {"unit radius is clipped", 0.0, 1.0f, -1.0f, {{{1, 1}, {0, 0, 0, 255}}}},
        {"radius 300 is not", 0.0, 300.0f, -1.0f, {{{1, 1}, sectorColour(7)}, {{62, 1}, sectorColour(1)}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // The view lives through all the cases, so the meshes of the previous one must go or they
        // would be drawn again.
        view_->collectors.clear();
        Matrix4d const mvp = cameraAt(c.bearing);
        view_->addRenderable("preview", preview(mvp, c.radius));
        if (c.tileAlpha >= 0.0f) {
            // Level-1 tile of the row just above the horizon and the column
            // from 0° to 45°, its image flat magenta.
            auto tile = spherePatch(kPi / 4.0, kPi / 2.0, 8, 0.0, kPi / 4.0, 8, mvp, c.radius);
            // The magenta picture is attached in both tile cases and alpha alone tells them apart.
            // With source-alpha blending, 0 leaves the preview's colour untouched and 1 replaces
            // it. Column 20 looks left of the axis, outside the tile's 0° to 45°, so it keeps the
            // preview's colour even at alpha 1.
            tile->getMaterial()->setParameter(material::MaterialType::DiffuseColor,
                                              {0.0f, 0.0f, 0.0f, c.tileAlpha});
            // Two by two pixels of three bytes make the 12 bytes; the loop sets red and blue and
            // leaves green at zero.
            varmo::fixtures::Image magenta{2, 2, 3, varmo::fixtures::Bytes(12)};
            for (std::size_t i = 0; i < 12; i += 3) {
                magenta.pixels[i] = 255;
                magenta.pixels[i + 2] = 255;
            }
            tile->getMaterial()->addTexture(texture::TextureLayer::Diffuse, texture(magenta));
            view_->addRenderable("tile", tile);
        }
        auto const frame = drawPano("sphere");
        for (auto const& [at, expected] : c.pixels) {
            EXPECT_TRUE(close(pixelAt(*frame, at[0], at[1]), expected)) << at[0] << ", " << at[1];
        }
    }
}

TEST_F(PanoramaAssets, SphereAtItsDistanceCoversEveryPixel) {
    // A bearing of 0.7 is about 40°, so the frame spans roughly -5° to 85° and takes in the seam
    // of the sphere at azimuth 0.
    view_->addRenderable("preview", preview(cameraAt(0.7), 300.0f));
    auto const frame = drawPano("cover");
    for (int y = 0; y < kHeight; ++y) {
        // The horizon line is black: skip its rows.
        if (y >= 30 && y <= 33) {
            continue;
        }
        for (int x = 0; x < kWidth; ++x) {
            auto const p = varmo::test::gles::pixelAt(*frame, x, y);
            // The clear colour is black and sums to 0, so a hole in the sphere falls below the
            // limit. The ASSERT stops at the first such pixel instead of reporting thousands.
            ASSERT_GT(p[0] + p[1] + p[2], 60) << x << ", " << y;
        }
    }
}

// The most frequent opaque-enough colour of an image.
std::uint32_t dominantColour(varmo::image::ImageData const& image) {
    // Counts pixels by colour packed as 0xRRGGBB. The image must have four bytes per pixel, which
    // the caller asserts beforehand.
    std::map<std::uint32_t, int> counts;
    for (unsigned y = 0; y < image.getHeight(); ++y) {
        for (unsigned x = 0; x < image.getWidth(); ++x) {
            auto const* p = image.getConstBuffer() + std::size_t(y) * image.getLineByteLength() + x * 4;
            if (p[3] >= 64) {
                ++counts[std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]];
            }
        }
    }
    // An image with no pixel of alpha 64 or more yields 0, the same value as one that is mostly
    // black.
    std::uint32_t best = 0;
    int bestCount = 0;
    for (auto const& [colour, count] : counts) {
        // The map runs through colours in ascending order and the comparison is strict, so on a
        // tie the smallest value wins and the result is repeatable.
        if (count > bestCount) {
            best = colour;
            bestCount = count;
        }
    }
    return best;
}

TEST_F(PanoramaAssets, ArrowsPinAndDefaultDepthMapDecodeAtTheirSizes) {
    std::set<std::uint32_t> colours;
    int arrows = 0;
    for (std::string const direction : {"n", "ne", "e", "se", "s", "sw", "w", "nw", "empty"}) {
        for (std::string const state : {"", "_pressed"}) {
            std::string const path = "svc/wayscope/wayscope_direction_" + direction + state + ".png";
            SCOPED_TRACE(path);
            auto const image = assets_->getImageDataResource(path, false);
            ASSERT_NE(image, nullptr);
            // A load can fail as a null pointer or as the manager's null-data object, so both are
            // ruled out before the image is read.
            ASSERT_FALSE(assets_->isNullData(image));
            EXPECT_EQ(image->getWidth(), 64u);
            EXPECT_EQ(image->getHeight(), 64u);
            ASSERT_EQ(image->getPixelFormat(), varmo::image::PixelFormat::RGBA8888);
            colours.insert(dominantColour(*image));
            ++arrows;
        }
    }
    EXPECT_EQ(arrows, 18);
    // The set drops duplicates. Eighteen files from nine directions and two states must leave
    // eighteen colours, so two names that deliver the same picture are noticed.
    EXPECT_EQ(colours.size(), 18u) << "two arrows share their dominant colour";

    auto const pin =
        assets_->getImageDataResource("svc/images/symbols/wayscope_search_ico_pin_map.png", false);
    ASSERT_NE(pin, nullptr);
    ASSERT_FALSE(assets_->isNullData(pin));
    EXPECT_EQ(pin->getWidth(), 48u);
    EXPECT_EQ(pin->getHeight(), 64u);

    auto const depth = assets_->getImageDataResource("svc/wayscope/depthmap_default.png", false);
    ASSERT_NE(depth, nullptr);
    ASSERT_FALSE(assets_->isNullData(depth));
    ASSERT_EQ(depth->getWidth(), 512u);
    ASSERT_EQ(depth->getHeight(), 256u);
    // RGB, rows of exactly 3 x 512 bytes: the byte offsets the depth look-ups
    // compute hold.
    EXPECT_EQ(depth->getPixelSize(), 3u);
    EXPECT_EQ(depth->getLineByteLength(), 3u * 512u);
    // The header: ten 24-bit big-endian values from the start of the last row.
    auto const* last = depth->getConstBuffer() + std::size_t(255) * depth->getLineByteLength();
    // Each value takes three bytes, highest first: value(8) reads bytes 24 to 26 of the row, and
    // 00 01 2C gives 300.
    auto value = [last](int index) {
        return unsigned(last[3 * index]) << 16 | unsigned(last[3 * index + 1]) << 8 |
               unsigned(last[3 * index + 2]);
    };
    EXPECT_EQ(value(4), 128u);
    EXPECT_EQ(value(5), 12u);
    EXPECT_EQ(value(6), 4u);
    EXPECT_EQ(value(8), 300u);
}

}  // namespace
