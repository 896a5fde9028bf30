#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "support/LogCapture.h"
#include "support/ScopedTempDir.h"
#include "varmo/bridge/AppInfoFill.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/platform/HostPaths.h"
#include "varmo/platform/SettingsStore.h"

namespace {

using namespace varmo;
using bridge::ContainerDescription;
using bridge::ContainerKind;
using bridge::HostValues;
using test::LogCapture;
using test::ScopedTempDir;

// Host values as a Linux host reports them, with the directories below a
// temporary folder and the settings file there too.
class AppInfoFillTest : public ::testing::Test {
protected:
    AppInfoFillTest() {
        platform::DeviceSources sources;
        sources.osRelease = "6.1.0-18-amd64";
        sources.dmiProductName = "  Box 9000 ";
        sources.machine = "x86_64";
        sources.hardwareThreads = 6;
        sources.freeDiskSpace = 123456789;
        sources.meminfo = "MemAvailable:    2048 kB\n";
        host.device = platform::DeviceInfo::from(sources);
        host.screen.scale = 3.0;
        host.bundle = {"org.varmo.fill", "2.3.1", "45"};
        host.sdk = {"2.1.0", "beta", dir.path()};
        host.documentPath = dir.path() + "/documents";
        host.cachePath = dir.path() + "/caches";
        std::filesystem::create_directories(host.cachePath);
    }

    platform::SettingsStore& settings() {
        if (!store) {
            store = std::make_unique<platform::SettingsStore>(
                "fill", platform::SettingsStore::Environment{dir.path() + "/config", dir.path()});
        }
        return *store;
    }

    app::AppInfo fill(ContainerKind kind = ContainerKind::OpenGLES) {
        ContainerDescription container;
        container.kind = kind;
        container.rendererName = "llvmpipe";
        container.defaultFramebuffer = 7;
        container.logPrefix = "[MapContainer(1f)] ";
        return bridge::FillAppInfo(container, "/b", host, settings());
    }

    ScopedTempDir dir{"varmo-appinfo"};
    HostValues host;
    std::unique_ptr<platform::SettingsStore> store;
};

TEST(AppInfoDefaultsTest, AFreshDescriptionHoldsTheEngineDefaults) {
    app::AppInfo const info;
    EXPECT_EQ(info.appName, "varmo_map");
    EXPECT_EQ(info.appVersion, "0.0.0");
    EXPECT_EQ(info.performanceLevel, 2);
    EXPECT_EQ(info.assetManager, nullptr);
    EXPECT_EQ(info.reservedValue1, 2048);
    EXPECT_EQ(info.reservedValue2, 5000);
    EXPECT_EQ(info.maxLevel, 24);
    EXPECT_EQ(info.graphicsDeviceInfo.bitCount, 24u);
    EXPECT_EQ(info.graphicsDeviceInfo.deviceType, 2u);
    EXPECT_EQ(info.systemInfo.cpuCount, 1);
    EXPECT_EQ(info.systemInfo.freeMemory, 1073741824u);
    EXPECT_EQ(info.systemInfo.freeDiskSpace, 1073741824u);
    EXPECT_EQ(info.systemInfo.osType, 0);
    EXPECT_EQ(info.systemInfo.osVersion, "0.0.0");
}

TEST_F(AppInfoFillTest, BothContainersDescribeTheLinuxHost) {
    struct Case {
        ContainerKind kind;
        std::uint32_t deviceType;
        char const* shaderPrefix;
        char const* renderer;
        std::uint32_t framebuffer;
        float ppiFallback;
    };
    for (Case const c : {Case{ContainerKind::OpenGLES, 0, "precision highp float;", "llvmpipe", 7, 100.0f},
                         Case{ContainerKind::Metal, 3, "", "", 0, 200.0f}}) {
        SCOPED_TRACE(c.deviceType);
        LogCapture log;
        app::AppInfo const info = fill(c.kind);
        auto const& g = info.graphicsDeviceInfo;
        EXPECT_EQ(g.deviceType, c.deviceType);
        EXPECT_EQ(g.bitCount, 24u);
        auto const& d = g.renderTargetDescriptor;
        EXPECT_EQ(static_cast<std::uint32_t>(d.targetType), 3553u);
        EXPECT_EQ(d.colorAttachment, 3553u);
        EXPECT_EQ(static_cast<std::uint32_t>(d.colorFormat), 6408u);
        EXPECT_EQ(d.depthAttachment, 36161u);
        EXPECT_EQ(static_cast<std::uint32_t>(d.depthFormat), 35056u);
        EXPECT_EQ(d.stencilAttachment, 36161u);
        EXPECT_EQ(static_cast<std::uint32_t>(d.stencilFormat), 35056u);
        EXPECT_EQ(g.shaderPrefix, c.shaderPrefix);
        EXPECT_EQ(g.rendererName, c.renderer);
        EXPECT_EQ(g.defaultFramebuffer, c.framebuffer);
        EXPECT_TRUE(g.fastMathEnabled);
        EXPECT_EQ(g.density, 3.0f);
        EXPECT_EQ(g.referenceDensity, 2.0f);
        EXPECT_EQ(g.densityRatio, 1.5f);
        EXPECT_EQ(g.ppi, c.ppiFallback);
        EXPECT_EQ(info.performanceLevel, 2);

        EXPECT_EQ(info.systemInfo.osType, 1);
        EXPECT_EQ(info.systemInfo.osVersion, "os:6.1.0");
        EXPECT_EQ(info.systemInfo.cpuCount, 6);
        EXPECT_EQ(info.systemInfo.freeMemory, 2048u * 1024u);
        EXPECT_EQ(info.systemInfo.freeDiskSpace, 123456789u);
        EXPECT_EQ(info.systemInfo.deviceName, "Box 9000");
        EXPECT_EQ(info.systemInfo.deviceKind, 0);
        EXPECT_EQ(info.systemInfo.deviceVersion, "0.0");
        EXPECT_EQ(info.appName, "org.varmo.fill");
        EXPECT_EQ(info.appVersion, "2.3.1(45)");
        EXPECT_EQ(info.sdkVersion, "2.1.0-beta");
        EXPECT_EQ(info.paths.assetPath, "/b/assets/");
        EXPECT_EQ(info.paths.documentPath, host.documentPath);
        EXPECT_EQ(info.paths.cachePath, host.cachePath);
        EXPECT_EQ(info.reservedValue1, 2048);
        EXPECT_EQ(info.maxLevel, 24);
        EXPECT_TRUE(log.contains("[I][VAVEV] ASSET ROOT PATH: /b/assets/"));
        EXPECT_TRUE(log.contains("[I][VAVEV] Version : 2.1.0-beta"));
    }
}

TEST_F(AppInfoFillTest, TheDisplayDensityWinsOverTheFallbackAndAnEmptySuffixAddsNothing) {
    host.device.pixelsPerInch = 96.0;
    host.sdk.versionSuffix.clear();
    host.screen.scale = 1.0;
    app::AppInfo const info = fill();
    EXPECT_EQ(info.graphicsDeviceInfo.ppi, 96.0f);
    EXPECT_EQ(info.graphicsDeviceInfo.densityRatio, 0.5f);
    EXPECT_EQ(info.sdkVersion, "2.1.0");
}

TEST_F(AppInfoFillTest, EveryFillMakesItsOwnAssetManager) {
    app::AppInfo const first = fill();
    app::AppInfo const second = fill();
    ASSERT_NE(first.assetManager, nullptr);
    ASSERT_NE(second.assetManager, nullptr);
    EXPECT_NE(first.assetManager, second.assetManager);
}

TEST_F(AppInfoFillTest, TheVectormapCacheIsMadeAndExcludedFromBackup) {
    fill();
    std::ifstream tag(host.cachePath + "/vectormap/CACHEDIR.TAG");
    std::string line;
    ASSERT_TRUE(std::getline(tag, line));
    EXPECT_EQ(line, platform::HostPaths::kCacheDirSignature);
}

TEST_F(AppInfoFillTest, AMarkThatFailsIsLoggedAndTheFillGoesOn) {
    // The caches "directory" is a file, so nothing can be made below it.
    std::filesystem::remove_all(host.cachePath);
    std::ofstream(host.cachePath) << "x";
    LogCapture log;
    app::AppInfo const info = fill();
    EXPECT_TRUE(log.contains("[E][VAVEV] Error excluding vectormap from backup " + std::to_string(ENOTDIR)));
    EXPECT_NE(info.assetManager, nullptr);
    EXPECT_EQ(settings().getString(bridge::kVersionOfLastRunKey), "45");
}

TEST_F(AppInfoFillTest, TheConfigCacheGoesOnceWhenTheBuildChanges) {
    std::string const config = host.cachePath + "/config";
    std::filesystem::create_directories(config + "/views");
    std::ofstream(config + "/views/a.json") << "{}";
    struct Step {
        char const* build;
        char const* line;
        bool configLeft;
    };
    for (Step const s : {Step{"45", "First run.", true}, Step{"45", "Not first run.", true},
                         Step{"46", "Clear config caches", false}, Step{"46", "Not first run.", false}}) {
        SCOPED_TRACE(s.build + std::string(" ") + s.line);
        LogCapture log;
        bridge::ClearConfigCache("[MapContainer(1f)] ", s.build, host.cachePath, settings());
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].text, std::string("[I][VAVEV] [MapContainer(1f)] ") + s.line);
        EXPECT_EQ(std::filesystem::exists(config), s.configLeft);
        EXPECT_EQ(settings().getString(bridge::kVersionOfLastRunKey), s.build);
    }
    // The build was written to the settings file, not only kept in memory.
    platform::SettingsStore reread("fill",
                                   platform::SettingsStore::Environment{dir.path() + "/config", dir.path()});
    EXPECT_EQ(reread.getString(bridge::kVersionOfLastRunKey), "46");
}

TEST_F(AppInfoFillTest, AFailingRemovalIsLoggedAndTheBuildStoredAllTheSame) {
    settings().setString(bridge::kVersionOfLastRunKey, "44");
    std::string const notADirectory = dir.path() + "/file";
    std::ofstream(notADirectory) << "x";
    LogCapture log;
    bridge::ClearConfigCache("[P] ", "45", notADirectory, settings());
    EXPECT_TRUE(log.contains("[I][VAVEV] [P] Clear config caches failed"));
    EXPECT_EQ(settings().getString(bridge::kVersionOfLastRunKey), "45");
}

TEST(DeviceModelTest, ModelCodesChooseLevelAndFastMath) {
    struct Case {
        int model;
        std::int32_t level;
        bool fastMath;
    };
    for (Case const c :
         {Case{0, 2, true}, Case{4, 0, true}, Case{7, 1, true}, Case{11, 2, false}, Case{16, 2, false},
          Case{45, 0, true}, Case{55, 1, true}, Case{56, 2, true}, Case{66, 2, false}, Case{68, 2, false}}) {
        SCOPED_TRACE(c.model);
        EXPECT_EQ(bridge::PerformanceLevelForModel(c.model), c.level);
        EXPECT_EQ(bridge::MetalFastMathForModel(c.model), c.fastMath);
    }
}

}  // namespace
