#pragma once

#include <string>
#include <vector>

namespace varmo::test {

struct ProcessResult {
    int exitCode = -1;  // -1 when the program could not be started or was killed
    std::string out;
    std::string err;
};

// Runs a program found on PATH with `argv` (no shell, so nothing is quoted),
// feeds it `input` on standard input and collects both outputs.
ProcessResult runProcess(std::vector<std::string> const& argv, std::string const& input = std::string());

}  // namespace varmo::test
