#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GlesTestSupport.h"
#include "graphics/core/GraphicsDoubles.h"
#include "varmo/base/event/EventDispatcherBase.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/graphics/buffer/VertexComponent.h"
#include "varmo/graphics/device/GraphicsDeviceInfo.h"
#include "varmo/graphics/effect/IEffectPass.h"
#include "varmo/graphics/gles/EffectTechnique.h"
#include "varmo/graphics/gles/GraphicsDevice.h"
#include "varmo/graphics/renderable/RenderableCustomMesh.h"
#include "varmo/graphics/view/ClearBufferElements.h"
#include "varmo/graphics/view/RenderTargetManager.h"
#include "varmo/graphics/view/Viewport.h"
#include "varmo/scene/CameraLensOf.h"
#include "varmo/scene/traverser/IShapeCollector.h"
#include "varmo/scene/traverser/ShapeCollector.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test::gles {

using LayerCollector = scene::traverser::ShapeCollector;

// A render view for drawing tests: a real OpenGL ES device, the real viewport,
// real shape collectors the test fills by name, clear values, an optional
// real render-target manager, and a scene whose lens projection is the
// identity. With the reference centre at the origin and an identity view
// matrix, "u_mvp" is the renderable's model transform, so renderables are
// placed in clip space.
class EffectView : public base::event::EventDispatcherBase<varmo::view::IRenderView> {
public:
    using Rectangle = base::toolkit::RectangleT<int>;

    EffectView(std::string name, varmo::graphics::device::IGraphicsDevice* device, Rectangle rectangle);

    Vector3 project(Vector3 const&) const override { varmo::test::graphics::notUsed("project"); }
    Vector2 project2d(Vector3 const&) const override { varmo::test::graphics::notUsed("project2d"); }
    void unproject(Ray*, Vector2 const&) const override { varmo::test::graphics::notUsed("unproject"); }
    Vector3 getViewCenterPosition() const override {
        varmo::test::graphics::notUsed("getViewCenterPosition");
    }
    Vector3 getViewPosition(Vector2 const&) const override {
        varmo::test::graphics::notUsed("getViewPosition");
    }
    // The collector filled under that name, else the (empty) default one.
    scene::traverser::IShapeCollector* getShapeCollector(std::string const& name) const override;
    std::shared_ptr<scene::ISceneManager> const& getSceneManager() const override { return sceneManager; }
    ::varmo::graphics::renderable::IRenderableCollection const* getRenderableCollection(
        std::string const& name) const override {
        return getShapeCollector(name);
    }
    std::optional<::varmo::graphics::effect::CameraLens> getCameraLens() const override {
        return ::varmo::scene::cameraLensOf(sceneManager.get());
    }
    std::shared_ptr<geometry::IGeometryManager> const& getGeometryManager() const override {
        varmo::test::graphics::notUsed("getGeometryManager");
    }
    varmo::graphics::device::IGraphicsDevice* getGraphicsDevice() const override { return device; }
    std::uint32_t getTickMilliseconds() const override { return 0; }
    void needDrawingAtNextFrame() override {}
    std::string const& getName() const override { return name; }
    varmo::graphics::view::IViewport const& getViewport() const override { return viewport; }
    varmo::graphics::view::IViewport const& getVirtualViewport() const override { return viewport; }
    double getDistancePerPixel() const override { return 1.0; }
    Vector3 const& getReferenceCenter() const override { return referenceCenter; }
    Matrix4 const& getReferenceViewMatrix() const override { return referenceViewMatrix; }
    math::algebra::Vector4T<float, float> const& getEffectParameter(
        varmo::graphics::view::ViewEffectParameterType kind) const override;
    varmo::graphics::view::ClearBufferElements const& getClearBufferElements() const override {
        return clearBufferElements;
    }
    std::shared_ptr<varmo::graphics::view::RenderTargetManager> getRenderTargetManager() const override {
        return renderTargetManager;
    }

    // Appends to the collector of that layer, creating it.
    void addRenderable(std::string const& layer,
                       std::shared_ptr<varmo::graphics::renderable::IRenderable const> const& renderable);

    std::string name;
    varmo::graphics::device::IGraphicsDevice* device;
    varmo::graphics::view::Viewport viewport;
    std::shared_ptr<scene::ISceneManager> sceneManager =
        std::make_shared<varmo::test::graphics::FakeSceneManager>();
    std::map<std::string, std::shared_ptr<LayerCollector>> collectors;
    std::shared_ptr<LayerCollector> defaultCollector = std::make_shared<LayerCollector>();
    varmo::graphics::view::ClearBufferElements clearBufferElements;
    std::shared_ptr<varmo::graphics::view::RenderTargetManager> renderTargetManager;
    Vector3 referenceCenter{0.0, 0.0, 0.0};
    Matrix4 referenceViewMatrix = Matrix4::Identity();
    math::algebra::Vector4T<float, float> effectParameter{1.0f, 1.0f, 1.0f, 1.0f};
    // Values of single kinds; any other kind reads effectParameter.
    std::map<varmo::graphics::view::ViewEffectParameterType, math::algebra::Vector4T<float, float>>
        effectParameters;
};

// An OpenGL ES device on the process's display whose default render target is
// an off-screen framebuffer (colour texture, packed depth-stencil) of
// kWidth x kHeight, and one view over the whole of it. Frames are read back
// top row first; a failing test writes the frames it read as PNG files into
// the test output directory.
class EffectFixture : public ::testing::Test {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 64;

    void SetUp() override;
    void TearDown() override;

    // Programs "flat" (u_mvp and u_diffuse_color over a_position) and "copy"
    // (a_position and a_uv, sampling u_screen_texture) are added at set-up.
    std::shared_ptr<varmo::graphics::effect::ShaderProgram> program(std::string const& vertex,
                                                                    std::string const& fragment);
    // A technique that clears to opaque black (depth 1, stencil 0), then
    // draws `layers` in one pass of `program` (vertex and fragment shader of
    // that name) with straight-alpha blending, no depth test and no culling;
    // with `solidFragment`, solid-only renderables are drawn with that
    // fragment shader.
    std::shared_ptr<varmo::graphics::effect::EffectTechnique> onePassTechnique(
        std::string const& program, std::vector<varmo::graphics::effect::IEffectPass::LayerInfo> const& layers,
        std::string const& solidFragment = {});
    // Renders `layer` once through a onePassTechnique.
    void renderOnePass(std::string const& program, std::string const& layer);
    // A unit square (0, 0) - (1, 1) placed by its model transform at
    // (x0, y0) - (x1, y1) in clip space, depth z, with that diffuse colour.
    std::shared_ptr<varmo::graphics::renderable::RenderableCustomMesh> quad(float x0, float y0, float x1,
                                                                            float y1, Rgba color,
                                                                            float z = 0.0f);
    // Static buffers of `layout` holding `vertices` (floats, packed as the
    // layout lays them) and 16-bit `indices`, drawn with `model`.
    std::shared_ptr<varmo::graphics::renderable::RenderableCustomMesh> mesh(
        std::shared_ptr<varmo::graphics::buffer::VertexComponent const> const& layout,
        std::vector<float> const& vertices, std::vector<std::uint16_t> const& indices,
        varmo::test::graphics::Matrix4d const& model);
    // An off-screen target of the view's size, like the render-target manager
    // makes.
    std::shared_ptr<varmo::graphics::device::IRenderTarget> makeTarget(int width, int height);
    // The pixels of a target, top row first; kept for the failure PNG.
    std::shared_ptr<image::ImageData> readBack(
        std::shared_ptr<varmo::graphics::device::IRenderTarget> const& target, std::string const& label);
    std::shared_ptr<image::ImageData> readFrame(std::string const& label = "frame") {
        return readBack(device_->getDefaultRenderTarget(), label);
    }
    // Pixel (x, y) from the top left, each channel within 1.
    static ::testing::AssertionResult pixelIs(image::ImageData const& image, int x, int y, Rgba expected);
    // Points a frame can be checked at: a pixel in the middle of the screen
    // rectangle (x0, y0) - (x1, y1) given in clip space.
    static int px(float clipX) { return static_cast<int>((clipX + 1.0f) * 0.5f * kWidth); }
    static int py(float clipY) { return static_cast<int>((1.0f - clipY) * 0.5f * kHeight); }

    std::unique_ptr<platform::egl::EglHost> host_;
    varmo::graphics::device::GraphicsDeviceInfo info_;
    std::shared_ptr<content::asset::AssetManager> assets_;
    std::shared_ptr<varmo::graphics::device::GraphicsDevice> device_;
    std::shared_ptr<varmo::graphics::device::IRenderTarget> screen_;
    std::unique_ptr<EffectView> view_;
    std::vector<std::pair<std::string, std::shared_ptr<image::ImageData>>> frames_;
};

}  // namespace varmo::test::gles
