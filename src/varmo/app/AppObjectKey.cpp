#include "varmo/app/AppObjectKey.h"

namespace varmo::app {

std::int32_t AppObjectKey::_Key = 0;

}  // namespace varmo::app
