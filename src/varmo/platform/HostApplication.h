#pragma once

namespace varmo::platform {

enum class ApplicationState { Active, Inactive, Background };

// The application's state as the host sets it. A headless host leaves it
// active; a windowed host follows its window (applicationStateAfter).
class HostApplication {
public:
    static ApplicationState state();
    static void setState(ApplicationState state);
    static bool isActive() { return state() == ApplicationState::Active; }
};

// What a host window reports, reduced to what moves the application state.
enum class WindowEvent { Shown, Hidden, Minimized, Restored, FocusGained, FocusLost, Other };

// A hidden or minimised window sends the application to the background; a
// shown or restored one makes it active. Focus does not count: a desktop
// window keeps drawing while another window has the focus.
ApplicationState applicationStateAfter(ApplicationState current, WindowEvent event);

}  // namespace varmo::platform
