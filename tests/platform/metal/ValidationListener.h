#pragma once

#include <string>
#include <vector>

#include "varmo/platform/metal/Validation.h"

namespace varmo::test::metal {

// Linking this file into a test executable installs a listener that fails
// every test which ends with Metal validation errors nobody took (with the
// device's takeValidationErrors). Tests that provoke errors on purpose take
// them and check them.
std::string describeValidationErrors(std::vector<platform::metal::ValidationError> const& errors);

}  // namespace varmo::test::metal
