/*
 * Turns the panorama service's JSON answers into result records for a callback. The shared read()
 * parses the body, checks "street_view" and its "cnt", then leaves the rest to the derived
 * reader's _makeResult, which returns a record, or null when there is no panorama to show. The
 * checking helpers return a reason as text, with empty text meaning the value passed; that reason
 * travels through _refusal to _answerNoPanorama. Each outcome ends in _answer, which stores the
 * result code before it runs the callback.
 */
#include <json/value.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "varmo/app/config/reader/WayscopeDocumentTypeReader.h"
#include "varmo/app/config/reader/WayscopeDocumentTypeReaderBase.h"
#include "varmo/app/config/reader/WayscopeRangeSearchDocumentTypeReader.h"
#include "varmo/common/Log.h"
#include "varmo/content/LoadingOption.h"
#include "varmo/content/reader/JsonDocument.h"
#include "varmo/panorama/data/WayscopeRangeSearchResult.h"
#include "varmo/panorama/data/WayscopeResult.h"

namespace varmo::app::config::reader {

namespace {

// The member of an object, or null: members of other values do not exist.
Json::Value const* wayscopeMember(Json::Value const& object, std::string const& key) {
    // The type test has to come first: JsonCpp's find accepts only objects and null and fails its
    // own check on other values.
    return object.isObject() ? object.find(key.data(), key.data() + key.size()) : nullptr;
}

// What a member holds, for a refusal that names it.
const char* kindOf(Json::Value const& value) {
    switch (value.type()) {
        case Json::nullValue:
            return "null";
        case Json::booleanValue:
            return "a boolean";
        case Json::arrayValue:
            return "an array";
        case Json::objectValue:
            return "an object";
        // Numbers and strings end up here, so a "street" of 5 is refused as "a scalar, not an
        // object".
        default:
            return "a scalar";
    }
}

// Why a text member of a panorama object cannot name its panorama; empty
// when it can.
std::string textRefusal(Json::Value const& object, const char* key) {
    Json::Value const* member = wayscopeMember(object, key);
    if (member == nullptr) {
        return std::string("\"") + key + "\" is missing";
    }
    // Numbers pass because asString can render them: an id of 1023 counts as the text "1023".
    // Arrays and objects must be turned away before the asString below, which throws on them.
    if (!member->isString() && !member->isNumeric()) {
        return std::string("\"") + key + "\" is " + kindOf(*member) + ", not a text";
    }
    if (member->asString().empty()) {
        return std::string("\"") + key + "\" is empty";
    }
    return {};
}

// Why a coordinate member cannot place a panorama; empty when it can.
std::string coordinateRefusal(Json::Value const& object, const char* key) {
    Json::Value const* member = wayscopeMember(object, key);
    if (member == nullptr) {
        return std::string("\"") + key + "\" is missing";
    }
    if (member->isNumeric()) {
        return std::isfinite(member->asDouble()) ? std::string()
                                                 : std::string("\"") + key + "\" is not finite";
    }
    if (!member->isString()) {
        return std::string("\"") + key + "\" is " + kindOf(*member) + ", not a number";
    }
    std::string const text = member->asString();
    char* end = nullptr;
    // strtod sets errno on a range error but does not reset it on success, so a value left by an
    // earlier call would make a good number look out of range.
    errno = 0;
    double const value = std::strtod(text.c_str(), &end);
    // Steps over trailing blanks and tabs so that they do not count as leftover text: "200000.5 "
    // is accepted, while "12abc" stops at the "a" and is refused.
    while (end != nullptr && (*end == ' ' || *end == '\t')) {
        ++end;
    }
    if (text.empty() || end == text.c_str() || end == nullptr || *end != '\0') {
        // Quotes at most 32 bytes of the text, which bounds the length of the reason however long
        // the member is.
        return std::string("\"") + key + "\" \"" + text.substr(0, 32) + "\" is not a number";
    }
    // "1e999" is well-formed but overflows a double: strtod returns infinity and sets ERANGE.
    if (!std::isfinite(value) || errno == ERANGE) {
        return std::string("\"") + key + "\" \"" + text.substr(0, 32) + "\" is not finite";
    }
    return {};
}

// Why a panorama object names no panorama the view can show: its id, its
// position (EPSG:5181 text or number, and on the globe once converted) and
// its image path; empty when it can be shown.
std::string panoramaRefusal(Json::Value const& street, panorama::data::WayscopeResult const& read) {
    // The first failing member decides the reason, in the order id, img_path, wtmx, wtmy. The raw
    // members are judged before the converted position, so a missing coordinate is reported by
    // name and not as a place off the globe.
    for (const char* key : {"id", "img_path"}) {
        if (auto reason = textRefusal(street, key); !reason.empty()) {
            return reason;
        }
    }
    for (const char* key : {"wtmx", "wtmy"}) {
        if (auto reason = coordinateRefusal(street, key); !reason.empty()) {
            return reason;
        }
    }
    auto const position = read.getPosition();
    // EPSG:3857 covers latitudes up to about 85°: past them, and for photo
    // positions so far out that the conversion overflows, there is no place.
    constexpr double kMercatorEdge = 20037508.342789244;
    // The finite tests are not covered by the edge tests: a NaN compares false with everything and
    // would slip past both of them.
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || std::abs(position.x) > kMercatorEdge ||
        std::abs(position.y) > kMercatorEdge) {
        // The longest %g output is 13 characters, as in -1.79769e+308, so the message needs at
        // most 63 characters and fits. It shows the photo position, not the converted one tested
        // above.
        char text[96];
        std::snprintf(text, sizeof(text), "\"wtmx\", \"wtmy\" (%g, %g) lie off the globe", read.getPhotoX(),
                      read.getPhotoY());
        return text;
    }
    return {};
}

}  // namespace

// Both records are dereferenced here, so neither pointer may be null. Their codes are set once
// because read() hands out these same two objects again and again.
WayscopeDocumentTypeReaderBase::WayscopeDocumentTypeReaderBase(
    content::ContentType const& contentType, view::IRenderView* view,
    std::shared_ptr<panorama::data::PanoramaResultBase> const& nullData,
    std::shared_ptr<panorama::data::PanoramaResultBase> const& emptyData)
    : content::reader::TypeReaderBase(contentType), _view(view), _nullData(nullData), _emptyData(emptyData) {
    nullData->setErrorCode(kResultEmpty);
    emptyData->setErrorCode(kResultNoPanorama);
}

// Every path past the callback test answers once, before read() returns. The checks run from the
// outside in, and each one relies on those before it.
void WayscopeDocumentTypeReaderBase::read(std::shared_ptr<base::container::ByteArray> const& bytes,
                                          std::shared_ptr<base::command::ICommand> const&,
                                          std::shared_ptr<Callback> const& callback) {
    if (!callback || !*callback) {
        return;
    }
    // A single byte counts as an empty body too, so a lone newline gives kResultEmpty and not
    // kResultNotJson.
    if (!bytes || bytes->getLength() <= 1) {
        _answer(*callback, kResultEmpty, _nullData);
        return;
    }
    Json::Value root;
    std::string reason;
    if (!content::reader::ParseJsonText(*bytes, root, &reason)) {
        common::log2Error(common::kTagCore, "panorama document %s refused: %s",
                          _option ? _option->uri.getUri().c_str() : "", reason.c_str());
        _answer(*callback, kResultNotJson, _getInvalidJsonData());
        return;
    }
    // Drops the reason of an earlier document, so that a reason found after _makeResult can only
    // come from this one.
    _refusal.clear();
    Json::Value const* streetView = wayscopeMember(root, "street_view");
    Json::Value const* count = streetView != nullptr ? wayscopeMember(*streetView, "cnt") : nullptr;
    // A count that is an array or an object has no text: no count at all.
    if (streetView == nullptr || !streetView->isObject()) {
        _answerNoPanorama(*callback, streetView == nullptr ? "\"street_view\" is missing"
                                                           : std::string("\"street_view\" is not an object"));
        return;
    }
    if (count == nullptr || count->isArray() || count->isObject()) {
        _answerNoPanorama(*callback, count == nullptr ? std::string("\"cnt\" is missing")
                                                      : std::string("\"cnt\" is ") + kindOf(*count));
        return;
    }
    // Compared as text so that the number 0 and the string "0" are treated alike. Arrays and
    // objects were turned away above because asString throws on them.
    if (count->asString() == "0") {
        _answerNoPanorama(*callback, "\"cnt\" is 0: the answer holds no panorama");
        return;
    }
    // A null result means there is no panorama to show; _makeResult may have left the reason in
    // _refusal, and a general one stands in if it did not.
    auto result = _makeResult(*streetView);
    if (!result) {
        _answerNoPanorama(*callback, _refusal.empty() ? std::string("no panorama") : _refusal);
        return;
    }
    result->setErrorCode(kResultOk);
    _answer(*callback, kResultOk, result);
}

// Has two outcomes. A reader that accepts empty answers reports kResultNoPanorama with the empty
// record, and the given reason is not used; one that refuses them keeps the reason and reports
// kResultRefused. The reason is stored before the callback runs, so it is already in place for
// whoever is called.
void WayscopeDocumentTypeReaderBase::_answerNoPanorama(Callback const& callback, std::string const& reason) {
    if (!_refusesEmptyAnswer()) {
        _answer(callback, kResultNoPanorama, _emptyData);
        return;
    }
    // One line: the content manager's for the refused body, which names
    // the address and this reason.
    _refusal = reason;
    _answer(callback, kResultRefused, _nullData);
}

// The code is stored first so that it is current while the callback runs. It can differ from the
// record's own error code: a refused answer has kResultRefused here but carries the null record,
// which was marked kResultEmpty.
void WayscopeDocumentTypeReaderBase::_answer(Callback const& callback, int code, Record const& record) {
    _resultCode = code;
    callback(record);
}

void WayscopeDocumentTypeReaderBase::release() {
    content::reader::TypeReaderBase::release();
    _nullData.reset();
    _view = nullptr;
}

// Two separate records are made because the base constructor marks each with a different error
// code.
WayscopeDocumentTypeReader::WayscopeDocumentTypeReader(view::IRenderView* view)
    : WayscopeDocumentTypeReaderBase(kContentType, view, std::make_shared<panorama::data::WayscopeResult>(),
                                     std::make_shared<panorama::data::WayscopeResult>()) {}

std::shared_ptr<panorama::data::PanoramaResultBase> WayscopeDocumentTypeReader::_makeResult(
    Json::Value const& streetView) {
    Json::Value const* street = wayscopeMember(streetView, "street");
    // A "street" that is no object holds no panorama.
    if (street == nullptr || !street->isObject()) {
        _refusal = street == nullptr ? std::string("\"street\" is missing")
                                     : std::string("\"street\" is ") + kindOf(*street) + ", not an object";
        return nullptr;
    }
    auto result = std::make_shared<panorama::data::WayscopeResult>();
    result->updateWithJsonValue(*street);
    // The record is filled before it is judged because the globe test needs its converted
    // position. A refused record is dropped, and the null return makes read() answer that there is
    // no panorama.
    if (auto reason = panoramaRefusal(*street, *result); !reason.empty()) {
        _refusal = std::move(reason);
        return nullptr;
    }
    return result;
}

WayscopeRangeSearchDocumentTypeReader::WayscopeRangeSearchDocumentTypeReader(view::IRenderView* view)
    : WayscopeDocumentTypeReaderBase(kContentType, view,
                                     std::make_shared<panorama::data::WayscopeRangeSearchResult>(),
                                     std::make_shared<panorama::data::WayscopeRangeSearchResult>()) {}

// Takes the whole "street_view" object, not a member of it, and does not return null: once read()
// has accepted the count, the answer is kResultOk whatever the list holds.
std::shared_ptr<panorama::data::PanoramaResultBase> WayscopeRangeSearchDocumentTypeReader::_makeResult(
    Json::Value const& streetView) {
    auto result = std::make_shared<panorama::data::WayscopeRangeSearchResult>();
    result->updateWithJsonValue(streetView);
    return result;
}

}  // namespace varmo::app::config::reader
