/*
 * Points descriptor 1 at an unlinked temporary file and, on stop, puts the saved descriptor back
 * and reads the file from its start.
 */
#include "support/StdoutCapture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace varmo::test {

StdoutCapture::StdoutCapture() {
    // Text buffered before the capture must go to the real stdout, not into the file.
    std::fflush(stdout);
    char name[] = "/tmp/varmo-stdout-XXXXXX";
    file_ = ::mkstemp(name);
    if (file_ < 0) {
        throw std::runtime_error("mkstemp failed");
    }
    ::unlink(name);
    saved_ = ::dup(STDOUT_FILENO);
    ::dup2(file_, STDOUT_FILENO);
}

// Restores stdout when the test did not call stop; the captured text is dropped.
StdoutCapture::~StdoutCapture() { stop(); }

std::string StdoutCapture::stop() {
    if (saved_ < 0) {
        return {};
    }
    // Buffered text has to reach the file before descriptor 1 is switched back.
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    // Marks the capture as over, so a later stop returns an empty string.
    saved_ = -1;
    std::string out;
    ::lseek(file_, 0, SEEK_SET);
    char buffer[4096];
    for (ssize_t n; (n = ::read(file_, buffer, sizeof(buffer))) > 0;) {
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(file_);
    file_ = -1;
    return out;
}

}  // namespace varmo::test
