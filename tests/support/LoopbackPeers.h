#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace varmo::test {

// A loopback port nothing listens on (bound, read and let go), so a
// connection to it is refused; -1 when none could be had.
int closedLoopbackPort();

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
// open until the peer is destroyed. With `answersOnRelease` it reads each
// request head and then holds the answer back until the test calls release
// (a response that comes late by the test's choice, not by a clock). Serves
// connections one at a time on its own thread until destroyed.
class ScriptedHttpPeer {
public:
    explicit ScriptedHttpPeer(std::string response, bool holdOpen = false, bool answersOnRelease = false);
    ~ScriptedHttpPeer();
    ScriptedHttpPeer(ScriptedHttpPeer const&) = delete;
    ScriptedHttpPeer& operator=(ScriptedHttpPeer const&) = delete;

    bool ok() const { return port_ > 0; }
    int port() const { return port_; }
    std::string url(std::string const& path) const;
    int connectionsServed() const { return served_.load(); }
    // Request heads read so far, answered or held.
    int requestsRead() const { return requestsRead_.load(); }
    // Lets the held answers go, and every later one at once.
    void release();

private:
    void serve();

    std::string response_;
    bool holdOpen_;
    bool answersOnRelease_;
    std::vector<int> held_;  // serving thread only, then the destructor
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    int release_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<int> served_{0};
    std::atomic<int> requestsRead_{0};
    std::thread thread_;
};

}  // namespace varmo::test
