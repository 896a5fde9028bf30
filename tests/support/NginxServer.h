#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/OutsideService.h"
#include "support/ScopedTempDir.h"

namespace varmo::test {

// A real nginx on free loopback ports, run as the calling user with every
// path (configuration, pid, logs, temp dirs, certificates, documents) inside
// one temp dir, stopped by its pid. Certificates, configuration and command
// line come from scripts/nginx-serve.sh, which the demo uses too.
//
// Listeners:
//  - plain HTTP/1.1 (httpUrl): gzip on for text (gzip_min_length 0),
//    "/cached/" adds Cache-Control "public, max-age=600", "/stale/"
//    "max-age=0" (stale in a disk cache at once), "/moved" answers
//    301, "/slow/" sends bodies at 1 KB/s, ".gz" files go out as
//    application/octet-stream without Content-Encoding, "/held/<port>/"
//    passes the request on to the test's own loopback peer on <port> (which
//    answers when the test lets it: ScriptedHttpPeer);
//  - TLS with HTTP/2 by ALPN (tlsUrl), same documents, with a leaf for
//    127.0.0.1 and localhost signed by a CA made at start (caFile). A second,
//    unrelated CA (foreignCaFile) signs nothing the server presents.
// The access log records "$connection $connection_requests $server_protocol
// $status $request_uri $bytes_sent $gzip_ratio $server_port" per request.
class NginxServer {
public:
    struct LogLine {
        std::string connection;  // nginx's connection serial number
        long requestsOnConnection = 0;
        std::string protocol;  // "HTTP/1.1", "HTTP/2.0"
        int status = 0;
        std::string uri;
        long bytesSent = 0;
        std::string gzipRatio;  // "-" when the body was not gzipped
        int port = 0;
    };

    NginxServer();
    ~NginxServer();
    NginxServer(NginxServer const&) = delete;
    NginxServer& operator=(NginxServer const&) = delete;

    // Makes the certificates, writes and checks the configuration and starts
    // nginx; false with error() when nginx or openssl is missing or nginx does
    // not come up. nginx is ended when the thread that started it ends, so
    // call it from a thread that outlives the server (the main thread).
    bool start();
    void stop();
    bool running() const { return pid_ > 0; }
    std::string const& error() const { return error_; }

    int httpPort() const { return httpPort_; }
    int tlsPort() const { return tlsPort_; }
    // "http://127.0.0.1:<port>" + path (path starts with "/").
    std::string httpUrl(std::string const& path) const;
    // "https://127.0.0.1:<port>" + path.
    std::string tlsUrl(std::string const& path) const;

    std::string const& caFile() const { return caFile_; }
    std::string const& foreignCaFile() const { return foreignCaFile_; }
    std::string docRoot() const;

    // Writes a document under the document root (directories made on demand).
    void writeFile(std::string const& relative, std::string const& bytes) const;
    // Sets the document's modification time with touch -d @seconds.
    void setFileTime(std::string const& relative, std::int64_t epochSeconds) const;

    std::vector<LogLine> accessLog() const;
    // Waits (on file events, bounded by `limit`) until at least `count` logged
    // requests have a URI starting with `uriPrefix`, and returns those lines.
    std::vector<LogLine> waitForLogLines(std::string const& uriPrefix, std::size_t count,
                                         std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

private:
    bool makeCertificates();
    bool writeConfig();
    bool launch();

    std::unique_ptr<ScopedTempDir> dir_;
    std::string nginx_;
    std::string bash_;
    std::string caFile_;
    std::string foreignCaFile_;
    std::string error_;
    pid_t pid_ = -1;
    int httpPort_ = 0;
    int tlsPort_ = 0;
};

}  // namespace varmo::test

// Use at the top of a test that needs the server: skips the test locally when
// nginx could not be started, fails it in CI.
#define VARMO_REQUIRE_SERVER(server)                                                 \
    VARMO_REQUIRE_SERVICE((server) != nullptr && (server)->running(), "nginx",          \
                          (server) != nullptr ? (server)->error() : std::string("no server"))
