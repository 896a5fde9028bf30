#pragma once

#include <array>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/io_context_strand.hpp>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "varmo/base/concurrency/AtomicQueue.h"
#include "varmo/base/io/net/IConnector.h"
#include "varmo/base/object/ObjectBase.h"

namespace varmo::base::cache {
class DiskCache;
}

namespace varmo::base::io::net {

// Runs every HTTP transfer of one host over one multiplexing libcurl multi
// handle, serially on one asio strand of the downloader's io context, and
// retries connection time-outs with growing connect time-outs. A request's
// time-out is the longest it may go without receiving a byte, not a limit on
// the whole transfer. Completions run on the io thread that runs the strand.
//
// Threads: connect, disconnect and release come from the downloader's thread;
// release only after the io context's threads have ended. Everything else runs
// on the strand.
class Http2Connector : public object::ObjectBase<IConnector>,
                       public std::enable_shared_from_this<Http2Connector> {
public:
    using WorkGuard = asio::executor_work_guard<asio::io_context::executor_type>;

    struct StreamConnectionInfo {
        std::int32_t retryCount = 0;
        std::int32_t retryLimit = 4;
        std::int32_t requestTimeout = 5000;  // ms without receiving a byte
        bool retry = false;
        std::int32_t connectTimeout = 0;  // ms of the current attempt; 0 is libcurl's default
    };

    // Must be owned by a shared pointer: queued strand work refers back to it.
    Http2Connector(std::shared_ptr<asio::io_context> ioContext, std::shared_ptr<WorkGuard> workGuard,
                   std::shared_ptr<cache::DiskCache> diskCache);
    ~Http2Connector() override;
    Http2Connector(Http2Connector const&) = delete;
    Http2Connector& operator=(Http2Connector const&) = delete;

    void initialize() override;
    std::shared_ptr<IStream> connect(RequestParam const& param) override;
    void disconnect(std::shared_ptr<IStream> const& stream) override;
    void release() override;
    void checkConnection() override {}

    std::string const& getName() const { return _name; }
    // A polling pass is queued or running.
    bool isPolling() const { return _polling.load(); }

    // Connect time-out of the given attempt index for a retry key; an index
    // past the row's end takes its last entry. A key not in the table is added
    // with zeros (libcurl's default). Strand only.
    int connectTimeoutFor(int retryKey, int index);

private:
    void _startRequest(std::shared_ptr<IStream> const& stream, void* handle, RequestParam const& param);
    void start_download();
    void handle_perform_multi();
    // Gives up, as timed out, every transfer that received nothing for its
    // request's time-out.
    void _endSilentTransfers();
    void _doError(int code, std::shared_ptr<IStream> const& stream, char const* where);
    void _doDisconnect(std::shared_ptr<IStream> const& stream);
    void _deleteStreams();
    void _freeCurl();
    void _wake();
    void _wakeForStart();
    void _returnHandle(void* handle);

    std::string _name;
    void* _multi = nullptr;
    std::shared_ptr<asio::io_context> _ioContext;
    std::shared_ptr<asio::io_context::strand> _strand;
    std::shared_ptr<WorkGuard> _workGuard;
    concurrency::AtomicDeque<void*> _handlePool;
    std::vector<std::shared_ptr<IStream>> _finishedStreams;
    // Scratch of the polling pass (strand only): the finished streams being
    // disconnected and the completions read from libcurl.
    std::vector<std::shared_ptr<IStream>> _disconnecting;
    std::vector<std::pair<void*, int>> _doneMessages;
    std::unordered_map<void*, std::shared_ptr<IStream>> _streamsByHandle;
    std::unordered_map<std::shared_ptr<IStream>, void*> _handlesByStream;
    std::shared_ptr<cache::DiskCache> _diskCache;
    std::shared_ptr<container::ByteArray> _emptyBytes;
    std::unordered_map<std::shared_ptr<IStream>, StreamConnectionInfo> _connectionInfos;
    std::map<int, std::array<int, 4>> _timeoutTable;
    std::int32_t _pollTimeout = 100;
    std::atomic<bool> _polling{false};
    bool _multiNeeded = true;
    std::atomic<bool> _released{false};
    bool _inPerform = false;  // strand only: inside curl_multi_perform
    // Starts posted to the strand and not yet run; a polling pass that finds
    // any does not wait.
    std::atomic<int> _queuedStarts{0};
    // A polling pass is about to wait or waits in curl_multi_poll.
    std::atomic<bool> _waiting{false};
};

}  // namespace varmo::base::io::net
