#pragma once

#include <functional>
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

    // The process's environment variable, nullopt when it is unset.
    static std::optional<std::string> environmentVariable(char const* name);

    // <xdg>/<appId> when xdg is set, not empty and absolute, else
    // <home>/<fallback>/<appId> with the home directory of homeDirectory().
    // The other host directories (settings among them) are made here so that
    // they follow the same rules. Throws as the constructor does.
    static std::string applicationDirectory(std::string const& appId, std::optional<std::string> const& xdg,
                                            std::optional<std::string> const& home, char const* fallback);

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

    // Replaces the file at path as a whole: writes a temporary file beside it
    // (mode 0600), flushes it to the disk and renames it over path, so that a
    // reader, or the next start after a crash, finds the old contents or the
    // new ones and never a part. beforeRename, when given, runs between the
    // flush and the rename with the temporary file's path and stops the
    // replacement by answering an errno (a seam for tests). Returns 0 or the
    // errno of the failing step; after a failure path is as it was and the
    // temporary file is gone. The directory must exist.
    using BeforeRename = std::function<int(std::string const& temporaryPath)>;
    static int replaceFile(std::string const& path, std::string const& contents,
                           BeforeRename const& beforeRename = {});

    // The first line of every CACHEDIR.TAG.
    static constexpr char kCacheDirSignature[] = "Signature: 8a477f597d28d172789f06886806bc55";

private:
    std::string appId_;
    std::string caches_;
    std::string documents_;
};

}  // namespace varmo::platform
