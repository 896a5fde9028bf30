/*
 * Supplies a makeAppEngine that ignores its options, so callers must check for null.
 */
#include "HostEngine.h"

namespace varmo::demo {

std::unique_ptr<HostEngine> makeAppEngine(DemoOptions const&) {
    return nullptr;
}

}  // namespace varmo::demo
