/*
 * Keeps small typed values in one JSON object in memory and mirrors it to a file. The constructor
 * settles the path and reads the file under a size limit with strict parsing; after that the
 * getters and setters touch only memory. A dirty flag links the two sides: changes and a rejected
 * file raise it, and only a successful synchronize() clears it. One mutex guards the object, the
 * flag and the hook, and it is held through the file write too.
 */
#include "varmo/platform/SettingsStore.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

#include "varmo/common/Log.h"

namespace varmo::platform {

using common::kTagCore;

namespace {

// Missing is kept apart from Failed because load() takes it as an empty store, with no warning and
// nothing to write back.
enum class ReadOutcome { Read, Missing, Failed };

// The whole file, refusing more than `limit` bytes; `error` gets the errno
// (EFBIG for a file over the limit) when reading failed.
ReadOutcome readWholeFile(std::string const& path, std::size_t limit, std::string& text, int& error) {
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return error == ENOENT ? ReadOutcome::Missing : ReadOutcome::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        error = EISDIR;
    } else if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > limit) {
        error = EFBIG;
    } else {
        error = 0;
        text.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        // Reads past the size seen by fstat, up to the limit, in case the
        // file grew meanwhile.
        for (;;) {
            // The buffer may reach limit + 1 bytes, and filling that last byte proves the file too
            // large. A 100-byte file fills its 100 bytes, gets a buffer of 4196, reads 0 and is
            // cut back to 100; a file of exactly `limit` bytes still passes.
            if (done == text.size()) {
                if (text.size() >= limit + 1) {
                    error = EFBIG;
                    break;
                }
                text.resize(std::min(limit + 1, text.size() + 4096));
            }
            ssize_t const n = ::read(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                error = errno;
                break;
            }
            if (n == 0) {
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        text.resize(done);
    }
    ::close(fd);
    return error == 0 ? ReadOutcome::Read : ReadOutcome::Failed;
}

bool parseObject(std::string const& text, Json::Value& root) {
    Json::CharReaderBuilder builder;
    // The store writes plain JSON; anything else in the file is damage.
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    std::unique_ptr<Json::CharReader> const reader(builder.newCharReader());
    std::string errors;
    try {
        // The root check is needed because strict JSON still allows an array at the top, and the
        // store looks up members by key.
        return reader->parse(text.data(), text.data() + text.size(), &root, &errors) && root.isObject();
    } catch (std::exception const&) {
        // Nesting past the parser's stack limit throws.
        return false;
    }
}

}  // namespace

SettingsStore::Environment SettingsStore::Environment::fromProcess() {
    return Environment{HostPaths::environmentVariable("XDG_CONFIG_HOME"), HostPaths::environmentVariable("HOME")};
}

// directory_ is declared before path_, so it is ready when path_ is built from it. load() runs
// without the mutex, as no other thread can have the store yet.
SettingsStore::SettingsStore(std::string const& appId, Environment const& environment)
    : directory_(HostPaths::applicationDirectory(appId, environment.xdgConfigHome, environment.home, ".config")),
      path_(directory_ + "/settings.json"),
      values_(std::make_unique<Json::Value>(Json::objectValue)) {
    load();
}

// Defined here, where Json::Value is complete, as unique_ptr needs that to delete it. Nothing is
// written: changes since the last successful synchronize() are lost.
SettingsStore::~SettingsStore() = default;

void SettingsStore::load() {
    std::string text;
    int error = 0;
    ReadOutcome const outcome = readWholeFile(path_, kMaxFileBytes, text, error);
    if (outcome == ReadOutcome::Missing) {
        return;
    }
    Json::Value root;
    if (outcome == ReadOutcome::Read && parseObject(text, root)) {
        *values_ = std::move(root);
        return;
    }
    if (outcome == ReadOutcome::Failed) {
        common::log2Warn(kTagCore, "Settings %s could not be read (%s): starting empty, replaced at the next save",
                         path_.c_str(), std::strerror(error));
    } else {
        common::log2Warn(kTagCore, "Settings %s is not a JSON object: starting empty, replaced at the next save",
                         path_.c_str());
    }
    dirty_ = true;
}

// find() returns null for an absent key without adding it. The string is copied under the lock, so
// the result stays valid when another thread changes the value.
std::optional<std::string> SettingsStore::getString(std::string_view key) const {
    std::lock_guard lock(mutex_);
    Json::Value const* value = values_->find(key.data(), key.data() + key.size());
    if (value == nullptr || !value->isString()) {
        return std::nullopt;
    }
    return value->asString();
}

// An unsigned value passes only while it fits: 9223372036854775807 is returned,
// 9223372036854775808 gives nothing.
std::optional<std::int64_t> SettingsStore::getInteger(std::string_view key) const {
    std::lock_guard lock(mutex_);
    Json::Value const* value = values_->find(key.data(), key.data() + key.size());
    // isInt64 alone also takes whole doubles such as 3.0.
    if (value == nullptr || (value->type() != Json::intValue && value->type() != Json::uintValue) ||
        !value->isInt64()) {
        return std::nullopt;
    }
    return value->asInt64();
}

std::optional<bool> SettingsStore::getBool(std::string_view key) const {
    std::lock_guard lock(mutex_);
    Json::Value const* value = values_->find(key.data(), key.data() + key.size());
    if (value == nullptr || !value->isBool()) {
        return std::nullopt;
    }
    return value->asBool();
}

// demand() adds the member when it is absent, and the assignment replaces a value of any type. The
// store turns dirty even if the new value equals the old one.
void SettingsStore::setString(std::string_view key, std::string_view value) {
    std::lock_guard lock(mutex_);
    *values_->demand(key.data(), key.data() + key.size()) = Json::Value(value.data(), value.data() + value.size());
    dirty_ = true;
}

void SettingsStore::setInteger(std::string_view key, std::int64_t value) {
    std::lock_guard lock(mutex_);
    *values_->demand(key.data(), key.data() + key.size()) = Json::Value(static_cast<Json::Int64>(value));
    dirty_ = true;
}

void SettingsStore::setBool(std::string_view key, bool value) {
    std::lock_guard lock(mutex_);
    *values_->demand(key.data(), key.data() + key.size()) = Json::Value(value);
    dirty_ = true;
}

// Removing an absent key leaves dirty_ alone, so it causes no file write.
void SettingsStore::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    if (values_->removeMember(key.data(), key.data() + key.size(), nullptr)) {
        dirty_ = true;
    }
}

// The hook later runs inside synchronize() with mutex_ held, so it must not call methods of this
// store that lock it.
void SettingsStore::setBeforeRenameHook(HostPaths::BeforeRename hook) {
    std::lock_guard lock(mutex_);
    beforeRename_ = std::move(hook);
}

int SettingsStore::synchronize() {
    std::lock_guard lock(mutex_);
    if (!dirty_) {
        return 0;
    }
    int error = HostPaths::createDirectories(directory_);
    if (error == 0) {
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "  ";
        builder["emitUTF8"] = true;
        std::string text = Json::writeString(builder, *values_);
        text.push_back('\n');
        error = HostPaths::replaceFile(path_, text, beforeRename_);
    }
    if (error != 0) {
        common::log2Error(kTagCore, "Settings %s not saved: %s", path_.c_str(), std::strerror(error));
        return error;
    }
    // Reached only after the replacement succeeded. The lock has been held since before the text
    // was made, so no setter's change can fall between the two and be forgotten.
    dirty_ = false;
    return 0;
}

}  // namespace varmo::platform
