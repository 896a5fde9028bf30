#include "support/LoopbackPeers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace varmo::test {

namespace {

// Port 0 lets bind pick a free port. Address and port are stored in network byte order, so 8080
// (0x1F90) lies in memory as 1F 90.
sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

// Listens on a free loopback port; returns the socket and sets *port.
int listenLoopback(int backlog, int* port) {
    int const fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    // The port exists only after bind, so getsockname has to follow it. A failure at any of the
    // three steps closes the socket and leaves *port untouched.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

std::string urlFor(int port, std::string const& path) {
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

}  // namespace

int closedLoopbackPort() {
    int const fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    int port = -1;
    // No listen here: the bind only finds out a free number. Once the socket is closed nothing
    // reserves that number, so use it soon.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

FullAcceptQueueListener::FullAcceptQueueListener() {
    int port = 0;
    listener_ = listenLoopback(0, &port);
    if (listener_ < 0) {
        return;
    }
    // With a backlog of 0 one established connection fills the accept queue;
    // a second, non-blocking one makes sure whatever slack the kernel allows is
    // taken too. Neither is ever accepted.
    for (int i = 0; i < 2; ++i) {
        // The first filler blocks until its handshake is done, so the queue holds it before the
        // second one tries. The second must not block, as its connect may never complete.
        int const fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (i == 0 ? 0 : SOCK_NONBLOCK), 0);
        if (fd < 0) {
            return;
        }
        sockaddr_in const address = loopback(port);
        int const rc = ::connect(fd, reinterpret_cast<sockaddr const*>(&address), sizeof address);
        // EINPROGRESS is the expected answer for the second filler and counts as success; for the
        // first one every error ends the setup.
        if (rc != 0 && !(i > 0 && errno == EINPROGRESS)) {
            ::close(fd);
            return;
        }
        fillers_.push_back(fd);
    }
    // Set last, so ok() is true only with the listener and both fillers in place.
    port_ = port;
}

FullAcceptQueueListener::~FullAcceptQueueListener() {
    for (int fd : fillers_) {
        ::close(fd);
    }
    if (listener_ >= 0) {
        ::close(listener_);
    }
}

std::string FullAcceptQueueListener::url(std::string const& path) const {
    return urlFor(port_, path);
}

ScriptedHttpPeer::ScriptedHttpPeer(std::string response, bool holdOpen, bool answersOnRelease)
    : response_(std::move(response)), holdOpen_(holdOpen), answersOnRelease_(answersOnRelease) {
    // Pipes, listener, port and then the thread: serve() uses the earlier ones from its first
    // poll, so the thread starts last.
    if (::pipe2(stop_, O_CLOEXEC) != 0 || ::pipe2(release_, O_CLOEXEC) != 0) {
        return;
    }
    int port = 0;
    listener_ = listenLoopback(64, &port);
    if (listener_ < 0) {
        return;
    }
    port_ = port;
    thread_ = std::thread([this] { serve(); });
}

ScriptedHttpPeer::~ScriptedHttpPeer() {
    // The order matters: wake the thread, join it, then close. held_ has no lock and serve() polls
    // these descriptors, so neither may be touched before the join.
    if (stop_[1] >= 0) {
        char const byte = 1;
        [[maybe_unused]] ssize_t const n = ::write(stop_[1], &byte, 1);
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    for (int fd : held_) {
        ::close(fd);
    }
    for (int fd : {listener_, stop_[0], stop_[1], release_[0], release_[1]}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

std::string ScriptedHttpPeer::url(std::string const& path) const {
    return urlFor(port_, path);
}

void ScriptedHttpPeer::release() {
    // Never read: once written, the pipe stays readable for every answer.
    char const byte = 1;
    [[maybe_unused]] ssize_t const n = ::write(release_[1], &byte, 1);
}

// The stop byte is never read, so the pipe stays readable: a stop that breaks the inner head loop
// is seen again by the poll at the top, which then returns.
void ScriptedHttpPeer::serve() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        int const client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        // Read the request head, then answer and close; the stop pipe ends a
        // client that never finishes its head.
        std::string head;
        char buffer[4096];
        // The search covers all bytes so far, so an end mark split over two reads, "\r\n" and then
        // "\r\n", is still found.
        while (head.find("\r\n\r\n") == std::string::npos) {
            pollfd wait[2] = {{client, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(wait, 2, -1) < 0 || wait[1].revents != 0) {
                break;
            }
            ssize_t const got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) {
                break;
            }
            head.append(buffer, static_cast<std::size_t>(got));
        }
        // Also counts a head cut short by a close, an error or the stop.
        requestsRead_.fetch_add(1);
        if (answersOnRelease_) {
            pollfd wait[2] = {{release_[0], POLLIN, 0}, {stop_[0], POLLIN, 0}};
            while (::poll(wait, 2, -1) < 0 && errno == EINTR) {
            }
            // Only the stop pipe woke the poll: the client is closed unanswered and not counted as
            // served. When both pipes are readable, the release wins and the answer goes out.
            if (wait[0].revents == 0) {
                ::close(client);
                return;
            }
        }
        std::size_t sent = 0;
        while (sent < response_.size()) {
            // send may take only part: of 10000 bytes with 4096 taken, the next call starts at
            // offset 4096. MSG_NOSIGNAL turns a client that has gone into an error return instead
            // of a SIGPIPE that would end the test process.
            ssize_t const put =
                ::send(client, response_.data() + sent, response_.size() - sent, MSG_NOSIGNAL);
            if (put <= 0) {
                break;
            }
            sent += static_cast<std::size_t>(put);
        }
        if (holdOpen_) {
            held_.push_back(client);
        } else {
            ::shutdown(client, SHUT_RDWR);
            ::close(client);
        }
        // Counted after the sending has ended, so a test that sees the count rise knows this
        // connection has been dealt with.
        served_.fetch_add(1);
    }
}

}  // namespace varmo::test
