/*
 * Serves as the Metal implementation of the graphics device: it hands out buffers, textures and
 * sampler states, and keeps the caches and the two managers behind them. The constructor only
 * stores what it is given; initialize makes the managers, so render-target lookups give nothing
 * before it has run. Textures pass through createTexture2D, which first fetches a shared sampler
 * state and then leaves the pixels to a later upload, and both the image cache and the default
 * texture are built on that path. prepareResources and unprepareResources bracket the working life
 * of the device, the second waiting for the GPU before anything is let go.
 */
#include "varmo/graphics/metal/MetalGraphicsDevice.h"

#include <array>
#include <cstring>

#include "varmo/common/Log.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/graphics/buffer/BufferFactory.h"
#include "varmo/graphics/buffer/VertexComponent.h"
#include "varmo/graphics/metal/MetalBuffers.h"
#include "varmo/graphics/metal/MetalRenderTarget.h"
#include "varmo/graphics/metal/MetalRenderingManager.h"
#include "varmo/graphics/metal/MetalResourceManager.h"
#include "varmo/graphics/metal/MetalTexture2D.h"
#include "varmo/platform/metal/CAMetalLayer.h"
#include "varmo/platform/metal/MTLDevice.h"
#include "varmo/platform/metal/MTLResources.h"

namespace varmo::graphics {

using namespace platform::metal;

namespace {

// Resolved through the asset manager; if that yields no usable image, a generated white texture
// takes its place.
constexpr const char* kDefaultTexturePath = "svc/images/grid_32x32.png";

// Indexed by SamplerFilterType: the mipmap part of a filter is the mip
// filter's business, not the min/mag filter's.
constexpr std::array<MTLSamplerMinMagFilter, 6> MetalSamplerFilterType = {
    MTLSamplerMinMagFilterNearest, MTLSamplerMinMagFilterLinear, MTLSamplerMinMagFilterNearest,
    MTLSamplerMinMagFilterLinear,  MTLSamplerMinMagFilterNearest, MTLSamplerMinMagFilterLinear,
};

// Indexed by SamplerWrapType.
constexpr std::array<MTLSamplerAddressMode, 2> MetalSamplerAddressMode = {
    MTLSamplerAddressModeClampToEdge,
    MTLSamplerAddressModeRepeat,
};

// Descriptions come from outside documents: a value past a table takes its
// first entry rather than reading beyond it.
template <class T, std::size_t N, class E>
T lookUp(std::array<T, N> const& table, E value) {
    // Going through an unsigned 32-bit value turns a negative enumerator into a huge index, which
    // the next line then rejects. A wrap value of 2 against the two-entry wrap table likewise
    // falls back to entry 0, clamp to edge.
    auto const index = static_cast<std::size_t>(static_cast<std::uint32_t>(value));
    return index < N ? table[index] : table[0];
}

}  // namespace

// The layer is dereferenced only when there is no explicit device and the layer exists; with
// neither, the device stays null and sampler creation yields null states. The initialiser reads
// the parameter rather than the member, because device is declared, and so initialised, before
// info.
MetalGraphicsDevice::MetalGraphicsDevice(device::GraphicsDeviceInfo const& info_,
                                         std::shared_ptr<content::asset::AssetManager> assetManager_)
    // A container that fills only the layer draws on the layer's device.
    : device(info_.metalDevice || !info_.metalLayer ? info_.metalDevice : info_.metalLayer->device()),
      info(info_),
      assetManager(std::move(assetManager_)) {}

// Releases in reverse order of declaration: caches and textures first, then the managers, and the
// Metal device last, so that this object's reference to the device outlasts the things made from
// it. Keep new members in that order.
MetalGraphicsDevice::~MetalGraphicsDevice() {
    common::log2Debug(common::kTagCore, "Destroy MetalGraphicsDevice.");
    samplerStates.clear();
    textureCache.clear();
    renderingContext.reset();
    defaultRenderTarget.reset();
    defaultTexture.reset();
    resourceManager.reset();
    renderingManager.reset();
    assetManager.reset();
    device.reset();
}

// The clone refers to the same description object, which therefore has to outlive the clone as
// well. Caches, managers and view size are not carried over.
std::shared_ptr<base::object::IObject> MetalGraphicsDevice::memberwiseClone() const {
    return std::make_shared<MetalGraphicsDevice>(info, assetManager);
}

// The order is fixed: the resource manager is sized by the image count that the rendering manager
// reports. A second call would replace both managers.
void MetalGraphicsDevice::initialize() {
    renderingManager = std::make_shared<MetalRenderingManager>(this, device, info.metalLayer);
    resourceManager = std::make_shared<MetalResourceManager>(renderingManager->getSwapChainImageCount());
}

void MetalGraphicsDevice::release() {
    common::log2Debug(common::kTagCore, "Release MetalGraphicsDevice.");
}

// The factory template picks one of the two buffer classes by usage; the unnamed flag has no
// effect.
std::shared_ptr<buffer::IVertexBuffer> MetalGraphicsDevice::createVertexBuffer(
    std::shared_ptr<buffer::VertexComponent const> component, BufferUsageType usage, unsigned count, bool) {
    return buffer::MakeVertexBuffer<buffer::MetalVertexBuffer, buffer::MetalStreamVertexBuffer>(
        this, std::move(component), usage, count);
}

std::shared_ptr<buffer::IIndexBuffer> MetalGraphicsDevice::createIndexBuffer(DataType type, BufferUsageType usage,
                                                                             unsigned count, bool) {
    return buffer::MakeIndexBuffer<buffer::MetalIndexBuffer, buffer::MetalStreamIndexBuffer>(this, type, usage,
                                                                                            count);
}

std::shared_ptr<texture::ITexture> MetalGraphicsDevice::getRenderTargetTexture(view::IGraphicsView* view,
                                                                               unsigned index) {
    if (index == 0 || !renderingManager) {
        return nullptr;
    }
    auto const& target = renderingManager->getRenderTarget(view, index);
    if (!target) {
        return nullptr;
    }
    // A target with several colour textures is indexed by the current swapchain image, while a
    // single-texture target must use slot 0. With the swapchain at index 2, a three-texture target
    // gives texture 2 and a one-texture target still gives texture 0.
    auto const slot = target->getTargetCount() >= 2 ? renderingManager->getCurrentSwapchainIndex() : 0;
    return target->getColorTexture(slot);
}

// Width, height, format and the first unnamed flag are ignored. Textures with equal filter, wrap
// and mipmap settings share one sampler state object.
std::shared_ptr<texture::ITexture> MetalGraphicsDevice::createTexture2D(int, int, image::PixelFormat,
                                                                        SamplerFilterType minFilter,
                                                                        SamplerFilterType magFilter,
                                                                        SamplerWrapType wrapS, SamplerWrapType wrapT,
                                                                        bool useMipmap, bool, bool perFrameStaging) {
    auto sampler = findOrCreateSamplerState(minFilter, magFilter, wrapS, wrapT, useMipmap);
    auto texture = std::make_shared<texture::MetalTexture2D>(this, perFrameStaging);
    texture->setUseMipmap(useMipmap);
    texture->setSamplerState(std::move(sampler));
    return texture;
}

std::shared_ptr<device::IRenderTarget> MetalGraphicsDevice::createRenderTarget2D(
    std::shared_ptr<texture::ITexture>, device::RenderTargetDescriptor const&) {
    return defaultRenderTarget;
}

std::shared_ptr<effect::ShaderProgram> MetalGraphicsDevice::getShaderProgram(std::string const&,
                                                                             std::string const&) {
    return nullptr;
}

void MetalGraphicsDevice::addVertexShader(std::string const&, std::string const&) {}

void MetalGraphicsDevice::addFragmentShader(std::string const&, std::string const&) {}

void MetalGraphicsDevice::drawPrimitive(std::shared_ptr<renderable::IRenderable const>) {}

// The sampler settings count only on the first request for an image: asking again with other
// filters returns the texture already made, without a new upload. The result is a reference into
// the cache, which stays valid while other images are added but not after removeCachedTexture for
// this image, so copy the pointer to keep it longer.
std::shared_ptr<texture::ITexture> const& MetalGraphicsDevice::getCachedTexture(
    std::shared_ptr<image::ImageData> const& image, SamplerFilterType minFilter, SamplerFilterType magFilter,
    SamplerWrapType wrapS, SamplerWrapType wrapT, bool useMipmap, bool perFrameStaging) {
    // Gives the null-image case something to refer to, since the function returns a reference.
    static std::shared_ptr<texture::ITexture> const none;
    if (!image) {
        return none;
    }
    auto found = textureCache.find(image);
    if (found != textureCache.end()) {
        return found->second;
    }
    auto texture = createTexture2D(static_cast<int>(image->getWidth()), static_cast<int>(image->getHeight()),
                                   image->getPixelFormat(), minFilter, magFilter, wrapS, wrapT, useMipmap, true,
                                   perFrameStaging);
    // The key holds a share of the image, so the image lives as long as its entry and its address
    // cannot be reused by another image meanwhile.
    auto& entry = textureCache.emplace(image, std::move(texture)).first->second;
    entry->upload(image);
    return entry;
}

// Drops the cache's shares of the image and its texture; other holders keep theirs. An image that
// was not cached is ignored.
void MetalGraphicsDevice::removeCachedTexture(std::shared_ptr<image::ImageData> const& image) {
    textureCache.erase(image);
}

// The five settings are packed into one integer key, and a state is built only when that key is
// new. Without a device a null state is stored under the key and returned to later requests too.
MetalGraphicsDevice::SamplerState MetalGraphicsDevice::findOrCreateSamplerState(SamplerFilterType minFilter,
                                                                                SamplerFilterType magFilter,
                                                                                SamplerWrapType wrapS,
                                                                                SamplerWrapType wrapT, bool mipmap) {
    auto const key = SamplerType(minFilter, magFilter, wrapS, wrapT, mipmap).toKey();
    auto found = samplerStates.find(key);
    if (found != samplerStates.end()) {
        return found->second;
    }
    MTLSamplerDescriptor descriptor;
    descriptor.setMinFilter(lookUp(MetalSamplerFilterType, minFilter));
    descriptor.setMagFilter(lookUp(MetalSamplerFilterType, magFilter));
    descriptor.setSAddressMode(lookUp(MetalSamplerAddressMode, wrapS));
    descriptor.setTAddressMode(lookUp(MetalSamplerAddressMode, wrapT));
    // There is no third wrap setting, so the R axis follows T.
    descriptor.setRAddressMode(lookUp(MetalSamplerAddressMode, wrapT));
    descriptor.setMaxAnisotropy(1);
    descriptor.setNormalizedCoordinates(true);
    // From level 0 to the largest float, so the clamp itself excludes no mip level.
    descriptor.setLodMinClamp(0.0f);
    descriptor.setLodMaxClamp(3.4028235e38f);
    // Uploads fill only the base level, so a texture asking for mipmaps is
    // sampled without them; the other filters name their own mip filter.
    if (mipmap) {
        descriptor.setMipFilter(MTLSamplerMipFilterNotMipmapped);
    } else if (minFilter == SamplerFilterType::NearestMipmapNearest ||
               minFilter == SamplerFilterType::NearestMipmapLinear) {
        descriptor.setMipFilter(MTLSamplerMipFilterNearest);
    } else {
        descriptor.setMipFilter(MTLSamplerMipFilterLinear);
    }
    auto state = device ? device->newSamplerStateWithDescriptor(descriptor) : nullptr;
    samplerStates.emplace(key, state);
    return state;
}

void MetalGraphicsDevice::prepareResources() {
    _initializeDefaultGraphicsResources();
}

// The wait has to come first, because command buffers still in flight may be reading the buffers
// that clearResources drops. The null checks make a call before initialize harmless.
void MetalGraphicsDevice::unprepareResources() {
    if (renderingManager) {
        renderingManager->waitForIdle();
    }
    if (resourceManager) {
        resourceManager->clearResources();
    }
}

void MetalGraphicsDevice::_initializeDefaultGraphicsResources() {
    if (defaultTexture) {
        return;
    }
    auto image = assetManager ? assetManager->getImageDataResource(kDefaultTexturePath, false) : nullptr;
    // A non-null image implies a non-null asset manager, so the second test can use the manager
    // without its own check. It also catches the placeholder the manager may return for absent
    // data.
    if (!image || assetManager->isNullData(image)) {
        defaultTexture = createTexture2D(2, 2, image::PixelFormat::RGB888, SamplerFilterType::Linear,
                                         SamplerFilterType::Linear, SamplerWrapType::ClampToEdge,
                                         SamplerWrapType::ClampToEdge, false, true, false);
        auto white = std::make_shared<image::ImageData>(2u, 2u, image::PixelFormat::RGB888);
        // Setting every byte to 0xFF makes each 8-bit channel 255, which is white whatever the row
        // layout.
        std::memset(white->getBuffer(), 0xFF, white->getLength());
        defaultTexture->upload(white);
        return;
    }
    // Nearest filtering keeps texel edges hard, and repeat lets the image tile beyond the 0 to 1
    // range.
    defaultTexture = createTexture2D(static_cast<int>(image->getWidth()), static_cast<int>(image->getHeight()),
                                     image->getPixelFormat(), SamplerFilterType::Nearest, SamplerFilterType::Nearest,
                                     SamplerWrapType::Repeat, SamplerWrapType::Repeat, false, true, false);
    defaultTexture->upload(image);
}

}  // namespace varmo::graphics
