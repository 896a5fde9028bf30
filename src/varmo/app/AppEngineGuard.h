#pragma once

#include <memory>

#include "varmo/base/concurrency/Spinlock.h"

namespace varmo::app {

// The process-wide lock of the engines' lifecycle calls and of view creation
// and removal. The thread that holds it may take it again: stop and release
// drain the API queue while holding it, and a view removal queued there
// takes it once more. Other threads wait.
class AppEngineGuard {
public:
    using LockObject = base::concurrency::RecursiveSpinlock;

    // Created on first use; the pointer keeps a released guard alive for its
    // holder.
    static std::shared_ptr<AppEngineGuard> GetInstance();
    // Forgets the guard; a later GetInstance creates a new lock.
    static void ReleaseInstance();

    void lock() { _lock.lock(); }
    void unlock() { _lock.unlock(); }
    LockObject& getLockObj() { return _lock; }

private:
    LockObject _lock{200};
};

}  // namespace varmo::app
