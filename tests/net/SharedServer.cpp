#include "SharedServer.h"

#include <memory>

namespace varmo::test {

NginxServer* sharedServer() {
    static std::unique_ptr<NginxServer> server = [] {
        auto s = std::make_unique<NginxServer>();
        s->start();
        return s;
    }();
    return server.get();
}

}  // namespace varmo::test
