#pragma once

#include <sqlite3.h>

#include <mutex>
#include <string>

namespace varmo::base::toolkit {

// Set by the first BaseSqliteDao constructed in the process.
extern std::once_flag CONFIG_ONCE;

// One SQLite database file: where it lies, an optional prepared copy to start
// from, opening with write-ahead logging, closing and error logging. SQLite is
// left in its own thread-safe mode, since the host may use it as well;
// subclasses serialise the use of their one connection themselves.
class BaseSqliteDao {
public:
    BaseSqliteDao();
    virtual ~BaseSqliteDao();

    BaseSqliteDao(BaseSqliteDao const&) = delete;
    BaseSqliteDao& operator=(BaseSqliteDao const&) = delete;

    void setUseBundle(bool useBundle) { _useBundle = useBundle; }
    void setDbDirectory(std::string const& directory);
    void setDbFileName(std::string const& fileName);
    void setResourceDirectory(std::string const& directory) { _resourceDirectory = directory; }
    std::string getDbDirectory() const { return _dbDirectory; }
    bool isOpened() const { return _opened; }
    // Whether the library has called the file damaged or no database
    // (corrupt, not a database) since initializeDb began.
    bool foundDamage() const { return _damaged; }
    // The directory joined with the file name.
    std::string getDbPath();

    virtual bool close();
    // Creates the directory, copies the prepared file when asked to, opens
    // the file and checks the schema; `schemaChanged` tells whether the stored
    // schema had to be rebuilt.
    virtual bool initializeDb(bool* schemaChanged);

protected:
    virtual bool _open();
    virtual bool _close();
    virtual bool _createTable(bool* schemaChanged) = 0;

    bool _createCopyOfDatabase(bool overwrite);
    bool _checkDBPath();
    // Log the library's current message with `text` and `code`; both answer false.
    bool _logError(const char* text, int code);
    bool _logErrorOnPrepareStatement(int code);
    // Notes a result code that says the file itself is damaged.
    void _noteDamage(int code);
    // One statement without values; the library's message and code on failure.
    int _exec(const char* sql, std::string* message);
    const char* _errorMessage() const;

    bool _useBundle = false;
    bool _opened = false;
    bool _damaged = false;
    std::string _dbDirectory;
    std::string _dbFileName;
    std::string _resourceDirectory;
    std::string _dbPath;
    sqlite3* _db = nullptr;
};

}  // namespace varmo::base::toolkit
