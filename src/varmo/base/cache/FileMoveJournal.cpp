/*
 * Saves the file work of a commit as one flat text of records and parses it back at a later start.
 * write replaces the whole file, read collects records until the end or the first damaged one, and
 * remove deletes the file once the work is done. The field order in write and in read must stay
 * the same, because fields carry a length but no name.
 */
#include "varmo/base/cache/FileMoveJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string_view>

#include "varmo/common/Log.h"

namespace varmo::base::cache {

namespace {

using common::kTagDiskCache;

// Every field is its decimal length, ':' and its bytes, so keys may hold any
// byte. A record is a tag letter, its fields and a line feed.
void putText(std::string& out, std::string_view text) {
    // "a/b" becomes "3:a/b" and an empty text "0:", so an empty slot directory still takes up a
    // field.
    out += std::to_string(text.size());
    out.push_back(':');
    out.append(text);
}

void putNumber(std::string& out, std::int64_t value) { putText(out, std::to_string(value)); }

// Consumes the journal text from the front, one field per call. It only views the text, which must
// outlive it. A failed call may already have consumed earlier fields, so the caller has to give up
// parsing rather than try again.
class Reader {
public:
    explicit Reader(std::string_view text) : _rest(text) {}

    bool atEnd() const { return _rest.empty(); }

    bool tag(char* out) {
        if (_rest.empty()) {
            return false;
        }
        *out = _rest.front();
        _rest.remove_prefix(1);
        return true;
    }

    bool text(std::string* out) {
        std::size_t length = 0;
        // The length is unsigned, so a minus sign or a value too large for size_t is an error
        // here.
        auto const [end, error] = std::from_chars(_rest.data(), _rest.data() + _rest.size(), length);
        if (error != std::errc() || end == _rest.data()) {
            return false;
        }
        std::size_t const digits = static_cast<std::size_t>(end - _rest.data());
        // Compared with what remains, never added first, so no length wraps.
        if (digits >= _rest.size() || _rest[digits] != ':' || length > _rest.size() - digits - 1) {
            return false;
        }
        out->assign(_rest.substr(digits + 1, length));
        // From "3:a/b2:-1" this drops 1 + 1 + 3 = 5 characters and leaves "2:-1" for the next
        // call.
        _rest.remove_prefix(digits + 1 + length);
        return true;
    }

    bool number(std::int64_t* out) {
        std::string digits;
        if (!text(&digits)) {
            return false;
        }
        auto const [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), *out);
        // The number must fill its field: "12x" is refused although it starts with digits.
        return error == std::errc() && end == digits.data() + digits.size() && !digits.empty();
    }

    bool type(DiskCacheType* out) {
        std::int64_t value = 0;
        // Only the 32-bit range is checked. A value other than 0 or 1 passes and, being non-zero,
        // is handled as long-term.
        if (!number(&value) || value < INT32_MIN || value > INT32_MAX) {
            return false;
        }
        *out = static_cast<DiskCacheType>(static_cast<std::int32_t>(value));
        return true;
    }

    // The line feed is expected exactly where the last field ends, never searched for, so a key
    // may contain one.
    bool endOfRecord() {
        if (_rest.empty() || _rest.front() != '\n') {
            return false;
        }
        _rest.remove_prefix(1);
        return true;
    }

private:
    std::string_view _rest;
};

}  // namespace

bool FileMoveJournal::write(Content const& content) const {
    std::string out;
    if (content.clearAll) {
        out += "C\n";
    }
    for (Move const& m : content.moves) {
        out.push_back('M');
        putText(out, m.key);
        putNumber(out, static_cast<std::int64_t>(m.type));
        putText(out, m.dir);
        // The old type and directory follow even when nothing is replaced, so a move always has
        // the same ten fields.
        putNumber(out, m.replaces ? 1 : 0);
        putNumber(out, static_cast<std::int64_t>(m.oldType));
        putText(out, m.oldDir);
        // Size and times let recovery compare the move with the index row; if they differ, it
        // leaves that move alone.
        putNumber(out, m.size);
        putNumber(out, m.atime);
        putNumber(out, m.ctime);
        putNumber(out, m.maxage);
        out.push_back('\n');
    }
    for (Removal const& r : content.removals) {
        // Key "a/b" in normal slot 3/17 gives "D3:a/b1:04:3/17" and a line feed.
        out.push_back('D');
        putText(out, r.key);
        putNumber(out, static_cast<std::int64_t>(r.type));
        putText(out, r.dir);
        out.push_back('\n');
    }
    // O_TRUNC discards an earlier record, and O_NOFOLLOW makes the open fail if the path is a
    // symbolic link.
    int const fd = ::open(_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        common::log2Warn(kTagDiskCache, "file move journal not written (%d): %s", errno, _path.c_str());
        return false;
    }
    std::size_t written = 0;
    while (written < out.size()) {
        ssize_t const n = ::write(fd, out.data() + written, out.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at close, so its result counts too.
    bool const closed = ::close(fd) == 0;
    if (written != out.size() || !closed) {
        // The commit goes on without a record (the caller never removes
        // one it was told failed): a prefix left here would be taken, at a
        // later start, for the work of a later commit.
        ::unlink(_path.c_str());
        common::log2Warn(kTagDiskCache, "file move journal cut short: %s", _path.c_str());
        return false;
    }
    return true;
}

// False means the file could not be opened. An oversized or damaged one still gives true, with
// whatever was parsed before the damage. Records are added to the content without clearing it, so
// pass a fresh one.
bool FileMoveJournal::read(Content* content) const {
    int const fd = ::open(_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    struct stat st;
    // Checked before the buffer is allocated, since the file's size decides how much memory that
    // takes.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        static_cast<std::uint64_t>(st.st_size) > kMaxBytes) {
        ::close(fd);
        common::log2Warn(kTagDiskCache, "file move journal ignored: %s", _path.c_str());
        return true;
    }
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        ssize_t const n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // After a short read the padding zeros must go, or they would be parsed as records.
    text.resize(got);

    Reader reader(text);
    while (!reader.atEnd()) {
        char tag = 0;
        reader.tag(&tag);
        bool ok = false;
        if (tag == 'C') {
            ok = reader.endOfRecord();
            if (ok) {
                content->clearAll = true;
            }
        } else if (tag == 'M') {
            Move m;
            std::int64_t replaces = 0;
            // Evaluation runs left to right and stops at the first bad field, so this chain has to
            // mirror the order in write.
            ok = reader.text(&m.key) && reader.type(&m.type) && reader.text(&m.dir) && reader.number(&replaces) &&
                 reader.type(&m.oldType) && reader.text(&m.oldDir) && reader.number(&m.size) &&
                 reader.number(&m.atime) && reader.number(&m.ctime) && reader.number(&m.maxage) &&
                 reader.endOfRecord();
            m.replaces = replaces != 0;
            if (ok) {
                content->moves.push_back(std::move(m));
            }
        } else if (tag == 'D') {
            Removal r;
            ok = reader.text(&r.key) && reader.type(&r.type) && reader.text(&r.dir) && reader.endOfRecord();
            if (ok) {
                content->removals.push_back(std::move(r));
            }
        }
        // An unknown tag ends up here as well. Without intact lengths the next record's start
        // cannot be found, so parsing stops and keeps the complete records before it.
        if (!ok) {
            common::log2Warn(kTagDiskCache, "file move journal damaged; the rest is ignored: %s", _path.c_str());
            break;
        }
    }
    return true;
}

// The result is ignored, so calling this when no journal exists does no harm.
void FileMoveJournal::remove() const { ::unlink(_path.c_str()); }

}  // namespace varmo::base::cache
