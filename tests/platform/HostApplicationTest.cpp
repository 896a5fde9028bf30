#include <gtest/gtest.h>

#include "varmo/platform/HostApplication.h"

namespace varmo::platform {
namespace {

TEST(HostApplication, StartsActiveAndFollowsTheHost) {
    EXPECT_EQ(HostApplication::state(), ApplicationState::Active);
    HostApplication::setState(ApplicationState::Background);
    EXPECT_FALSE(HostApplication::isActive());
    HostApplication::setState(ApplicationState::Inactive);
    EXPECT_FALSE(HostApplication::isActive());
    HostApplication::setState(ApplicationState::Active);
    EXPECT_TRUE(HostApplication::isActive());
}

TEST(HostApplication, WindowEventsMoveTheStateButFocusDoesNot) {
    using S = ApplicationState;
    using E = WindowEvent;
    struct Case {
        S current;
        E event;
        S after;
    } const cases[] = {
        {S::Active, E::Hidden, S::Background},      {S::Active, E::Minimized, S::Background},
        {S::Inactive, E::Minimized, S::Background}, {S::Background, E::Shown, S::Active},
        {S::Background, E::Restored, S::Active},    {S::Inactive, E::Restored, S::Active},
        {S::Active, E::FocusLost, S::Active},       {S::Background, E::FocusGained, S::Background},
        {S::Inactive, E::FocusGained, S::Inactive}, {S::Background, E::Other, S::Background},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(applicationStateAfter(c.current, c.event), c.after)
            << static_cast<int>(c.current) << " + event " << static_cast<int>(c.event);
    }
}

}  // namespace
}  // namespace varmo::platform
