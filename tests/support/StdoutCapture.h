#pragma once

#include <string>

namespace varmo::test {

// Redirects file descriptor 1 (and the C stdout stream) into a temporary file
// until stop(); stop() returns everything written meanwhile.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(StdoutCapture const&) = delete;
    StdoutCapture& operator=(StdoutCapture const&) = delete;

    std::string stop();

private:
    int saved_ = -1;
    int file_ = -1;
};

}  // namespace varmo::test
