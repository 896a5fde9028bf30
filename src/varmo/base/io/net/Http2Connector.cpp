#include "varmo/base/io/net/Http2Connector.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <asio/dispatch.hpp>
#include <asio/post.hpp>
#include <exception>
#include <mutex>
#include <utility>

#include "varmo/base/io/net/Http2Stream.h"
#include "varmo/base/io/net/TransferFailures.h"
#include "varmo/common/Log.h"
#include "varmo/common/StringUtils.h"

namespace varmo::base::io::net {

namespace {

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::atomic<int>& connectorCounter() {
    static std::atomic<int> counter{1};
    return counter;
}

CURLM* multiOf(void* multi) {
    return static_cast<CURLM*>(multi);
}

// An easy handle on its way to the strand: freed if the task never runs.
struct PendingHandle {
    void* handle;
    explicit PendingHandle(void* h) : handle(h) {}
    PendingHandle(PendingHandle const&) = delete;
    PendingHandle& operator=(PendingHandle const&) = delete;
    ~PendingHandle() {
        if (handle != nullptr) {
            curl_easy_cleanup(handle);
        }
    }
    void* take() { return std::exchange(handle, nullptr); }
};

// Whether a time-out the client library reports came from the connect
// phase: the connect limit is the only one it is given (the connector itself
// gives up a transfer that goes silent), and what tells is whether the
// request ever got onto a connection, new or reused.
bool isConnectTimeout(CURL* handle) {
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(handle, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    return pretransfer == 0;
}

}  // namespace

Http2Connector::Http2Connector(std::shared_ptr<asio::io_context> ioContext,
                               std::shared_ptr<WorkGuard> workGuard,
                               std::shared_ptr<cache::DiskCache> diskCache)
    : _ioContext(std::move(ioContext)), _workGuard(std::move(workGuard)), _diskCache(std::move(diskCache)) {
    _timeoutTable[2] = {500, 3000, 0, 0};
    _timeoutTable[4] = {500, 500, 3000, 3000};
    initCurlOnce();
}

Http2Connector::~Http2Connector() {
    // Without release the transfers are dropped the same way, silently.
    if (!_released.load()) {
        _released = true;
        _deleteStreams();
    }
    _freeCurl();
}

void Http2Connector::initialize() {
    initCurlOnce();
    _name = common::StringUtils::ToString(connectorCounter().fetch_add(1));
    _emptyBytes = std::make_shared<container::ByteArray>(0u);
    _strand = std::make_shared<asio::io_context::strand>(*_ioContext);
    if (_multiNeeded) {
        _multi = curl_multi_init();
        curl_multi_setopt(multiOf(_multi), CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
        _multiNeeded = false;
    }
}

int Http2Connector::connectTimeoutFor(int retryKey, int index) {
    auto row = _timeoutTable.find(retryKey);
    if (row == _timeoutTable.end()) {
        row = _timeoutTable.emplace(retryKey, std::array<int, 4>{0, 0, 0, 0}).first;
    }
    int const last = static_cast<int>(row->second.size()) - 1;
    return row->second[static_cast<std::size_t>(std::clamp(index, 0, last))];
}

void Http2Connector::_wake() {
    // The strand may sit in curl_multi_poll; new work should not wait for it.
    if (_multi != nullptr) {
        curl_multi_wakeup(multiOf(_multi));
    }
}

void Http2Connector::_wakeForStart() {
    // Only a pass that waits needs the wake-up, and one wake-up ends its
    // wait: later starts of the same wait are run by the pass that follows.
    // `_waiting` and `_queuedStarts` pair up (sequentially consistent on
    // both sides): a pass that has not yet published its wait sees the
    // queued start and does not wait.
    if (_waiting.exchange(false)) {
        _wake();
    }
}

void Http2Connector::_returnHandle(void* handle) {
    if (handle != nullptr) {
        _handlePool.push(handle);
    }
}

std::shared_ptr<IStream> Http2Connector::connect(RequestParam const& param) {
    void* handle = _handlePool.pop();
    if (handle == nullptr) {
        handle = curl_easy_init();
    }
    auto stream = std::make_shared<Http2Stream>(handle, _diskCache);
    stream->initialize();
    std::weak_ptr<Http2Connector> self = shared_from_this();
    std::shared_ptr<IStream> held = stream;
    auto pending = std::make_shared<PendingHandle>(handle);
    _queuedStarts.fetch_add(1);
    asio::post(*_strand, [self, held, pending, param] {
        if (auto connector = self.lock()) {
            connector->_queuedStarts.fetch_sub(1);
            connector->_startRequest(held, pending->take(), param);
        }
    });
    _wakeForStart();
    return stream;
}

void Http2Connector::_startRequest(std::shared_ptr<IStream> const& stream, void* handle,
                                   RequestParam const& param) {
    if (_released.load()) {
        // The pool is gone with the release; nothing may complete any more.
        if (handle != nullptr) {
            curl_easy_cleanup(handle);
        }
        return;
    }
    if (stream->isCanceled()) {
        _returnHandle(handle);
        auto info = std::make_shared<DownloaderInfo>();
        info->code = 1;
        info->message = "request";
        if (param.callback && *param.callback) {
            try {
                (*param.callback)(_emptyBytes, info);
            } catch (std::exception const& e) {
                common::log2Error(common::kTagCore, "download callback failed: %s", e.what());
            }
        }
        return;
    }
    _streamsByHandle[handle] = stream;
    _handlesByStream[stream] = handle;
    auto info = _connectionInfos.emplace(
        stream, StreamConnectionInfo{0, param.retryKey, param.requestTimeout, false});
    _pollTimeout = 100;

    // The request goes to the stream with its own callback: a stream that
    // completes in `done` is listed as finished by the polling pass, and every
    // other completion comes with its stream's disconnection.
    // Options first: the handle joins the multi handle fully configured.
    info.first->second.connectTimeout = connectTimeoutFor(param.retryKey, 0);
    stream->request(param, info.first->second.connectTimeout);
    CURLMcode const added = curl_multi_add_handle(multiOf(_multi), handle);
    if (added == CURLM_ADDED_ALREADY) {
        return;
    }
    if (added != CURLM_OK) {
        _doDisconnect(stream);
        return;
    }
    start_download();
}

void Http2Connector::start_download() {
    if (_polling.exchange(true)) {
        return;
    }
    std::weak_ptr<Http2Connector> self = shared_from_this();
    asio::post(*_strand, [self] {
        if (auto connector = self.lock()) {
            connector->handle_perform_multi();
        }
    });
}

void Http2Connector::handle_perform_multi() {
    if (_released.load()) {
        return;
    }
    // Both lists keep their blocks from pass to pass.
    _disconnecting.swap(_finishedStreams);
    for (auto const& stream : _disconnecting) {
        _doDisconnect(stream);
    }
    _disconnecting.clear();

    CURLM* const multi = multiOf(_multi);
    int running = 0;
    _inPerform = true;
    CURLMcode const performed = curl_multi_perform(multi, &running);
    _inPerform = false;

    // Collected first: acting on a message may remove its handle, which ends
    // the life of the message.
    _doneMessages.clear();
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE) {
            _doneMessages.push_back({message->easy_handle, static_cast<int>(message->data.result)});
        }
    }
    for (auto const& [handle, code] : _doneMessages) {
        auto const result = static_cast<CURLcode>(code);
        auto found = _streamsByHandle.find(handle);
        if (found == _streamsByHandle.end()) {
            continue;
        }
        std::shared_ptr<IStream> const stream = found->second;
        auto* const easy = static_cast<CURL*>(handle);
        curl_off_t elapsedUs = 0;
        curl_easy_getinfo(easy, CURLINFO_TOTAL_TIME_T, &elapsedUs);
        long long const waitedMs = static_cast<long long>(elapsedUs / 1000);
        char* url = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
        char const* const address = url != nullptr ? url : "";
        // A write error is the stream's own abort, which it reports itself.
        if (result != CURLE_OK && result != CURLE_WRITE_ERROR && !stream->isCanceled()) {
            if (auto const* http = dynamic_cast<Http2Stream const*>(stream.get())) {
                // The client library's only time limit is the connect limit;
                // a time-out past it is told without a time it cannot vouch for.
                bool const timedOutConnected = result == CURLE_OPERATION_TIMEDOUT && !isConnectTimeout(easy);
                TransferFailures::record(http->getUri().getUri(),
                                         {TransferFailures::kindOfClientCode(code), 0, curl_easy_strerror(result),
                                          timedOutConnected ? -1 : waitedMs});
            }
        }
        if (result == CURLE_OPERATION_TIMEDOUT) {
            StreamConnectionInfo& info = _connectionInfos[stream];
            if (isConnectTimeout(easy)) {
                if (info.retryCount < info.retryLimit) {
                    ++info.retryCount;
                    info.retry = true;
                    common::log2Info(common::kTagCore, "no connection to %s within %lld ms (retry %i)",
                                     address, waitedMs, info.retryCount);
                } else {
                    info.retry = false;
                    if (auto* http = dynamic_cast<Http2Stream*>(stream.get())) {
                        http->markTimedOut();
                    }
                    // Given-up transfers are summed up by whoever asked (the
                    // content manager: per layer, level and kind).
                    common::log2Info(common::kTagCore, "no connection to %s within %lld ms: given up",
                                     address, waitedMs);
                }
                _doError(result, stream, "handle_connection_timeout");
            } else {
                common::log2Info(common::kTagCore, "transfer from %s timed out after %lld ms: given up", address,
                                 waitedMs);
                info.retry = false;
                if (auto* http = dynamic_cast<Http2Stream*>(stream.get())) {
                    http->markTimedOut();
                }
                _doError(result, stream, "handle_request_timeout");
            }
        } else if (result != CURLE_OK) {
            // A write error is the stream's own abort (an unchanged copy,
            // a refused body), which it has reported already.
            if (result != CURLE_WRITE_ERROR && !stream->isCanceled()) {
                common::log2Info(common::kTagCore, "transfer failed: %s: %s", curl_easy_strerror(result),
                                 address);
            }
            _doError(result, stream, "handle_perform_multi");
        } else {
            stream->done();
            _finishedStreams.push_back(stream);
        }
    }

    _endSilentTransfers();

    // The wait comes after the completions, so that a transfer that has just
    // finished is not held back by the wait for its slower siblings. A start
    // queued behind this pass skips it.
    if (running > 0 && performed == CURLM_OK) {
        _waiting.store(true);
        if (_queuedStarts.load() == 0) {
            curl_multi_poll(multi, nullptr, 0, _pollTimeout, nullptr);
        }
        _waiting.store(false);
    }

    if (!_streamsByHandle.empty() && !_polling.load()) {
        return;
    }
    if (_streamsByHandle.empty() && running == 0) {
        _polling = false;
        return;
    }
    std::weak_ptr<Http2Connector> self = shared_from_this();
    asio::post(*_strand, [self] {
        if (auto connector = self.lock()) {
            connector->handle_perform_multi();
        }
    });
}

void Http2Connector::_endSilentTransfers() {
    // A time-out measures silence, not the whole transfer: a body that keeps
    // arriving, however slowly, is never cut off, and one that stops is
    // given up once nothing came for the request's time-out. Checked at
    // every pass, which the poll's own time-out brings at least every
    // `_pollTimeout` ms while anything runs.
    auto const now = std::chrono::steady_clock::now();
    _disconnecting.clear();
    for (auto const& [handle, stream] : _streamsByHandle) {
        auto const* http = dynamic_cast<Http2Stream const*>(stream.get());
        if (http == nullptr || http->getState() != Http2Stream::Requesting || http->getRequestTimeout() <= 0) {
            continue;
        }
        if (now - http->lastProgress() >= std::chrono::milliseconds(http->getRequestTimeout())) {
            _disconnecting.push_back(stream);
        }
    }
    for (auto const& stream : _disconnecting) {
        auto* http = static_cast<Http2Stream*>(stream.get());
        auto const handle = _handlesByStream.find(stream);
        if (handle == _handlesByStream.end()) {
            continue;
        }
        auto* const easy = static_cast<CURL*>(handle->second);
        auto const silentMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - http->lastProgress()).count();
        auto const received = static_cast<long long>(http->getReceivedBodyBytes());
        std::string const& address = http->getUri().getUri();
        if (isConnectTimeout(easy)) {
            // The attempt's connect limit was no shorter than its time-out.
            common::log2Info(common::kTagCore, "no connection to %s within %lld ms: given up", address.c_str(),
                             static_cast<long long>(silentMs));
            TransferFailures::record(address, {TransferFailureKind::Timeout, 0, "no connection", silentMs});
        } else {
            common::log2Info(common::kTagCore, "no data from %s for %lld ms (%lld body bytes received): given up",
                             address.c_str(), static_cast<long long>(silentMs), received);
            TransferFailures::record(address,
                                     {TransferFailureKind::Timeout, 0, "no data", -1, silentMs, received});
        }
        if (auto const info = _connectionInfos.find(stream); info != _connectionInfos.end()) {
            info->second.retry = false;
        }
        http->markTimedOut();
        _doError(CURLE_OPERATION_TIMEDOUT, stream, "handle_silence_timeout");
    }
    _disconnecting.clear();
}

void Http2Connector::_doError(int /*code*/, std::shared_ptr<IStream> const& stream, char const* /*where*/) {
    if (_released.load()) {
        return;
    }
    auto info = _connectionInfos.find(stream);
    auto handle = _handlesByStream.find(stream);
    if (info != _connectionInfos.end() && info->second.retry && !stream->isCanceled() &&
        handle != _handlesByStream.end()) {
        info->second.retry = false;
        CURLM* const multi = multiOf(_multi);
        curl_multi_remove_handle(multi, handle->second);
        info->second.connectTimeout = connectTimeoutFor(info->second.retryLimit, info->second.retryCount - 1);
        stream->retry(info->second.connectTimeout);
        if (curl_multi_add_handle(multi, handle->second) != CURLM_ADDED_ALREADY) {
            start_download();
        }
        return;
    }
    _doDisconnect(stream);
}

void Http2Connector::disconnect(std::shared_ptr<IStream> const& stream) {
    std::weak_ptr<Http2Connector> self = shared_from_this();
    auto task = [self, stream] {
        auto connector = self.lock();
        if (connector && !connector->_released.load() && connector->_handlesByStream.count(stream) > 0) {
            connector->_doDisconnect(stream);
        }
    };
    // Called from a completion that runs inside libcurl (a header callback),
    // the handle cannot leave the multi handle yet: queue it instead.
    if (_strand->running_in_this_thread() && _inPerform) {
        asio::post(*_strand, std::move(task));
    } else {
        asio::dispatch(*_strand, std::move(task));
    }
    _wake();
}

void Http2Connector::_doDisconnect(std::shared_ptr<IStream> const& stream) {
    auto found = _handlesByStream.find(stream);
    if (found == _handlesByStream.end()) {
        return;
    }
    void* const handle = found->second;
    curl_multi_remove_handle(multiOf(_multi), handle);
    stream->cancel();
    stream->release();
    _streamsByHandle.erase(handle);
    _handlesByStream.erase(stream);
    _connectionInfos.erase(stream);
    _returnHandle(handle);
}

void Http2Connector::_deleteStreams() {
    for (auto const& [handle, stream] : _streamsByHandle) {
        if (_multi != nullptr) {
            curl_multi_remove_handle(multiOf(_multi), handle);
        }
        _returnHandle(handle);
        stream->release();
    }
    _streamsByHandle.clear();
    _handlesByStream.clear();
    _connectionInfos.clear();
    _finishedStreams.clear();
    _polling = false;
}

void Http2Connector::_freeCurl() {
    if (_multi != nullptr) {
        curl_multi_cleanup(multiOf(_multi));
        _multi = nullptr;
    }
    _multiNeeded = true;
    while (void* handle = _handlePool.pop()) {
        curl_easy_cleanup(handle);
    }
}

void Http2Connector::release() {
    _released = true;
    _deleteStreams();
    _freeCurl();
    _streamsByHandle.clear();
    _handlesByStream.clear();
}

}  // namespace varmo::base::io::net
