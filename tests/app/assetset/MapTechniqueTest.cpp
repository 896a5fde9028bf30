// The map technique built from the assembled description files by the view
// reader on a real device on Mesa: its passes, z-orders, render states and
// linked programs against a table, each program's attributes against the
// vertex layout its pass draws, the raster and label passes drawing like the
// passes their shaders were checked with, and the two-pass effects (the dim
// screen with its stencil and cover, routes with their patterns) drawing.

#include <GLES2/gl2.h>

#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/config/ConfigTestSupport.h"
#include "graphics/gles/DfMeshSupport.h"
#include "graphics/metal/MetalEngineHarness.h"
#include "graphics/metal/MetalMapShaderSupport.h"
#include "varmo/app/config/builder/RenderingInfoMaker.h"
#include "varmo/app/config/reader/JsonTypeReaderToMetalMapViewResult.h"
#include "varmo/app/config/reader/JsonTypeReaderToViewResult.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/geometry/factory/GeometryFactory.h"
#include "varmo/geometry/serialization/PrimitiveData.h"
#include "varmo/geometry/style/PalletePerLevelStyles.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/graphics/buffer/VertexComponent.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/buffer/VertexSemantic.h"
#include "varmo/graphics/device/StencilState.h"
#include "varmo/graphics/gles/GraphicsCommands.h"
#include "varmo/graphics/gles/PassBase.h"
#include "varmo/graphics/gles/ShaderProgram.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/material/MaterialType.h"
#include "varmo/graphics/metal/MetalEffectTechnique.h"
#include "varmo/graphics/metal/MetalGraphicsCommands.h"
#include "varmo/graphics/metal/MetalPassBase.h"
#include "varmo/graphics/metal/MetalPipeline.h"
#include "varmo/graphics/metal/MetalShaderLibrary.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/graphics/texture/TextureLayer.h"
#include "varmo/image/ImageData.h"
#include "varmo/platform/metal/Metal.h"
#include "varmo/view/RenderView.h"
#include "varmo/view/factory/RenderViewFactory.h"

namespace {

using namespace varmo::graphics;
using namespace varmo::graphics::effect;
using varmo::graphics::factory::EffectFactory;
using varmo::image::Color;
using Layout = std::shared_ptr<buffer::VertexComponent const>;

using varmo::graphics::device::StencilState;

// The dim screen's stencil: the highlights set bit 0x80 where it is clear,
// the rectangle draws where it is clear and writes nothing.
StencilState const kHighlightStencil{true,
                                     128,
                                     CompareMode::NotEqual,
                                     128,
                                     128,
                                     StencilOperation::Keep,
                                     StencilOperation::Keep,
                                     StencilOperation::Replace};
// Read through mask 128, the reference 128 differs from the stored value only while bit 0x80 is
// clear: a stored 0 lets the rectangle draw, a stored 128 keeps it out. With Keep as each
// operation, drawing the rectangle leaves the highlight marks as they were.
StencilState const kDimRectangleStencil{true,
                                        0,
                                        CompareMode::NotEqual,
                                        128,
                                        128,
                                        StencilOperation::Keep,
                                        StencilOperation::Keep,
                                        StencilOperation::Keep};

// The naming table: each pass of the map technique, where it sits and how it
// draws. Two-pass effects list both passes under one name, in element order.
struct PassRow {
    // The key for getPasses. Rows that share a name must stand next to each other and in element
    // order, because the tests count elements by position and collect names by comparing only
    // neighbours.
    const char* name;
    // Decides the drawing order within the render pass, lower values first.
    std::int32_t z;
    // Shader names as the device registers them. The test looks up the handles under these names
    // and expects exactly those two shaders in the linked program.
    const char* vp;
    const char* fp;
    IEffectPass::DepthTest depth;
    // Chooses between the two blend states that blendOf gives.
    bool translucent;
    // The vertex layout the pass is fed with; an active attribute of the program outside it is a
    // failure.
    Layout layout;
    // Left empty for a pass that must have its stencil disabled.
    std::optional<StencilState> stencil = std::nullopt;
};

// The expected state of the map technique in one place, used by the OpenGL ES test and, for its
// names, by the Metal one. Its 15 rows stand in ascending z-order, with the elements of a two-pass
// effect side by side.
std::vector<PassRow> passTable() {
    // Always passes and never writes depth, so among these passes the z-order alone decides what
    // covers what. Only the buildings use depth: they write it, and their outline is tested
    // against it with less-equal without writing.
    IEffectPass::DepthTest const flat{CompareMode::Always, false};
    auto const df = buffer::VertexComponentPreset::GetDFVertex();
    auto const label = buffer::VertexComponentPreset::GetP4Cb4();
    auto const pt = buffer::VertexComponentPreset::GetPT();
    return {
        {"raster", 100, "textured/textured_vs", "textured/textured_fs", flat, true, pt},
        {"vector", 200, "vector/df_vs", "vector/df_fs", flat, true, df},
        {"vector_overlay", 300, "vector/df_vs", "vector/df_fs", flat, true, df},
        {"building",
         1000,
         "building/building_vs",
         "building/building_fs",
         {CompareMode::LessEqual, true},
         false,
         buffer::VertexComponentPreset::GetVMVertex()},
        {"building_outline",
         1001,
         "building/building_outline_vs",
         "building/building_outline_fs",
         {CompareMode::LessEqual, false},
         false,
         buffer::VertexComponentPreset::GetVMOVertex()},
        {"route", 1500, "vector/df_vs", "vector/df_fs", flat, true, df},
        {"route", 1501, "textured/textured_vs", "textured/textured_fs", flat, true, pt},
        {"vector_route", 1600, "vector/df_vs", "vector/df_fs", flat, true, df},
        {"label_bg", 2500, "label/label_vs", "label/label_fs", flat, true, label},
        {"label", 3000, "label/label_vs", "label/label_fs", flat, true, label},
        {"label_fg", 3001, "label/label_vs", "label/label_fs", flat, true, label},
        {"vector_top", 4500, "vector/df_vs", "vector/df_fs", flat, true, df},
        {"sprite", 5000, "sprite/sprite_vs", "sprite/sprite_fs", flat, true,
         buffer::VertexComponentPreset::GetP4N4()},
        {"dim_screen", 999999, "vector/df_vs", "vector/df_fs", flat, true, df, kHighlightStencil},
        {"dim_screen", 1000000, "dim/dim_rect_vs", "dim/dim_rect_fs", flat, true,
         buffer::VertexComponentPreset::GetP4T(), kDimRectangleStencil},
    };
}

// Opens the view reader's technique maker to the tests.
class TechniqueReader : public varmo::app::config::reader::JsonTypeReaderToViewResult {
public:
    using JsonTypeReaderToViewResult::_makeTechniqueGL;
    using JsonTypeReaderToViewResult::JsonTypeReaderToViewResult;
};

// What the shader tests drew with: colour by source alpha, destination alpha
// kept by one over one minus source alpha; opaque passes replace.
IEffectPass::BlendState blendOf(bool translucent) {
    // For source alpha a the colour becomes source * a + destination * (1 - a). The alpha channel
    // uses One for the source instead, so over an opaque target it gives a + (1 - a) = 1 and the
    // frame stays opaque.
    if (translucent) {
        return {BlendFactor::SourceAlpha, BlendFactor::OneMinusSourceAlpha,
                BlendFactor::One,         BlendFactor::OneMinusSourceAlpha,
                BlendMode::Add,           BlendMode::Add};
    }
    // One and Zero make the source replace the destination, the same result as with blending off.
    return {BlendFactor::One,  BlendFactor::Zero, BlendFactor::One,
            BlendFactor::Zero, BlendMode::Add,    BlendMode::Add};
}

// Returns a set because GL does not promise an order for the attached shaders. Four places leave
// room for more than the expected vertex and fragment shader, so an extra one would show up in the
// comparison.
std::set<unsigned> attachedShaders(unsigned program) {
    GLuint shaders[4] = {};
    GLsizei count = 0;
    glGetAttachedShaders(program, 4, &count, shaders);
    // Only the first count entries were filled in; the zeros after them must not get into the set.
    return {shaders, shaders + count};
}

// Builds the technique and the small scenes the tests draw with it. A test adds renderables to the
// view under layer names, gets the technique from build(), binds a layer name to a pass with
// addLayerInfo, renders, and reads the frame back. The view, the device and the assets come from
// the base fixture, while textures and palettes that must outlast a helper call are kept in
// members here.
class MapTechniqueIntegration : public varmo::test::config::ConfigEffectFixture {
protected:
    // The map technique as the view reader makes it, given to the view.
    std::shared_ptr<EffectTechnique> build() {
        // The reader is needed only to make the technique and is released straight after.
        auto reader = std::make_shared<TechniqueReader>(view_.get(), "ViewManager_map");
        auto technique = std::dynamic_pointer_cast<EffectTechnique>(reader->_makeTechniqueGL("map"));
        reader->release();
        // The cast gives null when the reader made no technique of this class. The null is passed
        // on to the test instead of being used here.
        if (technique) {
            technique->setRenderer(view_.get());
        }
        return technique;
    }

    // The grid image of the assembled root, nearest and repeating.
    std::shared_ptr<texture::ITexture> gridTexture() {
        // Made on the first call and then shared by the quads of a test, so the image is decoded
        // and uploaded once.
        if (!grid_) {
            auto const image = assets_->getImageDataResource("svc/images/grid_32x32.png", false);
            grid_ = device_->createTexture2D(int(image->getWidth()), int(image->getHeight()),
                                             image->getPixelFormat(), SamplerFilterType::Nearest,
                                             SamplerFilterType::Nearest, SamplerWrapType::Repeat,
                                             SamplerWrapType::Repeat, false, true, false);
            grid_->upload(image);
        }
        return grid_;
    }

    // A quad of the grid texture over clip (x0, y0) - (x1, y1), its diffuse
    // colour's alpha `alpha`.
    std::shared_ptr<renderable::RenderableCustomMesh> gridQuad(float x0, float y0, float x1, float y1,
                                                               float alpha) {
        // Five floats a vertex: the position and the texture coordinates. The coordinates run to
        // 2, so the grid appears twice each way, which relies on the texture's repeating wrap
        // mode.
        float const vertices[] = {x0, y0, 0.0f, 0.0f, 0.0f, x1, y0, 0.0f, 2.0f, 0.0f,
                                  x1, y1, 0.0f, 2.0f, 2.0f, x0, y1, 0.0f, 0.0f, 2.0f};
        auto vb = device_->createVertexBuffer(buffer::VertexComponentPreset::GetPT(),
                                              BufferUsageType::StaticDraw, 4, true);
        // The buffer is sized from the vertex layout. Four vertices of five floats are 80 bytes,
        // the same as sizeof(vertices), so the array fills it exactly.
        auto bytes = std::make_shared<varmo::base::container::ByteArray>(vb->getByteLength());
        bytes->writeBuffer(vertices, sizeof(vertices));
        vb->upload(bytes, 0, 4);
        auto ib = device_->createIndexBuffer(DataType::UInt16, BufferUsageType::StaticDraw, 6, true);
        auto indexBytes = std::make_shared<varmo::base::container::ByteArray>(ib->getByteLength());
        // Two triangles, 0-1-2 and 0-2-3, that share the diagonal from the first corner to the
        // third.
        for (std::uint16_t i : {0, 1, 2, 0, 2, 3}) {
            indexBytes->writeUint16(i);
        }
        ib->upload(indexBytes, 0, 6);
        auto quad = std::make_shared<renderable::RenderableCustomMesh>(
            std::make_shared<varmo::test::graphics::Matrix4d>(varmo::test::graphics::Matrix4d::Identity()),
            vb, ib);
        // The quad's transparency travels as a material parameter, not in its vertices, so one
        // vertex layout serves both the opaque and the half-transparent quad.
        quad->getMaterial()->setParameter(material::MaterialType::DiffuseColor, {1.0f, 1.0f, 1.0f, alpha});
        quad->getMaterial()->addTexture(texture::TextureLayer::Diffuse, gridTexture());
        return quad;
    }

    // A label quad over screen pixels (x0, y0) - (x1, y1), y downwards, of a
    // 2 x 2 page of opaque red, its alpha byte `alpha`.
    std::shared_ptr<renderable::RenderableCustomMesh> labelQuad(float x0, float y0, float x1, float y1,
                                                                std::uint8_t alpha) {
        // The page is made once and shared, as the grid is; the alpha of a label lies in its
        // vertices and so needs no page of its own.
        if (!page_) {
            auto image =
                std::make_shared<varmo::image::ImageData>(2u, 2u, varmo::image::PixelFormat::RGBA8888);
            image->fillColor(Color(0xFF0000FFu));
            page_ = device_->createTexture2D(2, 2, varmo::image::PixelFormat::RGBA8888,
                                             SamplerFilterType::Nearest, SamplerFilterType::Nearest,
                                             SamplerWrapType::ClampToEdge, SamplerWrapType::ClampToEdge,
                                             false, false, true);
            page_->upload(image);
        }
        struct Vertex {
            float position[4];
            std::uint8_t color[4];
        };
        // The array is copied into the buffer as raw bytes, so padding in the struct would shift
        // each vertex after the first. Four floats and four bytes must make exactly 20.
        static_assert(sizeof(Vertex) == 20);
        // Pixel coordinates fill the first two floats. The other two run from 0.25 to 0.75, the
        // centres of the two texels on each side of a 2 x 2 page, so nearest sampling stays inside
        // the page.
        Vertex const vertices[] = {{{x0, y1, 0.25f, 0.75f}, {0, 255, 255, alpha}},
                                   {{x0, y0, 0.25f, 0.25f}, {0, 255, 255, alpha}},
                                   {{x1, y0, 0.75f, 0.25f}, {0, 255, 255, alpha}},
                                   {{x1, y1, 0.75f, 0.75f}, {0, 255, 255, alpha}}};
        auto vb = device_->createVertexBuffer(buffer::VertexComponentPreset::GetP4Cb4(),
                                              BufferUsageType::StaticDraw, 4, true);
        auto bytes = std::make_shared<varmo::base::container::ByteArray>(vb->getByteLength());
        bytes->writeBuffer(vertices, sizeof(vertices));
        vb->upload(bytes, 0, 4);
        auto ib = device_->createIndexBuffer(DataType::UInt16, BufferUsageType::StaticDraw, 6, true);
        auto indexBytes = std::make_shared<varmo::base::container::ByteArray>(ib->getByteLength());
        for (std::uint16_t i : {0, 1, 2, 0, 2, 3}) {
            indexBytes->writeUint16(i);
        }
        ib->upload(indexBytes, 0, 6);
        auto quad = std::make_shared<renderable::RenderableCustomMesh>(
            std::make_shared<varmo::test::graphics::Matrix4d>(varmo::test::graphics::Matrix4d::Identity()),
            vb, ib);
        quad->getMaterial()->addTexture(texture::TextureLayer::Diffuse, page_);
        return quad;
    }

    // A one-colour 2 x 2 texture, nearest and clamped.
    std::shared_ptr<texture::ITexture> colorTexture(Color color) {
        // Makes a new texture on each call, unlike the grid and the page, because the colour
        // differs from caller to caller. The mesh's material is what holds on to it.
        auto image = std::make_shared<varmo::image::ImageData>(2u, 2u, varmo::image::PixelFormat::RGBA8888);
        image->fillColor(color);
        auto texture = device_->createTexture2D(
            2, 2, varmo::image::PixelFormat::RGBA8888, SamplerFilterType::Nearest, SamplerFilterType::Nearest,
            SamplerWrapType::ClampToEdge, SamplerWrapType::ClampToEdge, false, false, true);
        texture->upload(image);
        return texture;
    }

    // The dim screen's rectangle: the unit plane as the engine writes it,
    // scaled by (2, 2, 1), its image filled with the dim colour.
    std::shared_ptr<renderable::RenderableCustomMesh> dimRectangle(Color color) {
        auto vb = device_->createVertexBuffer(buffer::VertexComponentPreset::GetP4T(),
                                              BufferUsageType::StaticDraw, 4, true);
        auto ib = device_->createIndexBuffer(DataType::UInt16, BufferUsageType::StaticDraw, 6, true);
        varmo::geometry::serialization::PrimitiveData::FillXYUnitPlaneVerticeAndIndices_P4T2(
            vb, ib, 1.0f, {0.0f, 0.0f}, false);
        auto model = varmo::test::graphics::Matrix4d::Identity();
        // Elements 0 and 5 are the x and y entries on the diagonal. Doubling a plane of side 1
        // gives the 2 x 2 units of clip space, so the rectangle covers the whole frame.
        model.m[0] = 2.0;
        model.m[5] = 2.0;
        auto plane = std::make_shared<renderable::RenderableCustomMesh>(
            std::make_shared<varmo::test::graphics::Matrix4d>(model), vb, ib);
        plane->getMaterial()->addTexture(texture::TextureLayer::Diffuse, colorTexture(color));
        return plane;
    }

    // A palette of one line or fill style at every level.
    static std::shared_ptr<varmo::geometry::style::PalletePerLevelStyles> palette(Color color,
                                                                                  float width = 0.0f) {
        using namespace varmo::geometry::style;
        StyleData data;
        data.color = color;
        data.width = width;
        auto group = std::make_shared<PalletePerLevelStyles>("shapes", 0, 20, std::vector<DashStyleData>{});
        // One copy of the style for each of the levels 0 to 20, which is 21 entries. The single
        // style has id 0, the id the callers ask for.
        group->addStyle(0, std::make_shared<PalletePerLevelStyle>(std::vector<StyleData>(21, data)));
        // The group is built once its styles are in, before callers read a style's texture
        // coordinates from it.
        group->build();
        return group;
    }

    // A filled clip-space rectangle in distance-field fill vertices.
    std::shared_ptr<renderable::RenderableCustomMesh> fill(float x0, float y0, float x1, float y1,
                                                           Color color) {
        auto styles = palette(color);
        // The mesh maker gets the palette by reference, and the mesh is drawn after this function
        // has returned. The member keeps the palette alive until then.
        keep_.push_back(styles);
        // The colour is not in the vertices: they carry the place of the style in the palette, and
        // all four corners point at the same one, so the fill is uniform.
        auto const uv = styles->getStyle(0)->getLeftTopUv();
        varmo::test::gles::DfMesh mesh;
        for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) {
            varmo::test::gles::DfVertex v{};
            v.position = {x, y, 0.0f, 0.0f};
            v.normal = {0, 0};
            // Turns a fraction into a signed 16-bit number in which 16384 stands for 1.0: 0.5
            // becomes 8192. The cast drops what is left below one step.
            v.uv = {static_cast<short>(uv.x * 16384.0f), static_cast<short>(uv.y * 16384.0f)};
            v.line = {0.0f, 0.0f, 1.0f, 0.0f};
            v.flag = {1, 0, 0, 0};
            mesh.vertices.push_back(v);
        }
        // The corners were added in order around the rectangle, so these are again two triangles
        // along one diagonal.
        mesh.indices = {0, 1, 2, 0, 2, 3};
        return varmo::test::gles::makeDfRenderable(*device_, mesh, *styles,
                                                   varmo::test::graphics::Matrix4d::Identity());
    }

    // Pattern quads as the route's pattern writer lays them (back left,
    // back right, front left, front right), each showing the whole image,
    // `size` clip units square.
    std::shared_ptr<renderable::RenderableCustomMesh> patterns(
        std::vector<std::pair<float, float>> const& centres, float size, Color color) {
        std::vector<float> vertices;
        std::vector<std::uint16_t> indices;
        for (auto const& [cx, cy] : centres) {
            // Index of the quad's first vertex, taken before its corners are added. For the second
            // quad 20 floats are already there, 20 / 5 = 4, and its indices become 4, 5, 6, 6, 5,
            // 7. Indices are 16 bits wide, which limits one mesh to 16384 quads.
            auto const b = static_cast<std::uint16_t>(vertices.size() / 5);
            // The centre is the given point: at x = -0.5 with a size of 0.1875 the quad runs from
            // -0.59375 to -0.40625.
            float const h = size / 2.0f;
            float const corners[4][5] = {{cx - h, cy - h, 0.0f, 0.0f, 0.0f},
                                         {cx + h, cy - h, 0.0f, 1.0f, 0.0f},
                                         {cx - h, cy + h, 0.0f, 0.0f, 1.0f},
                                         {cx + h, cy + h, 0.0f, 1.0f, 1.0f}};
            for (auto const& corner : corners) {
                vertices.insert(vertices.end(), corner, corner + 5);
            }
            // The corners are laid row by row here, not around the quad, so the second triangle is
            // 2-1-3 where the other quads use 0-2-3.
            for (int k : {0, 1, 2, 2, 1, 3}) {
                indices.push_back(static_cast<std::uint16_t>(b + k));
            }
        }
        auto quads = mesh(buffer::VertexComponentPreset::GetPT(), vertices, indices,
                          varmo::test::graphics::Matrix4d::Identity());
        quads->getMaterial()->addTexture(texture::TextureLayer::Diffuse, colorTexture(color));
        return quads;
    }

    // What the view-information manager does with a cover: one z-order for
    // every pass of the effect, then a re-sort.
    static void setEffectZOrder(EffectTechnique& technique, std::string const& name, std::int32_t z) {
        // All passes of the effect end up with the same z-order, so their order relative to each
        // other is then left to the sort.
        for (auto const& pass : technique.getPasses(name)) {
            pass->setZOrder(z);
        }
        // The order of the operations is worked out from the z-orders, so a change to them has to
        // be announced before the next render.
        technique.needSorting();
    }

    // Filled by gridTexture() on first use and empty until then.
    std::shared_ptr<texture::ITexture> grid_;
    std::shared_ptr<texture::ITexture> page_;
    // Palettes whose meshes are still to be drawn. A test that makes its own palette adds it here
    // too.
    std::vector<std::shared_ptr<varmo::geometry::style::IStyles>> keep_;
};

// 0x60 of 255 taken away: what the default dim colour leaves of a channel.
int dimmed(int channel) {
    // Blending black at alpha 96 / 255 leaves 159 / 255 of a channel, rounded to the nearest step:
    // 255 becomes 159, and 240 becomes 150 from 149.6.
    return static_cast<int>(std::lround(channel * (255.0 - 96.0) / 255.0));
}

::testing::AssertionResult near(varmo::test::gles::Rgba actual, varmo::test::gles::Rgba expected) {
    // Allows each channel, alpha included, to be off by one, because blending in the device may
    // round differently from lround. The message shows both colours in full, since one channel
    // alone says little about what was drawn.
    for (int c = 0; c < 4; ++c) {
        if (std::abs(actual[c] - expected[c]) > 1) {
            return ::testing::AssertionFailure()
                   << "(" << actual[0] << ", " << actual[1] << ", " << actual[2] << ", " << actual[3]
                   << ") is not (" << expected[0] << ", " << expected[1] << ", " << expected[2] << ", "
                   << expected[3] << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// Compares the technique with the table row by row: order, fixed state, the shaders really linked,
// and the attributes those shaders read. The count of operations is checked first, so a pass that
// is in the files but not in the table fails as well.
TEST_F(MapTechniqueIntegration, PassesStatesAndProgramsFollowTheTable) {
    auto technique = build();
    ASSERT_EQ(technique->getRenderPassCount(), 1u);
    auto const rows = passTable();
    auto const& operations = technique->getOperations(0);
    // The extra operation is the clear command: 15 rows and 16 operations.
    ASSERT_EQ(operations.size(), rows.size() + 1);

    // The clear first, with depth 1.0: a bare one clears depth to 0.0, and
    // then nothing passes less-equal.
    auto const clear = std::dynamic_pointer_cast<ClearAllBufferCommand>(operations.front());
    ASSERT_NE(clear, nullptr);
    // Below the lowest z-order of the table, 100, so the sort keeps the clear ahead of the
    // drawing.
    EXPECT_EQ(clear->getZOrder(), 10);
    EXPECT_FLOAT_EQ(clear->getDepth(), 1.0f);
    EXPECT_EQ(clear->getStencil(), 0u);
    EXPECT_EQ(clear->getColor().getRGBAColor(), 0xF2EFE9FFu);

    // The handle of the vertex shader registered as "default". A pass that ended up with it is not
    // running its own shader.
    unsigned const builtInVertex = device_->getVertexShaders().at("default");
    // How many rows each name has: 2 for "route" and "dim_screen", 1 for the others. The technique
    // must have just as many passes under the name.
    std::map<std::string, std::size_t> elements;
    for (auto const& row : rows) {
        ++elements[row.name];
    }
    std::map<std::string, std::size_t> seen;
    for (auto const& row : rows) {
        // The position of this row among those with its name. The increment comes after the read,
        // so the first "route" row gets 0 and the second gets 1.
        std::size_t const element = seen[row.name]++;
        SCOPED_TRACE(std::string(row.name) + " element " + std::to_string(element));
        auto const& passes = technique->getPasses(row.name);
        ASSERT_EQ(passes.size(), elements[row.name]);
        // The pass interface does not show the program, so the check goes through the OpenGL ES
        // class. A cast to a reference throws when the pass is of another kind, and that fails the
        // test.
        auto const& pass = dynamic_cast<PassBase const&>(*passes[element]);
        EXPECT_EQ(pass.getZOrder(), row.z);
        EXPECT_EQ(pass.getCulling(), CullFaceType::CullNone);
        EXPECT_EQ(pass.getDepthTest().compareMode, row.depth.compareMode);
        EXPECT_EQ(pass.getDepthTest().depthWrite, row.depth.depthWrite);
        auto const blend = blendOf(row.translucent);
        EXPECT_EQ(pass.getBlendState().sourceFactor, blend.sourceFactor);
        EXPECT_EQ(pass.getBlendState().destinationFactor, blend.destinationFactor);
        EXPECT_EQ(pass.getBlendState().sourceAlphaFactor, blend.sourceAlphaFactor);
        EXPECT_EQ(pass.getBlendState().destinationAlphaFactor, blend.destinationAlphaFactor);
        EXPECT_EQ(pass.getBlendState().colorMode, BlendMode::Add);
        EXPECT_EQ(pass.getBlendState().alphaMode, BlendMode::Add);
        if (row.stencil) {
            EXPECT_TRUE(pass.getStencilState() == *row.stencil);
        } else {
            // Only the enabled flag matters here; the other fields have no effect while the
            // stencil is off.
            EXPECT_FALSE(pass.getStencilState().enabled);
        }

        // The program links the pass's own shaders, not the built-in
        // fall-back of a shader that failed or was never registered.
        ASSERT_NE(pass.getProgram(), nullptr);
        unsigned const program = pass.getProgram()->getHandle();
        // Starts as false, so a query that fails and writes nothing cannot look like a linked
        // program.
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE);
        // at() throws for a name the device has not registered, so a misspelt shader name cannot
        // pass unnoticed.
        unsigned const vertex = device_->getVertexShaders().at(row.vp);
        EXPECT_NE(vertex, builtInVertex);
        EXPECT_EQ(attachedShaders(program),
                  (std::set<unsigned>{vertex, device_->getFragmentShaders().at(row.fp)}));

        // One pass draws one vertex layout: the program reads only its
        // attributes.
        int active = 0;
        EXPECT_EQ(varmo::test::gles::attributesOutsideLayout(program, *row.layout, &active),
                  std::vector<std::string>{})
            << "not in the layout of the pass";
        // A program without any active attribute would pass the check above with nothing compared.
        EXPECT_GT(active, 0);
    }
    technique->release();
}

TEST_F(MapTechniqueIntegration,
       RasterAndLabelPassesFromTheFilesDrawLikeThePassesTheirShadersWereCheckedWith) {
    // Left: an opaque grid; right: the grid at half alpha over the clear;
    // over both, a label quad of a translucent page.
    view_->addRenderable("raster", gridQuad(-1.0f, -1.0f, 0.0f, 1.0f, 1.0f));
    // Clip x from 0 to 1 is the right half of the frame. With alpha 0.5 the clear colour shows
    // through, so this quad tests the blending and the clear together.
    view_->addRenderable("raster", gridQuad(0.0f, -1.0f, 1.0f, 1.0f, 0.5f));
    view_->addRenderable("label", labelQuad(16.0f, 8.0f, 48.0f, 40.0f, 200));

    auto fromFiles = build();
    // The pass draws the renderables that were added to the view under this layer name.
    fromFiles->getPasses("raster").front()->addLayerInfo({"raster", 0});
    fromFiles->getPasses("label").front()->addLayerInfo({"label", 0});
    fromFiles->render(false);
    // Read before the second technique renders, because both draw into the same view.
    auto const filed = readFrame("files");
    fromFiles->release();

    // The passes as the shader tests built them in code.
    auto inCode =
        std::dynamic_pointer_cast<EffectTechnique>(EffectFactory::CreateEffectTechnique(view_.get()));
    // A technique made in code starts without a render pass, so one is added and passes and
    // commands go to its index 0.
    auto renderPass = std::make_shared<RenderPass>();
    renderPass->setRenderTargetIndex(0);
    inCode->addRenderPass(renderPass);
    inCode->setRenderer(view_.get());
    // Repeats by hand the shaders and z-orders the description files must give for these two
    // layers.
    struct CodePass {
        const char* layer;
        const char* vp;
        const char* fp;
        std::int32_t z;
    } const codePasses[] = {{"raster", "textured/textured_vs", "textured/textured_fs", 100},
                            {"label", "label/label_vs", "label/label_fs", 3000}};
    for (auto const& spec : codePasses) {
        auto pass =
            EffectFactory::CreateEffectPass(view_.get(), std::string("code_") + spec.layer, spec.vp, spec.fp);
        pass->addLayerInfo({spec.layer, 0});
        pass->setCulling(CullFaceType::CullNone);
        // The same state as the flat rows of the table: no depth rejection and no depth writes.
        pass->setDepthTest({CompareMode::Always, false});
        pass->setBlendState(blendOf(true));
        pass->setZOrder(spec.z);
        inCode->addPass(pass, 0);
    }
    // Colour, depth and stencil equal those the table test expects of the clear from the files.
    auto clear = EffectFactory::CreateClearAllBufferCommand(view_.get(), Color(0xF2EFE9FFu), 1.0f, 0);
    // The command is added after the passes, so it is the z-order of 10 that brings it in front of
    // them.
    clear->setZOrder(10);
    inCode->addCommand(clear, 0);
    inCode->render(false);
    auto const coded = readFrame("code");
    inCode->release();

    ASSERT_EQ(filed->getLength(), coded->getLength());
    // The same device draws the same meshes in both frames, so the bytes must be equal, without a
    // tolerance.
    EXPECT_EQ(0, std::memcmp(filed->getConstBuffer(), coded->getConstBuffer(), filed->getLength()));
    // And it drew: grid ground on the left, half of it over the clear on the
    // right, the label's red over both.
    auto const left = varmo::test::gles::pixelAt(*filed, 4, 60);
    // The label covers columns 16 to 47 and rows 8 to 39. Row 60 is below it, so the left and
    // right samples show bare ground, while (30, 20) lies inside the label.
    auto const right = varmo::test::gles::pixelAt(*filed, 60, 60);
    auto const label = varmo::test::gles::pixelAt(*filed, 30, 20);
    EXPECT_NEAR(left[0], 240, 1);
    // Half of the ground at 240 and half of the clear's red at 242 give 241. The tolerance is
    // wider than on the left because the alpha of 0.5 has no exact 8-bit value.
    EXPECT_NEAR(right[0], (240 + 0xF2) / 2, 2);
    EXPECT_GT(label[0], 200);
    EXPECT_LT(label[1], 150);
}

// Draws a grid, a blue highlight and a dim rectangle. The first frame has no layer bound to the
// dim passes and serves as the base for the expected colours; the other two run the same passes in
// opposite orders.
TEST_F(MapTechniqueIntegration, DimScreenDarkensAllButItsHighlightsInEitherPassOrder) {
    view_->addRenderable("raster", gridQuad(-1.0f, -1.0f, 1.0f, 1.0f, 1.0f));
    // Alpha is full, so the highlight replaces what lies under it. The comparison of the two
    // orders depends on that, because the ground under the highlight differs between them.
    view_->addRenderable("highlight", fill(-0.5f, -0.5f, 0.0f, 0.5f, Color(0x0000FFFFu)));
    view_->addRenderable("dim_screen_rect", dimRectangle(Color(0x00000060u)));

    auto technique = build();
    technique->getPasses("raster").front()->addLayerInfo({"raster", 0});
    // No layer is bound to the two dim passes yet, so this frame holds the undimmed grid.
    technique->render(false);
    auto const plain = readFrame("plain");

    // The layer binds its two scene layers only to exactly two passes.
    auto const& passes = technique->getPasses("dim_screen");
    ASSERT_EQ(passes.size(), 2u);
    // Element 0 writes the highlight mark into the stencil and element 1 tests it, so the layers
    // must be bound in this order.
    passes[0]->addLayerInfo({"highlight", 0});
    passes[1]->addLayerInfo({"dim_screen_rect", 0});
    technique->render(false);
    auto const highlightFirst = readFrame("highlight-first");

    // Highlight pixels: the clip rectangle (-0.5, -0.5) - (0, 0.5) covers
    // columns 16 .. 31 and rows 16 .. 47.
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // The grid has lines and ground, so the expected colour comes from the same pixel of
            // the undimmed frame instead of one fixed value.
            auto const base = varmo::test::gles::pixelAt(*plain, x, y);
            bool const highlighted = x >= 16 && x < 32 && y >= 16 && y < 48;
            varmo::test::gles::Rgba const expected =
                highlighted ? varmo::test::gles::Rgba{0, 0, 255, 255}
                            : varmo::test::gles::Rgba{dimmed(base[0]), dimmed(base[1]), dimmed(base[2]), 255};
            ASSERT_TRUE(near(varmo::test::gles::pixelAt(*highlightFirst, x, y), expected)) << x << ", " << y;
        }
    }

    // A cover gives both passes one z-order and the sort may run them either
    // way round: the rectangle first gives the same pixels.
    passes[0]->setZOrder(1000001);
    // The highlight pass now sorts behind the rectangle at 1000000. The rectangle finds the
    // stencil clear everywhere and dims the whole frame, and the opaque highlight then paints over
    // its part. In the first order the stencil kept the rectangle out instead.
    technique->needSorting();
    technique->render(false);
    auto const rectangleFirst = readFrame("rectangle-first");
    // Checked first, because the comparison below reads as many bytes from both frames.
    ASSERT_EQ(highlightFirst->getLength(), rectangleFirst->getLength());
    EXPECT_EQ(0, std::memcmp(highlightFirst->getConstBuffer(), rectangleFirst->getConstBuffer(),
                             highlightFirst->getLength()));
    technique->release();
}

// Moves the dim effect to three z-orders and samples one pixel of the label and one of the ground.
// The ground is dimmed in all three cases, the label only when the effect sorts after it.
TEST_F(MapTechniqueIntegration, CoverPutsTheDimmingUnderOrOverTheLabels) {
    view_->addRenderable("raster", gridQuad(-1.0f, -1.0f, 1.0f, 1.0f, 1.0f));
    // Fully opaque, so when the label is drawn over the dimmed ground its colour does not depend
    // on what lies below.
    view_->addRenderable("label", labelQuad(16.0f, 8.0f, 48.0f, 40.0f, 255));
    view_->addRenderable("dim_screen_rect", dimRectangle(Color(0x00000060u)));
    auto technique = build();
    technique->getPasses("raster").front()->addLayerInfo({"raster", 0});
    technique->getPasses("label").front()->addLayerInfo({"label", 0});
    technique->render(false);
    auto const plain = readFrame("plain");
    auto const label = varmo::test::gles::pixelAt(*plain, 30, 20);
    auto const ground = varmo::test::gles::pixelAt(*plain, 4, 60);
    // The label must really be there, or the comparisons below would follow the ground twice.
    ASSERT_GT(label[0], 200);

    // The highlight pass gets no layer, so nothing marks the stencil and the rectangle dims the
    // whole frame.
    technique->getPasses("dim_screen")[1]->addLayerInfo({"dim_screen_rect", 0});
    // Cover 0 sits between the label backgrounds and the labels, cover 1
    // over every label but under the top shapes and the GUI, cover 2 over
    // everything.
    struct Case {
        // 2900 lies between label_bg at 2500 and label at 3000, 4000 between label_fg at 3001 and
        // vector_top at 4500, and 999999 is above the sprites at 5000.
        std::int32_t z;
        bool labelDimmed;
    } const cases[] = {{2900, false}, {4000, true}, {999999, true}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.z);
        // The effect carries over its z-order from case to case, so each case sets it again before
        // rendering.
        setEffectZOrder(*technique, "dim_screen", c.z);
        technique->render(false);
        auto const frame = readFrame("cover");
        // When the labels come later in the order they cover the dimming, so the pixel keeps its
        // colour from the plain frame.
        auto const expectedLabel =
            c.labelDimmed ? varmo::test::gles::Rgba{dimmed(label[0]), dimmed(label[1]), dimmed(label[2]), 255}
                          : label;
        EXPECT_TRUE(near(varmo::test::gles::pixelAt(*frame, 30, 20), expectedLabel));
        EXPECT_TRUE(near(varmo::test::gles::pixelAt(*frame, 4, 60),
                         {dimmed(ground[0]), dimmed(ground[1]), dimmed(ground[2]), 255}));
    }
    technique->release();
}

// Draws a route with both of its passes over the grid and samples the line, the patterns and the
// ground next to them. Magenta where the two overlap shows that the pattern pass runs after the
// line pass.
TEST_F(MapTechniqueIntegration, RouteDrawsItsLineThenItsPatternsOverIt) {
    // World units are clip units: one pixel is 2 / 64 of them.
    double const pixel = 2.0 / 64.0;
    // The first value is the size of a pixel in world units, 0.03125 here. It lets a line width
    // given in pixels come out right in clip space.
    view_->effectParameters[varmo::graphics::view::ViewEffectParameterType::ViewInfo] = {
        static_cast<float>(pixel), 1.0f, 0.0f, 0.0f};
    // Level 10 is inside the palette's range of 0 to 20; the palette has the same style at each
    // level, so the choice does not change the picture.
    view_->effectParameters[varmo::graphics::view::ViewEffectParameterType::ViewLevel] = {10.0f, 0.0f, 0.0f,
                                                                                          0.0f};
    auto styles = palette(Color(0x00FF00FFu), 4.0f);
    // The line mesh is made from this palette by reference and drawn later, so the palette is kept
    // with the fixture.
    keep_.push_back(styles);
    varmo::test::gles::DfMesh line;
    // In pixels the line runs from about column 3 to column 61, so the samples at columns 8 and 32
    // are well away from its ends.
    varmo::test::gles::addDfLine(&line, styles->getStyle(0).get(), {{-0.9f, 0.0f}, {0.9f, 0.0f}}, false,
                                 false, 0.0, 1.0);
    view_->addRenderable("raster", gridQuad(-1.0f, -1.0f, 1.0f, 1.0f, 1.0f));
    view_->addRenderable("route_line",
                         varmo::test::gles::makeDfRenderable(*device_, line, *styles,
                                                             varmo::test::graphics::Matrix4d::Identity()));
    // Two 6-pixel patterns on the line, at pixel columns 16 and 48.
    view_->addRenderable("route_pattern",
                         patterns({{-0.5f, 0.0f}, {0.5f, 0.0f}}, 6.0f * float(pixel), Color(0xFF00FFFFu)));

    auto technique = build();
    technique->getPasses("raster").front()->addLayerInfo({"raster", 0});
    auto const& passes = technique->getPasses("route");
    ASSERT_EQ(passes.size(), 2u);
    // The line belongs to element 0 at z-order 1500 and the patterns to element 1 at 1501.
    passes[0]->addLayerInfo({"route_line", 0});
    passes[1]->addLayerInfo({"route_pattern", 0});
    technique->render(false);
    auto const frame = readFrame("route");
    varmo::test::gles::Rgba const green{0, 255, 0, 255};
    varmo::test::gles::Rgba const magenta{255, 0, 255, 255};
    // Row 32 is the line's first row below its centre; rows 28 .. 35 are
    // inside its 4-pixel half width.
    EXPECT_TRUE(near(varmo::test::gles::pixelAt(*frame, 32, 32), green));
    // Left of the first pattern, which covers columns 13 to 18, so the line itself must show here.
    EXPECT_TRUE(near(varmo::test::gles::pixelAt(*frame, 8, 29), green));
    // Each pattern is 6 pixels square around row 32, so it reaches from row 29 to row 34. This
    // sample and the next lie inside a pattern and on the line at once.
    EXPECT_TRUE(near(varmo::test::gles::pixelAt(*frame, 16, 31), magenta));
    EXPECT_TRUE(near(varmo::test::gles::pixelAt(*frame, 48, 33), magenta));
    // Both rows are 12 pixels from the centre and so clear of the line. The grid shows one texel a
    // pixel here, and the rows are 24 apart, a multiple of its 8-texel spacing, so undisturbed
    // ground has the same colour at both.
    EXPECT_TRUE(near(varmo::test::gles::pixelAt(*frame, 32, 20), varmo::test::gles::pixelAt(*frame, 32, 44)));
    // The line's green is 255. A lower value shows that equal colours above do not come from a
    // line that has spread over both rows.
    EXPECT_LT(varmo::test::gles::pixelAt(*frame, 32, 20)[1], 250);
    technique->release();
}

// --- Metal pipelines from the same elements ---------------------------------

namespace mtl = varmo::platform::metal;

// Each mode has its own Metal function, so compareModeOf can turn the table round by trying the
// modes one after another. The switch has no default, which lets a compiler warn about a mode
// added later.
mtl::MTLCompareFunction metalCompare(CompareMode mode) {
    switch (mode) {
        case CompareMode::Always:
            return mtl::MTLCompareFunctionAlways;
        case CompareMode::Equal:
            return mtl::MTLCompareFunctionEqual;
        case CompareMode::Greater:
            return mtl::MTLCompareFunctionGreater;
        case CompareMode::GreaterEqual:
            return mtl::MTLCompareFunctionGreaterEqual;
        case CompareMode::Less:
            return mtl::MTLCompareFunctionLess;
        case CompareMode::LessEqual:
            return mtl::MTLCompareFunctionLessEqual;
        case CompareMode::Never:
            return mtl::MTLCompareFunctionNever;
        case CompareMode::NotEqual:
            return mtl::MTLCompareFunctionNotEqual;
    }
    // Reached only for a value that is none of the cases above; the function must return
    // something.
    return mtl::MTLCompareFunctionAlways;
}

// The names match one to one except for the constant factors: what the engine calls the constant
// colour and alpha, Metal calls the blend colour and blend alpha.
mtl::MTLBlendFactor metalFactor(BlendFactor factor) {
    switch (factor) {
        case BlendFactor::DestinationAlpha:
            return mtl::MTLBlendFactorDestinationAlpha;
        case BlendFactor::DestinationColor:
            return mtl::MTLBlendFactorDestinationColor;
        case BlendFactor::One:
            return mtl::MTLBlendFactorOne;
        case BlendFactor::OneMinusDestinationAlpha:
            return mtl::MTLBlendFactorOneMinusDestinationAlpha;
        case BlendFactor::OneMinusDestinationColor:
            return mtl::MTLBlendFactorOneMinusDestinationColor;
        case BlendFactor::OneMinusSourceAlpha:
            return mtl::MTLBlendFactorOneMinusSourceAlpha;
        case BlendFactor::OneMinusSourceColor:
            return mtl::MTLBlendFactorOneMinusSourceColor;
        case BlendFactor::SourceAlpha:
            return mtl::MTLBlendFactorSourceAlpha;
        case BlendFactor::SourceColor:
            return mtl::MTLBlendFactorSourceColor;
        case BlendFactor::Zero:
            return mtl::MTLBlendFactorZero;
        case BlendFactor::ConstantColor:
            return mtl::MTLBlendFactorBlendColor;
        case BlendFactor::OneMinusConstantColor:
            return mtl::MTLBlendFactorOneMinusBlendColor;
        case BlendFactor::ConstantAlpha:
            return mtl::MTLBlendFactorBlendAlpha;
        case BlendFactor::OneMinusConstantAlpha:
            return mtl::MTLBlendFactorOneMinusBlendAlpha;
    }
    return mtl::MTLBlendFactorOne;
}

mtl::MTLBlendOperation metalOperation(BlendMode mode) {
    switch (mode) {
        case BlendMode::Add:
            return mtl::MTLBlendOperationAdd;
        case BlendMode::Subtract:
            return mtl::MTLBlendOperationSubtract;
        case BlendMode::ReverseSubtract:
            return mtl::MTLBlendOperationReverseSubtract;
        case BlendMode::Min:
            return mtl::MTLBlendOperationMin;
        case BlendMode::Max:
            return mtl::MTLBlendOperationMax;
    }
    return mtl::MTLBlendOperationAdd;
}

// Metal has no culling of both faces; the map set never asks for it.
mtl::MTLCullMode metalCull(CullFaceType cull) {
    switch (cull) {
        case CullFaceType::CullNone:
            return mtl::MTLCullModeNone;
        case CullFaceType::CullFront:
            return mtl::MTLCullModeFront;
        // Takes in back-face culling and culling of both faces. expectSamePasses checks separately
        // that the OpenGL ES pass does not ask for both, so the second cannot pass as the first.
        default:
            return mtl::MTLCullModeBack;
    }
}

// Opens the Metal view reader's technique maker to the tests.
class MetalTechniqueReader : public varmo::app::config::reader::JsonTypeReaderToMetalMapViewResult {
public:
    using JsonTypeReaderToMetalMapViewResult::_makeTechnique;
    using JsonTypeReaderToMetalMapViewResult::JsonTypeReaderToMetalMapViewResult;
};

// The stencil operations of both back ends, as what they leave of a stored
// value.
std::uint32_t applyStencil(StencilOperation operation, std::uint32_t stored, std::uint32_t reference) {
    // Works on full 32-bit numbers and cuts back to the 8 bits of a stencil value. Clamping and
    // wrapping differ only at the ends: from 255 an increment gives 255 or 0, from 0 a decrement
    // gives 0 or 255. The write mask is not applied here but in StencilRule::on.
    switch (operation) {
        case StencilOperation::Keep:
            return stored;
        case StencilOperation::Zero:
            return 0;
        case StencilOperation::Replace:
            // The whole reference, without the read mask, which belongs to the comparison only.
            return reference;
        case StencilOperation::IncrementSaturate:
            return stored == 255 ? 255 : stored + 1;
        case StencilOperation::DecrementSaturate:
            return stored == 0 ? 0 : stored - 1;
        case StencilOperation::Invert:
            return ~stored & 0xFF;
        case StencilOperation::IncrementWrap:
            return (stored + 1) & 0xFF;
        case StencilOperation::DecrementWrap:
            // Subtracting from 0 wraps round in the unsigned type to all ones, and the mask leaves
            // 255.
            return (stored - 1) & 0xFF;
    }
    return stored;
}

// The way back from Metal to the engine's operations, so that applyStencil can play through both
// back ends with the same code. Metal's clamping operations are the engine's saturating ones.
StencilOperation fromMetal(mtl::MTLStencilOperation operation) {
    switch (operation) {
        case mtl::MTLStencilOperationKeep:
            return StencilOperation::Keep;
        case mtl::MTLStencilOperationZero:
            return StencilOperation::Zero;
        case mtl::MTLStencilOperationReplace:
            return StencilOperation::Replace;
        case mtl::MTLStencilOperationIncrementClamp:
            return StencilOperation::IncrementSaturate;
        case mtl::MTLStencilOperationDecrementClamp:
            return StencilOperation::DecrementSaturate;
        case mtl::MTLStencilOperationInvert:
            return StencilOperation::Invert;
        case mtl::MTLStencilOperationIncrementWrap:
            return StencilOperation::IncrementWrap;
        case mtl::MTLStencilOperationDecrementWrap:
            return StencilOperation::DecrementWrap;
    }
    return StencilOperation::Keep;
}

// The reference stands on the left, as in OpenGL ES and Metal: Less passes when the reference is
// below the stored value. Both numbers come in with the read mask already applied.
bool compares(CompareMode mode, std::uint32_t reference, std::uint32_t stored) {
    switch (mode) {
        case CompareMode::Always:
            return true;
        case CompareMode::Never:
            return false;
        case CompareMode::Equal:
            return reference == stored;
        case CompareMode::NotEqual:
            return reference != stored;
        case CompareMode::Less:
            return reference < stored;
        case CompareMode::LessEqual:
            return reference <= stored;
        case CompareMode::Greater:
            return reference > stored;
        case CompareMode::GreaterEqual:
            return reference >= stored;
    }
    return false;
}

// What one fragment does to the stencil: whether it draws and the value it
// leaves.
struct StencilOutcome {
    // False when either the stencil test or the depth test rejects the fragment.
    bool drawn;
    // The stored value after the operation and the write mask, even for a fragment that was not
    // drawn.
    std::uint32_t value;
    // Compares both members, so two rules count as equal only if they draw alike and leave the
    // same value.
    bool operator==(StencilOutcome const&) const = default;
};

// The common form of an OpenGL ES stencil state and one face of a Metal descriptor. Comparing what
// two rules do, not how they are written, lets differently worded states count as the same.
struct StencilRule {
    CompareMode compare;
    std::uint32_t reference;
    std::uint32_t readMask;
    std::uint32_t writeMask;
    StencilOperation stencilFail;
    StencilOperation depthFail;
    StencilOperation pass;

    // Plays one fragment through the rule. For the highlight stencil a stored 1 gives 128 != 0, so
    // it draws, the reference 128 replaces through write mask 128, and 129 is left. A stored 129
    // gives 128 != 128, so nothing is drawn and 129 stays.
    StencilOutcome on(std::uint32_t stored, bool depthPasses) const {
        bool const stencilPasses = compares(compare, reference & readMask, stored & readMask);
        // The depth test counts only after the stencil test has passed, so a failed stencil test
        // uses its own operation whatever the depth says.
        StencilOperation const operation = !stencilPasses ? stencilFail : (depthPasses ? pass : depthFail);
        std::uint32_t const written = applyStencil(operation, stored, reference);
        // Bits outside the write mask keep their stored value and bits inside it take the new one.
        // The final mask cuts the result to 8 bits, since ~writeMask also sets the bits above
        // them.
        return {stencilPasses && depthPasses, ((stored & ~writeMask) | (written & writeMask)) & 0xFF};
    }
};

// A disabled stencil state draws everywhere and writes nothing.
StencilRule ruleOf(StencilState const& state) {
    // The other fields of a disabled state may hold anything. They must not get into the rule, or
    // a harmless difference would be reported.
    if (!state.enabled) {
        return {CompareMode::Always,   0, 0xFF, 0, StencilOperation::Keep, StencilOperation::Keep,
                StencilOperation::Keep};
    }
    return {state.compare,
            static_cast<std::uint32_t>(state.reference),
            state.readMask,
            state.writeMask,
            state.stencilFailOperation,
            state.depthFailOperation,
            state.passOperation};
}

// Finds the mode by mapping each one to Metal and comparing, so the two directions cannot drift
// apart.
CompareMode compareModeOf(mtl::MTLCompareFunction function) {
    for (auto mode :
         {CompareMode::Always, CompareMode::Never, CompareMode::Equal, CompareMode::NotEqual,
          CompareMode::Less, CompareMode::LessEqual, CompareMode::Greater, CompareMode::GreaterEqual}) {
        if (metalCompare(mode) == function) {
            return mode;
        }
    }
    // A function that matches none of the modes becomes a rule that draws nothing, which a
    // comparison with a rule that draws will report.
    return CompareMode::Never;
}

// A Metal stencil descriptor has no reference value; Metal sets that apart from the descriptor. It
// is therefore passed in beside the face.
StencilRule ruleOf(mtl::MTLStencilDescriptor const& face, std::uint32_t reference) {
    return {compareModeOf(face.stencilCompareFunction),
            reference,
            face.readMask,
            face.writeMask,
            fromMetal(face.stencilFailureOperation),
            fromMetal(face.depthFailureOperation),
            fromMetal(face.depthStencilPassOperation)};
}

// Both back ends' stencils draw the same fragments and leave the same values
// for every stored value; the depth test fails only where it can.
::testing::AssertionResult sameStencil(StencilRule const& gl, StencilRule const& metal, bool depthCanFail) {
    // An 8-bit stencil has just 256 values, so all of them are tried, each with a passing and,
    // where possible, a failing depth test. The first difference is returned with both outcomes.
    for (std::uint32_t stored = 0; stored < 256; ++stored) {
        for (bool depthPasses : {true, false}) {
            // With a depth test that always passes the depth-fail operation can never run, so a
            // difference in it must not count.
            if (!depthPasses && !depthCanFail) {
                continue;
            }
            auto const a = gl.on(stored, depthPasses);
            auto const b = metal.on(stored, depthPasses);
            if (!(a == b)) {
                return ::testing::AssertionFailure()
                       << "stored " << stored << (depthPasses ? "" : " (depth fails)") << ": OpenGL ES "
                       << (a.drawn ? "draws" : "skips") << " and leaves " << a.value << ", Metal "
                       << (b.drawn ? "draws" : "skips") << " and leaves " << b.value;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// The technique as the Metal reader builds it for a view on the project's
// Metal layer, from the same files as the OpenGL ES one.
class MetalTechniqueParity : public MapTechniqueIntegration {
protected:
    // Sets up the Metal side after the OpenGL ES side, in the order engine, view, reader, where
    // each is made from the one before it.
    void SetUp() override {
        MapTechniqueIntegration::SetUp();
        // A skip in the base SetUp ends only that function, so it has to be asked for here, before
        // Metal objects are made for a test that will not run.
        if (IsSkipped()) {
            return;
        }
        metalEngine_ = std::make_unique<varmo::test::metal::MetalEngineHarness>(
            varmo::test::metal::MetalEngineHarness::Size{320u, 240u});
        // The harness is started before its device is handed to the view.
        metalEngine_->start();
        metalView_ = varmo::view::factory::CreateRenderView(
            "metal", metalEngine_->device.get(),
            varmo::content::ContentManagerOption{2, 1, 1, 16, 0, 0, 0, 1}, nullptr, assets_,
            varmo::geometry::factory::CreateRenderViewScene());
        metalView_->initialize();
        // The same 320 x 240 as the harness was created with.
        metalView_->setViewport({0, 0, 320, 240});
        metalReader_ = std::make_shared<MetalTechniqueReader>(metalView_.get(), "ViewManager_metal");
    }
    // Takes the objects down in the reverse order: the reader was given a plain pointer to the
    // view and the view one to the device, so neither pointer outlives its target. The checks for
    // null cover a test that was skipped before the Metal side was set up.
    void TearDown() override {
        if (metalReader_) {
            metalReader_->release();
        }
        if (metalView_) {
            metalView_->release();
        }
        metalReader_.reset();
        metalView_.reset();
        metalEngine_.reset();
        // The base goes last, since the Metal view was also given the fixture's assets.
        MapTechniqueIntegration::TearDown();
    }

    // Null when the reader makes no Metal technique for the name; the tests check for that before
    // they use it.
    std::shared_ptr<MetalEffectTechnique> buildMetal(std::string const& name) {
        return std::dynamic_pointer_cast<MetalEffectTechnique>(metalReader_->_makeTechnique(name));
    }

    // Pass by pass under each name: the same z-order, blending, depth,
    // stencil, culling and primitive.
    void expectSamePasses(EffectTechnique& gl, MetalEffectTechnique& metal,
                          std::vector<std::string> const& names) {
        // A fatal failure in here leaves only this helper, and the calling test goes on. The
        // traces name the effect and the element, because the same checks run for each pass.
        for (auto const& name : names) {
            SCOPED_TRACE(name);
            auto const& glPasses = gl.getPasses(name);
            auto const& metalPasses = metal.getPasses(name);
            // Without this, two techniques that both lack the name would have equal counts and
            // compare as the same.
            ASSERT_FALSE(glPasses.empty());
            ASSERT_EQ(metalPasses.size(), glPasses.size());
            // The outline is the one effect drawn as lines; the others are made of triangles.
            bool const outline = name == "building_outline";
            for (std::size_t i = 0; i < glPasses.size(); ++i) {
                SCOPED_TRACE("element " + std::to_string(i));
                auto const& glPass = dynamic_cast<PassBase const&>(*glPasses[i]);
                auto const& metalPass = dynamic_cast<MetalPassBase const&>(*metalPasses[i]);
                EXPECT_EQ(metalPass.getZOrder(), glPass.getZOrder());
                auto const& pipeline = metalPass.getPipeline();
                ASSERT_TRUE(pipeline);
                // Without a built state the descriptor values below would describe a pipeline that
                // cannot draw.
                ASSERT_TRUE(pipeline->hasRenderPipelineState());
                EXPECT_EQ(pipeline->getPrimitiveType(),
                          outline ? mtl::MTLPrimitiveTypeLine : mtl::MTLPrimitiveTypeTriangle);
                // The outline names no layout of the table, so its topology stays unspecified.
                EXPECT_EQ(pipeline->getRenderPipelineDescriptor().inputPrimitiveTopology,
                          outline ? mtl::MTLPrimitiveTopologyClassUnspecified
                                  : mtl::MTLPrimitiveTopologyClassTriangle);
                auto const& attachment = pipeline->getRenderPipelineDescriptor().colorAttachments[0];
                auto const& blend = glPass.getBlendState();
                // Expected for the opaque passes as well: they keep blending on with the factors
                // One and Zero, which replaces the destination.
                EXPECT_TRUE(attachment.blendingEnabled);
                EXPECT_EQ(attachment.sourceRGBBlendFactor, metalFactor(blend.sourceFactor));
                EXPECT_EQ(attachment.destinationRGBBlendFactor, metalFactor(blend.destinationFactor));
                EXPECT_EQ(attachment.sourceAlphaBlendFactor, metalFactor(blend.sourceAlphaFactor));
                EXPECT_EQ(attachment.destinationAlphaBlendFactor, metalFactor(blend.destinationAlphaFactor));
                EXPECT_EQ(attachment.rgbBlendOperation, metalOperation(blend.colorMode));
                EXPECT_EQ(attachment.alphaBlendOperation, metalOperation(blend.alphaMode));
                auto const& depthStencil = pipeline->getDepthStencilDescriptor();
                EXPECT_EQ(depthStencil.depthWriteEnabled, glPass.getDepthTest().depthWrite);
                EXPECT_EQ(depthStencil.depthCompareFunction, metalCompare(glPass.getDepthTest().compareMode));
                // Decides whether sameStencil also tries a failing depth test; in the map table
                // only the two building passes can fail it.
                bool const depthCanFail = glPass.getDepthTest().compareMode != CompareMode::Always;
                // Metal has a stencil for each side of a triangle, while the OpenGL ES state has
                // one for both. As the passes do not cull, either side can be drawn, so both must
                // match.
                for (auto const* face : {&depthStencil.frontFaceStencil, &depthStencil.backFaceStencil}) {
                    // Compared by effect and not field by field, so the two back ends may write
                    // the same stencil in different words.
                    EXPECT_TRUE(sameStencil(ruleOf(glPass.getStencilState()),
                                            ruleOf(*face, pipeline->getStencilReferenceValue()),
                                            depthCanFail));
                }
                EXPECT_NE(glPass.getCulling(), CullFaceType::CullFrontAndBack);
                EXPECT_EQ(pipeline->getCullMode(), metalCull(glPass.getCulling()));
            }
        }
    }

    std::unique_ptr<varmo::test::metal::MetalEngineHarness> metalEngine_;
    std::shared_ptr<varmo::view::IRenderView> metalView_;
    std::shared_ptr<MetalTechniqueReader> metalReader_;
};

// The rule of the comparison itself: a stencil that differs only where it
// cannot matter is the same, one that draws or writes elsewhere is not.
TEST(StencilParityRule, TellsStencilsThatDrawTheSameFromOnesThatDoNot) {
    // The highlight rule is the reference for most of the checks: it draws where bit 0x80 is clear
    // and sets it.
    StencilRule const highlight = ruleOf(kHighlightStencil);
    // Replacing on a failed test writes the bit that made the test fail.
    StencilRule replacing = highlight;
    replacing.stencilFail = StencilOperation::Replace;
    replacing.depthFail = StencilOperation::Replace;
    // Where the highlight's test fails, bit 0x80 is already set, and writing 128 through write
    // mask 128 changes nothing. The depth-fail operation differs too but is not reached with this
    // argument.
    EXPECT_TRUE(sameStencil(highlight, replacing, false));
    // Now depth may fail: from a stored 0 the stencil passes, Keep leaves 0 and Replace leaves
    // 128, so the rules differ.
    EXPECT_FALSE(sameStencil(highlight, replacing, true));
    // The rectangle writes nothing through a zero write mask, whatever the operation.
    StencilRule rectangle = ruleOf(kDimRectangleStencil);
    StencilRule rectangleReplacing = rectangle;
    // With a zero write mask each bit keeps its stored value, so Replace and Keep come to the
    // same.
    rectangleReplacing.writeMask = 0;
    rectangleReplacing.pass = StencilOperation::Replace;
    rectangle.writeMask = 0;
    EXPECT_TRUE(sameStencil(rectangle, rectangleReplacing, true));
    // Another reference bit, an equal test, or a pass that writes are seen.
    for (auto const& changed : {StencilRule{CompareMode::NotEqual, 64, 64, 128, StencilOperation::Keep,
                                            StencilOperation::Keep, StencilOperation::Replace},
                                StencilRule{CompareMode::Equal, 128, 128, 128, StencilOperation::Keep,
                                            StencilOperation::Keep, StencilOperation::Replace},
                                StencilRule{CompareMode::NotEqual, 128, 128, 255, StencilOperation::Keep,
                                            StencilOperation::Keep, StencilOperation::Zero}}) {
        // All three already differ at a stored 0, where the highlight draws and leaves 128. The
        // first draws but its reference 64 has no bit inside the write mask, so it leaves 0; the
        // second does not draw; the third draws and writes 0.
        EXPECT_FALSE(sameStencil(highlight, changed, false));
    }
    // A disabled stencil is one that always passes and keeps.
    EXPECT_TRUE(
        sameStencil(ruleOf(StencilState{false, 0xFF, CompareMode::Never, 3, 0xFF, StencilOperation::Zero,
                                        StencilOperation::Zero, StencilOperation::Zero}),
                    StencilRule{CompareMode::Always, 1, 0xFF, 0xFF, StencilOperation::Keep,
                                StencilOperation::Keep, StencilOperation::Keep},
                    true));
}

// Every pass of the map technique, pass by pass against the OpenGL ES one
// from the same files; the Metal technique clears through its render pass's
// load action and its built-in colour clear.
TEST_F(MetalTechniqueParity, TheMapTechniqueForMetalHasThePassesAndStatesOfTheGlOne) {
    auto technique = build();
    // Checked here because build() passes on a null when the reader made no technique.
    ASSERT_TRUE(technique);
    auto const metalTechnique = buildMetal("map");
    ASSERT_TRUE(metalTechnique);
    ASSERT_EQ(metalTechnique->getRenderPassCount(), 1u);
    std::vector<std::string> names;
    for (auto const& row : passTable()) {
        // Keeps one entry for each name. Looking at the last entry is enough, because the table
        // lists the passes of an effect side by side; a repeated name would count its passes twice
        // in the sum below.
        if (names.empty() || names.back() != row.name) {
            names.emplace_back(row.name);
        }
    }
    expectSamePasses(*technique, *metalTechnique, names);
    // No operation but the passes: "clear_all_buffer" is no Metal command.
    std::size_t passes = 0;
    for (auto const& name : names) {
        // Adds up passes, not names, since "route" and "dim_screen" have two each.
        passes += metalTechnique->getPasses(name).size();
    }
    // Any other operation in the render pass, such as a clear command taken over from the files,
    // would make this count larger than the sum.
    EXPECT_EQ(metalTechnique->getRenderPass(0)->getOperations().size(), passes);

    auto const& clearColor = metalTechnique->getRenderPass(0)->getClearColor();
    // The same colour the OpenGL ES clear has, 0xF2EFE9FF, split into channels from 0 to 1: 0xF2
    // is 242, and 242 / 255 is about 0.949.
    EXPECT_DOUBLE_EQ(clearColor.red, 0xF2 / 255.0);
    EXPECT_DOUBLE_EQ(clearColor.green, 0xEF / 255.0);
    EXPECT_DOUBLE_EQ(clearColor.blue, 0xE9 / 255.0);
    EXPECT_DOUBLE_EQ(clearColor.alpha, 1.0);
    // As on the OpenGL ES side, depth must clear to 1.0, or the building passes with their
    // less-equal test would have nothing to pass against.
    EXPECT_DOUBLE_EQ(metalTechnique->getRenderPass(0)->getClearDepth(), 1.0);
    EXPECT_EQ(metalTechnique->getRenderPass(0)->getClearStencil(), 0u);
    auto const clear =
        std::dynamic_pointer_cast<MetalClearColorBufferCommand>(metalTechnique->getClearCommand());
    // Null also when the clear command is of another class, so this checks both that it exists and
    // what kind it is.
    ASSERT_TRUE(clear);
    ASSERT_TRUE(clear->getPipeline());
    EXPECT_TRUE(clear->getPipeline()->hasRenderPipelineState());
    // Both techniques are released while their views are still alive; TearDown takes the views
    // down afterwards.
    technique->release();
    metalTechnique->release();
}

// The panorama technique through the same reader: one render pass with the
// sphere, the shapes and the sprites, as the OpenGL ES one draws them.
TEST_F(MetalTechniqueParity, ThePanoramaTechniqueForMetalHasThePassesAndStatesOfTheGlOne) {
    // The OpenGL ES side comes from the config test helper here, because build() makes only the
    // map technique.
    auto technique = varmo::test::config::buildTechnique(view_.get(), *assets_, "pano", true);
    ASSERT_TRUE(technique);
    auto const metalTechnique = buildMetal("pano");
    ASSERT_TRUE(metalTechnique);
    ASSERT_EQ(metalTechnique->getRenderPassCount(), 1u);
    // Written out by hand, since the table in this file covers the map technique only.
    std::vector<std::string> const names{"sphere", "shape", "sprite"};
    expectSamePasses(*technique, *metalTechnique, names);
    // Each name was found to have at least one pass, so a total of three operations means exactly
    // one pass a name and nothing besides.
    EXPECT_EQ(metalTechnique->getRenderPass(0)->getOperations().size(), names.size());
    EXPECT_TRUE(metalTechnique->getClearCommand());
    technique->release();
    metalTechnique->release();
}

}  // namespace
