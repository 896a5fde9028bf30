#pragma once

#include "support/NginxServer.h"

namespace varmo::test {

// The process's one nginx, started on first use and stopped at exit.
NginxServer* sharedServer();

}  // namespace varmo::test
