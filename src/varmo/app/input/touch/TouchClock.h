#pragma once

#include <chrono>
#include <cstdint>

#include "varmo/base/time/Clock.h"

namespace varmo::app::input::touch {

// The engine's steady clock in nanoseconds: the unit of gesture time stamps.
inline std::int64_t steadyNanoseconds() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(base::time::steadyNow().time_since_epoch())
        .count();
}

}  // namespace varmo::app::input::touch
