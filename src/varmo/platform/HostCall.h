#pragma once

#include <functional>

namespace varmo::platform {

// The host's calls into the engine that are in progress on this thread, and
// the teardown asked for within them. Every callback the public API delivers
// runs inside one of the host's own calls (a frame, a touch, a lifecycle or
// view request), with the container, the controller and the engine of that
// call on the stack. So teardown requested from inside a callback is
// carried out when the outermost host call returns: a container or
// controller destroyed there lets go of its parts through deferTeardown,
// and they finish the call they are in first.
class HostCall {
public:
    // Entered by each entry point that may deliver a callback; the
    // outermost one, as it returns, runs the teardown deferred meanwhile
    // (in the order it was asked for, with what that teardown defers in
    // turn after it).
    HostCall();
    ~HostCall();
    HostCall(HostCall const&) = delete;
    HostCall& operator=(HostCall const&) = delete;

    // Whether a host call is in progress on the calling thread.
    static bool inProgress();
    // Runs `teardown` at once outside a host call, else when the outermost
    // one returns. It must not throw.
    static void deferTeardown(std::function<void()> teardown);

private:
    static void runDeferred();
};

}  // namespace varmo::platform
