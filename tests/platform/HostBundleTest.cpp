#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/ScopedTempDir.h"
#include "varmo/platform/HostBundle.h"

namespace varmo::platform {
namespace {

TEST(HostBundle, DefaultsToTheExecutableNameAndZeroVersions) {
    HostBundle const bundle = HostBundle::main();
    EXPECT_EQ(bundle.appId, "varmo_platform_tests");
    EXPECT_EQ(bundle.shortVersion, "0.0.0");
    EXPECT_EQ(bundle.buildNumber, "0");

    HostBundle::setMain(HostBundle{"org.example.maps", "2.3.1", "45"});
    EXPECT_EQ(HostBundle::main(), (HostBundle{"org.example.maps", "2.3.1", "45"}));
    HostBundle::setMain(HostBundle{"", "1.0.0", "7"});  // no id given: the executable's name again
    EXPECT_EQ(HostBundle::main().appId, "varmo_platform_tests");
    HostBundle::setMain(HostBundle{});
}

TEST(HostBundle, SdkVersionComesFromTheBuild) {
    SdkBundle const sdk = SdkBundle::main();
    EXPECT_EQ(sdk.shortVersion, VARMO_TEST_PROJECT_VERSION);
    EXPECT_EQ(sdk.versionSuffix, VARMO_TEST_VERSION_SUFFIX);
    EXPECT_FALSE(sdk.resourceDirectory.empty());

    SdkBundle::setMain(SdkBundle{"2.1.0", "beta", "/opt/sdk"});
    EXPECT_EQ(SdkBundle::main(), (SdkBundle{"2.1.0", "beta", "/opt/sdk"}));
    SdkBundle::setMain(sdk);
}

TEST(HostBundle, ExecutablePathIsThisProgram) {
    EXPECT_EQ(std::filesystem::path(executablePath()).filename(), "varmo_platform_tests");
    // Linked in statically, the SDK's code is the program's.
    EXPECT_EQ(sdkModulePath(), executablePath());
}

TEST(HostBundle, ResourceDirectoryFromEnvironmentThenInstallThenBuildTree) {
    test::ScopedTempDir root;
    std::filesystem::create_directories(root.file("prefix/bin"));
    std::filesystem::create_directories(root.file("prefix/share/varmo/assets"));
    std::filesystem::create_directories(root.file("prefix/lib"));
    std::filesystem::create_directories(root.file("bare/bin"));
    std::string const installed = root.file("prefix/bin/host");
    std::string const bare = root.file("bare/bin/host");

    struct Case {
        char const* environment;
        std::string module;
        std::string expected;
    } const cases[] = {
        {"/from/env", installed, "/from/env"},
        {"", installed, root.file("prefix/share/varmo")},  // empty is unset
        {nullptr, installed, root.file("prefix/share/varmo")},
        {nullptr, root.file("prefix/lib/libvarmo.so.0"), root.file("prefix/share/varmo")},
        {nullptr, bare, "/build/share/varmo"},
        {nullptr, "", "/build/share/varmo"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(findSdkResourceDirectory(c.environment, c.module, "/build/share/varmo"), c.expected)
            << (c.environment ? c.environment : "(unset)") << " " << c.module;
    }
}

}  // namespace
}  // namespace varmo::platform
