/*
 * Formats validation errors as text, one per line, and, through a listener that a static
 * initialiser registers with gtest, fails a test that ends with errors still outstanding.
 */
#include "platform/metal/ValidationListener.h"

#include <gtest/gtest.h>

namespace varmo::test::metal {

std::string describeValidationErrors(std::vector<platform::metal::ValidationError> const& errors) {
    std::string text;
    for (auto const& e : errors) {
        text += "  [";
        text += platform::metal::validationCodeName(e.code);
        text += "] ";
        text += e.description;
        text += "\n";
    }
    return text;
}

namespace {

class ValidationListener : public ::testing::EmptyTestEventListener {
    void OnTestEnd(::testing::TestInfo const&) override {
        // End events reach listeners in reverse order of appending, so this failure is recorded
        // before gtest's default printer reports the test's result.
        auto errors = platform::metal::takeOutstandingValidationErrors();
        if (!errors.empty()) {
            ADD_FAILURE() << "The test left " << errors.size() << " Metal validation error(s):\n"
                          << describeValidationErrors(errors);
        }
    }
};

// Listeners appended before the tests run see every test.
bool const installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ValidationListener());
    return true;
}();

}  // namespace

}  // namespace varmo::test::metal
