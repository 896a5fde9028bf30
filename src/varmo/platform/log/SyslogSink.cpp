#include "varmo/platform/log/SyslogSink.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

namespace varmo::platform::log {

using common::LogLevel;

namespace {

int priorityOf(LogLevel level) { return level == LogLevel::Info ? LOG_INFO : LOG_ERR; }

// Whether a syslog daemon takes datagrams (or, for some, a stream) on the
// socket.
bool socketListens(std::string const& path) {
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    for (int const type : {SOCK_DGRAM, SOCK_STREAM}) {
        int const fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            continue;
        }
        bool const connected = ::connect(fd, reinterpret_cast<sockaddr const*>(&address), sizeof(address)) == 0;
        ::close(fd);
        if (connected) {
            return true;
        }
    }
    return false;
}

}  // namespace

SyslogSink::SyslogSink(std::string socketPath, int fallbackFd)
    : reachable_(socketListens(socketPath)), fallbackFd_(fallbackFd) {
    if (reachable_) {
        openlog("Z4r", LOG_PID | LOG_NDELAY, LOG_USER);
    }
}

SyslogSink::~SyslogSink() {
    if (reachable_) {
        closelog();
    }
}

bool SyslogSink::isEnabled(LogLevel level) const {
    if (!reachable_) {
        return level != LogLevel::Info;
    }
    int const mask = setlogmask(0);
    return (mask & LOG_MASK(priorityOf(level))) != 0;
}

void SyslogSink::write(LogLevel level, std::string const&, std::string const& line) {
    if (reachable_) {
        syslog(priorityOf(level), "%s", line.c_str());
        return;
    }
    if (level == LogLevel::Info) {
        return;
    }
    // One write per line, so lines of several threads do not interleave.
    std::string text;
    text.reserve(line.size() + 6);
    text.append("Z4r: ").append(line).append(1, '\n');
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t const n = ::write(fallbackFd_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

void registerSystemLog() {
    // Constructed once: the probe and openlog(3) run on the first call only.
    static std::shared_ptr<common::SystemLog> const& sink =
        *new std::shared_ptr<common::SystemLog>(std::make_shared<SyslogSink>());
    common::SystemLog::setDefault(sink);
}

}  // namespace varmo::platform::log
