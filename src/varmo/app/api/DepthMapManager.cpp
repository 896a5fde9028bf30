/*
 * Fetches a panorama's depth image and turns it into a depth map with a texture. setUri must come
 * first, as it stores the function that builds addresses; downloadDepthMap then starts a load and
 * keeps its command so that it can be cancelled. When the load completes, _onLoaded stores the map
 * under the panorama's id and, if the map is valid and a graphics device exists, attaches the
 * texture. The image reader registered on initialisation supplies the content type of each
 * request, so downloads are refused before that and after release.
 */
#include "varmo/app/api/DepthMapManager.h"

#include <cstdlib>

#include "varmo/app/config/uri/TileUri.h"
#include "varmo/common/Log.h"
#include "varmo/content/IContentManager.h"
#include "varmo/content/LoadingOption.h"
#include "varmo/content/reader/ImageTypeReaderToImageData.h"
#include "varmo/graphics/GraphicsEnums.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/image/ImageData.h"
#include "varmo/scene/panorama/DepthMap.h"
#include "varmo/scene/panorama/PanoramaSphere.h"
#include "varmo/scene/terrain/TileTypes.h"

namespace varmo::app::api {

namespace {

// ".invalid" never resolves: without an address no depth map arrives.
constexpr const char* kPlaceholderAddress = "http://depthmap.invalid/placeholder_W.png";

}  // namespace

DepthMapManager::DepthMapManager(IAppEngine* engine, view::IRenderView* view)
    : ApiManagerBase(engine, view, GetName()) {
    _depthMaps.max_load_factor(1.0f);
}

std::string const& DepthMapManager::GetName() {
    static std::string const& name = *new std::string("depthmap_manager");
    return name;
}

std::shared_ptr<DepthMapManager> DepthMapManager::Get(IAppEngine* engine, view::IRenderView* view) {
    return GetApiManager<DepthMapManager>(engine, view);
}

base::io::Uri DepthMapManager::MakeDepthMapUri(scene::terrain::TileUriFuncData const& data, std::string const& path,
                                               int k) {
    auto const& templates = data.templates;
    if (templates.empty()) {
        return base::io::Uri(std::string(kPlaceholderAddress));
    }
    // One leading slash is dropped because the template is joined on directly: template "T/" and
    // path "/a/b" give "T/a/b_W.png".
    std::string const relative = !path.empty() && path.front() == '/' ? path.substr(1) : path;
    auto const count = static_cast<long long>(templates.size());
    // The remainder takes the sign of k, so its absolute value keeps the slot between 0 and count
    // - 1. With three templates, k = 5 gives 2, and k = -5 gives -2 and then 2.
    auto const slot = static_cast<std::size_t>(std::llabs(static_cast<long long>(k) % count));
    return base::io::Uri(templates[slot] + relative + "_W.png");
}

void DepthMapManager::setUri(config::uri::ITileUri const* uri) {
    auto data = uri != nullptr ? uri->getTileUriFuncData() : nullptr;
    if (!data) {
        // Without address data the function is dropped, and later downloads stop at the check in
        // downloadDepthMap.
        _uriFunction.reset();
        return;
    }
    _uriFunction = std::make_shared<UriFunction>(
        [data](std::string const& path, int k) { return MakeDepthMapUri(*data, path, k); });
}

void DepthMapManager::downloadDepthMap(std::string const& path, std::string const& panoramaId) {
    if (!_uriFunction) {
        common::log2Info(common::kTagCore, "Depthmap uri not set.");
        return;
    }
    // Cancelled before the content manager is checked, so a request that fails there has still
    // ended the earlier one. A request made with no address set returns above and leaves the
    // earlier download running.
    cancelDownload();
    auto const& contentManager = _renderView != nullptr ? _renderView->getContentManager() : nullptr;
    if (!contentManager || !_imageReader) {
        common::log2Error(common::kTagCore, "depth map of %s not loaded: no content manager", panoramaId.c_str());
        return;
    }
    content::LoadingOption option;
    option.uri = (*_uriFunction)(path, 0);
    option.contentType = _imageReader->getContentType();
    option.priority = 0;
    option.cacheType = -1;
    option.memoryCache = true;
    // The completion captures this without owning it and takes its own copy of the id, as the
    // caller's string may be gone by then.
    _pendingCommand = contentManager->load(
        option, nullptr,
        std::make_shared<content::IContentManager::Completion>(
            [this, panoramaId](std::shared_ptr<base::object::IObject> object) { _onLoaded(object, panoramaId); }));
}

void DepthMapManager::cancelDownload() {
    if (_pendingCommand) {
        _pendingCommand->cancel();
        _pendingCommand.reset();
    }
}

void DepthMapManager::_onLoaded(std::shared_ptr<base::object::IObject> const& object, std::string const& panoramaId) {
    // Cleared before anything can return early, so a finished command is not cancelled by the next
    // download.
    _pendingCommand.reset();
    // A null object and an object of another type both end up as null here.
    auto const image = std::dynamic_pointer_cast<image::ImageData>(object);
    if (!image) {
        common::log2Error(common::kTagCore, "invalid casting: depth map.");
        return;
    }
    addDepthMap(image, panoramaId);
    auto const map = getDepthMap(panoramaId);
    auto* const device = _renderView != nullptr ? _renderView->getGraphicsDevice() : nullptr;
    // The map is already stored at this point. Without a device it stays available through
    // getDepthMap, only with no texture attached.
    if (!map || !map->isValid() || device == nullptr) {
        return;
    }
    // The served image may be smaller than the texture: only the rows and
    // columns both have are copied, the rest stays zero.
    auto const fitted = scene::panorama::PanoramaSphere::FitDefaultDepthImage(image);
    // The texture takes its pixel format from the fitted image that is uploaded into it. Nearest
    // filtering returns stored depths instead of blending neighbours across an edge.
    auto texture = device->createTexture2D(static_cast<int>(kTextureWidth), static_cast<int>(kTextureHeight),
                                           fitted->getPixelFormat(), graphics::SamplerFilterType::Nearest,
                                           graphics::SamplerFilterType::Nearest,
                                           graphics::SamplerWrapType::ClampToEdge,
                                           graphics::SamplerWrapType::ClampToEdge, false, true, false);
    if (texture) {
        texture->upload(fitted);
    }
    map->setDepthTexture(texture);
}

DepthMapManager::DepthMapPtr DepthMapManager::getDepthMap(std::string const& panoramaId) const {
    auto const found = _depthMaps.find(panoramaId);
    return found != _depthMaps.end() ? found->second : nullptr;
}

bool DepthMapManager::hasDepthmap(std::string const& panoramaId) const {
    auto const map = getDepthMap(panoramaId);
    return map && map->isValid();
}

bool DepthMapManager::removeDepthMap(std::string const& panoramaId) {
    return _depthMaps.erase(panoramaId) != 0;
}

void DepthMapManager::addDepthMap(std::shared_ptr<image::ImageData> const& image, std::string const& panoramaId) {
    // Emptying first keeps the one-map rule even when the id is new. A caller that got the old map
    // from getDepthMap still shares ownership of it.
    _depthMaps.clear();
    auto map = std::make_shared<scene::panorama::DepthMap>();
    map->initialize(image, panoramaId);
    _depthMaps.emplace(panoramaId, std::move(map));
}

void DepthMapManager::_doInitialize() {
    _imageReader = std::make_shared<content::reader::ImageTypeReaderToImageData>(false, content::ContentType("image"));
    if (auto const& contentManager = _renderView->getContentManager()) {
        // Registered under the same content type that downloadDepthMap puts in its requests.
        contentManager->addTypeReader(_imageReader);
    }
}

void DepthMapManager::_doRelease() {
    // The pending load is cancelled while its reader is still registered.
    cancelDownload();
    if (_imageReader) {
        if (auto const& contentManager = _renderView->getContentManager()) {
            contentManager->removeTypeReader(_imageReader->getContentType());
        }
        _imageReader.reset();
    }
}

}  // namespace varmo::app::api
