#pragma once

namespace varmo::platform {

// What the host platform offers, asked in place of OS-version checks so that
// both sides of each choice can run in tests. Everything is there on Linux.
struct PlatformCaps {
    bool displayLink = true;          // a display-synchronised frame timer
    bool frameRateRange = true;       // the frame timer takes a minimum rate
    bool indirectRecognizers = true;  // pan, pinch and rotation from indirect input

    bool operator==(PlatformCaps const&) const = default;

    static PlatformCaps current();
    static void setCurrent(PlatformCaps caps);
};

}  // namespace varmo::platform
