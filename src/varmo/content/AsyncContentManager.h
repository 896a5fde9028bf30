#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "varmo/base/cache/CacheTable.h"
#include "varmo/base/event/Event.h"
#include "varmo/base/event/EventDispatcherBase.h"
#include "varmo/base/invoke/InvokableWorker.h"
#include "varmo/base/toolkit/TimerT.h"
#include "varmo/content/ContentManagerOption.h"
#include "varmo/content/IContentManager.h"
#include "varmo/content/ReadScheduler.h"
#include "varmo/content/RequestRoad.h"
#include "varmo/content/reader/ITypeReader.h"

namespace varmo::base::cache {
class DiskCache;
}

namespace varmo::content {

namespace asset {
class AssetManager;
}

// The content pipeline of one view: memory cache, disk cache and downloader,
// then the reader of the content type, then the caller's callback, all
// delivered on the render thread inside execute within the per-frame budget.
// It owns what the requests share (memory cache, readers, workers, the
// budget) and lends it to the request road, which walks each request.
//
// Threads: everything runs on the render thread except the work functions of
// requestProcessing (processing workers) and loadSyncFromDiskCache (the
// caller's thread); the memory cache is locked for the latter.
class AsyncContentManager : public base::event::EventDispatcherBase<IContentManager>, protected RequestRoad::Host {
public:
    using OptionPtr = std::shared_ptr<LoadingOption>;
    using CommandPtr = std::shared_ptr<base::command::ICommand>;
    using UpdatorPtr = std::shared_ptr<ILazyCacheUpdator>;
    using CallbackPtr = std::shared_ptr<Completion>;
    using ReaderPtr = std::shared_ptr<reader::ITypeReader>;
    using ObjectPtr = std::shared_ptr<base::object::IObject>;
    using BytesPtr = std::shared_ptr<base::container::ByteArray>;
    using DownloaderFactory = std::function<std::shared_ptr<IDownloaderManager>(
        std::shared_ptr<base::cache::DiskCache> const& diskCache, int maxDownloads, int downloadThreads)>;

    AsyncContentManager(ContentManagerOption const& option, std::shared_ptr<asset::AssetManager> assetManager);
    ~AsyncContentManager() override;
    AsyncContentManager(AsyncContentManager const&) = delete;
    AsyncContentManager& operator=(AsyncContentManager const&) = delete;

    CommandPtr load(LoadingOption const& option, UpdatorPtr const& updator, CallbackPtr const& callback) override;
    ObjectPtr loadSyncFromDiskCache(LoadingOption const& option) override;
    ObjectPtr findDecoded(LoadingOption const& option) override;
    CommandPtr requestProcessing(std::shared_ptr<Work> const& work, std::shared_ptr<Work> const& completion,
                                 base::invoke::Priority priority) override;
    void execute() override;
    void advance() override;
    void setExcutionTime(unsigned int milliseconds) override;
    void reset() override;
    void clearMemoryCache() override;
    void clearDiskCache() override;
    void initialize() override;
    void release() override;
    void addTypeReader(ReaderPtr const& reader) override;
    ReaderPtr const& getTypeReader(ContentType const& type) const override;
    void removeTypeReader(ContentType const& type) override;
    std::shared_ptr<IDownloaderManager> const& getDownloadManager() const override { return _downloader; }
    int getDiskCacheCount() const override;
    std::size_t getPendingCount() const override { return _road.pendingCount(); }
    bool hasQueuedWork() const override;
    bool timedOut(std::string const& address) const override;
    void refreshOnNextRead(std::string const& address) override;
    int getDiskCacheSize() const override;

    // How many bodies a reader of the type was handed to decode (an empty
    // body decodes nothing): a read served to other askers of the same
    // decoding counts once, for the reader that ran.
    std::size_t getReadCount(ContentType const& type) const { return _road.readCount(type); }

    // Seam: makes the downloader in initialize (default: the asynchronous
    // downloader). Set before initialize.
    void setDownloaderFactory(DownloaderFactory factory) { _downloaderFactory = std::move(factory); }

    // Starts the refresh of a stale copy that was just delivered.
    void updateDiskCache(LoadingOption const& option, UpdatorPtr const& updator) { _road.revalidate(option, updator); }

protected:
    // ---- what the request road borrows ----
    bool live() const override { return _initialized; }
    ReaderPtr reader(ContentType const& type) const override;
    bool memoryHas(std::string const& key, ObjectPtr* found) override;
    void memoryAdd(std::string const& key, ObjectPtr const& object) override;
    void memoryReplace(std::string const& key, ObjectPtr const& object) override;
    IDownloaderManager* downloader() const override { return _downloader.get(); }
    base::cache::DiskCache* diskCache() const override { return _diskCache.get(); }
    void tellFailure(LoadingOption const& option, std::string const& what) override;

    // Starts what the downloader has waiting and runs its answers; false
    // when that spent the workers' share of the budget.
    bool _takeUpDownloads();
    // Hands finished downloads to their readers; false when the budget ran
    // out first.
    bool _runReads();

    // The read queue, the processing workers' feed and the per-layer
    // backlog.
    ReadScheduler _reads;
    // Every request from load to its caller, revalidations included.
    RequestRoad _road{*this, _reads};

    unsigned int _executionTime = 6;
    // The workers' share of _executionTime.
    unsigned int _workerTime = 5;
    std::shared_ptr<base::cache::CacheTable> _memoryCache;
    std::vector<std::shared_ptr<base::invoke::IInvokable>> _workers;
    ContentManagerOption _option;
    base::toolkit::TimerT<std::chrono::milliseconds> _stopwatch;
    // What the downloader answers (finished transfers, disk-cache hits) has
    // a queue of its own, apart from the processing completions of
    // _mainWorker: advance takes it up without delivering anything.
    std::shared_ptr<base::invoke::InvokableWorker> _downloadWorker;
    std::shared_ptr<base::invoke::InvokableWorker> _mainWorker;
    std::map<ContentType, ReaderPtr> _readers;
    std::shared_ptr<asset::AssetManager> _assetManager;
    std::shared_ptr<IDownloaderManager> _downloader;
    bool _initialized = false;
    base::event::Event _deliveryEvent;
    std::shared_ptr<base::cache::DiskCache> _diskCache;

    mutable std::mutex _memoryCacheLock;
    DownloaderFactory _downloaderFactory;
};

namespace factory {

std::shared_ptr<IContentManager> CreateAsyncContentManager(ContentManagerOption const& option,
                                                           std::shared_ptr<asset::AssetManager> assetManager);

}  // namespace factory

}  // namespace varmo::content
