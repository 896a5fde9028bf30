#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "varmo/base/container/GrowingBlock.h"
#include "varmo/base/io/net/IStream.h"
#include "varmo/base/object/ObjectBase.h"

namespace varmo::base::cache {
class DiskCache;
}

namespace varmo::base::io::net {

// One HTTP GET over an easy handle lent by the connector. A request for an
// address with a cached copy is conditional (If-Modified-Since from the
// copy's Last-Modified, If-None-Match from its entity tag): a 304 renews the
// copy without a body, a 200 replaces it. Reads Last-Modified, ETag and
// Cache-Control into the disk cache's entry, stores a good body and
// completes exactly once. Runs only on its connector's strand; no lock.
//
// Freshness: Cache-Control max-age when the server gives it, otherwise a
// tenth of the time since Last-Modified, at most a day; without either the
// copy is stale at once (and revalidated before it is served again).
class Http2Stream : public object::ObjectBase<IStream> {
public:
    enum State : std::int32_t { Idle = 0, Requesting = 1, Finished = 2, Canceled = 3 };

    // A larger body is refused (the transfer fails) before it is buffered;
    // a request may name a smaller cap for its kind of content.
    static constexpr std::size_t kMaxBodyBytes = 256u << 20;
    // The bodies being received by every stream of the process together: a
    // response whose growth would pass it is refused, alone.
    static constexpr std::size_t kMaxBodyBytesInFlight = 128u << 20;
    // The heuristic freshness lifetime's cap, in seconds.
    static constexpr std::int64_t kMaxHeuristicLifetime = 86400;

    // Bytes held by bodies still being received, in every stream.
    static std::size_t BodyBytesInFlight();

    Http2Stream(void* handle, std::shared_ptr<cache::DiskCache> diskCache);
    ~Http2Stream() override;
    Http2Stream(Http2Stream const&) = delete;
    Http2Stream& operator=(Http2Stream const&) = delete;

    void initialize() override;
    void cancel() override;
    void request(RequestParam const& param, int connectTimeoutMs) override;
    void retry(int connectTimeoutMs) override;
    void done() override;
    int getStatusCode() const override { return _statusCode; }
    bool isCanceled() override { return _state == Canceled; }
    void release() override;
    int getDownloadBodyCount() const override { return _bodyCount; }
    int getDownloadHeaderCount() const override { return _headerCount; }
    void checkConnection() override {}

    State getState() const { return static_cast<State>(_state); }
    // The address of the current or last request.
    Uri const& getUri() const { return _uri; }
    int getRetryCount() const { return _retryCount; }
    int getConnectTimeout() const { return _connectTimeout; }
    // libcurl's CURL_HTTP_VERSION_* of the last finished response, 0 before one.
    long getHttpVersion() const { return _httpVersion; }
    // The client library gave the request up for want of an answer in time:
    // the failure it ends with says so.
    void markTimedOut() { _timedOut = true; }
    // When the current attempt went out or last received a byte (header or
    // body), on the real steady clock: the network's pace is not the
    // engine's, and a test's manual clock must not stall or hasten it.
    std::chrono::steady_clock::time_point lastProgress() const { return _lastProgress; }
    // How long the request may go without receiving a byte; 0 or less: no
    // limit.
    std::int32_t getRequestTimeout() const { return _requestTimeout; }
    // Body bytes received by the current attempt so far.
    std::size_t getReceivedBodyBytes() const { return _bodyBytes; }

    // The CA bundle that TLS peers are verified against, for every stream of
    // the process; empty (the default) means the system's CA store.
    static void SetCaFile(std::string const& path);
    static std::string GetCaFile();

    // libcurl's header and write callbacks; `user` is the stream.
    static std::size_t _HeaderFunction(char* data, std::size_t size, std::size_t count, void* user);
    static std::size_t _WriteCallback(char* data, std::size_t size, std::size_t count, void* user);

    // Examines one header line (line end included); false aborts the transfer.
    bool handle_read_headers(std::string& line);

private:
    // handle_read_headers on the line as libcurl passes it, not copied; the
    // name is matched without regard to case.
    bool _readHeader(std::string_view line);
    void _initSocket();
    void _doRequest();
    void _endContent();
    void _doCancel();
    void _closeStream();
    void _deliverFailure(char const* message);
    void _complete(std::shared_ptr<container::ByteArray> const& bytes,
                   std::shared_ptr<DownloaderInfo> const& info);
    bool _appendBody(char const* data, std::size_t n);
    // Room for `needed` body bytes, counted in the in-flight budget; false
    // (said why) when the budget or the system refuses it.
    bool _growBody(std::size_t needed);
    unsigned char* _bodyBegin() const { return _bigBody.reserved() ? _bigBody.data() : _body.get(); }
    // Gives the body's block back to the in-flight budget.
    void _dropBody();
    // Sets (or clears) the conditional headers of a request for an address
    // with a cached copy.
    void _setConditionalHeaders();
    // The entry's lifetime from what the response said.
    std::int64_t _freshnessLifetime() const;
    std::shared_ptr<container::ByteArray> _inflated(std::shared_ptr<container::ByteArray> const& bytes) const;
    void _endNotModified();

    void* _handle;
    std::shared_ptr<cache::DiskCache> _diskCache;
    Uri _uri;
    // The body as received: up to 1 MiB a new[] block that
    // becomes the ByteArray's own; past it, pages set aside for the whole
    // cap, so the large bodies that grow without an announced length are
    // never copied while they grow nor when they end.
    std::unique_ptr<unsigned char[]> _body;
    container::GrowingBlock _bigBody;
    // Usable bytes of the body's block, as counted in the in-flight budget.
    std::size_t _bodyCapacity = 0;
    std::shared_ptr<DownloadCallback> _callback;
    std::shared_ptr<container::ByteArray> _emptyBytes;
    std::int32_t _statusCode = 0;
    std::int32_t _bodyCount = 0;
    std::int32_t _headerCount = 0;
    std::int32_t _cacheType = -1;
    std::shared_ptr<cache::DiskCacheItem> _diskCacheItem;
    std::int32_t _retryCount = 0;
    std::int32_t _requestTimeout = 15000;
    std::chrono::steady_clock::time_point _lastProgress{};
    std::int32_t _connectTimeout = 500;
    std::int32_t _connectionIdleLimit = 10000;
    std::size_t _bodyBytes = 0;
    std::size_t _maxBody = kMaxBodyBytes;
    // Of the response being read.
    bool _timedOut = false;
    bool _maxAgeSeen = false;
    bool _lastModifiedSeen = false;
    std::string _etag;
    struct HeaderListDeleter {
        void operator()(void* list) const;
    };
    std::unique_ptr<void, HeaderListDeleter> _requestHeaders;
    char _errorBuffer[256] = {};
    std::int32_t _state = Idle;
    long _httpVersion = 0;
};

}  // namespace varmo::base::io::net
