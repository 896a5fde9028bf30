#include "varmo/platform/metal/ShaderBodyCheck.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "varmo/common/Log.h"

namespace varmo::platform::metal::detail {

namespace {

// The front end's answer for a source this process has seen; bounded, as a
// host that compiles ever new sources would otherwise grow it without end.
constexpr std::size_t kMaxRememberedSources = 256;
// Enough for the front end to say what is wrong; the rest is dropped.
constexpr std::size_t kMaxDiagnosticBytes = 16u << 10;
// A front end that takes longer is stuck: its answer is "unchecked".
constexpr auto kTimeLimit = std::chrono::seconds(60);

struct CheckerState {
    std::mutex mutex;
    std::string program;  // empty: "clang" on PATH
    std::unordered_map<std::string, ShaderBodyCheck> answers;
    bool uncheckedLogged = false;
};

CheckerState& state() {
    static CheckerState& s = *new CheckerState();
    return s;
}

std::string findOnPath(char const* name) {
    char const* path = std::getenv("PATH");
    std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
    while (!dirs.empty()) {
        std::size_t const colon = dirs.find(':');
        std::string_view const dir = dirs.substr(0, colon);
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
        if (dir.empty() || dir.front() != '/') {
            continue;  // a relative entry would depend on the host's working folder
        }
        std::string candidate = std::string(dir) + "/" + name;
        struct stat info{};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

bool writeNewFile(std::string const& path, std::string_view data) {
    int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return false;
    }
    bool ok = true;
    while (!data.empty()) {
        ssize_t const n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = false;
            break;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return ::close(fd) == 0 && ok;
}

// A private folder for one run: the header under the name the shaders
// include, and the source.
class RunFolder {
public:
    RunFolder() {
        std::error_code error;
        std::string base = std::filesystem::temp_directory_path(error).string();
        if (error || base.empty()) {
            base = "/tmp";
        }
        std::string pattern = base + "/varmo-msl-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = std::move(pattern);
        }
    }
    ~RunFolder() {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    RunFolder(RunFolder const&) = delete;
    RunFolder& operator=(RunFolder const&) = delete;
    std::string const& path() const { return path_; }

private:
    std::string path_;
};

ShaderBodyCheck unchecked(std::string why) {
    return {ShaderBodyCheck::Outcome::Unchecked, std::move(why)};
}

// The front end's output with the run folder's path taken out, so that a
// message reads "shader.metal:4:5: error: ...".
std::string withoutFolder(std::string text, std::string const& folder) {
    std::string const prefix = folder + "/";
    for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at)) {
        text.erase(at, prefix.size());
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// Runs the front end once: no shell, the arguments as a vector, the source
// in a private folder, standard input empty, a bare environment.
ShaderBodyCheck runFrontEnd(std::string const& program, std::string_view source) {
    RunFolder folder;
    if (folder.path().empty()) {
        return unchecked(std::string("no temporary folder: ") + std::strerror(errno));
    }
    std::string const header = folder.path() + "/metal_stdlib";
    std::string const shader = folder.path() + "/shader.metal";
    if (!writeNewFile(header, shadingLanguageHeader()) || !writeNewFile(shader, source)) {
        return unchecked(std::string("the source could not be written: ") + std::strerror(errno));
    }
    std::vector<std::string> args = {program,
                                     "-x",
                                     "c++",
                                     "-std=c++20",
                                     "-fsyntax-only",
                                     "-nostdinc",
                                     "-I",
                                     folder.path(),
                                     // The language's types and qualifiers are
                                     // there without an include, as the
                                     // declaration parser reads them.
                                     "-include",
                                     "metal_stdlib",
                                     "-Wno-unknown-attributes",
                                     "-Werror=return-type",
                                     "-fno-color-diagnostics",
                                     "-fno-caret-diagnostics",
                                     "-ferror-limit=20",
                                     "--",
                                     shader};
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    char locale[] = "LC_ALL=C";
    char* envp[] = {locale, nullptr};

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return unchecked(std::string("no pipe: ") + std::strerror(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    pid_t pid = -1;
    int const spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return unchecked(program + " could not be started: " + std::strerror(spawned));
    }

    std::string output;
    bool timedOut = false;
    auto const deadline = std::chrono::steady_clock::now() + kTimeLimit;
    for (;;) {
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                 std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{pipeFds[0], POLLIN, 0};
        int const ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        char buffer[4096];
        ssize_t const n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        if (output.size() < kMaxDiagnosticBytes) {
            output.append(buffer, std::min(static_cast<std::size_t>(n), kMaxDiagnosticBytes - output.size()));
        }
    }
    ::close(pipeFds[0]);
    if (timedOut) {
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut) {
        return unchecked(program + " took longer than " + std::to_string(kTimeLimit.count()) + " s");
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return {ShaderBodyCheck::Outcome::Passed, {}};
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 1) {
        return {ShaderBodyCheck::Outcome::Refused, withoutFolder(std::move(output), folder.path())};
    }
    // A crashed or misconfigured front end says nothing about the source.
    return unchecked(program + " ended abnormally (status " + std::to_string(status) +
                     "): " + withoutFolder(std::move(output), folder.path()));
}

}  // namespace

ShaderBodyCheck checkShaderBodies(std::string_view source) {
    CheckerState& s = state();
    std::string program;
    {
        std::lock_guard lock(s.mutex);
        if (auto it = s.answers.find(std::string(source)); it != s.answers.end()) {
            return it->second;
        }
        program = s.program;
    }
    // The front end runs outside the lock: two threads checking one new
    // source both run it, and agree.
    ShaderBodyCheck answer;
    std::string const found = program.empty() ? findOnPath("clang") : program;
    if (found.empty()) {
        answer = unchecked("no clang on PATH");
    } else {
        answer = runFrontEnd(found, source);
    }
    std::lock_guard lock(s.mutex);
    if (answer.outcome == ShaderBodyCheck::Outcome::Unchecked) {
        if (!s.uncheckedLogged) {
            s.uncheckedLogged = true;
            common::log2Warn(common::kTagCore, "Metal shader bodies are not checked: %s", answer.message.c_str());
        }
        return answer;  // not remembered: the next source may find the front end
    }
    if (s.program == program) {
        if (s.answers.size() >= kMaxRememberedSources) {
            s.answers.clear();
        }
        s.answers.emplace(std::string(source), answer);
    }
    return answer;
}

void setShaderBodyChecker(std::string program) {
    CheckerState& s = state();
    std::lock_guard lock(s.mutex);
    s.program = std::move(program);
    s.answers.clear();
    s.uncheckedLogged = false;
}

}  // namespace varmo::platform::metal::detail
