#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "bridge/ContainerTestSupport.h"
#include "varmo/bridge/container/GLMapContainer.h"
#include "varmo/platform/HostApplication.h"
#include "varmo/platform/PlatformCaps.h"
#include "varmo/platform/Screen.h"
#include "varmo/platform/egl/EglHost.h"

namespace varmo::test::container {

// Headless containers on the process's EGL display with the host's values at
// their defaults: an active application, a 1x 60 Hz screen, every platform
// capability. Skipped without OpenGL ES, failed on CI.
class ContainerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        useTemporaryHostDirectories();
        restoreHostValues();
        try {
            platform::egl::EglDisplay::Process();
        } catch (platform::egl::EglUnavailableError const& error) {
            if (gpuRequiredHere()) {
                FAIL() << "no OpenGL ES on this CI machine: " << error.what();
            }
            GTEST_SKIP() << error.what();
        }
        services = std::make_unique<ScopedContainerServices>(bridge::GLMapContainer::headlessSurfaces());
    }
    void TearDown() override {
        services.reset();
        restoreHostValues();
    }

    static void restoreHostValues() {
        platform::HostApplication::setState(platform::ApplicationState::Active);
        platform::Screen::setMain({});
        platform::PlatformCaps::setCurrent({});
    }

    std::unique_ptr<ScopedContainerServices> services;
};

}  // namespace varmo::test::container
