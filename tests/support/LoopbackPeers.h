#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace varmo::test {

// A loopback listener that never completes a handshake: it listens with a
// backlog of 0 and fills its accept queue itself, so the kernel drops every
// further SYN and a client's connect runs into its connect time-out.
class FullAcceptQueueListener {
public:
    FullAcceptQueueListener();
    ~FullAcceptQueueListener();
    FullAcceptQueueListener(FullAcceptQueueListener const&) = delete;
    FullAcceptQueueListener& operator=(FullAcceptQueueListener const&) = delete;

    bool ok() const { return port_ > 0; }
    int port() const { return port_; }
    std::string url(std::string const& path) const;

private:
    int listener_ = -1;
    std::vector<int> fillers_;
    int port_ = 0;
};

// A loopback peer that answers every connection with fixed bytes (after it
// has read the request head) and then closes it, or with `holdOpen` keeps it
// open until the peer is destroyed. Serves connections one at a time on its
// own thread until destroyed.
class ScriptedHttpPeer {
public:
    explicit ScriptedHttpPeer(std::string response, bool holdOpen = false);
    ~ScriptedHttpPeer();
    ScriptedHttpPeer(ScriptedHttpPeer const&) = delete;
    ScriptedHttpPeer& operator=(ScriptedHttpPeer const&) = delete;

    bool ok() const { return port_ > 0; }
    int port() const { return port_; }
    std::string url(std::string const& path) const;
    int connectionsServed() const { return served_.load(); }

private:
    void serve();

    std::string response_;
    bool holdOpen_;
    std::vector<int> held_;  // serving thread only, then the destructor
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<int> served_{0};
    std::thread thread_;
};

}  // namespace varmo::test
