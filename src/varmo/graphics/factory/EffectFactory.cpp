/*
 * Builds the techniques, passes and graphics commands of a view, picking the back end from the
 * type its graphics device reports. Functions whose result differs per back end test for Vulkan
 * and go through the helpers of the local vulkan namespace, or else make the OpenGL ES object
 * directly. Passes are built without that test, from shader programs the device looks up by name.
 * Nothing is kept between calls; each product goes to the caller as a shared pointer.
 * CreateViewTechnique and ApplyViewport accept a view without a device, while the other functions
 * that read the device need it to be there.
 */
#include "varmo/graphics/factory/EffectFactory.h"

#include "varmo/common/Log.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/gles/EffectTechnique.h"
#include "varmo/graphics/gles/GraphicsCommands.h"
#include "varmo/graphics/gles/ScreenPasses.h"
#include "varmo/graphics/gles/ShaderProgram.h"
#include "varmo/graphics/metal/MetalEffectFactory.h"
#include "varmo/graphics/metal/MetalEffectTechnique.h"
#include "varmo/graphics/view/IGraphicsView.h"
#include "varmo/graphics/vulkan/VulkanEffectFactory.h"

namespace varmo::graphics::factory {

namespace {

using effect::IEffectTechnique;
using effect::IGraphicsCommand;

// Must stay equal to the constant of the same name in GraphicsDeviceFactory.cpp: that one decides
// which device is made, this one which objects go with it. If the two drifted apart, a Vulkan
// device would be handed OpenGL ES techniques and commands.
constexpr std::uint32_t kVulkanDeviceType = 2;
// Tested by CreateViewTechnique alone; in the other functions type 3 takes the same path as any
// type that is not 2.
constexpr std::uint32_t kMetalDeviceType = 3;

// Precondition: the view has a device, since the pointer is followed at once. Callers that may
// meet a view without one test for that first.
bool isVulkan(view::IGraphicsView const* view) {
    return view->getGraphicsDevice()->getInfo().deviceType == kVulkanDeviceType;
}

// ---- Device type 2 ----
// Every Vulkan product of the factory is made here and only here; each
// function below reaches it through one branch on the device type.
namespace vulkan {

using effect::VulkanEffectFactory;

std::shared_ptr<IEffectTechnique> CreateEffectTechnique(view::IGraphicsView* view) {
    return VulkanEffectFactory::CreateEffectTechnique(view);
}
// Takes the attachment before the colour, whereas the Vulkan factory wants the colour first, so
// the two change places on the way through.
std::shared_ptr<IGraphicsCommand> CreateClearColorBufferCommand(view::IGraphicsView* view,
                                                                std::uint32_t attachment,
                                                                image::Color color) {
    return VulkanEffectFactory::CreateClearColorBufferCommand(view, color, attachment);
}
std::shared_ptr<IGraphicsCommand> CreateClearDepthBufferCommand(view::IGraphicsView* view, float depth) {
    return VulkanEffectFactory::CreateClearDepthBufferCommand(view, depth);
}
std::shared_ptr<IGraphicsCommand> CreateClearStencilBufferCommand(view::IGraphicsView* view,
                                                                  std::uint32_t stencil) {
    return VulkanEffectFactory::CreateClearStencilBufferCommand(view, stencil);
}
std::shared_ptr<IGraphicsCommand> CreateClearDepthStencilBufferCommand(view::IGraphicsView* view, float depth,
                                                                       std::uint32_t stencil) {
    return VulkanEffectFactory::CreateClearDepthStencilBufferCommand(view, depth, stencil);
}
std::shared_ptr<IGraphicsCommand> CreatePolygonOffsetCommand(view::IGraphicsView* view, float factor,
                                                             float units, std::uint32_t renderPassIndex,
                                                             std::uint32_t pipelineIndex) {
    return VulkanEffectFactory::CreatePolygonOffsetCommand(view, factor, units, renderPassIndex, pipelineIndex);
}

}  // namespace vulkan

}  // namespace

std::shared_ptr<IEffectTechnique> EffectFactory::CreateEffectTechnique(view::IGraphicsView* view) {
    if (isVulkan(view)) {
        // The qualifier is essential: inside this member the bare name would find the member
        // itself and recurse without end.
        return vulkan::CreateEffectTechnique(view);
    }
    return std::make_shared<effect::EffectTechnique>();
}

std::shared_ptr<IEffectTechnique> EffectFactory::CreateViewTechnique(view::IGraphicsView* view) {
    // Tested before anything else because the type check below, and the one inside
    // CreateEffectTechnique, follow the device pointer.
    if (view->getGraphicsDevice() == nullptr) {
        return nullptr;
    }
    // The generic technique would hand a Metal device an OpenGL ES one.
    if (view->getGraphicsDevice()->getInfo().deviceType == kMetalDeviceType) {
        return effect::MetalEffectFactory::CreateEffectTechnique(view);
    }
    return CreateEffectTechnique(view);
}

bool EffectFactory::ApplyViewport(view::IGraphicsView& view,
                                  base::toolkit::RectangleT<int> const& rectangle) {
    // The order of the two tests matters: the null test must short-circuit isVulkan, which follows
    // the device pointer. False therefore covers both a view without a device and a device of
    // another type.
    if (view.getGraphicsDevice() == nullptr || !isVulkan(&view)) {
        return false;
    }
    return effect::ApplyVulkanViewport(view, rectangle);
}

std::shared_ptr<effect::IEffectPass> EffectFactory::CreateEffectPass(view::IGraphicsView* view,
                                                                     std::string const& passName,
                                                                     std::string const& vertexProgramName,
                                                                     std::string const& fragmentProgramName,
                                                                     std::string const& solidFragmentProgramName) {
    auto* device = view->getGraphicsDevice();
    auto pass = std::make_shared<effect::ScreenPass>(passName, view,
                                                     device->getShaderProgram(vertexProgramName, fragmentProgramName));
    // Both programs share the vertex shader. With the names "v", "f" and "s" the pass is made with
    // the program (v, f) and gets (v, s) as its solid program; with an empty last name the second
    // lookup is left out and no solid program is set.
    if (!solidFragmentProgramName.empty()) {
        pass->setSolidProgram(device->getShaderProgram(vertexProgramName, solidFragmentProgramName));
    }
    return pass;
}

// Returns the concrete class rather than IEffectPass, so that the longer overload can still set
// clear values and layers on the pass.
std::shared_ptr<effect::RenderTargetArrayScreenPass> EffectFactory::CreateRenderTargetArrayEffectPass(
    view::IGraphicsView* view, std::string const& passName, std::string const& vertexProgramName,
    std::string const& fragmentProgramName) {
    auto program = view->getGraphicsDevice()->getShaderProgram(vertexProgramName, fragmentProgramName);
    return std::make_shared<effect::RenderTargetArrayScreenPass>(passName, view, std::move(program));
}

std::shared_ptr<effect::ScreenQuadPass> EffectFactory::CreateScreenQuadPass(
    view::IGraphicsView* view, std::string const& passName, std::string const& vertexProgramName,
    std::string const& fragmentProgramName, effect::ScreenLayout layout) {
    auto program = view->getGraphicsDevice()->getShaderProgram(vertexProgramName, fragmentProgramName);
    return std::make_shared<effect::ScreenQuadPass>(passName, view, std::move(program), layout);
}

// Takes no view and so has no device type to branch on: the result is the OpenGL ES technique,
// returned as the base whose render passes are of type RenderPass.
std::shared_ptr<effect::EffectTechniqueBase<effect::RenderPass>> EffectFactory::CreateRenderPassTechnique() {
    return std::make_shared<effect::EffectTechnique>();
}

// Same pass as CreateScreenQuadPass, returned under its interface. The conversion to the base
// needs the complete class, which is included here, while the header only declares its name.
std::shared_ptr<effect::IEffectPass> EffectFactory::CreateScreenQuadEffectPass(
    view::IGraphicsView* view, std::string const& passName, std::string const& vertexProgramName,
    std::string const& fragmentProgramName, effect::ScreenLayout layout) {
    return CreateScreenQuadPass(view, passName, vertexProgramName, fragmentProgramName, layout);
}

std::shared_ptr<effect::IEffectPass> EffectFactory::CreateRenderTargetArrayEffectPass(
    view::IGraphicsView* view, std::string const& passName, std::string const& vertexProgramName,
    std::string const& fragmentProgramName, view::ClearBufferElements const& clear,
    RenderTargetLayers const& layers) {
    // Four arguments select the shorter overload, which returns the concrete pass that the next
    // steps need.
    auto pass = CreateRenderTargetArrayEffectPass(view, passName, vertexProgramName, fragmentProgramName);
    pass->setClearBufferElements(clear);
    // One addLayer call per entry, in list order. The layers {0, {"a"}} and {1, {"b", "c"}} give
    // addLayer(0, {"a"}) and then addLayer(1, {"b", "c"}); entries that repeat an index are passed
    // on as they are, not merged here.
    for (auto const& [index, names] : layers) {
        pass->addLayer(index, names);
    }
    return pass;
}

std::shared_ptr<IGraphicsCommand> EffectFactory::CreateClearAllBufferCommand(view::IGraphicsView* view,
                                                                             image::Color color, float depth,
                                                                             std::uint32_t stencil) {
    return std::make_shared<effect::ClearAllBufferCommand>(*view, color, depth, stencil);
}

std::shared_ptr<IGraphicsCommand> EffectFactory::CreateClearColorBufferCommand(
    view::IGraphicsView* view, image::Color color, std::uint32_t attachmentIndex) {
    if (isVulkan(view)) {
        return vulkan::CreateClearColorBufferCommand(view, attachmentIndex, color);
    }
    return std::make_shared<effect::ClearColorBufferCommand>(*view, color);
}

std::shared_ptr<IGraphicsCommand> EffectFactory::CreateClearDepthBufferCommand(view::IGraphicsView* view,
                                                                               float depth) {
    if (isVulkan(view)) {
        return vulkan::CreateClearDepthBufferCommand(view, depth);
    }
    return std::make_shared<effect::ClearDepthBufferCommand>(*view, depth);
}

std::shared_ptr<IGraphicsCommand> EffectFactory::CreateClearStencilBufferCommand(view::IGraphicsView* view,
                                                                                 std::uint32_t stencil) {
    if (isVulkan(view)) {
        return vulkan::CreateClearStencilBufferCommand(view, stencil);
    }
    return std::make_shared<effect::ClearStencilBufferCommand>(*view, stencil);
}

std::shared_ptr<IGraphicsCommand> EffectFactory::CreateClearDepthStencilBufferCommand(
    view::IGraphicsView* view, float depth, std::uint32_t stencil) {
    if (isVulkan(view)) {
        return vulkan::CreateClearDepthStencilBufferCommand(view, depth, stencil);
    }
    return std::make_shared<effect::ClearDepthStencilBufferCommand>(*view, depth, stencil);
}

std::shared_ptr<IGraphicsCommand> EffectFactory::CreatePolygonOffsetCommand(view::IGraphicsView* view,
                                                                            float factor, float units,
                                                                            std::uint32_t first,
                                                                            std::uint32_t second) {
    // On Vulkan `first` arrives as the render pass index and `second` as the pipeline index, so
    // swapping them at a call site compiles without complaint but addresses another pipeline.
    if (isVulkan(view)) {
        return vulkan::CreatePolygonOffsetCommand(view, factor, units, first, second);
    }
    return std::make_shared<effect::PolygonOffsetCommand>(*view, factor, units);
}

}  // namespace varmo::graphics::factory
