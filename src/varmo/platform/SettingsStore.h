#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "varmo/platform/HostPaths.h"

namespace Json {
class Value;
}

namespace varmo::platform {

// The application's small persistent values (the build number of the last
// run, say): one JSON object in $XDG_CONFIG_HOME/<appId>/settings.json, or
// ~/.config/<appId>/settings.json when the variable is unset, empty or not an
// absolute path. The file is read once, when the store is made; changes stay
// in memory until synchronize() replaces the file as a whole. A missing file
// reads as empty; one that cannot be read or is no JSON object reads as empty
// with one warning and is replaced at the next synchronize(). Values of other
// types found in the file are kept when it is written back. Thread-safe.
class SettingsStore {
public:
    struct Environment {
        std::optional<std::string> xdgConfigHome;
        std::optional<std::string> home;

        static Environment fromProcess();
    };

    // Larger files are taken as corrupt rather than read.
    static constexpr std::size_t kMaxFileBytes = 1 << 20;

    // Throws as HostPaths does for an app id that is not one path component
    // or a home directory that is needed and cannot be found.
    explicit SettingsStore(std::string const& appId, Environment const& environment = Environment::fromProcess());
    ~SettingsStore();
    SettingsStore(SettingsStore const&) = delete;
    SettingsStore& operator=(SettingsStore const&) = delete;

    std::string const& path() const { return path_; }

    // Nothing when the key is absent or holds another type; an integer is a
    // JSON integer within 64 signed bits.
    std::optional<std::string> getString(std::string_view key) const;
    std::optional<std::int64_t> getInteger(std::string_view key) const;
    std::optional<bool> getBool(std::string_view key) const;

    void setString(std::string_view key, std::string_view value);
    void setInteger(std::string_view key, std::int64_t value);
    void setBool(std::string_view key, bool value);
    void remove(std::string_view key);

    // Writes the values when they changed since the file was read or last
    // written (HostPaths::replaceFile), creating the directory with mode 0700.
    // Returns 0 or the failing step's errno, logged once; after a failure the
    // old file is intact and the values stay to be written by a later call.
    int synchronize();

    // Runs between the flush of the temporary file and its rename; an errno
    // stops the write there. Tests use it to fail at that point.
    void setBeforeRenameHook(HostPaths::BeforeRename hook);

private:
    void load();

    std::string directory_;
    std::string path_;
    mutable std::mutex mutex_;
    std::unique_ptr<Json::Value> values_;
    bool dirty_ = false;
    HostPaths::BeforeRename beforeRename_;
};

}  // namespace varmo::platform
