#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "varmo/base/container/ByteArray.h"
#include "varmo/base/io/Uri.h"

namespace varmo::base::io::file {

enum class FileMode : std::int32_t {
    Binary = 0,
    Text = 1,
};

// A whole file read or written as one byte array, plus stateless directory
// helpers. Member operations throw std::runtime_error on misuse and leave the
// object as it was; the static helpers log and answer false (or nothing).
class File {
public:
    File();
    ~File();

    File(File const&) = delete;
    File& operator=(File const&) = delete;

    // Read-only opens an existing file; otherwise the file is opened for
    // reading and writing, and created (length 0) when missing.
    void open(Uri const& uri, FileMode mode, bool readOnly, bool truncate);
    void close();
    // Reads the whole file into `target` at its position. The target needs
    // room for getLength() bytes.
    void read(container::ByteArray* target);
    // Writes the valid bytes of `data`, from its first byte, at the start of
    // the file.
    void write(container::ByteArray const& data);

    bool isOK() const;
    std::uint32_t getLength() const { return _length; }

    static bool IsExist(std::string const& path);
    static bool CreateDirectory(std::string const& path, bool recursive);
    // True when the file is gone afterwards: removed now, or already missing.
    static bool DeleteFile(std::string const& path);
    static bool CopyFile(std::string const& source, std::string const& target);
    // Both delete a directory's contents, never following a symbolic link out
    // of the tree; hidden entries (names starting with '.') stay.
    static void RemoveDirectory(const char* path);
    static void ClearDirectory(const char* path);

private:
    Uri _uri;
    std::fstream _stream;
    std::uint32_t _length = 0;
};

}  // namespace varmo::base::io::file
