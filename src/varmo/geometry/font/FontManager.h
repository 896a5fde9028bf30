#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "varmo/base/cache/CacheTable.h"
#include "varmo/base/concurrency/Spinlock.h"
#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/base/object/ObjectBase.h"
#include "varmo/content/LoadingOption.h"
#include "varmo/geometry/font/FontCacheOption.h"
#include "varmo/geometry/font/FontHost.h"
#include "varmo/geometry/font/FontRendererInfo.h"
#include "varmo/geometry/font/FtCacheContext.h"
#include "varmo/geometry/font/IFontManager.h"

namespace varmo::content {
class IContentManager;
namespace reader {
class ITypeReader;
}
}  // namespace varmo::content

namespace varmo::geometry::font {

class FontRenderer;
class FontUseCounter;

// Fonts come from the asset folder (the two defaults), from the host, from
// the disk cache or from the remote font location. Downloads run through a
// content manager of its own, advanced by the host's frame event only
// while one is pending; they complete on the render thread. A download that
// fails (no body, or one FreeType refuses) leaves its entry without a font,
// answered with the default font, and the next loadFont downloads again.
//
// Threads: getFont on any thread; everything else on the render thread. The
// spin lock guards the registry, the memory cache, the default renderers and
// the per-thread renderer maps.
class FontManager : public base::object::ObjectBase<IFontManager> {
public:
    static constexpr const char* DEFAULT_FONT_NAME = "Noto Sans KR Medium";
    static constexpr const char* DEFAULT_EMOJI_FONT_NAME = "TwemojiMozilla";

    FontManager(FontHost host, std::string const& remoteFontLocation, FontCacheOption const& option);
    ~FontManager() override;

    std::string toString() const override { return std::string(); }
    std::shared_ptr<base::object::IObject> memberwiseClone() const override;

    bool initialize() override;
    void release() override;
    std::shared_ptr<IFontRenderer> getFont(std::string const& name) override;
    void loadFont(std::string const& name, CallbackPtr const& callback) override;
    bool loadFontFromMemory(std::string const& name,
                            std::shared_ptr<base::container::ByteArray> const& bytes) override;
    void cancelFontCallback(std::string const& name, CallbackPtr const& callback) override;
    void setRemoteFontLocation(std::string const& location) override;
    std::string remoteFontLocation() const;
    // Font downloads started and not finished yet: a picture with text in
    // it is final only once this is zero. Render thread.
    std::size_t getPendingCount() const override;

    // The address a font is downloaded from. Every byte outside RFC 3986's
    // unreserved set is percent-encoded: names come from downloaded style
    // documents and must not add path segments, a query or a fragment.
    std::string _makeUrl(std::string const& name) const;
    std::shared_ptr<FtCacheContext> const& getFtCacheContext() const { return cacheContext; }

private:
    using Guard = base::concurrency::LockGuard<base::concurrency::Spinlock>;
    using ListenerPtr = base::event::EventListenerPtr;
    using Completion = std::function<void(std::shared_ptr<base::object::IObject>)>;

    void _loadDefaultFonts();
    std::shared_ptr<FontRendererInfo> _loadFontFromDiskCache(std::string const& name) const;
    // A loaded entry for `bytes`, or empty when FreeType refuses them.
    std::shared_ptr<FontRendererInfo> _makeLoadedInfo(std::string const& name,
                                                      std::shared_ptr<base::container::ByteArray> const& bytes) const;
    // Loads `bytes` into the renderer and keeps the font registered for as
    // long as the renderer or any copy of it lives.
    bool _loadInto(FontRenderer& renderer, std::string const& name,
                   std::shared_ptr<base::container::ByteArray> const& bytes) const;
    std::shared_ptr<FontRenderer> _makeRenderer() const;
    std::shared_ptr<FontRendererInfo> _findCached(std::string const& name);
    void _requestContentManagerExecution(std::uint32_t request);
    std::shared_ptr<Completion> _makeFontLoadCompleteCallback(std::uint32_t request,
                                                              std::shared_ptr<FontRendererInfo> const& info);
    void _addEngineUpdateListenerForLoadedFonts(std::uint32_t request, std::shared_ptr<FontRendererInfo> const& info,
                                                CallbackPtr const& callback);
    void _onFreetypeFaceCacheDelete(std::string const& name);
    content::LoadingOption _makeLoadingOption(std::string const& name) const;

    std::unordered_map<std::uint32_t, ListenerPtr> listeners;
    std::shared_ptr<content::IContentManager> contentManager;
    std::unordered_map<std::string, std::shared_ptr<FontRendererInfo>> registry;
    std::shared_ptr<base::cache::CacheTable> memoryCache;
    FontHost host;
    // Guarded by its own mutex: read under `lock` as well as without it.
    std::string remoteFontLocation_;
    mutable std::mutex locationMutex;
    std::shared_ptr<content::reader::ITypeReader> fontReader;
    std::shared_ptr<FtCacheContext> cacheContext;
    std::uint32_t requestCounter = 0;
    FontCacheOption option;
    std::shared_ptr<IFontRenderer> defaultRenderer;
    std::shared_ptr<IFontRenderer> emojiRenderer;
    std::map<std::string, std::unordered_set<CallbackPtr>> cancelledCallbacks;
    // Fonts whose arrival is calling its callbacks now: a callback cancelled
    // meanwhile may have been taken out already and is skipped by name.
    std::set<std::string> delivering;
    std::shared_ptr<FontUseCounter> useCounter;
    mutable base::concurrency::Spinlock lock{200};
};

}  // namespace varmo::geometry::font
