/*
 * Supplies the wall-clock side of the timer: local time as text in a fixed layout, and whole
 * seconds since the epoch. Both read time::wallNow, not the steady clock the stopwatch measures
 * by.
 */
#include "varmo/base/toolkit/TimerT.h"

#include <cstdio>
#include <ctime>

namespace varmo::base::toolkit::detail {

std::string currentTimeText() {
    std::time_t const now = time::WallClock::to_time_t(time::wallNow());
    // localtime_r fills our own record; ctime and localtime share one static
    // buffer between all threads.
    std::tm local{};
    // The range checks protect the two table lookups below; a failed conversion gives an empty
    // string.
    if (::localtime_r(&now, &local) == nullptr || local.tm_wday < 0 || local.tm_wday > 6 || local.tm_mon < 0 ||
        local.tm_mon > 11) {
        return {};
    }
    static char const* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static char const* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The C library's ctime layout, independent of the locale.
    char text[64];
    // The day takes three columns, which include its separating space, so the fifth prints as "Jan
    // 5 09:07:03".
    int const length = std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", kDays[local.tm_wday],
                                     kMonths[local.tm_mon], local.tm_mday, local.tm_hour, local.tm_min,
                                     local.tm_sec, 1900 + local.tm_year);
    // snprintf returns the length it wanted, so 64 or more means the text was cut.
    if (length <= 0 || length >= static_cast<int>(sizeof text)) {
        return {};
    }
    return std::string(text, static_cast<std::size_t>(length));
}

std::int64_t currentTimeSeconds() noexcept {
    return static_cast<std::int64_t>(time::WallClock::to_time_t(time::wallNow()));
}

}  // namespace varmo::base::toolkit::detail
