#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "varmo/base/command/Command.h"
#include "varmo/base/event/EventDispatcherBase.h"
#include "varmo/content/IContentManager.h"

namespace varmo::test {

// A content manager whose results arrive only when the test says so, with
// real commands (status 0 while pending, 5 when delivered, 2 when
// cancelled). It records every load and never calls a cancelled completion.
// A result can be replayed as served from a stale disk-cache copy: the
// refresh then runs against the load's updator the way the real manager
// drives it (onLoadingComplete, the download, checkCache; once the refresh
// is over, its completion unless cancelled, then removeTile).
class ScriptedContentManager : public base::event::EventDispatcherBase<content::IContentManager> {
public:
    using ObjectPtr = std::shared_ptr<base::object::IObject>;
    using CommandPtr = std::shared_ptr<base::command::ICommand>;

    struct Request {
        content::LoadingOption option;
        std::shared_ptr<content::ILazyCacheUpdator> updator;
        std::shared_ptr<Completion> completion;
        CommandPtr command;
        // A background refresh started for a stale result.
        bool refresh = false;
        bool finished = false;
    };

    CommandPtr load(content::LoadingOption const& option, std::shared_ptr<content::ILazyCacheUpdator> const& updator,
                    std::shared_ptr<Completion> const& completion) override;

    // Delivers request i with the object: false (and no call) when it was
    // cancelled or already finished. A refresh then tells its updator.
    bool deliver(std::size_t index, ObjectPtr const& object);
    // As deliver, for a result read from a stale disk-cache entry: when the
    // load carried an updator and no refresh runs for its address, a refresh
    // request is recorded. Returns its index, or -1 when none was started.
    long deliverStale(std::size_t index, ObjectPtr const& object);
    // The pending (not cancelled, not finished) loads, in issue order.
    std::vector<std::size_t> pending() const;
    // The last request for the tile, or -1.
    long findLoad(content::LoadingTileKey const& key) const;
    // Delivers every pending load in issue order, each with make(key).
    template <class F>
    int deliverAll(F&& make) {
        int count = 0;
        for (auto const index : pending()) {
            count += deliver(index, make(requests[index].option.tileKey)) ? 1 : 0;
        }
        return count;
    }

    std::shared_ptr<base::object::IObject> loadSyncFromDiskCache(content::LoadingOption const&) override {
        return nullptr;
    }
    CommandPtr requestProcessing(std::shared_ptr<Work> const&, std::shared_ptr<Work> const&,
                                 base::invoke::Priority) override {
        return nullptr;
    }
    void execute() override {}
    void setExcutionTime(unsigned int) override {}
    void reset() override {}
    void clearMemoryCache() override {}
    void clearDiskCache() override {}
    void initialize() override {}
    void release() override {}
    void addTypeReader(std::shared_ptr<content::reader::ITypeReader> const&) override {}
    std::shared_ptr<content::reader::ITypeReader> const& getTypeReader(content::ContentType const&) const override {
        return _noReader;
    }
    void removeTypeReader(content::ContentType const&) override {}
    std::shared_ptr<content::IDownloaderManager> const& getDownloadManager() const override { return _downloader; }
    int getDiskCacheCount() const override { return 0; }
    int getDiskCacheSize() const override { return 0; }

    // Forgets every request (for long benchmark runs).
    void forget() {
        requests.clear();
        _refreshing.clear();
    }

    std::vector<Request> requests;
    // Loads issued while set answer from the memory cache: their commands
    // report status 4 instead of 5 when delivered.
    bool memoryHits = false;

private:
    std::set<std::string> _refreshing;
    std::shared_ptr<content::reader::ITypeReader> _noReader;
    std::shared_ptr<content::IDownloaderManager> _downloader;
};

}  // namespace varmo::test
