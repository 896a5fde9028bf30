/*
 * Turns a clock text and a reset period into a cache key made of the date and the time rounded
 * down to a step taken from the period. The same pass works out how long the caller may wait
 * before it needs the next key. Texts are cut by splitAt, and a clock field without digits counts
 * as 0 instead of failing.
 */
#include "varmo/scene/layer/Layer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace varmo::scene::layer::detail {

namespace {

// Empty pieces are dropped. The last piece ends at the text's end, which puts start one past the
// size and stops the loop.
std::vector<std::string> splitAt(std::string const& text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start) {
            pieces.emplace_back(text, start, end - start);
        }
        start = end + 1;
    }
    return pieces;
}

std::int64_t toNumber(std::string const& text) {
    return std::strtoll(text.c_str(), nullptr, 10);
}

std::string twoDigits(std::int64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%02lld", static_cast<long long>(value));
    return text;
}

}  // namespace

std::uint32_t SupportedResetTime(std::uint32_t resetTime) {
    if (resetTime > 0 && resetTime < 1000) {
        common::log2Warn(common::kTagCore, "reset time of %u ms is below a second; using 1000 ms", resetTime);
        return 1000;
    }
    return resetTime;
}

std::string MakeCacheKey(std::string const& timeText, std::uint32_t resetTime, std::uint32_t* nextCheck) {
    if (resetTime == 0) {
        return {};
    }
    // Runs of blanks count as one separator, so a one-digit day stays one
    // digit.
    std::vector<std::string> const pieces = splitAt(timeText, ' ');
    if (pieces.size() < 4) {
        return "_unknown";
    }
    // "Tue Mar  5 14:07:38" gives "_Mar5_"; the weekday stays out of the key.
    std::string key = "_" + pieces[1] + pieces[2] + "_";

    std::vector<std::string> const clock = splitAt(pieces[3], ':');
    std::string const hourText = clock.size() > 0 ? clock[0] : std::string();
    std::string const minuteText = clock.size() > 1 ? clock[1] : std::string();
    std::int64_t const h = toNumber(hourText);
    std::int64_t const m = toNumber(minuteText);
    std::int64_t const s = clock.size() > 2 ? toNumber(clock[2]) : 0;

    std::int64_t const period = resetTime;
    std::int64_t const sinceMidnight = s * 1000 + m * 60000 + h * 3600000;
    // At 14:07:38 with a period of 60000, 38000 ms have passed, so the wait is 60000 - 38000 + 120
    // = 22120 ms. Exactly on a boundary the margin would exceed the period, hence the min below.
    std::int64_t const toBoundary = period - (((sinceMidnight % period) + period) % period) + period / 500;
    if (nextCheck != nullptr) {
        *nextCheck = static_cast<std::uint32_t>(std::min(period, toBoundary));
    }

    // At 14:07:38 a period of 15 s gives "14:07:30" and one of 10 min gives "14:00". A day or
    // longer adds no clock part.
    if (period < 60000) {
        std::int64_t const step = std::max<std::int64_t>(period / 1000, 1);
        key += hourText + ":" + minuteText + ":" + twoDigits(s - s % step);
    } else if (period < 3600000) {
        std::int64_t const step = period / 60000;
        key += hourText + ":" + twoDigits(m - m % step);
    } else if (period < 86400000) {
        std::int64_t const step = period / 3600000;
        key += twoDigits(h - h % step);
    }
    return key;
}

}  // namespace varmo::scene::layer::detail
