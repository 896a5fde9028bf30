#pragma once

// What every demo-host benchmark runs in: a quiet EGL host, the host's
// folders in a scratch home (so no run reads another's cache), and nginx
// serving over TLS on loopback. The benchmark writes its site into
// `server->docRoot()`; a failed step leaves `server` empty and says why in
// `error`.
#include <cstdlib>
#include <memory>
#include <string>

#include "DemoHost.h"
#include "graphics/gles/OffscreenBenchSupport.h"
#include "support/NginxServer.h"
#include "support/ScopedTempDir.h"

namespace varmo::bench {

struct ServedDemoHome {
    test::ScopedTempDir home;
    std::unique_ptr<test::NginxServer> server;
    std::unique_ptr<platform::egl::EglHost> egl;
    std::string site;
    std::string error;

    explicit ServedDemoHome(std::string const& name) : home(name) {
        egl = gles::StartQuietHost(error);
        if (!egl) {
            return;
        }
        ::setenv("XDG_CACHE_HOME", home.file("cache").c_str(), 1);
        ::setenv("XDG_DATA_HOME", home.file("data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", home.file("config").c_str(), 1);
        server = std::make_unique<test::NginxServer>();
        if (!server->start()) {
            error = "nginx: " + server->error();
            server.reset();
            return;
        }
        site = server->tlsUrl("/");
    }

    // An offscreen demo of `width` x `height` on the service under `servicePath`
    // that goes on once drawn and idle, until the benchmark is done with it.
    varmo::demo::DemoOptions offscreenOptions(int width, int height, std::string const& servicePath) const {
        varmo::demo::DemoOptions made;
        made.readyFile = home.file("ready");
        made.offscreen = true;
        made.size = {width, height};
        made.service = site + servicePath;
        made.caFile = server->caFile();
        return made;
    }
};

}  // namespace varmo::bench
