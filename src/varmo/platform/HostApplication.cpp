/*
 * Holds the application state in one process-wide atomic. The mapping from window events to states
 * is a pure function that leaves that atomic alone, so its result takes effect only once passed to
 * setState.
 */
#include "varmo/platform/HostApplication.h"

#include <atomic>

namespace varmo::platform {

namespace {

std::atomic<ApplicationState> gState{ApplicationState::Active};

}  // namespace

ApplicationState HostApplication::state() {
    return gState.load(std::memory_order_acquire);
}

void HostApplication::setState(ApplicationState state) {
    // Pairs with the acquire load in state().
    gState.store(state, std::memory_order_release);
}

ApplicationState applicationStateAfter(ApplicationState current, WindowEvent event) {
    switch (event) {
        case WindowEvent::Hidden:
        case WindowEvent::Minimized:
            return ApplicationState::Background;
        case WindowEvent::Shown:
        case WindowEvent::Restored:
            return ApplicationState::Active;
        case WindowEvent::FocusGained:
        case WindowEvent::FocusLost:
        case WindowEvent::Other:
            break;
    }
    return current;
}

}  // namespace varmo::platform
