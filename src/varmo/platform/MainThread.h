#pragma once

namespace varmo::platform {

// The engine's main thread: the thread that made the process's first
// container still alive. Its engine, GL context, view objects and queues are
// used from that thread only, so every entry point of the host API asks
// here first and a call from any other thread is refused instead of racing
// the frame. While no container exists every thread passes: there is no
// engine to protect yet.
class MainThread {
public:
    MainThread() = delete;

    // A container was made on the calling thread: the first one alive names
    // the main thread. One made on another thread while the first lives is
    // told with an error line (its calls from its own thread are refused).
    static void containerMade();
    // A container went; with the last one the main thread is forgotten.
    static void containerGone();

    // Whether the calling thread may use the engine.
    static bool isCurrent();
    // False, with one error line naming `call`, on a thread other than the
    // main thread; true on it.
    static bool admits(char const* call);
    // As admits(call), the call named "<owner>::<call>": for code shared by
    // several public classes, which knows its class only as a name.
    static bool admits(char const* owner, char const* call);
};

}  // namespace varmo::platform
