#pragma once

#include <sys/resource.h>

#include <csignal>

namespace varmo::test {

// While it lives, the process may write no file past `bytes`, as on a full
// disk: a write that would go further stops short and the next one fails
// (EFBIG) instead of raising SIGXFSZ. Process-wide, so only for tests that
// run alone in their process's test order.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        _oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        _active = ::getrlimit(RLIMIT_FSIZE, &_old) == 0;
        if (_active) {
            rlimit limited = _old;
            limited.rlim_cur = bytes;
            _active = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
        }
    }
    ~FileSizeLimit() {
        if (_active) {
            ::setrlimit(RLIMIT_FSIZE, &_old);
        }
        std::signal(SIGXFSZ, _oldHandler);
    }
    FileSizeLimit(FileSizeLimit const&) = delete;
    FileSizeLimit& operator=(FileSizeLimit const&) = delete;

    bool active() const { return _active; }

private:
    rlimit _old{};
    bool _active = false;
    void (*_oldHandler)(int) = SIG_DFL;
};

}  // namespace varmo::test
