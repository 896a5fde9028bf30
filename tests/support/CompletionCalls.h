#pragma once

#include <functional>
#include <memory>

namespace varmo::test {

// Counts the calls of the host completions it hands out.
struct CompletionCalls {
    std::shared_ptr<std::function<void()>> completion() {
        return std::make_shared<std::function<void()>>([this] { ++count; });
    }
    int count = 0;
};

}  // namespace varmo::test
