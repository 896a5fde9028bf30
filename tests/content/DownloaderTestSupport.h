/*
 * Lets a test play both the network and the main worker, so that each step of a download happens
 * when the test asks for it. A connect call adds a transfer to a list and hands back an inert
 * stream; completing the transfer by its index calls the callback kept in its request parameters.
 * Commands posted to the invoker stay queued until the test calls execute, and waitForPost bridges
 * the gap when another thread does the posting.
 */
#pragma once

// Drives the downloader from the test thread: a connector that records its
// transfers and completes them when told, an invoker that the test drains,
// and the downloader with its inner counts in reach.

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/NetTestSupport.h"
#include "varmo/base/command/Command.h"
#include "varmo/base/invoke/InvokableBase.h"
#include "varmo/content/AsyncDownloaderManager.h"

namespace varmo::test {

// Serves only as an identity that disconnect can match by pointer. It holds no state, so
// isCanceled stays false even after cancel.
class FakeStream : public base::object::ObjectBase<base::io::net::IStream> {
public:
    void initialize() override {}
    void cancel() override {}
    void request(base::io::net::RequestParam const&, int) override {}
    void retry(int) override {}
    void done() override {}
    int getStatusCode() const override { return 0; }
    bool isCanceled() override { return false; }
    void release() override {}
    int getDownloadBodyCount() const override { return 0; }
    int getDownloadHeaderCount() const override { return 0; }
    void checkConnection() override {}
};

// Records every transfer; the test completes them. Any thread may complete.
class FakeConnector : public base::object::ObjectBase<base::io::net::IConnector> {
public:
    struct Transfer {
        base::io::net::RequestParam param;
        std::shared_ptr<base::io::net::IStream> stream;
        // Counted rather than flagged, so a stream disconnected twice shows as 2.
        int disconnects = 0;
    };

    explicit FakeConnector(std::string host) : host(std::move(host)) {}

    void initialize() override { ++initialized; }
    std::shared_ptr<base::io::net::IStream> connect(base::io::net::RequestParam const& param) override {
        // Thrown before anything is recorded, so a refused connect leaves count() unchanged.
        if (throwOnConnect) {
            throw std::runtime_error("no route");
        }
        auto stream = std::make_shared<FakeStream>();
        std::lock_guard<std::mutex> guard(lock);
        transfers.push_back({param, stream, 0});
        // Runs with the lock held, after the transfer is in the list. The hook must not call
        // count, at, complete or disconnect on this connector, since the mutex is not recursive.
        if (onConnect) {
            onConnect(param);
        }
        return stream;
    }
    void disconnect(std::shared_ptr<base::io::net::IStream> const& stream) override {
        std::lock_guard<std::mutex> guard(lock);
        for (auto& t : transfers) {
            if (t.stream == stream) {
                ++t.disconnects;
            }
        }
    }
    void release() override { ++released; }
    void checkConnection() override {}

    std::size_t count() {
        std::lock_guard<std::mutex> guard(lock);
        return transfers.size();
    }
    // Returns a copy, because a later connect may reallocate the vector. Its disconnects value is
    // therefore a snapshot; call again to see newer ones. An index out of range throws.
    Transfer at(std::size_t i) {
        std::lock_guard<std::mutex> guard(lock);
        return transfers.at(i);
    }
    // Completes transfer i as the HTTP client would.
    void complete(std::size_t i, int code, std::string const& body = "payload",
                  char const* message = "success") {
        // The lock is released once at() returns, so the callback may start another connect. The
        // transfer stays in the list, and completing it twice calls the callback twice.
        auto callback = at(i).param.callback;
        auto info = std::make_shared<base::io::net::DownloaderInfo>();
        info->code = code;
        info->message = message;
        (*callback)(bytesOf(body), info);
    }

    std::string host;
    int initialized = 0;
    int released = 0;
    bool throwOnConnect = false;
    std::function<void(base::io::net::RequestParam const&)> onConnect;
    std::mutex lock;
    std::vector<Transfer> transfers;
};

// The content manager's main worker as the downloader sees it: drained by
// the test, and able to wait for the next posting.
class TestInvoker : public base::invoke::InvokableBase<base::invoke::IInvokable> {
public:
    TestInvoker() : InvokableBase(true) {}

    void invoke(std::shared_ptr<base::command::ICommand> const& command, base::invoke::Priority priority) override {
        // Queued before it is counted, so a thread woken by the count does not run ahead of the
        // command.
        InvokableBase::invoke(command, priority);
        {
            std::lock_guard<std::mutex> guard(_lock);
            ++_posted;
        }
        _posted_cv.notify_all();
    }
    void execute() override {
        {
            std::lock_guard<std::mutex> guard(_lock);
            // Taken before the drain, so a command posted during it still counts as new. With
            // three postings _seen becomes 3; a fourth made while draining leaves 4 against 3, and
            // the next waitForPost returns at once.
            _seen = _posted;
        }
        _drainQueues([](std::shared_ptr<base::command::ICommand> const& c) { c->execute(); });
    }
    std::size_t pending() const {
        std::size_t n = 0;
        for (auto const& q : _queues) {
            n += q.size();
        }
        return n;
    }
    // Waits until something was posted since the last execute, at most `limit`.
    void waitForPost(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> guard(_lock);
        // Reaching the limit is not reported, so the caller has to check for itself what arrived.
        _posted_cv.wait_for(guard, limit, [this] { return _posted != _seen; });
    }

private:
    std::mutex _lock;
    std::condition_variable _posted_cv;
    std::size_t _posted = 0;
    std::size_t _seen = 0;
};

class TestDownloader : public content::AsyncDownloaderManager {
public:
    using AsyncDownloaderManager::AsyncDownloaderManager;

    int runningCount() const { return _runningCount; }
    std::size_t connectorEntries() const { return _commandToConnector.size(); }
    std::size_t streamEntries() const { return _commandToStream.size(); }
    std::size_t registered() const { return _optionToCommand.size(); }
    std::size_t connectorCount() const { return _connectors.size(); }
    std::size_t pendingConfirmations() const { return _pendingConfirmation.size(); }
    std::size_t checksWaiting() const { return _checksWaiting.size(); }

    // Returns once every disk-cache check queued so far has pushed its result.
    void waitChecks() {
        auto worker = _diskCacheWorker;
        if (!worker) {
            return;
        }
        // Shared with the command, so the promise outlives set_value even if this thread wakes and
        // returns first.
        auto done = std::make_shared<std::promise<void>>();
        auto ran = done->get_future();
        // A marker queued behind the checks: it proves them finished only while the worker runs
        // commands one at a time in posting order. The wait has no limit, so the worker must be
        // running.
        worker->invoke(base::command::MakeCommand([done] { done->set_value(); }), base::invoke::PriorityNormal);
        ran.wait();
    }
};

// The callback of one request and what it saw.
inline std::shared_ptr<content::DownloadCallback> recordInto(std::shared_ptr<Outcome> const& outcome) {
    return std::make_shared<content::DownloadCallback>(
        [outcome](std::shared_ptr<base::container::ByteArray> bytes,
                  std::shared_ptr<base::io::net::DownloaderInfo> info) {
            // Counts every call, while bytes and info keep only the latest, so a repeated answer
            // is visible.
            ++outcome->calls;
            outcome->bytes = std::move(bytes);
            outcome->info = std::move(info);
        });
}

inline std::shared_ptr<content::LoadingOption> makeOption(std::string const& url, int priority = 1,
                                                          int cacheType = -1) {
    auto option = std::make_shared<content::LoadingOption>();
    option->uri = url;
    option->priority = priority;
    option->cacheType = cacheType;
    return option;
}

}  // namespace varmo::test
