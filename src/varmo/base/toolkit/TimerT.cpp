#include "varmo/base/toolkit/TimerT.h"

#include <ctime>

namespace varmo::base::toolkit::detail {

std::string currentTimeText() {
    std::time_t const now = std::time(nullptr);
    // ctime's own buffer is shared between threads; ctime_r writes 26 bytes.
    char text[32];
    if (::ctime_r(&now, text) == nullptr) {
        return {};
    }
    return text;
}

std::int64_t currentTimeSeconds() noexcept { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace varmo::base::toolkit::detail
