#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "varmo/base/command/ICommand.h"
#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/base/invoke/IInvokable.h"
#include "varmo/base/object/IObject.h"
#include "varmo/content/ContentType.h"
#include "varmo/content/IDownloaderManager.h"
#include "varmo/content/ILazyCacheUpdator.h"
#include "varmo/content/LoadingOption.h"

namespace varmo::content {

namespace reader {
class ITypeReader;
}

// A view's content pipeline: requests go through the memory cache, the disk
// cache and the downloader to the reader of their content type, and their
// results come back on the render thread inside execute. After an execute
// that worked on finished requests it dispatches event 2.
class IContentManager : public base::event::IEventDispatcher {
public:
    using Completion = std::function<void(std::shared_ptr<base::object::IObject>)>;
    using Work = std::function<void()>;

    // Starts a request on a copy of the option; cancelling the returned
    // command keeps the completion from running.
    virtual std::shared_ptr<base::command::ICommand> load(LoadingOption const& option,
                                                          std::shared_ptr<ILazyCacheUpdator> const& updator,
                                                          std::shared_ptr<Completion> const& completion) = 0;
    // Decodes a memory- or disk-cached copy at once, on the caller's thread.
    virtual std::shared_ptr<base::object::IObject> loadSyncFromDiskCache(LoadingOption const& option) = 0;
    // The decoded result a load of the request would be answered with at
    // once from memory (the memory cache, or a layer that shows it), found
    // without a load and without counting as a use of it; null when there is
    // none. Render thread.
    virtual std::shared_ptr<base::object::IObject> findDecoded(LoadingOption const& /*option*/) {
        return nullptr;
    }
    // Runs the work on a processing worker, then the completion on the render
    // thread.
    virtual std::shared_ptr<base::command::ICommand> requestProcessing(
        std::shared_ptr<Work> const& work, std::shared_ptr<Work> const& completion,
        base::invoke::Priority priority) = 0;
    virtual void execute() = 0;
    // Takes up what finished off the render thread since the last call and
    // starts its next step at once: downloads whose disk-cache check ended
    // or whose slot came free begin, and finished downloads go to their
    // readers, which hand them to the processing workers. Delivers nothing
    // (that stays in execute, within its budget). Called between executes
    // where a frame would otherwise leave that work waiting for the next
    // one. Render thread.
    virtual void advance() {}
    // Requests started and not finished yet (cancelled ones until their
    // transfer ends). Render thread.
    virtual std::size_t getPendingCount() const { return 0; }
    // Deliveries queued for later frames (the frame's budget ran out).
    // Render thread.
    virtual bool hasQueuedWork() const { return false; }
    // Asked from inside a request's callback: whether the answer delivered
    // now for the address came from a transfer of that request's own that
    // ended because the server did not answer in time. Such a request is
    // worth asking again later, unlike one the server refused; content
    // served from a cache never timed out. False outside a delivery.
    virtual bool timedOut(std::string const& /*address*/) const { return false; }
    // A host asked for the address itself (a view document it adds or
    // changes to): the next stale copy read of it is refreshed even when this
    // manager downloaded or refreshed it before. Render thread.
    virtual void refreshOnNextRead(std::string const& /*address*/) {}
    virtual void setExcutionTime(unsigned int milliseconds) = 0;
    virtual void reset() = 0;
    virtual void clearMemoryCache() = 0;
    virtual void clearDiskCache() = 0;
    virtual void initialize() = 0;
    virtual void release() = 0;
    // The first registration of a content type wins.
    virtual void addTypeReader(std::shared_ptr<reader::ITypeReader> const& reader) = 0;
    // Throws std::runtime_error("can't find a type") when none is registered.
    virtual std::shared_ptr<reader::ITypeReader> const& getTypeReader(ContentType const& type) const = 0;
    virtual void removeTypeReader(ContentType const& type) = 0;
    virtual std::shared_ptr<IDownloaderManager> const& getDownloadManager() const = 0;
    virtual int getDiskCacheCount() const = 0;
    virtual int getDiskCacheSize() const = 0;
};

}  // namespace varmo::content
