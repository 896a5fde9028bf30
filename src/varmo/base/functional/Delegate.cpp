/*
 * Holds the single counter from which both Delegate constructors draw handles.
 */
#include "varmo/base/functional/Delegate.h"

namespace varmo::base::functional {

std::atomic<std::uint64_t> DelegateHandle::_Handle{0};

}  // namespace varmo::base::functional
