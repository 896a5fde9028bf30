/*
 * Checks a font body by opening it with FreeType and passes the same bytes on, or the shared null
 * data when they are refused. read tests for an empty body and a short one first, so that
 * _refusal, which holds the lock and creates the library on first use, sees only bodies worth
 * opening.
 */
#include "varmo/content/reader/FontTypeReader.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>

#include "varmo/base/container/ByteArray.h"
#include "varmo/common/Log.h"
#include "varmo/content/LoadingOption.h"

namespace varmo::content::reader {

namespace {

// FreeType's own messages, from its error list (its run-time lookup is often
// built without them).
std::string ftErrorText(FT_Error error) {
#undef FTERRORS_H_
// Turns each entry of FreeType's error list into a case that returns its message, so the include
// below expands to one switch.
#define FT_ERRORDEF(e, v, s) \
    case v:                  \
        return s;
#define FT_ERROR_START_LIST switch (error) {
#define FT_ERROR_END_LIST }
#include FT_ERRORS_H
    return "unknown error";
}

}  // namespace

FontTypeReader::FontTypeReader(ContentType const& contentType)
    : TypeReaderBase(contentType), _nullData(std::make_shared<base::container::ByteArray>()) {}

FontTypeReader::~FontTypeReader() {
    if (_library != nullptr) {
        FT_Done_FreeType(_library);
    }
}

void FontTypeReader::read(std::shared_ptr<base::container::ByteArray> const& bytes,
                          std::shared_ptr<base::command::ICommand> const&,
                          std::shared_ptr<Callback> const& callback) {
    if (!callback || !*callback) {
        return;
    }
    // An empty body is a failed transfer, which the transfer has reported.
    if (!bytes || bytes->getLength() == 0) {
        (*callback)(_nullData);
        return;
    }
    // A body of 1000 bytes is refused here without FreeType; one of 1001 is opened.
    std::string const refusal = bytes->getLength() < kMinimumLength
                                    ? std::to_string(bytes->getLength()) + " bytes are too few for a font"
                                    : _refusal(*bytes);
    if (!refusal.empty()) {
        common::log2Error(common::kTagCore, "font %s refused: %s", _option ? _option->uri.getUri().c_str() : "",
                          refusal.c_str());
        (*callback)(_nullData);
        return;
    }
    (*callback)(bytes);
}

std::string FontTypeReader::_refusal(base::container::ByteArray const& bytes) {
    std::lock_guard<std::mutex> guard(_libraryLock);
    if (_library == nullptr) {
        FT_Error const error = FT_Init_FreeType(&_library);
        if (error != 0) {
            // Left null so that the next body tries to start FreeType again.
            _library = nullptr;
            return "FreeType cannot start: " + ftErrorText(error);
        }
    }
    FT_Face face = nullptr;
    // FreeType reads from the caller's bytes without copying them, so they must outlive the face,
    // which is closed before returning.
    FT_Error const error = FT_New_Memory_Face(_library, bytes.getBegin(), static_cast<FT_Long>(bytes.getLength()), 0,
                                              &face);
    if (error != 0) {
        // Sixteen characters are enough: "0x", at most eight hex digits and the terminator.
        char code[16];
        std::snprintf(code, sizeof code, "0x%02x", static_cast<unsigned>(error));
        return "FreeType error " + std::string(code) + " (" + ftErrorText(error) + "), " +
               std::to_string(bytes.getLength()) + " bytes";
    }
    FT_Done_Face(face);
    return {};
}

}  // namespace varmo::content::reader
