#pragma once

#include <optional>
#include <string>

namespace varmo::platform {

// The application's own directories under the user's XDG base directories:
// caches in $XDG_CACHE_HOME/<appId>, documents in $XDG_DATA_HOME/<appId>.
// A variable that is unset, empty or not an absolute path is ignored in
// favour of ~/.cache or ~/.local/share.
class HostPaths {
public:
    // The variables the paths are made from; unset ones are nullopt.
    struct Environment {
        std::optional<std::string> xdgCacheHome;
        std::optional<std::string> xdgDataHome;
        std::optional<std::string> home;

        static Environment fromProcess();
    };

    // Throws std::invalid_argument unless appId is one path component (not
    // empty, no "/" or NUL, not "." or ".."), and std::runtime_error when no
    // home directory can be found.
    explicit HostPaths(std::string const& appId, Environment const& environment = Environment::fromProcess());

    std::string const& appId() const { return appId_; }
    std::string const& cachesDirectory() const { return caches_; }
    std::string const& documentsDirectory() const { return documents_; }

    static bool isValidAppId(std::string const& appId);

    // $HOME when set and not empty, else the user's password entry; empty
    // when neither gives one.
    static std::string homeDirectory(std::optional<std::string> const& home);

    // Creates path and its missing parents with mode 0700; directories that
    // exist already keep their mode. Returns 0 or the failing call's errno.
    static int createDirectories(std::string const& path);

    // Marks directory as a cache, so backup and archiving tools skip it, by
    // writing a CACHEDIR.TAG file. Returns 0 or the failing call's errno.
    static int excludeFromBackup(std::string const& directory);

    // Removes path and, when it is a directory, everything below it. Symbolic
    // links are removed themselves, never followed, even when one replaces a
    // directory during the walk. Goes on after a failure and returns the
    // first errno (ENOENT when path does not exist), 0 on success.
    static int removeTree(std::string const& path);

    // The first line of every CACHEDIR.TAG.
    static constexpr char kCacheDirSignature[] = "Signature: 8a477f597d28d172789f06886806bc55";

private:
    std::string appId_;
    std::string caches_;
    std::string documents_;
};

}  // namespace varmo::platform
