#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "varmo/base/command/ICommand.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/base/invoke/IInvokable.h"
#include "varmo/content/LoadingOption.h"

namespace varmo::content {

// Receives the content bytes (already inflated) and the result record.
using DownloadCallback = std::function<void(std::shared_ptr<base::container::ByteArray>,
                                            std::shared_ptr<base::io::net::DownloaderInfo>)>;

// Fetches the bytes of requests that missed the memory cache: from the disk
// cache when the copy is usable, otherwise over HTTP. Every result comes back
// as a command posted to the invoker, so the content manager sees them on the
// render thread. All operations but invoke belong to the render thread.
class IDownloaderManager : public base::invoke::IInvokable {
public:
    // Each request brings its own option object: the downloader finds the
    // request by it. Cancelling the returned command cancels the request.
    virtual std::shared_ptr<base::command::ICommand> download(std::shared_ptr<LoadingOption> const& option,
                                                              std::shared_ptr<DownloadCallback> const& callback) = 0;
    // Queues a refresh of a stale disk-cache copy that was already served.
    virtual std::shared_ptr<base::command::ICommand> updateDiskCache(
        std::shared_ptr<LoadingOption> const& option, std::shared_ptr<DownloadCallback> const& callback) = 0;
    // Keeps (true) or discards (false) the bytes a download put into the disk
    // cache as a pending entry.
    virtual void confirmDiskCache(std::shared_ptr<LoadingOption> const& option, bool confirm) = 0;
    // Stops the transfers of cancelled commands and forgets every transfer.
    virtual void reset() = 0;
    // Where results are posted; not owned.
    virtual void setInvoker(base::invoke::IInvokable* invoker) = 0;

    // The bytes of a group's delivered bodies that still wait to be decoded
    // (or are being decoded). A downloader that asks it before starting a
    // transfer keeps a layer of large documents from downloading faster than
    // it is read: every body that arrives ahead of the readers is memory held
    // for nothing. Asked on the render thread.
    using Backlog = std::function<std::size_t(std::string const& group)>;
    virtual void setBacklog(Backlog backlog) { (void)backlog; }
};

}  // namespace varmo::content
