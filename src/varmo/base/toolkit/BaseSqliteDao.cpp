/*
 * Prepares, opens and closes the single SQLite connection that a subclass works on. The setters
 * only record where the file lies; initializeDb then makes sure of the directory, the optional
 * starting copy and the connection, in that order, and hands over to the subclass through
 * _createTable. Result codes pass through _noteDamage, so the damage flag gathers evidence from
 * opening and from later logged errors until the next initializeDb clears it. No lock is taken
 * here around the connection or the fields.
 */
#include "varmo/base/toolkit/BaseSqliteDao.h"

#include "varmo/base/io/file/File.h"
#include "varmo/common/Log.h"
#include "varmo/common/StringUtils.h"

namespace varmo::base::toolkit {

std::once_flag CONFIG_ONCE;

namespace {

using common::kTagDiskCache;
using io::file::File;

// The constructor deals with 0 before calling this, so the default branch only catches values
// other than 1 and 2.
const char* threadingModeName(int mode) {
    switch (mode) {
        case 1:
            return "serialized";
        case 2:
            return "multi-thread";
        default:
            return "single-thread";
    }
}

}  // namespace

BaseSqliteDao::BaseSqliteDao() {
    // Reconfiguring the library (which needs sqlite3_shutdown) would change
    // it for every other user in the host process, so the library's own
    // threading mode stays; this only reports it.
    std::call_once(CONFIG_ONCE, [] {
        int const mode = sqlite3_threadsafe();
        if (mode == 0) {
            common::log2Warn(kTagDiskCache, "Failed to set DB multithreading mode.[%d]", mode);
        } else {
            common::log2Info(kTagDiskCache, "DB threading mode: %s", threadingModeName(mode));
        }
    });
}

// The subclass part is already destroyed here, so an override of _close could not run; the
// qualified call says so openly.
BaseSqliteDao::~BaseSqliteDao() {
    if (_opened) {
        BaseSqliteDao::_close();
    }
}

void BaseSqliteDao::setDbDirectory(std::string const& directory) {
    _dbDirectory = directory;
    // Drops the cached path so that getDbPath joins it anew. A connection that is already open
    // stays on its old file.
    _dbPath.clear();
}

void BaseSqliteDao::setDbFileName(std::string const& fileName) {
    _dbFileName = fileName;
    _dbPath.clear();
}

std::string BaseSqliteDao::getDbPath() {
    // Until both parts are set the path stays empty and nothing is cached, so a later call can
    // still succeed.
    if (_dbPath.empty() && !_dbDirectory.empty() && !_dbFileName.empty()) {
        _dbPath = common::StringUtils::StringByAppendingPathComponent(_dbDirectory, _dbFileName);
    }
    return _dbPath;
}

bool BaseSqliteDao::close() { return _close(); }

bool BaseSqliteDao::initializeDb(bool* schemaChanged) {
    _damaged = false;
    if (!_checkDBPath()) {
        return false;
    }
    // The copy must come before _open, which creates a missing file: the copy would then find that
    // file and be skipped. Passing false keeps a database from an earlier run.
    if (_useBundle && !_createCopyOfDatabase(false)) {
        return false;
    }
    if (!_open()) {
        return false;
    }
    bool changed = false;
    // When this fails the connection stays open, and schemaChanged is still written. The earlier
    // returns leave schemaChanged untouched.
    bool const created = _createTable(&changed);
    if (schemaChanged != nullptr) {
        *schemaChanged = changed;
    }
    return created;
}

bool BaseSqliteDao::_open() {
    if (_opened) {
        return true;
    }
    std::string const path = getDbPath();
    sqlite3* db = nullptr;
    int const flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc == SQLITE_OK) {
        // SQLite reads the file lazily, so a file that is no database usually passes the open call
        // and fails first at this statement.
        rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_exec(db, "PRAGMA main.synchronous=NORMAL", nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK) {
        _db = db;
        _opened = true;
        common::log2Info(kTagDiskCache, "DiskCache db(%s) opened.", path.c_str());
        return true;
    }
    _noteDamage(rc);
    // The message belongs to the connection: take it before closing.
    std::string const message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    // Even a failed open can leave a handle that has to be released; closing null does nothing.
    sqlite3_close(db);
    common::log2Error(kTagDiskCache, "%s[%d]: message='%s'.", "Failed to open disk cache db", 0, message.c_str());
    return false;
}

bool BaseSqliteDao::_close() {
    if (!_opened) {
        return true;
    }
    // The fields are cleared first, so the object counts as closed whatever the library answers,
    // and a second call returns true.
    sqlite3* db = _db;
    _db = nullptr;
    _opened = false;
    int const rc = sqlite3_close(db);
    if (rc == SQLITE_OK) {
        common::log2Info(kTagDiskCache, "Db closed");
        return true;
    }
    // A refused close leaves the handle valid, so its message can still be read.
    std::string const message = sqlite3_errmsg(db);
    if (rc == SQLITE_BUSY) {
        common::log2Error(kTagDiskCache, "%s[%d]: message='%s'.", "DB is currently busy. It will be closed later", 0,
                          message.c_str());
    } else {
        common::log2Error(kTagDiskCache, "%s[%d]: message='%s'.", "failed to close db", 0, message.c_str());
    }
    // Statements still open keep the connection: it closes when the last is finalised.
    sqlite3_close_v2(db);
    return false;
}

bool BaseSqliteDao::_createCopyOfDatabase(bool overwrite) {
    std::string const path = getDbPath();
    if (overwrite) {
        if (File::IsExist(path) && !File::DeleteFile(path)) {
            return false;
        }
    } else if (File::IsExist(path)) {
        return true;
    }
    if (_resourceDirectory.empty()) {
        common::log2Error(kTagDiskCache, "resourceDirectory is empty");
        return false;
    }
    std::string const source = common::StringUtils::StringByAppendingPathComponent(_resourceDirectory, _dbFileName);
    return File::CopyFile(source, path);
}

bool BaseSqliteDao::_checkDBPath() {
    if (!File::IsExist(_dbDirectory)) {
        File::CreateDirectory(_dbDirectory, true);
    }
    // The result of the creation is not used; this second look decides, and also accepts a
    // directory that something else made in between.
    return File::IsExist(_dbDirectory);
}

const char* BaseSqliteDao::_errorMessage() const { return _db != nullptr ? sqlite3_errmsg(_db) : "not opened"; }

void BaseSqliteDao::_noteDamage(int code) {
    // Extended codes carry the primary code in their low byte: 267 & 0xFF gives 11,
    // SQLITE_CORRUPT.
    int const primary = code & 0xFF;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
        _damaged = true;
    }
}

// Call it straight after the failing call, since another call on the connection can replace the
// message.
bool BaseSqliteDao::_logError(const char* text, int code) {
    _noteDamage(code);
    common::log2Error(kTagDiskCache, "%s[%d]: message='%s'.", text, code, _errorMessage());
    return false;
}

bool BaseSqliteDao::_logErrorOnPrepareStatement(int code) {
    _noteDamage(code);
    common::log2Error(kTagDiskCache, "failed to prepare statement(%d). [%s]", code, _errorMessage());
    return false;
}

int BaseSqliteDao::_exec(const char* sql, std::string* message) {
    char* error = nullptr;
    int const rc = sqlite3_exec(_db, sql, nullptr, nullptr, &error);
    if (message != nullptr) {
        // The message becomes empty on success, so no older text survives. The library allocated
        // the error text, hence sqlite3_free below, which accepts null.
        message->assign(error != nullptr ? error : "");
    }
    sqlite3_free(error);
    return rc;
}

}  // namespace varmo::base::toolkit
