#pragma once

// What every fuzz harness shares: silence for the expected failures, and the
// input as the byte array the engine hands its readers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "varmo/base/container/ByteArray.h"
#include "varmo/common/Log.h"
#include "varmo/common/SystemLog.h"

namespace varmo::fuzz {

// Refusals are the common case under fuzzing; their log lines are not wanted.
class DiscardLog final : public common::SystemLog {
public:
    bool isEnabled(common::LogLevel) const override { return false; }
    void write(common::LogLevel, std::string const&, std::string const&) override {}
};

inline void quietLogs() {
    static bool const done = [] {
        common::setUseDebugConsole(false);
        common::SystemLog::install(std::make_shared<DiscardLog>());
        return true;
    }();
    (void)done;
}

// An owned copy of the input, as a download arrives; null when the input does
// not fit a byte array's 32-bit length.
inline std::shared_ptr<base::container::ByteArray> ownedBytes(const std::uint8_t* data, std::size_t size) {
    if (size > 0xFFFFFFFFu) {
        return nullptr;
    }
    auto* copy = new unsigned char[size == 0 ? 1 : size];
    if (size != 0) {
        std::memcpy(copy, data, size);
    }
    return std::make_shared<base::container::ByteArray>(copy, static_cast<unsigned int>(size));
}

}  // namespace varmo::fuzz
