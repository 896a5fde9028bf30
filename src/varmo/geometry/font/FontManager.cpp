/*
 * Keeps the engine's fonts: two default fonts in a registry, and others in a table sized by
 * maxFaces, read from memory, the disk cache or a download. initialize must run first, since it
 * builds the FreeType context, the table and the content manager that the rest uses. loadFont puts
 * an unloaded entry in the table and starts a download; the completion fills that entry's renderer
 * and runs the waiting callbacks. Until then getFont answers the default font. The manager's lock
 * guards the table, the registry and the swap of callbacks, and is let go before a download starts
 * or a callback runs.
 */
#include "varmo/geometry/font/FontManager.h"

#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>

#include "varmo/base/functional/Delegate.h"
#include "varmo/common/Log.h"
#include "varmo/content/AsyncContentManager.h"
#include "varmo/content/ContentManagerOption.h"
#include "varmo/content/IContentManager.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/content/factory/ReaderFactory.h"
#include "varmo/content/reader/ITypeReader.h"
#include "varmo/geometry/font/FontRenderer.h"

namespace varmo::geometry::font {

using base::container::ByteArray;
using base::object::IObject;

// Counts the renderers that use each font name. A font leaves the FreeType
// cache when its count drops to zero, never while a renderer on some worker
// may still be shaping or rasterising with it. Shared by the keepers, so it
// outlives the manager when renderers do.
class FontUseCounter : public std::enable_shared_from_this<FontUseCounter> {
public:
    explicit FontUseCounter(std::shared_ptr<FtCacheContext> context) : _context(std::move(context)) {}

    // Taken before the font is registered, so that a last keeper going on
    // another thread cannot remove the registration just made.
    std::shared_ptr<void const> acquire(std::string const& name) {
        {
            std::lock_guard<std::mutex> guard(_lock);
            // A new name starts at zero, so its first keeper makes the count 1. A second renderer
            // of the same name makes it 2, and the face stays until both have let go.
            ++_counts[name];
        }
        auto self = shared_from_this();
        // The keeper owns a copy of the name, and its deleter does the release. Copies of one
        // keeper share a single count, which falls when the last copy goes.
        return std::shared_ptr<void const>(new std::string(name), [self](void const* held) {
            auto const* heldName = static_cast<std::string const*>(held);
            self->_release(*heldName);
            delete heldName;
        });
    }

private:
    void _release(std::string const& name) {
        std::lock_guard<std::mutex> guard(_lock);
        auto const found = _counts.find(name);
        if (found == _counts.end() || --found->second != 0) return;
        _counts.erase(found);
        // Runs under the counter's lock, so no acquire of the name can slip in between the count
        // reaching zero and the removal. The call must not come back into this counter, because
        // std::mutex is not recursive.
        _context->removeFaceFromCache(name);
    }

    std::shared_ptr<FtCacheContext> _context;
    std::mutex _lock;
    std::unordered_map<std::string, std::uint32_t> _counts;
};

FontManager::FontManager(FontHost host_, std::string const& location, FontCacheOption const& option_)
    : host(std::move(host_)), remoteFontLocation_(location), option(option_) {}

FontManager::~FontManager() = default;

// The copy points at the same table, FreeType context and use counter, so a font added through one
// manager is found through the other. The registry and the listeners are copied as containers.
std::shared_ptr<IObject> FontManager::memberwiseClone() const {
    auto copy = std::make_shared<FontManager>(host, remoteFontLocation(), option);
    copy->contentManager = contentManager;
    copy->memoryCache = memoryCache;
    copy->fontReader = fontReader;
    copy->cacheContext = cacheContext;
    copy->useCounter = useCounter;
    copy->listeners = listeners;
    Guard guard(lock);
    copy->registry = registry;
    copy->requestCounter = requestCounter;
    copy->defaultRenderer = defaultRenderer;
    copy->emojiRenderer = emojiRenderer;
    return copy;
}

bool FontManager::initialize() {
    cacheContext = std::make_shared<FtCacheContext>();
    cacheContext->initialize(option);
    cacheContext->setFuncFaceDelete([](std::string const&) {});
    // Needs the context made above. _loadInto refuses every font while this counter is null.
    useCounter = std::make_shared<FontUseCounter>(cacheContext);
    memoryCache = std::make_shared<base::cache::CacheTable>(option.maxFaces);

    contentManager = content::factory::CreateAsyncContentManager(
        content::MakeFontContentManagerOption(host.performanceLevel), host.assets);
    contentManager->initialize();
    contentManager->setExcutionTime(1);

    fontReader = content::factory::ReaderFactory::CreateFontTypeReader("font");
    contentManager->addTypeReader(fontReader);

    // Comes after the context and the counter, which its renderers need. A default font that
    // cannot be read is skipped, and initialize still returns true.
    _loadDefaultFonts();
    return true;
}

void FontManager::release() {
    if (contentManager) {
        contentManager->release();
        if (fontReader) contentManager->removeTypeReader(fontReader->getContentType());
        contentManager.reset();
    }
    if (fontReader) {
        fontReader->release();
        fontReader.reset();
    }
    // The host's dispatcher outlives this manager, so the listeners have to be taken off it here.
    for (auto const& [request, listener] : listeners) {
        if (host.frames != nullptr) host.frames->removeEventListener(host.frameEvent, listener);
    }
    listeners.clear();

    // The registry's fonts are dropped after the lock is let go.
    std::unordered_map<std::string, std::shared_ptr<FontRendererInfo>> droppedRegistry;
    std::shared_ptr<IFontRenderer> droppedDefault;
    std::shared_ptr<IFontRenderer> droppedEmoji;
    {
        Guard guard(lock);
        droppedDefault.swap(defaultRenderer);
        droppedEmoji.swap(emojiRenderer);
        droppedRegistry.swap(registry);
        if (memoryCache) memoryCache->reset();
    }
    droppedRegistry.clear();
    droppedDefault.reset();
    droppedEmoji.reset();
    // Finalised after the fonts above are dropped, because a keeper that goes with them may still
    // call removeFaceFromCache on the context.
    if (cacheContext) cacheContext->finalize();
    cancelledCallbacks.clear();
}

// Call with the lock held. A missing item and an item of another type both come out as null.
std::shared_ptr<FontRendererInfo> FontManager::_findCached(std::string const& name) {
    if (!memoryCache) return nullptr;
    return std::dynamic_pointer_cast<FontRendererInfo>(memoryCache->acquireItem(name));
}

// Tries the named font, then the registry's default font, then defaultRenderer, which is null when
// no default font was read. It never starts a download; that is left to loadFont.
std::shared_ptr<IFontRenderer> FontManager::getFont(std::string const& name) {
    std::thread::id const thread = std::this_thread::get_id();
    Guard guard(lock);
    if (auto info = _findCached(name)) {
        auto const& main = info->getMainRenderer();
        // An entry stands in the table from the start of its download, so finding it is not
        // enough: an unloaded one falls through to the default font.
        if (main && main->isLoaded()) return info->getFontRenderer(thread);
    }
    auto const found = registry.find(DEFAULT_FONT_NAME);
    // The second test matters because the registry holds a null entry for a default font that
    // could not be read.
    if (found != registry.end() && found->second) return found->second->getFontRenderer(thread);
    return defaultRenderer;
}

void FontManager::loadFont(std::string const& name, CallbackPtr const& callback) {
    std::shared_ptr<FontRendererInfo> info;
    std::uint32_t request = 0;
    {
        Guard guard(lock);
        if (!memoryCache || !contentManager || registry.count(name) != 0) return;
        if (auto cached = _findCached(name)) {
            if (cached->getMainRenderer()->isLoaded()) return;
            if (callback) cached->callbacks.push_back(callback);
            // A download under way answers this caller too; one that failed
            // left no font, so this request downloads again.
            if (cached->loading) return;
            // Reusing the failed entry keeps one entry for the name, and the callback just added
            // waits on it.
            info = std::move(cached);
        } else if (auto fromDisk = _loadFontFromDiskCache(name)) {
            memoryCache->addItem(name, fromDisk);
            return;
        }
        common::log2Info(common::kTagCore, "download font: %s", name.c_str());
        // Numbers the download so that its completion can find the matching frame listener.
        request = ++requestCounter;
        if (!info) {
            info = std::make_shared<FontRendererInfo>(name, cacheContext, _makeRenderer());
            if (callback) info->callbacks.push_back(callback);
            memoryCache->addItem(name, info);
        }
        // Set before the lock is let go, so a second loadFont for this name joins the download and
        // does not start another.
        info->loading = true;
    }
    // The host's frames and the content manager are called without the lock: a
    // content manager may answer inside load.
    _requestContentManagerExecution(request);
    // The completion holds the entry itself, so the arriving font and the callbacks still meet if
    // the table has dropped the entry by then.
    auto completion = _makeFontLoadCompleteCallback(request, info);
    // The frame listener is already registered at this point, so a completion that runs inside
    // load finds it and can take it off.
    contentManager->load(_makeLoadingOption(name), nullptr, completion);
}

bool FontManager::loadFontFromMemory(std::string const& name, std::shared_ptr<ByteArray> const& bytes) {
    Guard guard(lock);
    if (!memoryCache) return false;
    // An existing entry wins and the new bytes are not looked at. The entry may be one whose
    // download is still under way, so true does not promise a loaded font.
    if (memoryCache->existItem(name)) return true;
    if (!bytes || bytes->getLength() == 0) return false;
    auto info = _makeLoadedInfo(name, bytes);
    // Bytes that FreeType refuses leave the table as it was.
    if (!info) return false;
    memoryCache->addItem(name, info);
    return true;
}

void FontManager::cancelFontCallback(std::string const& name, CallbackPtr const& callback) {
    Guard guard(lock);
    // A callback that waits is let go at once: what it holds must not live on
    // in this engine-wide manager after its view is gone, however long the
    // font takes. Only an arrival calling its callbacks now, which has taken
    // them out already, needs to be told to skip it.
    if (auto const info = _findCached(name)) {
        // Compares shared_ptrs, so the caller must pass the same pointer it gave to loadFont.
        // Every copy goes, also when the callback was queued twice.
        std::erase(info->callbacks, callback);
    }
    // The name is in this set from the moment the completion takes the callbacks out until it has
    // called them.
    if (delivering.count(name) != 0) {
        cancelledCallbacks[name].insert(callback);
    }
}

std::size_t FontManager::getPendingCount() const {
    return contentManager ? contentManager->getPendingCount() : 0;
}

void FontManager::setRemoteFontLocation(std::string const& location) {
    std::lock_guard<std::mutex> guard(locationMutex);
    remoteFontLocation_ = location;
}

// Has a mutex of its own because it is read both with the manager's lock held, as in the disk
// cache lookup, and without it, as when a download starts. The returned copy stays unchanged if
// the location is set meanwhile.
std::string FontManager::remoteFontLocation() const {
    std::lock_guard<std::mutex> guard(locationMutex);
    return remoteFontLocation_;
}

// Percent-encodes the name byte by byte, so "My Font" becomes "My%20Font.otf" after the location
// and a slash. A slash in the name becomes %2F and cannot add a path segment. The location should
// come without a trailing slash, or the address gets two.
std::string FontManager::_makeUrl(std::string const& name) const {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = remoteFontLocation();
    url += '/';
    // The unsigned type keeps bytes above 0x7F positive. Byte 0xE4 gives indexes 14 and 4 and so
    // "%E4"; a negative value would index outside kHex.
    for (unsigned char const c : name) {
        bool const unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 0x0F];
        }
    }
    url += ".otf";
    return url;
}

// Used for the disk cache lookup and for the download alike, so both ask for the font under the
// same address and cache type.
content::LoadingOption FontManager::_makeLoadingOption(std::string const& name) const {
    content::LoadingOption loading;
    loading.uri = base::io::Uri(_makeUrl(name));
    loading.contentType = fontReader ? fontReader->getContentType() : content::ContentType("font");
    loading.priority = content::kLoadingPriorityHigh;
    loading.timeout = 30000;
    loading.cacheType = 1;
    loading.memoryCache = false;
    loading.bodyLimit = content::kFontBodyLimit;
    return loading;
}

std::shared_ptr<FontRenderer> FontManager::_makeRenderer() const {
    auto renderer = std::make_shared<FontRenderer>();
    renderer->setFtCacheContext(cacheContext);
    renderer->setEmojiFontName(DEFAULT_EMOJI_FONT_NAME);
    return renderer;
}

bool FontManager::_loadInto(FontRenderer& renderer, std::string const& name,
                            std::shared_ptr<ByteArray> const& bytes) const {
    if (!useCounter) return false;
    auto keeper = useCounter->acquire(name);
    // On refusal the local keeper goes out of scope and gives its count back, which also removes
    // the face from the cache if nobody else uses the name. On success the renderer takes the
    // keeper over.
    if (!renderer.loadFontFromMemory(name, bytes)) return false;
    renderer.setFontKeeper(std::move(keeper));
    return true;
}

std::shared_ptr<FontRendererInfo> FontManager::_makeLoadedInfo(std::string const& name,
                                                               std::shared_ptr<ByteArray> const& bytes) const {
    auto renderer = _makeRenderer();
    if (!_loadInto(*renderer, name, bytes)) return nullptr;
    return std::make_shared<FontRendererInfo>(name, cacheContext, renderer);
}

// Treats an exception, a missing file, the reader's null data, another type and empty bytes all as
// a miss, so loadFont goes on to download. It runs under loadFont's lock, so other callers wait
// for the disk read.
std::shared_ptr<FontRendererInfo> FontManager::_loadFontFromDiskCache(std::string const& name) const {
    if (!contentManager) return nullptr;
    std::shared_ptr<IObject> result;
    try {
        result = contentManager->loadSyncFromDiskCache(_makeLoadingOption(name));
    } catch (std::exception const& e) {
        common::log2Error(common::kTagCore, "font disk cache read failed[%s][%s]", name.c_str(), e.what());
        return nullptr;
    }
    // The reader's null data is a real object, so testing the pointer alone would not catch it.
    if (!result || (fontReader && result == fontReader->getNullData())) return nullptr;
    auto bytes = std::dynamic_pointer_cast<ByteArray>(result);
    if (!bytes || bytes->getLength() == 0) return nullptr;
    return _makeLoadedInfo(name, bytes);
}

void FontManager::_loadDefaultFonts() {
    auto const& assets = host.assets;
    using content::asset::kDefaultFontResource;
    using content::asset::kEmojiFontResource;
    // Slot 0 is for the default font and slot 1 for the emoji font. A slot stays null when its
    // asset is missing or refused, without stopping the other.
    std::shared_ptr<FontRendererInfo> fonts[2];
    for (int const resource : {kDefaultFontResource, kEmojiFontResource}) {
        auto const path = content::asset::RESOURCE_MAPPING_TABLE.find(resource);
        if (!assets || path == content::asset::RESOURCE_MAPPING_TABLE.end()) continue;
        auto bytes = assets->getBinaryResource(path->second, false);
        if (!bytes || assets->isNullData(bytes) || bytes->getLength() == 0) {
            common::log2Error(common::kTagCore, "default font missing[%s]", path->second.c_str());
            continue;
        }
        bool const isDefault = resource == kDefaultFontResource;
        auto renderer = std::make_shared<FontRenderer>();
        renderer->setFtCacheContext(cacheContext);
        // The emoji font's own renderer gets no emoji font name, so it does not refer back to
        // itself.
        if (isDefault) renderer->setEmojiFontName(DEFAULT_EMOJI_FONT_NAME);
        std::string const name = isDefault ? DEFAULT_FONT_NAME : DEFAULT_EMOJI_FONT_NAME;
        if (!_loadInto(*renderer, name, bytes)) continue;
        fonts[isDefault ? 0 : 1] = std::make_shared<FontRendererInfo>(name, cacheContext, renderer);
    }
    // The assets are read and handed to FreeType before this point, so getFont on other threads
    // waits just for the assignments.
    Guard guard(lock);
    if (fonts[0]) defaultRenderer = fonts[0]->getMainRenderer();
    if (fonts[1]) emojiRenderer = fonts[1]->getMainRenderer();
    // Stored even when null: the name then counts as registered, and loadFont returns for it
    // without a download.
    registry[DEFAULT_FONT_NAME] = fonts[0];
    registry[DEFAULT_EMOJI_FONT_NAME] = fonts[1];
}

void FontManager::_requestContentManagerExecution(std::uint32_t request) {
    if (host.frames == nullptr || !contentManager) return;
    // Held weakly, so a listener still known to the host does not keep the content manager alive
    // after release.
    std::weak_ptr<content::IContentManager> weak = contentManager;
    auto listener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [weak](base::event::Event const&) {
            // Each request has a listener of its own, so with two downloads under way execute runs
            // twice in a frame.
            if (auto manager = weak.lock()) manager->execute();
        });
    auto const [entry, added] = listeners.emplace(request, listener);
    host.frames->addEventListener(host.frameEvent, entry->second);
}

// The completion works in a fixed order: fill the renderer and take the callbacks under the lock,
// call them without it, then end the delivery and take off the frame listener. It captures this,
// so the manager must still exist when it runs.
std::shared_ptr<FontManager::Completion> FontManager::_makeFontLoadCompleteCallback(
    std::uint32_t request, std::shared_ptr<FontRendererInfo> const& info) {
    return std::make_shared<Completion>([this, request, info](std::shared_ptr<IObject> data) {
        auto bytes = std::dynamic_pointer_cast<ByteArray>(data);
        auto& cancelled = cancelledCallbacks[info->getName()];
        std::vector<CallbackPtr> waiting;
        {
            // getFont on the workers reads the loaded flag of this renderer.
            Guard guard(lock);
            // The renderer already in the entry is filled in place, so getFont finds the font
            // without a change to the table.
            auto* renderer = dynamic_cast<FontRenderer*>(info->getMainRenderer().get());
            if (!bytes || bytes->getLength() == 0) {
                common::log2Error(common::kTagCore, "font download failed[%s][%s]", remoteFontLocation().c_str(),
                                  info->getName().c_str());
            } else if (renderer == nullptr || !_loadInto(*renderer, info->getName(), bytes)) {
                // The entry stays unloaded, as for a missing file: getFont
                // answers the default font.
                common::log2Error(common::kTagCore, "font download failed[%s][%s]: FreeType refused the body",
                                  remoteFontLocation().c_str(), info->getName().c_str());
            }
            // Taking the list out under the lock separates this arrival from later requests: a
            // callback added from now on waits for the next download.
            waiting.swap(info->callbacks);
            // Cleared after a failure too. Together with the unloaded renderer, that is what lets
            // the next loadFont try again.
            info->loading = false;
            delivering.insert(info->getName());
        }
        // The lock is free here, so a callback may call getFont or loadFont. Callbacks also run
        // after a failed download, so being called does not prove that the font is there.
        for (auto const& callback : waiting) {
            if (callback && *callback && cancelled.count(callback) == 0) {
                // Keeps an exception from one callback from stopping those after it.
                try {
                    (*callback)();
                } catch (std::exception const& e) {
                    common::log2Error(common::kTagCore, "font callback failed[%s][%s]", info->getName().c_str(),
                                      e.what());
                }
            }
        }
        {
            Guard guard(lock);
            // Both marks go under one lock. A cancel that comes later finds no delivery and leaves
            // nothing behind that would suppress the callback at a later arrival.
            delivering.erase(info->getName());
            cancelledCallbacks.erase(info->getName());
        }
        auto const found = listeners.find(request);
        // Without a frame source no listener was stored for the request, so there may be nothing
        // to take off.
        if (found != listeners.end() && host.frames != nullptr) {
            host.frames->removeEventListener(host.frameEvent, found->second);
        }
    });
}

void FontManager::_addEngineUpdateListenerForLoadedFonts(std::uint32_t request,
                                                        std::shared_ptr<FontRendererInfo> const&,
                                                        CallbackPtr const& callback) {
    if (host.frames == nullptr) return;
    auto listener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this, request, callback](base::event::Event const&) {
            auto const found = listeners.find(request);
            if (found != listeners.end()) {
                ListenerPtr const self = found->second;
                listeners.erase(found);
                host.frames->removeEventListener(host.frameEvent, self);
            }
            if (callback && *callback) (*callback)();
        });
    listeners.emplace(request, listener);
    host.frames->addEventListener(host.frameEvent, listener);
}

void FontManager::_onFreetypeFaceCacheDelete(std::string const&) {}

}  // namespace varmo::geometry::font
