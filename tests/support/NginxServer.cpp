#include "support/NginxServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/ChildProcess.h"
#include "DataPaths.h"

namespace varmo::test {

namespace fs = std::filesystem;

namespace {

// Certificates, configuration and the command line are the demo's too.
constexpr char const* kServeScript = VARMO_NGINX_SERVE_SCRIPT;

std::string findProgram(std::string const& name) {
    std::vector<std::string> dirs;
    if (char const* path = std::getenv("PATH")) {
        std::stringstream in(path);
        std::string dir;
        while (std::getline(in, dir, ':')) {
            if (!dir.empty()) {
                dirs.push_back(dir);
            }
        }
    }
    // nginx lives in sbin, which a non-root PATH often lacks.
    dirs.insert(dirs.end(), {"/usr/sbin", "/sbin", "/usr/local/sbin"});
    for (auto const& dir : dirs) {
        std::string const candidate = dir + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

// A port the kernel considers free right now. nginx binds it a moment later,
// so a start that loses the race is retried with new ports.
int freeLoopbackPort() {
    int const fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return 0;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

// nginx writes a request's access-log line when it finalises the request,
// which can be a moment after the client has read the last byte. Its one
// worker handles events in turn, so once it has answered a request made
// afterwards, every response a client had already read is logged. The
// barrier's own location is not logged. False when the server did not answer
// within the limit (stopped, for example).
bool logBarrier(int port) {
    int const fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto wait = [&](short events) {
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd one{fd, events, 0};
        return left.count() > 0 && ::poll(&one, 1, static_cast<int>(left.count())) > 0;
    };
    bool answered = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ||
        (errno == EINPROGRESS && wait(POLLOUT))) {
        std::string const request = "GET /log-barrier HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        std::size_t sent = 0;
        while (sent < request.size()) {
            ssize_t const n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EAGAIN && wait(POLLOUT)) {
                continue;
            } else {
                break;
            }
        }
        // HTTP/1.0: the server closes the connection after its answer.
        char buffer[512];
        while (sent == request.size()) {
            ssize_t const n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n == 0) {
                answered = true;
                break;
            }
            if (n < 0 && !(errno == EAGAIN && wait(POLLIN))) {
                break;
            }
        }
    }
    ::close(fd);
    return answered;
}

std::string readFile(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool run(std::vector<std::string> const& argv, std::string* error) {
    ProcessResult const result = runProcess(argv);
    if (result.exitCode != 0) {
        *error = argv[0] + " " + (argv.size() > 1 ? argv[1] : "") + " failed: " + result.err;
        return false;
    }
    return true;
}

// Whether the child `pid` ends within `limit` (it is left to be reaped).
bool exitsWithin(pid_t pid, std::chrono::milliseconds limit) {
    int const fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) {
        return false;
    }
    auto const deadline = std::chrono::steady_clock::now() + limit;
    bool ended = false;
    for (;;) {
        auto const left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        int const ready = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        ended = ready > 0;
        break;
    }
    ::close(fd);
    return ended;
}

}  // namespace

NginxServer::NginxServer() = default;

NginxServer::~NginxServer() {
    stop();
}

std::string NginxServer::httpUrl(std::string const& path) const {
    return "http://127.0.0.1:" + std::to_string(httpPort_) + path;
}

std::string NginxServer::tlsUrl(std::string const& path) const {
    return "https://127.0.0.1:" + std::to_string(tlsPort_) + path;
}

std::string NginxServer::docRoot() const {
    return dir_ ? dir_->file("www") : std::string();
}

bool NginxServer::start() {
    if (running()) {
        return true;
    }
    nginx_ = findProgram("nginx");
    if (nginx_.empty()) {
        error_ = "nginx is not installed";
        return false;
    }
    if (findProgram("openssl").empty()) {
        error_ = "openssl is not installed";
        return false;
    }
    bash_ = findProgram("bash");
    if (bash_.empty()) {
        error_ = "bash is not installed";
        return false;
    }
    dir_ = std::make_unique<ScopedTempDir>("varmo-nginx");
    for (char const* sub : {"www", "logs", "tmp"}) {
        fs::create_directories(dir_->file(sub));
    }
    if (!makeCertificates()) {
        return false;
    }
    for (int attempt = 0; attempt < 4; ++attempt) {
        httpPort_ = freeLoopbackPort();
        tlsPort_ = freeLoopbackPort();
        if (httpPort_ == 0 || tlsPort_ == 0 || httpPort_ == tlsPort_) {
            continue;
        }
        if (!writeConfig()) {
            return false;
        }
        if (launch()) {
            error_.clear();
            return true;
        }
    }
    return false;
}

bool NginxServer::makeCertificates() {
    std::string const certs = dir_->file("certs");
    caFile_ = certs + "/ca.pem";
    foreignCaFile_ = certs + "/foreign-ca.pem";
    return run({bash_, kServeScript, "certs", dir_->path()}, &error_);
}

bool NginxServer::writeConfig() {
    return run({bash_, kServeScript, "config", dir_->path(), std::to_string(httpPort_),
                std::to_string(tlsPort_), "held"},
               &error_);
}

bool NginxServer::launch() {
    std::string const p = dir_->path();
    std::string const pidFile = p + "/nginx.pid";
    std::string const outFile = p + "/logs/nginx.out";
    fs::remove(pidFile);

    int const watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0 || ::inotify_add_watch(watch, p.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE) < 0) {
        error_ = "inotify unavailable";
        if (watch >= 0) {
            ::close(watch);
        }
        return false;
    }

    // The script replaces itself with nginx, so the child's pid is nginx's.
    std::vector<std::string> argv = {bash_, kServeScript, "run", p};
    std::vector<char*> args;
    for (auto& a : argv) {
        args.push_back(a.data());
    }
    args.push_back(nullptr);
    int const in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int const out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    pid_t const parent = ::getpid();
    pid_t pid = (in >= 0 && out >= 0) ? ::fork() : -1;
    if (pid == 0) {
        // Only async-signal-safe calls until exec. A test process that dies
        // takes its server with it.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) {
            ::_exit(127);
        }
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execv(bash_.c_str(), args.data());
        ::_exit(127);
    }
    for (int fd : {in, out}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    if (pid < 0) {
        ::close(watch);
        error_ = "cannot start nginx";
        return false;
    }

    // nginx binds and listens before it writes its pid file, so the pid file
    // means the ports accept connections.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    bool up = false;
    while (std::chrono::steady_clock::now() < deadline) {
        if (fs::exists(pidFile) && !readFile(pidFile).empty()) {
            up = true;
            break;
        }
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            break;
        }
        pollfd fd{watch, POLLIN, 0};
        if (::poll(&fd, 1, 100) > 0) {
            char events[4096];
            while (::read(watch, events, sizeof events) > 0) {
            }
        }
    }
    ::close(watch);
    if (!up) {
        error_ = "nginx did not come up: " + readFile(outFile) + readFile(p + "/logs/error.log");
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        return false;
    }
    pid_ = pid;
    return true;
}

void NginxServer::stop() {
    if (pid_ > 0) {
        // nginx has been seen to outlive a SIGTERM now and then (a test
        // process then hung at exit, in this wait, after its last test):
        // it gets a bounded time to finish, then SIGKILL.
        ::kill(pid_, SIGTERM);
        if (!exitsWithin(pid_, std::chrono::seconds(5))) {
            ::kill(pid_, SIGKILL);
        }
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
}

void NginxServer::writeFile(std::string const& relative, std::string const& bytes) const {
    // A leading "/" would make the path absolute and write outside the
    // document root (std::filesystem's operator/ replaces the left side).
    fs::path const rel(relative);
    for (auto const& part : rel) {
        if (rel.is_absolute() || part == "..") {
            throw std::invalid_argument("NginxServer::writeFile: \"" + relative + "\" leaves the document root");
        }
    }
    fs::path const path = fs::path(docRoot()) / rel;
    fs::create_directories(path.parent_path());
    // Written beside and renamed, so nginx never serves a half-written file.
    fs::path const temp = path.string() + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    fs::rename(temp, path);
}

void NginxServer::setFileTime(std::string const& relative, std::int64_t epochSeconds) const {
    runProcess({"touch", "-d", "@" + std::to_string(epochSeconds), docRoot() + "/" + relative});
}

std::vector<NginxServer::LogLine> NginxServer::accessLog() const {
    std::vector<LogLine> lines;
    if (!dir_) {
        return lines;
    }
    if (running()) {
        logBarrier(httpPort_);
    }
    std::istringstream in(readFile(dir_->file("logs/access.log")));
    std::string text;
    while (std::getline(in, text)) {
        std::istringstream fields(text);
        LogLine line;
        if (fields >> line.connection >> line.requestsOnConnection >> line.protocol >> line.status >>
            line.uri >> line.bytesSent >> line.gzipRatio >> line.port) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::vector<NginxServer::LogLine> NginxServer::waitForLogLines(std::string const& uriPrefix,
                                                               std::size_t count,
                                                               std::chrono::milliseconds limit) const {
    auto matching = [&] {
        std::vector<LogLine> found;
        for (auto const& line : accessLog()) {
            if (line.uri.rfind(uriPrefix, 0) == 0) {
                found.push_back(line);
            }
        }
        return found;
    };
    if (!dir_) {
        return {};
    }
    int const watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch >= 0) {
        ::inotify_add_watch(watch, dir_->file("logs").c_str(), IN_MODIFY | IN_CREATE);
    }
    auto const deadline = std::chrono::steady_clock::now() + limit;
    std::vector<LogLine> found = matching();
    // nginx logs a request when it finalises it, which may be a moment after
    // the client has read the last byte.
    while (found.size() < count && std::chrono::steady_clock::now() < deadline && watch >= 0) {
        pollfd fd{watch, POLLIN, 0};
        if (::poll(&fd, 1, 100) > 0) {
            char events[4096];
            while (::read(watch, events, sizeof events) > 0) {
            }
        }
        found = matching();
    }
    if (watch >= 0) {
        ::close(watch);
    }
    return found;
}

}  // namespace varmo::test
