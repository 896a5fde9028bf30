/*
 * Lets tests run graphics code without a GPU by wiring fakes into the real interfaces. A render
 * view owns a scene manager, whose camera hands out a lens, and a device with a default render
 * target; tests reach through these and assign public fields, which the getters then return
 * unchanged. Operations and passes write their calls into a journal they share, so the order
 * across several objects can be compared. Getters often return references to members, so the fake
 * must outlive what its caller holds.
 */
#pragma once

// Small stand-ins for the objects the graphics core reads but does not own:
// GPU resources, the device, the render view with its viewport, scene and
// lens, and a mesh. Each holds plain values a test sets directly; calls the
// code under test must not make throw std::logic_error.

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "varmo/base/event/EventDispatcherBase.h"
#include "varmo/base/object/ObjectBase.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/device/IRenderTarget.h"
#include "varmo/graphics/effect/IEffectPass.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/graphics/view/Viewport.h"
#include "varmo/scene/CameraLensOf.h"
#include "varmo/scene/DefaultSceneManager.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/mesh/Mesh.h"
#include "varmo/scene/node/camera/Camera.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/traverser/IShapeCollector.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test::graphics {

using Matrix4d = varmo::math::algebra::Matrix4T<double, double>;
using Matrix4f = varmo::math::algebra::Matrix4T<float, float>;
using Vector3d = varmo::math::algebra::Vector3T<double, double>;
using Vector4f = varmo::math::algebra::Vector4T<float, float>;

// Being noreturn lets overrides with a result, even a reference, end in this call without a return
// statement. The name passed in ends up in the exception text, which tells a failing test which
// call was made.
[[noreturn]] inline void notUsed(const char* what) {
    throw std::logic_error(std::string("not used: ") + what);
}

// A texture that is only a handle: tests pick a number and look for it in what the code under test
// produces. It claims to be one pixel in size and holds no image.
class FakeTexture : public base::object::ObjectBase<varmo::graphics::texture::ITexture> {
public:
    explicit FakeTexture(std::uint32_t handle) : handle(handle) {}
    void upload(std::shared_ptr<image::ImageData const> const&) override { notUsed("upload"); }
    void uploadPartially(std::shared_ptr<image::ImageData const> const&, unsigned, unsigned) override {
        notUsed("uploadPartially");
    }
    std::uint32_t getHandle() const override { return handle; }
    std::uint32_t getWidth() const override { return 1; }
    std::uint32_t getHeight() const override { return 1; }
    // The setting is dropped, so getUseMipmap still answers false after setUseMipmap(true).
    void setUseMipmap(bool) override {}
    bool getUseMipmap() const override { return false; }
    image::PixelFormat getPixelFormat() const override { return image::PixelFormat::RGBA8888; }

    std::uint32_t handle;
};

// Carries a vertex component and no data: both lengths are 0 and the buffer pointer is null, so
// code that reads vertices through it finds nothing to read.
class FakeVertexBuffer : public base::object::ObjectBase<varmo::graphics::buffer::IVertexBuffer> {
public:
    void upload(std::shared_ptr<base::container::ByteArray>, unsigned, unsigned) override {
        notUsed("upload");
    }
    void makeSync() override {}
    // Returns a reference to the member, so a caller that keeps the reference sees a component set
    // later. It is null until one is set.
    std::shared_ptr<varmo::graphics::buffer::VertexComponent const> const& getVertexComponent()
        const override {
        return component;
    }
    void setVertexComponent(
        std::shared_ptr<varmo::graphics::buffer::VertexComponent const> const& c) override {
        component = c;
    }
    std::uint32_t getByteLength() const override { return 0; }
    std::uint32_t getCount() const override { return 0; }
    varmo::graphics::BufferUsageType getUsageType() const override {
        return varmo::graphics::BufferUsageType::StaticDraw;
    }
    void* getBuffer() const override { return nullptr; }

    std::shared_ptr<varmo::graphics::buffer::VertexComponent const> component;
};

// Only the count is chosen by the test; element size and data type are fixed at 16-bit indices and
// have to stay in step with each other and with getByteLength.
class FakeIndexBuffer : public base::object::ObjectBase<varmo::graphics::buffer::IIndexBuffer> {
public:
    explicit FakeIndexBuffer(std::uint32_t count) : count(count) {}
    void upload(std::shared_ptr<base::container::ByteArray>, unsigned, unsigned) override {
        notUsed("upload");
    }
    void makeSync() override {}
    void* getBuffer() const override { return nullptr; }
    varmo::graphics::DataType getDataType() const override { return varmo::graphics::DataType::UInt16; }
    std::uint32_t getElementSize() const override { return 2; }
    std::uint32_t getCount() const override { return count; }
    // Two bytes per index, so 6 indices report 12 bytes. The product is a 32-bit unsigned number
    // and would wrap for counts from 2^31 on.
    std::uint32_t getByteLength() const override { return count * 2; }

    std::uint32_t count;
};

// A target without storage. Its size reads 0 by 0 whatever setSize was given, and its name and
// scale are fixed too, so a test cannot use it to check that such a setting arrived.
class FakeRenderTarget : public base::object::ObjectBase<varmo::graphics::device::IRenderTarget> {
public:
    std::uint32_t getTarget() const override { return 0x0DE1; }
    std::uint32_t getHandle() const override { return 0; }
    void setSize(int, int) override {}
    std::int32_t getWidth() const override { return 0; }
    std::int32_t getHeight() const override { return 0; }
    // The attachment index is ignored: whichever index is asked for, the answer is the one colour
    // texture, null unless a test assigns it.
    std::shared_ptr<varmo::graphics::texture::ITexture> const& getColorTexture(unsigned) const override {
        return colorTexture;
    }
    std::shared_ptr<varmo::graphics::texture::ITexture> const& getDepthTexture() const override {
        return none;
    }
    std::shared_ptr<varmo::graphics::texture::ITexture> const& getStencilTexture() const override {
        return none;
    }
    void resizeTarget(std::shared_ptr<varmo::graphics::texture::ITexture>) override {
        notUsed("resizeTarget");
    }
    void release() override {}
    void setName(std::string const&) override {}
    std::string getName() const override { return {}; }
    void setRenderTargetScale(float) override {}
    float getRenderTargetScale() const override { return 1.0f; }

    std::shared_ptr<varmo::graphics::texture::ITexture> colorTexture;
    // Backs both the depth and the stencil getter, which must return a reference to something that
    // lives on. It is separate from colorTexture so that setting a colour texture leaves these two
    // empty; assigning it would change both at once.
    std::shared_ptr<varmo::graphics::texture::ITexture> none;
};

// Answers only what the core asks a device for: its default render target.
class FakeGraphicsDevice : public base::object::ObjectBase<varmo::graphics::device::IGraphicsDevice> {
public:
    using ITexture = varmo::graphics::texture::ITexture;

    void initialize() override {}
    void release() override {}
    // The info is default-constructed; a test that depends on a capability has to fill it in
    // first.
    varmo::graphics::device::GraphicsDeviceInfo const& getInfo() const override { return info; }
    std::shared_ptr<varmo::graphics::buffer::IVertexBuffer> createVertexBuffer(
        std::shared_ptr<varmo::graphics::buffer::VertexComponent const>, varmo::graphics::BufferUsageType,
        unsigned, bool) override {
        // Creating a resource throws, here and in the other create functions, so a test fails at
        // once if the code under test tries to allocate on the device.
        notUsed("createVertexBuffer");
    }
    std::shared_ptr<varmo::graphics::buffer::IIndexBuffer> createIndexBuffer(varmo::graphics::DataType,
                                                                             varmo::graphics::BufferUsageType,
                                                                             unsigned, bool) override {
        notUsed("createIndexBuffer");
    }
    std::shared_ptr<ITexture> getRenderTargetTexture(varmo::graphics::view::IGraphicsView*,
                                                     unsigned) override {
        notUsed("getRenderTargetTexture");
    }
    std::shared_ptr<ITexture> createTexture2D(int, int, image::PixelFormat,
                                              varmo::graphics::SamplerFilterType,
                                              varmo::graphics::SamplerFilterType,
                                              varmo::graphics::SamplerWrapType,
                                              varmo::graphics::SamplerWrapType, bool, bool, bool) override {
        notUsed("createTexture2D");
    }
    std::shared_ptr<varmo::graphics::device::IRenderTarget> createRenderTarget2D(
        std::shared_ptr<ITexture>, varmo::graphics::device::RenderTargetDescriptor const&) override {
        notUsed("createRenderTarget2D");
    }
    // Unlike the create functions this does not throw: the caller gets null and carries on as if
    // no program were found.
    std::shared_ptr<varmo::graphics::effect::ShaderProgram> getShaderProgram(std::string const&,
                                                                             std::string const&) override {
        return nullptr;
    }
    // Shader sources are discarded, so adding them does not make getShaderProgram find a program.
    void addVertexShader(std::string const&, std::string const&) override {}
    void addFragmentShader(std::string const&, std::string const&) override {}
    // Draw calls are accepted and leave no trace; a test that counts draws needs another way to
    // observe them.
    void drawPrimitive(std::shared_ptr<varmo::graphics::renderable::IRenderable const>) override {}
    // Null unless a test assigns a context.
    std::shared_ptr<varmo::graphics::device::IRenderingContext> const& getRenderingContext() const override {
        return context;
    }
    std::shared_ptr<ITexture> const& getDefaultTexture() const override { return defaultTexture; }
    std::shared_ptr<varmo::graphics::device::IRenderTarget> const& getDefaultRenderTarget() const override {
        return defaultRenderTarget;
    }
    void flush() const override {}
    void finish() const override {}
    std::shared_ptr<ITexture> const& getCachedTexture(std::shared_ptr<image::ImageData> const&,
                                                      varmo::graphics::SamplerFilterType,
                                                      varmo::graphics::SamplerFilterType,
                                                      varmo::graphics::SamplerWrapType,
                                                      varmo::graphics::SamplerWrapType, bool, bool) override {
        notUsed("getCachedTexture");
    }
    void removeCachedTexture(std::shared_ptr<image::ImageData> const&) override {}
    // This size is kept apart from the view's viewport, so a test that needs them to agree has to
    // set both.
    varmo::base::toolkit::SizeT<unsigned int> getViewSize() const override { return viewSize; }
    void setViewSize(varmo::base::toolkit::SizeT<unsigned int> const& size) override { viewSize = size; }

    varmo::graphics::device::GraphicsDeviceInfo info;
    std::shared_ptr<varmo::graphics::device::IRenderingContext> context;
    std::shared_ptr<ITexture> defaultTexture;
    // Created with the device so that it is never null at the start, and each device gets its own.
    // Tests can replace it or set its colour texture.
    std::shared_ptr<varmo::graphics::device::IRenderTarget> defaultRenderTarget =
        std::make_shared<FakeRenderTarget>();
    varmo::base::toolkit::SizeT<unsigned int> viewSize;
};

// Holds its values as given; builds nothing.
class FakeLens : public base::object::ObjectBase<scene::node::camera::lense::ILense> {
public:
    // Projecting through the lens throws, so values can come only from the stored fields and the
    // projection matrix.
    Vector3 project(Vector3 const&) const override { notUsed("project"); }
    Vector3 unproject(Vector3 const&) const override { notUsed("unproject"); }
    // Reports false and computes nothing. Changing fov, aspect ratio or the distances therefore
    // leaves the projection matrix as it was, and a test that needs them consistent has to assign
    // the matrix itself.
    bool buildTransform() override { return false; }
    double getTanWeight() const override { notUsed("getTanWeight"); }
    double getCosWeight() const override { notUsed("getCosWeight"); }
    int getType() const override { return 0; }
    void setNear(double value) override { nearDistance = value; }
    double getNear() const override { return nearDistance; }
    void setFar(double value) override { farDistance = value; }
    double getFar() const override { return farDistance; }
    void setFov(double value) override { fov = value; }
    double getFov() const override { return fov; }
    void setAspectRatio(double value) override { aspectRatio = value; }
    double getAspectRatio() const override { return aspectRatio; }
    Matrix4d const& getProjectionTransform() const override { return projection; }
    Matrix4d const& getUnprojectionTransform() const override { notUsed("getUnprojectionTransform"); }
    void setUseFovY(bool value) override { useFovY = value; }
    bool getUseFovY() const override { return useFovY; }

    double nearDistance = 1.0;
    double farDistance = 1000.0;
    double fov = 0.8;
    double aspectRatio = 0.5;
    // With these defaults the fov of 0.8 counts as vertical and the aspect ratio of 0.5 describes
    // a view half as wide as it is high.
    bool useFovY = true;
    Matrix4d projection = Matrix4d::Identity();
};

// A real camera that answers with the fake lens.
class FakeCamera : public scene::node::camera::Camera {
public:
    // Looks at the member on each call, so a test can swap the lens or reset it to null at any
    // time, and the next caller gets the new state.
    std::shared_ptr<scene::node::camera::lense::ILense> getLense() const override { return lens; }
    std::shared_ptr<FakeLens> lens = std::make_shared<FakeLens>();
};

// A real scene manager whose camera is the fake camera.
class FakeSceneManager : public scene::DefaultSceneManager {
public:
    // The member initializer of camera runs after the base constructor but before this body, so
    // setCamera receives a finished camera. Passing it to the base constructor instead would use a
    // member that does not exist yet.
    FakeSceneManager() : DefaultSceneManager(nullptr) { setCamera(camera); }
    // Keeps the same camera that the base was given. Assigning a new one here does not reach the
    // base; that takes another setCamera call.
    std::shared_ptr<scene::node::camera::ICamera> camera = std::make_shared<FakeCamera>();
};

// The real viewport at a phone-sized rectangle.
class FakeViewport : public varmo::graphics::view::Viewport {
public:
    // The size is only a starting value: tests call setRectangle on the inherited viewport to
    // change it.
    FakeViewport() : Viewport(Rectangle(0, 0, 750, 1334)) {}
};

// Combines the values a resolver or pass reads from a view. The reference centre, the reference
// view matrix and the lens are independent fields: moving the camera does not update the matrix,
// and neither follows the viewport. A test has to set each one it relies on.
class FakeRenderView : public base::event::EventDispatcherBase<varmo::view::IRenderView> {
public:
    Vector3 project(Vector3 const&) const override { notUsed("project"); }
    Vector2 project2d(Vector3 const&) const override { notUsed("project2d"); }
    void unproject(Ray*, Vector2 const&) const override { notUsed("unproject"); }
    Vector3 getViewCenterPosition() const override { notUsed("getViewCenterPosition"); }
    Vector3 getViewPosition(Vector2 const&) const override { notUsed("getViewPosition"); }
    scene::traverser::IShapeCollector* getShapeCollector(std::string const&) const override {
        notUsed("getShapeCollector");
    }
    std::shared_ptr<scene::ISceneManager> const& getSceneManager() const override { return sceneManager; }
    ::varmo::graphics::renderable::IRenderableCollection const* getRenderableCollection(
        std::string const& name) const override {
        // Forwards to getShapeCollector, so this call also throws, and the message names
        // getShapeCollector rather than this method.
        return getShapeCollector(name);
    }
    // Built afresh on each call by the real helper from the current scene manager, so lens fields
    // changed by a test are seen without further steps.
    std::optional<::varmo::graphics::effect::CameraLens> getCameraLens() const override {
        return ::varmo::scene::cameraLensOf(sceneManager.get());
    }
    std::shared_ptr<geometry::IGeometryManager> const& getGeometryManager() const override {
        notUsed("getGeometryManager");
    }
    // Hands out a plain pointer while the view keeps ownership; it stays valid as long as the view
    // lives and its device is not replaced.
    varmo::graphics::device::IGraphicsDevice* getGraphicsDevice() const override { return device.get(); }
    std::uint32_t getTickMilliseconds() const override { notUsed("getTickMilliseconds"); }
    void needDrawingAtNextFrame() override { notUsed("needDrawingAtNextFrame"); }
    std::string const& getName() const override { return name; }
    varmo::graphics::view::IViewport const& getViewport() const override { return viewport; }
    varmo::graphics::view::IViewport const& getVirtualViewport() const override {
        notUsed("getVirtualViewport");
    }
    double getDistancePerPixel() const override { notUsed("getDistancePerPixel"); }
    Vector3d const& getReferenceCenter() const override { return referenceCenter; }
    Matrix4d const& getReferenceViewMatrix() const override { return referenceViewMatrix; }
    // Throws std::out_of_range when the test stored no value for the kind. That type derives from
    // std::logic_error, so a forgotten entry fails in the same way as a call that must not be
    // made.
    Vector4f const& getEffectParameter(varmo::graphics::view::ViewEffectParameterType kind) const override {
        return effectParameters.at(kind);
    }

    // The lens behind the scene manager and camera.
    FakeLens& lens() const {
        // The cast is unchecked, so the scene manager must still hold a FakeCamera, and that
        // camera a lens: a null one would be dereferenced. The method is const but gives out a
        // lens that can be changed, since constness does not pass through the shared pointers.
        auto const& camera = static_cast<FakeCamera const&>(*sceneManager->getCamera());
        return *camera.lens;
    }

    std::string name = "map";
    // Declared with the interface type because getSceneManager returns a reference to this
    // pointer. With the concrete type the return would convert into a temporary and leave the
    // reference dangling.
    std::shared_ptr<scene::ISceneManager> sceneManager = std::make_shared<FakeSceneManager>();
    // The concrete type lets tests reach the device's fields without a cast; the getter needs only
    // the raw pointer.
    std::shared_ptr<FakeGraphicsDevice> device = std::make_shared<FakeGraphicsDevice>();
    FakeViewport viewport;
    Vector3d referenceCenter{0.0, 0.0, 0.0};
    Matrix4d referenceViewMatrix = Matrix4d::Identity();
    // Starts empty, so each view parameter a test resolves has to be stored here first.
    std::map<varmo::graphics::view::ViewEffectParameterType, Vector4f> effectParameters;
};

// The scene mesh with its buffers and model transform set directly.
class FakeMesh : public scene::mesh::Mesh {
public:
    // A semantic without a buffer gives a reference to the null member noVertices. Returning a
    // local null pointer would dangle, and indexing the map would insert an entry, which a const
    // method cannot do.
    std::shared_ptr<varmo::graphics::buffer::IVertexBuffer> const& getVertices(
        varmo::graphics::buffer::VertexSemantic semantic) const override {
        auto const it = vertices.find(semantic);
        return it == vertices.end() ? noVertices : it->second;
    }
    std::shared_ptr<varmo::graphics::buffer::IIndexBuffer> const& getIndices() const override {
        return indices;
    }
    // Returned by reference and read on each call, so a test may change modelTransform after the
    // mesh was attached to a renderable.
    Matrix4d const& getModelTransform() const override { return modelTransform; }

    std::map<varmo::graphics::buffer::VertexSemantic, std::shared_ptr<varmo::graphics::buffer::IVertexBuffer>>
        vertices;
    // Must stay null: assigning it would make each missing semantic appear to have a buffer.
    std::shared_ptr<varmo::graphics::buffer::IVertexBuffer> noVertices;
    std::shared_ptr<varmo::graphics::buffer::IIndexBuffer> indices;
    Matrix4d modelTransform = Matrix4d::Identity();
};

// An operation that writes what happens to it into a shared journal:
// "x:<name>" for execute, "p:<name>" for prepareExecute, "r:<name>" for
// release.
using Journal = std::vector<std::string>;

// Works for commands and passes alike because both interfaces share these methods. Operations
// given the same journal append to it in call order: preparing a and b and then executing both
// leaves "p:a", "p:b", "x:a", "x:b". A test compares that list to check ordering.
template <class Interface>
class RecordingOperation : public base::object::ObjectBase<Interface> {
public:
    // Parameters and members have the same names. Within the initializer arguments the parameter
    // is meant, and it has been moved from afterwards, so code added to the body would have to
    // write this->name to get the stored value.
    RecordingOperation(std::string name, std::int32_t zOrder, std::shared_ptr<Journal> journal)
        : name(std::move(name)), zOrder(zOrder), journal(std::move(journal)) {}

    std::string const& getName() const override { return name; }
    std::int32_t getZOrder() const override { return zOrder; }
    // Changes only the stored number; any list already sorted by it has to be sorted again by its
    // owner.
    void setZOrder(std::int32_t value) override { zOrder = value; }
    std::int32_t getRenderableCount() const override { return renderableCount; }
    // The journal is used without a null check, so each operation needs a real one before it is
    // prepared, executed or released.
    void prepareExecute() override { journal->push_back("p:" + name); }
    std::int32_t execute() override {
        journal->push_back("x:" + name);
        // The result is 0 regardless of renderableCount, which a test sets by hand and which
        // execute does not touch.
        return 0;
    }
    // Each call adds an entry, so a second release of the same operation shows as a second "r:"
    // line.
    void release() override { journal->push_back("r:" + name); }

    std::string name;
    std::int32_t zOrder;
    std::int32_t renderableCount = 0;
    std::shared_ptr<Journal> journal;
};

class RecordingCommand : public RecordingOperation<varmo::graphics::effect::IGraphicsCommand> {
public:
    using RecordingOperation::RecordingOperation;
    // This answer is what tells a command from a pass when both sit in one list.
    bool isCommand() override { return true; }
};

// A pass whose state setters swallow their arguments: what is drawn, and with which state, cannot
// be checked through it, only when it runs. Layer changes through the interface throw, so a test
// gives it layers by filling the layers field directly.
class RecordingPass : public RecordingOperation<varmo::graphics::effect::IEffectPass> {
public:
    using RecordingOperation::RecordingOperation;
    using IEffectPass = varmo::graphics::effect::IEffectPass;

    bool isCommand() override { return false; }
    void setColorMasks(IEffectPass::ColorMask const&) override {}
    void setCulling(varmo::graphics::CullFaceType) override {}
    void setBlendState(IEffectPass::BlendState const&) override {}
    void setDepthTest(IEffectPass::DepthTest const&) override {}
    void setStencilState(varmo::graphics::device::StencilState const&) override {}
    void addLayerInfo(IEffectPass::LayerInfo const&) override { notUsed("addLayerInfo"); }
    void removeLayerInfo(std::string const&) override { notUsed("removeLayerInfo"); }
    // Returns the live vector, so layers a test adds later are visible through a reference already
    // handed out.
    std::vector<IEffectPass::LayerInfo> const& getLayerInfos() const override { return layers; }
    void setReadRenderTarget(varmo::graphics::texture::TextureLayer,
                             std::shared_ptr<varmo::graphics::device::IRenderTarget>) override {}
    void setTexture(varmo::graphics::texture::TextureLayer,
                    std::shared_ptr<varmo::graphics::texture::ITexture>) override {}
    // Null for each texture layer, even one passed to setReadRenderTarget before, because that
    // setter keeps nothing.
    std::shared_ptr<varmo::graphics::device::IRenderTarget> getReadRenderTarget(
        varmo::graphics::texture::TextureLayer) override {
        return nullptr;
    }

    std::vector<IEffectPass::LayerInfo> layers;
};

}  // namespace varmo::test::graphics
