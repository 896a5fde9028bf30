// The GUI quad shaders drawing on Mesa: screen sprites placed by their
// translation, scale and anchor in a phone-sized target, their vertex and GUI
// alpha, a compass needle turned by the camera heading, and a billboard hung
// on a ground point under a real camera. Quads are written by the engine's
// sprite writers; the renderable values are set the way the GUI bases set
// them.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "EffectTestSupport.h"
#include "support/TestRenderView.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/geometry/serialization/PrimitiveData.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/effect/EffectParameterType.h"
#include "varmo/graphics/factory/EffectFactory.h"
#include "varmo/graphics/gles/EffectTechnique.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/material/MaterialType.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/graphics/texture/TextureLayer.h"
#include "varmo/image/ImageData.h"
#include "varmo/math/algebra/EulerAngleT.h"
#include "varmo/math/algebra/QuaternionT.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "DataPaths.h"

namespace {

using namespace varmo::graphics;
using namespace varmo::graphics::effect;
using varmo::base::container::ByteArray;
using varmo::geometry::serialization::PrimitiveData;
using varmo::graphics::factory::EffectFactory;
using varmo::image::Color;
using varmo::image::ImageData;
using varmo::test::gles::EffectFixture;
using varmo::test::gles::EffectView;
using varmo::test::gles::Rgba;

using Vector2f = varmo::math::algebra::Vector2T<float, float>;
using Vector4f = varmo::math::algebra::Vector4T<float, float>;
using Vector3d = varmo::math::algebra::Vector3T<double, double>;
using Matrix4d = varmo::test::graphics::Matrix4d;
using Quaternionf = varmo::math::algebra::QuaternionT<float, float>;
using EulerAnglef = varmo::math::algebra::EulerAngleT<float, float>;

Rgba const kBackground{0, 0, 0, 255};
Rgba const kRed{255, 0, 0, 255};
Rgba const kGreen{0, 255, 0, 255};
Rgba const kBlue{0, 0, 255, 255};

std::string readShader(std::string const& path) {
    std::ifstream in(std::filesystem::path(VARMO_SHADER_ASSETS) / path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One GUI quad in pixels relative to its component, y downwards.
struct SpriteQuad {
    Vector2f min;
    Vector2f max;
    float vertexAlpha = 1.0f;
};

// The renderable values of one GUI root, as the GUI base writes them.
struct SpriteValues {
    Vector4f translationScale{0.0f, 0.0f, 1.0f, 1.0f};
    Vector4f anchor{0.0f, 0.0f, 1.0f, 1.0f};
    Vector4f rotation{0.0f, 0.0f, 0.0f, 1.0f};
};

// The GUI base's rotation rule on the CPU: p + 2((p x u + w p) x u).
Vector2f turned(Vector4f const& q, Vector2f p) {
    auto cross = [](double ax, double ay, double az, double bx, double by, double bz) {
        return std::array<double, 3>{ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
    };
    auto const a = cross(p.x, p.y, 0.0, q.x, q.y, q.z);
    auto const b = cross(a[0] + q.w * p.x, a[1] + q.w * p.y, a[2], q.x, q.y, q.z);
    return {static_cast<float>(p.x + 2.0 * b[0]), static_cast<float>(p.y + 2.0 * b[1])};
}

class SpriteShaderIntegration : public EffectFixture {
protected:
    void SetUp() override {
        EffectFixture::SetUp();
        if (IsSkipped() || HasFailure()) {
            return;
        }
        device_->addVertexShader("sprite", readShader("sprite/sprite_vs.glsl"));
        device_->addFragmentShader("sprite", readShader("sprite/sprite_fs.glsl"));
        width_ = kWidth;
        height_ = kHeight;
    }

    // Draws into a target of another size from now on.
    void resize(int width, int height) {
        device_->setViewSize({unsigned(width), unsigned(height)});
        screen_ = makeTarget(width, height);
        device_->setDefaultRenderTarget(screen_);
        view_ =
            std::make_unique<EffectView>("main", device_.get(), EffectView::Rectangle(0, 0, width, height));
        width_ = width;
        height_ = height;
    }

    std::shared_ptr<texture::ITexture> texture(ImageData const& image) {
        auto copy = std::make_shared<ImageData>(image.getWidth(), image.getHeight(), image.getPixelFormat());
        std::memcpy(copy->getBuffer(), image.getConstBuffer(), image.getLength());
        auto made = device_->createTexture2D(int(image.getWidth()), int(image.getHeight()),
                                             varmo::image::PixelFormat::RGBA8888, SamplerFilterType::Nearest,
                                             SamplerFilterType::Nearest, SamplerWrapType::ClampToEdge,
                                             SamplerWrapType::ClampToEdge, false, false, true);
        made->upload(copy);
        return made;
    }

    // One renderable over `quads`, each showing the whole texture, with the
    // sprite values and space.
    std::shared_ptr<renderable::RenderableCustomMesh> sprite(std::vector<SpriteQuad> const& quads,
                                                             std::shared_ptr<texture::ITexture> const& image,
                                                             SpriteValues const& values, Vector4f space,
                                                             float guiAlpha = 1.0f) {
        auto const count = static_cast<unsigned>(quads.size());
        auto vb = device_->createVertexBuffer(buffer::VertexComponentPreset::GetP4N4(),
                                              BufferUsageType::StreamDraw, 4 * count, true);
        auto bytes = std::make_shared<ByteArray>(vb->getByteLength());
        for (auto const& q : quads) {
            PrimitiveData::FillSpriteQuadVertices(bytes, {0.0f, 0.0f, 0.0f, q.vertexAlpha}, q.min, q.max,
                                                  {0.0f, 0.0f}, {1.0f, 1.0f});
        }
        vb->upload(bytes, 0, 4 * count);
        auto ib = device_->createIndexBuffer(DataType::UInt16, BufferUsageType::StreamDraw, 6 * count, true);
        auto indexBytes = std::make_shared<ByteArray>(ib->getByteLength());
        PrimitiveData::FillSpriteQuadIndices(indexBytes, count);
        ib->upload(indexBytes, 0, 6 * count);
        auto r = std::make_shared<renderable::RenderableCustomMesh>(
            std::make_shared<Matrix4d>(Matrix4d::Identity()), vb, ib);
        r->setParameter(EffectParameterType::PixelTranslationScale, values.translationScale);
        r->setParameter(EffectParameterType::PixelAnchor, values.anchor);
        r->setParameter(EffectParameterType::PixelRotation, values.rotation);
        r->setParameter(EffectParameterType::SpriteSpace, space);
        r->setMatrix(EffectParameterType::SpriteMatrix, renderable::IRenderable::Matrix4f::Identity());
        r->getMaterial()->addTexture(texture::TextureLayer::Diffuse, image);
        r->getMaterial()->setParameter(material::MaterialType::DiffuseColor, {1.0f, 1.0f, 1.0f, guiAlpha});
        return r;
    }

    // What the screen sprite base gives every renderable: the viewport's
    // size and the screen flag.
    Vector4f screenSpace() const { return {float(width_), float(height_), 0.0f, 1.0f}; }

    void render() { renderOnePass("sprite", "gui"); }

    int width_ = 0;
    int height_ = 0;
};

// An 8 x 8 image: texel (0, 0) red, the rest of its row and column green,
// everything else blue.
ImageData cornerImage() {
    ImageData image(8, 8, varmo::image::PixelFormat::RGBA8888);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            Color const c = x == 0 && y == 0   ? Color(0xFF0000FFu)
                            : x == 0 || y == 0 ? Color(0x00FF00FFu)
                                               : Color(0x0000FFFFu);
            image.setColor({x, y}, c);
        }
    }
    return image;
}

TEST_F(SpriteShaderIntegration, ScreenSpriteLandsWhereTranslationScaleAndAnchorPutIt) {
    // A phone-sized view, 750 x 1334 pixels, with a GUI in its bottom-right
    // corner.
    resize(750, 1334);
    auto const image = texture(cornerImage());
    struct Case {
        const char* name;
        Vector2f corner;  // the quad's top-left, relative to the component
        SpriteValues values;
        int x, y;            // pixel of the top-left texel
        int texelW, texelH;  // pixels per texel
    } const cases[] = {
        {"translation", {0, 0}, {{630, 1254, 1, 1}, {0, 0, 1, 1}, {0, 0, 0, 1}}, 630, 1254, 1, 1},
        {"corner before the component's origin",
         {-4, -6},
         {{630, 1254, 1, 1}, {0, 0, 1, 1}, {0, 0, 0, 1}},
         626,
         1248,
         1,
         1},
        {"scale", {0, 0}, {{630, 1254, 2, 3}, {0, 0, 1, 1}, {0, 0, 0, 1}}, 630, 1254, 2, 3},
        {"scale reaches the corner offset, not the translation",
         {-4, -6},
         {{630, 1254, 2, 3}, {0, 0, 1, 1}, {0, 0, 0, 1}},
         622,
         1236,
         2,
         3},
        {"anchor offset", {0, 0}, {{630, 1254, 1, 1}, {10, -20, 1, 1}, {0, 0, 0, 1}}, 640, 1234, 1, 1},
        {"anchor scale takes the translation along",
         {0, 0},
         {{630, 1254, 4, 2}, {3, 5, 0.5f, 0.5f}, {0, 0, 0, 1}},
         318,
         632,
         2,
         1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        view_->collectors.clear();
        view_->addRenderable(
            "gui", sprite({{c.corner, {c.corner.x + 8, c.corner.y + 8}}}, image, c.values, screenSpace()));
        render();
        auto frame = readFrame(c.name);
        EXPECT_TRUE(pixelIs(*frame, c.x, c.y, kRed));
        EXPECT_TRUE(pixelIs(*frame, c.x + c.texelW - 1, c.y + c.texelH - 1, kRed));
        EXPECT_TRUE(pixelIs(*frame, c.x + c.texelW, c.y, kGreen));
        EXPECT_TRUE(pixelIs(*frame, c.x, c.y + c.texelH, kGreen));
        EXPECT_TRUE(pixelIs(*frame, c.x + 2 * c.texelW, c.y + 2 * c.texelH, kBlue));
        EXPECT_TRUE(pixelIs(*frame, c.x + 8 * c.texelW - 1, c.y + 8 * c.texelH - 1, kBlue));
        EXPECT_TRUE(pixelIs(*frame, c.x - 1, c.y, kBackground));
        EXPECT_TRUE(pixelIs(*frame, c.x, c.y - 1, kBackground));
        EXPECT_TRUE(pixelIs(*frame, c.x + 8 * c.texelW, c.y, kBackground));
        EXPECT_TRUE(pixelIs(*frame, c.x, c.y + 8 * c.texelH, kBackground));
    }
}

TEST_F(SpriteShaderIntegration, VertexAlphaAndGuiAlphaFadeTheTexelTogether) {
    ImageData white(2, 2, varmo::image::PixelFormat::RGBA8888);
    white.fillColor(Color(0xFFFFFFFFu));
    ImageData half(2, 2, varmo::image::PixelFormat::RGBA8888);
    half.fillColor(Color(0xFFFFFF80u));
    struct Case {
        const char* name;
        ImageData const* image;
        float vertexAlpha;
        float guiAlpha;
        int value;  // over black
    } const cases[] = {
        {"opaque", &white, 1.0f, 1.0f, 255},        {"vertex alpha", &white, 0.5f, 1.0f, 128},
        {"gui alpha", &white, 1.0f, 0.5f, 128},     {"both: a quarter", &white, 0.5f, 0.5f, 64},
        {"texel alpha too", &half, 0.5f, 1.0f, 64},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        view_->collectors.clear();
        view_->addRenderable("gui",
                             sprite({{{0, 0}, {16, 16}, c.vertexAlpha}}, texture(*c.image),
                                    {{20, 20, 1, 1}, {0, 0, 1, 1}, {0, 0, 0, 1}}, screenSpace(), c.guiAlpha));
        render();
        auto frame = readFrame(c.name);
        EXPECT_TRUE(pixelIs(*frame, 28, 28, {c.value, c.value, c.value, 255}));
        EXPECT_TRUE(pixelIs(*frame, 40, 28, kBackground));
    }
}

// The compass draws its needle image centred on the component's origin and
// turns it by the inverse of the camera heading's quaternion.
TEST_F(SpriteShaderIntegration, CompassNeedleTurnsAgainstTheCameraHeading) {
    // A 16 x 32 needle: the north half red, the south half blue.
    ImageData needle(2, 2, varmo::image::PixelFormat::RGBA8888);
    needle.setColor({0, 0}, Color(0xFF0000FFu));
    needle.setColor({1, 0}, Color(0xFF0000FFu));
    needle.setColor({0, 1}, Color(0x0000FFFFu));
    needle.setColor({1, 1}, Color(0x0000FFFFu));
    auto const image = texture(needle);
    Vector2f const centre{32.0f, 32.0f};
    float const pi = 3.14159265f;
    for (float heading : {0.0f, pi / 2.0f, pi / 6.0f, -pi / 3.0f, pi}) {
        SCOPED_TRACE(heading);
        Quaternionf const q = Quaternionf(EulerAnglef(0.0f, 0.0f, heading)).inverseCopy();
        Vector4f const rotation{q.x, q.y, q.z, q.w};
        view_->collectors.clear();
        view_->addRenderable(
            "gui", sprite({{{-8, -16}, {8, 16}}}, image, {{centre.x, centre.y, 1, 1}, {0, 0, 1, 1}, rotation},
                          screenSpace()));
        render();
        auto frame = readFrame("heading");
        // Points along the needle's axis where the rule puts them: near the
        // tip it is red, near the tail blue, off the axis beside the tip
        // nothing.
        auto at = [&](Vector2f p) {
            Vector2f const s = turned(rotation, p);
            return varmo::test::gles::pixelAt(*frame, int(std::floor(centre.x + s.x)),
                                              int(std::floor(centre.y + s.y)));
        };
        EXPECT_EQ(at({0.0f, -13.0f}), kRed);
        EXPECT_EQ(at({0.0f, -4.0f}), kRed);
        EXPECT_EQ(at({0.0f, 4.0f}), kBlue);
        EXPECT_EQ(at({0.0f, 13.0f}), kBlue);
        EXPECT_EQ(at({12.0f, -13.0f}), kBackground);
        EXPECT_EQ(at({-12.0f, 13.0f}), kBackground);
    }

    // The sense of the turn: a heading of a quarter turn moves the tip from
    // the top to the right of the screen, a clockwise quarter on a screen
    // whose y runs down, which is -θ in the plane's own sense.
    Quaternionf const q = Quaternionf(EulerAnglef(0.0f, 0.0f, pi / 2.0f)).inverseCopy();
    Vector4f const quarter{q.x, q.y, q.z, q.w};
    Vector2f const tip = turned(quarter, {0.0f, -16.0f});
    EXPECT_NEAR(tip.x, 16.0f, 1e-4f);
    EXPECT_NEAR(tip.y, 0.0f, 1e-4f);
    view_->collectors.clear();
    view_->addRenderable("gui", sprite({{{-8, -16}, {8, 16}}}, image,
                                       {{centre.x, centre.y, 1, 1}, {0, 0, 1, 1}, quarter}, screenSpace()));
    render();
    auto frame = readFrame("quarter");
    EXPECT_TRUE(pixelIs(*frame, 45, 32, kRed));
    EXPECT_TRUE(pixelIs(*frame, 19, 32, kBlue));
    EXPECT_TRUE(pixelIs(*frame, 32, 19, kBackground));
}

// The billboard base's sprite matrix: the lens projection times the view's
// reference view matrix times the panel's transform relative to the view's
// reference centre, as the real camera of the test view gives them.
TEST_F(SpriteShaderIntegration, BillboardSitsOnItsProjectedPointAndKeepsItsPixelSize) {
    varmo::test::TestRenderView scene("billboard");
    scene.setViewport({0, 0, kWidth, kHeight});
    auto const& camera = scene.getSceneManager()->getCamera();
    ImageData red(2, 2, varmo::image::PixelFormat::RGBA8888);
    red.fillColor(Color(0xFF0000FFu));
    auto const image = texture(red);
    Vector3d const ground{5000.0 + 150.0, 7000.0 - 100.0, 0.0};
    // Heights inside the default lens's depth range.
    for (double height : {500.0, 1000.0}) {
        SCOPED_TRACE(height);
        camera->setPosition(Vector3d(5000.0, 7000.0, height));
        camera->updateTransform();
        Matrix4d view = camera->getViewTransform();
        view.setTranslation(Vector3d::Zero());
        Vector3d const centre = camera->getAbsolutePosition();
        Matrix4d model = Matrix4d::Identity();
        model.setTranslation(ground - centre);
        Matrix4d const m = camera->getLense()->getProjectionTransform() * view * model;
        renderable::IRenderable::Matrix4f matrix;
        for (int i = 0; i < 16; ++i) {
            matrix.m[i] = static_cast<float>(m.m[i]);
        }

        view_->collectors.clear();
        auto quad = sprite({{{-8, -8}, {8, 8}}}, image, {}, {2.0f, -2.0f, 1.0f, 0.0f});
        quad->setMatrix(EffectParameterType::SpriteMatrix, matrix);
        view_->addRenderable("gui", quad);
        render();
        auto frame = readFrame("billboard");

        auto const projected = scene.project2d(ground);
        int const cx = int(std::floor(projected.x));
        int const cy = int(std::floor(projected.y));
        for (auto [dx, dy] : {std::pair{-6, -6}, {5, -6}, {-6, 5}, {5, 5}, {0, 0}}) {
            EXPECT_TRUE(pixelIs(*frame, cx + dx, cy + dy, kRed)) << dx << ", " << dy;
        }
        for (auto [dx, dy] : {std::pair{-10, 0}, {9, 0}, {0, -10}, {0, 9}}) {
            EXPECT_TRUE(pixelIs(*frame, cx + dx, cy + dy, kBackground)) << dx << ", " << dy;
        }
        int covered = 0;
        for (int x = 0; x < kWidth; ++x) {
            covered += varmo::test::gles::pixelAt(*frame, x, cy) == kRed ? 1 : 0;
        }
        EXPECT_EQ(covered, 16);
    }
}

}  // namespace
