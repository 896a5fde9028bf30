/*
 * Supports offscreen GLES rendering tests: it sets up a device, a small view with shape collectors
 * per layer, and a framebuffer that stands in for the screen. A test builds geometry with the quad
 * or mesh helpers, adds it to the view under a layer name, and renders it through a technique
 * bound to that view. It then reads the target back into an image and compares pixels. The
 * read-back images are also kept in the fixture, so that teardown can write them to disk when the
 * test has failed. Device, view and screen are shared fixture state, and teardown releases them in
 * a fixed order.
 */
#include "EffectTestSupport.h"

#include <GLES2/gl2.h>

#include <cstdlib>
#include <filesystem>

#include "varmo/base/container/ByteArray.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/device/IRenderTarget.h"
#include "varmo/graphics/device/IRenderingContext.h"
#include "varmo/graphics/effect/RenderPass.h"
#include "varmo/graphics/factory/EffectFactory.h"
#include "varmo/graphics/gles/EffectTechnique.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/material/MaterialType.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/ImageEncoder.h"
#include "DataPaths.h"

namespace varmo::test::gles {

namespace {

using namespace varmo::graphics;

// Applies the full matrix to a position with w = 1, so the translation part of a mesh's model
// matrix can move its vertices.
const char* const kFlatVertex = R"(attribute vec3 a_position;
uniform mat4 u_mvp;
void main() { gl_Position = u_mvp * vec4(a_position, 1.0); }
)";

const char* const kFlatFragment = R"(uniform vec4 u_diffuse_color;
void main() { gl_FragColor = u_diffuse_color; }
)";

// Uses no matrix: positions are already clip coordinates, so geometry covering the whole target
// must span -1 to 1 in x and y.
const char* const kCopyVertex = R"(attribute vec3 a_position;
attribute vec2 a_uv;
varying vec2 v_uv;
void main() { v_uv = a_uv; gl_Position = vec4(a_position, 1.0); }
)";

const char* const kCopyFragment = R"(uniform sampler2D u_screen_texture;
varying vec2 v_uv;
void main() { gl_FragColor = texture2D(u_screen_texture, v_uv); }
)";

}  // namespace

// The device is held as a raw pointer that the view does not own, so the view must be destroyed
// before the device.
EffectView::EffectView(std::string name_, device::IGraphicsDevice* device_, Rectangle rectangle)
    : name(std::move(name_)), device(device_) {
    viewport.setRectangle(rectangle);
}

// Looks up without inserting, so asking for an unknown layer does not create it; the caller gets
// the default collector instead. The returned pointer is non-owning.
scene::traverser::IShapeCollector* EffectView::getShapeCollector(std::string const& layer) const {
    auto const it = collectors.find(layer);
    return it == collectors.end() ? defaultCollector.get() : it->second.get();
}

// A kind without its own entry falls back to the single shared effectParameter. The result is a
// reference into the view, so it must not outlive it.
math::algebra::Vector4T<float, float> const& EffectView::getEffectParameter(
    varmo::graphics::view::ViewEffectParameterType kind) const {
    auto const it = effectParameters.find(kind);
    return it == effectParameters.end() ? effectParameter : it->second;
}

void EffectView::addRenderable(std::string const& layer,
                               std::shared_ptr<renderable::IRenderable const> const& renderable) {
    // operator[] inserts a null entry for a new layer, which is filled just below. From then on
    // getShapeCollector returns this collector and no longer the default one.
    auto& collector = collectors[layer];
    if (!collector) {
        collector = std::make_shared<LayerCollector>();
    }
    collector->addRenderable(renderable);
}

void EffectFixture::SetUp() {
    VARMO_REQUIRE_HOST(host);
    host_ = std::move(host);
    // Must be set before makeTarget runs, because that reads the render target descriptor from
    // info_.
    info_ = offscreenDeviceInfo();
    assets_ = std::make_shared<content::asset::AssetManager>();
    device_ = std::make_shared<device::GraphicsDevice>(info_, assets_);
    device_->setViewSize({unsigned(kWidth), unsigned(kHeight)});
    device_->initialize();
    // Framebuffer 0 is incomplete without a surface: the screen is a
    // framebuffer of our own.
    screen_ = makeTarget(kWidth, kHeight);
    device_->setDefaultRenderTarget(screen_);
    // Vertex and fragment shaders are registered under the same name, which lets the technique
    // helpers pick a pair with one string, such as "flat".
    device_->addVertexShader("flat", kFlatVertex);
    device_->addFragmentShader("flat", kFlatFragment);
    device_->addVertexShader("copy", kCopyVertex);
    device_->addFragmentShader("copy", kCopyFragment);
    view_ = std::make_unique<EffectView>("main", device_.get(), EffectView::Rectangle(0, 0, kWidth, kHeight));
}

void EffectFixture::TearDown() {
    // Evaluated before the GL error check below, so a test whose only failure is that check writes
    // no images.
    if (HasFailure() && !frames_.empty()) {
        auto const* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::filesystem::path const dir(VARMO_TEST_OUTPUT_DIR);
        std::filesystem::create_directories(dir);
        for (auto const& [label, image] : frames_) {
            // Suite, test and label form the name: suite Blend, test Half and label out give
            // Blend.Half.out.png. Reusing a label within one test overwrites the earlier image.
            auto const file =
                dir / (std::string(info->test_suite_name()) + "." + info->name() + "." + label + ".png");
            image::ImageEncoder::WritePngFile(*image, file.string());
            std::cerr << "frame written to " << file << "\n";
        }
    }
    // The view goes first because it holds a raw pointer to the device.
    view_.reset();
    // Teardown also runs when SetUp stopped early, in which case there may be no device to
    // release.
    if (device_) {
        if (host_) {
            // Read before the device is released, so a GL error left behind by the test itself
            // fails it.
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }
        device_->release();
        device_.reset();
    }
    // The host is dropped last, so it outlives the fixture's references to the device and the
    // screen target.
    screen_.reset();
    host_.reset();
}

std::shared_ptr<effect::ShaderProgram> EffectFixture::program(std::string const& vertex,
                                                              std::string const& fragment) {
    return device_->getShaderProgram(vertex, fragment);
}

// Builds a technique with one render pass at index 0, holding one effect pass for the given layers
// and a clear command. The same program name fills all three program arguments of the effect pass.
std::shared_ptr<effect::EffectTechnique> EffectFixture::onePassTechnique(
    std::string const& program, std::vector<effect::IEffectPass::LayerInfo> const& layers,
    std::string const& solidFragment) {
    auto technique = std::dynamic_pointer_cast<effect::EffectTechnique>(
        factory::EffectFactory::CreateEffectTechnique(view_.get()));
    auto renderPass = std::make_shared<effect::RenderPass>();
    renderPass->setRenderTargetIndex(0);
    technique->addRenderPass(renderPass);
    technique->setRenderer(view_.get());
    auto pass = factory::EffectFactory::CreateEffectPass(view_.get(), program, program, program, solidFragment);
    for (auto const& layer : layers) {
        pass->addLayerInfo(layer);
    }
    pass->setCulling(CullFaceType::CullNone);
    // The depth comparison always succeeds and depth is not written, so overlapping shapes are
    // resolved by draw order and not by their z.
    pass->setDepthTest({CompareMode::Always, false});
    // Colour uses ordinary alpha blending, while alpha uses One for the source so that an opaque
    // target stays opaque: source alpha 0.5 over 1.0 gives 0.5 + 0.5 * 1.0 = 1.0.
    pass->setBlendState({BlendFactor::SourceAlpha, BlendFactor::OneMinusSourceAlpha, BlendFactor::One,
                         BlendFactor::OneMinusSourceAlpha, BlendMode::Add, BlendMode::Add});
    pass->setZOrder(10);
    technique->addPass(pass, 0);
    auto clear =
        factory::EffectFactory::CreateClearAllBufferCommand(view_.get(), image::Color(0x000000FFu), 1.0f, 0);
    // The clear is added after the effect pass but carries the lower z-order, -5 against 10.
    clear->setZOrder(-5);
    technique->addCommand(clear, 0);
    return technique;
}

void EffectFixture::renderOnePass(std::string const& program, std::string const& layer) {
    auto technique = onePassTechnique(program, {{layer, 0}});
    technique->render(false);
    technique->release();
}

// Uploads a unit square and leaves position and size to the model matrix, so the vertex data is
// identical for every rectangle. The colour is given in 0 to 255 per channel.
std::shared_ptr<renderable::RenderableCustomMesh> EffectFixture::quad(float x0, float y0, float x1, float y1,
                                                                      Rgba color, float z) {
    auto vertices = device_->createVertexBuffer(buffer::VertexComponentPreset::GetP(),
                                                BufferUsageType::StaticDraw, 4, true);
    float const corners[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    auto bytes = std::make_shared<base::container::ByteArray>(vertices->getByteLength());
    bytes->writeBuffer(corners, sizeof(corners));
    vertices->upload(bytes, 0, 4);
    auto indices = device_->createIndexBuffer(DataType::UInt16, BufferUsageType::StaticDraw, 6, true);
    auto indexBytes = std::make_shared<base::container::ByteArray>(indices->getByteLength());
    // Two triangles share the diagonal from corner 0 to corner 2.
    for (unsigned short i : {0, 1, 2, 0, 2, 3}) {
        indexBytes->writeUint16(i);
    }
    indices->upload(indexBytes, 0, 6);

    auto model =
        std::make_shared<varmo::test::graphics::Matrix4d>(varmo::test::graphics::Matrix4d::Identity());
    // Scale sits on the diagonal and translation in elements 12 to 14. For x0 = -1 and x1 = 1 the
    // scale is 2 and the offset -1, so corner x values 0 and 1 land on -1 and 1.
    model->m[0] = x1 - x0;
    model->m[5] = y1 - y0;
    model->m[12] = x0;
    model->m[13] = y0;
    model->m[14] = z;
    auto mesh = std::make_shared<renderable::RenderableCustomMesh>(model, vertices, indices);
    mesh->getMaterial()->setParameter(
        material::MaterialType::DiffuseColor,
        {color[0] / 255.0f, color[1] / 255.0f, color[2] / 255.0f, color[3] / 255.0f});
    return mesh;
}

// Unlike quad, this sets no diffuse colour; a caller that needs one must set it on the material.
std::shared_ptr<renderable::RenderableCustomMesh> EffectFixture::mesh(
    std::shared_ptr<buffer::VertexComponent const> const& layout, std::vector<float> const& vertices,
    std::vector<std::uint16_t> const& indices, varmo::test::graphics::Matrix4d const& model) {
    // The count comes from the byte size: 20 floats with a 20-byte vertex give 80 / 20 = 4. The
    // division truncates, so the data must hold whole vertices of the given layout.
    auto const count = static_cast<unsigned>(vertices.size() * sizeof(float) / static_cast<std::size_t>(layout->getVertexSize()));
    auto vb = device_->createVertexBuffer(layout, BufferUsageType::StaticDraw, count, true);
    auto bytes = std::make_shared<base::container::ByteArray>(vb->getByteLength());
    bytes->writeBuffer(vertices.data(), static_cast<unsigned>(vertices.size() * sizeof(float)));
    vb->upload(bytes, 0, count);
    auto ib = device_->createIndexBuffer(DataType::UInt16, BufferUsageType::StaticDraw,
                                         static_cast<unsigned>(indices.size()), true);
    auto indexBytes = std::make_shared<base::container::ByteArray>(ib->getByteLength());
    for (auto i : indices) {
        indexBytes->writeUint16(i);
    }
    ib->upload(indexBytes, 0, static_cast<unsigned>(indices.size()));
    return std::make_shared<renderable::RenderableCustomMesh>(
        std::make_shared<varmo::test::graphics::Matrix4d>(model), vb, ib);
}

// Clamped wrapping and filters without mipmaps keep the texture usable in GLES2 when its size is
// not a power of two.
std::shared_ptr<device::IRenderTarget> EffectFixture::makeTarget(int width, int height) {
    auto texture = device_->createTexture2D(
        width, height, image::PixelFormat::RGBA8888, SamplerFilterType::Nearest, SamplerFilterType::Nearest,
        SamplerWrapType::ClampToEdge, SamplerWrapType::ClampToEdge, false, true, false);
    return device_->createRenderTarget2D(texture, info_.renderTargetDescriptor);
}

// Leaves the target bound when it returns, so later drawing must bind its own target.
std::shared_ptr<image::ImageData> EffectFixture::readBack(
    std::shared_ptr<device::IRenderTarget> const& target, std::string const& label) {
    auto const& context = device_->getRenderingContext();
    context->bindRenderTarget(target);
    int const width = target->getWidth();
    int const height = target->getHeight();
    // Rows are tightly packed. At four bytes per pixel a row length is always a multiple of 4, so
    // GL's default pack alignment adds no padding.
    std::vector<unsigned char> rows(std::size_t(width) * height * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    auto image =
        std::make_shared<image::ImageData>(unsigned(width), unsigned(height), image::PixelFormat::RGBA8888);
    for (int y = 0; y < height; ++y) {
        // GL returns the bottom row first, so rows are flipped to put the top one first: with
        // height 4, image row 0 takes GL row 3. The destination steps by the image's own line
        // length, which need not equal width * 4.
        std::memcpy(image->getBuffer() + std::size_t(y) * image->getLineByteLength(),
                    rows.data() + std::size_t(height - 1 - y) * width * 4, std::size_t(width) * 4);
    }
    // The stored frame and the returned image are the same object, so changes a test makes to it
    // also appear in the written PNG.
    frames_.emplace_back(label, image);
    return image;
}

::testing::AssertionResult EffectFixture::pixelIs(image::ImageData const& image, int x, int y,
                                                  Rgba expected) {
    Rgba const actual = pixelAt(image, x, y);
    for (int c = 0; c < 4; ++c) {
        // Allows a difference of 1 per channel for rounding: half intensity is 127.5, which may be
        // stored as 127 or 128.
        if (std::abs(actual[c] - expected[c]) > 1) {
            return ::testing::AssertionFailure()
                   << "pixel (" << x << ", " << y << ") is (" << actual[0] << ", " << actual[1] << ", "
                   << actual[2] << ", " << actual[3] << "), expected (" << expected[0] << ", " << expected[1]
                   << ", " << expected[2] << ", " << expected[3] << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace varmo::test::gles
