#pragma once

#include <cstdint>

namespace varmo::physics::label::policy::deployment {

// Which earlier placements a policy's labels avoid and whether its own
// placements bind later policies: 0 none, 1 "all", 2 "upper",
// 3 "upper-lower", 4 "upper-same", 5 "same", 6 "same-lower", 7 "lower".
using CompetitionType = std::uint32_t;

}  // namespace varmo::physics::label::policy::deployment
