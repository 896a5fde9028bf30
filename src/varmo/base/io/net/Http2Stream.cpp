#include "varmo/base/io/net/Http2Stream.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "varmo/base/cache/DiskCache.h"
#include "varmo/base/compression/Zip.h"
#include "varmo/base/io/net/TransferFailures.h"
#include "varmo/common/Log.h"
#include "varmo/common/StringUtils.h"

namespace varmo::base::io::net {

using common::StringUtils;
using container::ByteArray;

namespace {

std::mutex& caFileLock() {
    static std::mutex lock;
    return lock;
}

std::string& caFilePath() {
    static std::string& path = *new std::string();
    return path;
}

// Bumped by every SetCaFile: a pooled handle set up under an older value
// must be set up again.
std::atomic<std::uintptr_t>& caGeneration() {
    static std::atomic<std::uintptr_t> generation{1};
    return generation;
}

// Without a Content-Length the body grows from this block, doubling.
constexpr std::size_t kBodyFirstBlock = 16u << 10;
// An announced length sizes the first block only up to this much: the
// announcement is the server's word, and reserving all of it up front would
// let a few lying responses take gigabytes of memory. A body that passes it
// moves once into pages set aside for the whole cap (GrowingBlock), made
// usable a step at a time as bytes arrive: copying a large body at every
// doubling held the old block and the new one together, and the last
// doubling could leave it near twice its size, or cost another copy to trim.
constexpr std::size_t kBodyPresizeLimit = 1u << 20;
constexpr std::size_t kBodyPageStep = 1u << 20;

// Only addresses of these schemes are fetched, also after a redirect: a
// document that names file:// or another protocol must not make the
// client read a local file or speak that protocol.
constexpr char kAllowedProtocols[] = "http,https";

std::atomic<std::size_t>& bodiesInFlight() {
    static std::atomic<std::size_t> bytes{0};
    return bytes;
}

// "Wed, 21 Oct 2015 07:28:00 GMT" for seconds since 1970 (UTC).
std::string formatHttpDate(std::int64_t seconds) {
    auto const value = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (gmtime_r(&value, &parts) == nullptr) {
        return std::string();
    }
    static constexpr char const* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr char const* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[40];
    int const n = std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[parts.tm_wday % 7],
                                parts.tm_mday, kMonths[parts.tm_mon % 12], parts.tm_year + 1900, parts.tm_hour,
                                parts.tm_min, parts.tm_sec);
    return n > 0 && static_cast<std::size_t>(n) < sizeof text ? std::string(text, static_cast<std::size_t>(n))
                                                              : std::string();
}

// An entity tag goes back to the server in a request header: only visible
// ASCII (and blanks) of a sane length, so a hostile value cannot add a
// header line of its own.
bool isSendableTag(std::string_view tag) {
    if (tag.empty() || tag.size() > 256) {
        return false;
    }
    return std::all_of(tag.begin(), tag.end(), [](char c) {
        auto const u = static_cast<unsigned char>(c);
        return u == ' ' || u == '\t' || (u > 0x20 && u < 0x7F);
    });
}

std::string trimmed(std::string_view text) {
    static constexpr char kBlanks[] = " \t\r\n";
    std::size_t const first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return std::string();
    }
    std::size_t const last = text.find_last_not_of(kBlanks);
    return std::string(text.substr(first, last - first + 1));
}

bool isExaminedName(std::size_t length) { return length == 13 || length == 4; }

std::string headerValue(std::string_view line, std::size_t colon) {
    // The colon is taken to be followed by one blank.
    return colon + 2 <= line.size() ? std::string(line.substr(colon + 2)) : std::string();
}

template <std::size_t N>
bool nameIs(std::string_view line, char const (&lower)[N]) {
    if (line.size() < N - 1) {
        return false;
    }
    for (std::size_t i = 0; i + 1 < N; ++i) {
        if (std::tolower(static_cast<unsigned char>(line[i])) != lower[i]) {
            return false;
        }
    }
    return true;
}

int twoDigits(char const* at) {
    if (at[0] < '0' || at[0] > '9' || at[1] < '0' || at[1] > '9') {
        return -1;
    }
    return (at[0] - '0') * 10 + (at[1] - '0');
}

// Days from 1970-01-01 to the given proleptic Gregorian date; linear in the
// day, so an out-of-month day rolls over as timegm rolls it.
std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    std::int64_t const era = (year >= 0 ? year : year - 399) / 400;
    std::int64_t const yearOfEra = year - era * 400;
    std::int64_t const dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    std::int64_t const dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The date as every server writes it ("Wed, 21 Oct 2015 07:28:00", what
// follows ignored) read without strptime, which costs a locale walk per
// header; false for any other spelling, which then takes the general road
// with the same result.
bool parseCanonicalDate(std::string_view value, std::int64_t* seconds) {
    static constexpr char kDays[] = "MonTueWedThuFriSatSun";
    static constexpr char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    if (value.size() < 25 || value[3] != ',' || value[4] != ' ' || value[7] != ' ' || value[11] != ' ' ||
        value[16] != ' ' || value[19] != ':' || value[22] != ':') {
        return false;
    }
    bool knownDay = false;
    for (std::size_t d = 0; d < 7 && !knownDay; ++d) {
        knownDay = value.compare(0, 3, kDays + 3 * d, 3) == 0;
    }
    int month = 0;
    for (int m = 0; m < 12 && month == 0; ++m) {
        month = value.compare(8, 3, kMonths + 3 * m, 3) == 0 ? m + 1 : 0;
    }
    int const day = twoDigits(value.data() + 5);
    int const century = twoDigits(value.data() + 12);
    int const yearInCentury = twoDigits(value.data() + 14);
    int const hour = twoDigits(value.data() + 17);
    int const minute = twoDigits(value.data() + 20);
    int const second = twoDigits(value.data() + 23);
    // Ranges strptime accepts; anything else is left to it.
    if (!knownDay || month == 0 || day < 1 || day > 31 || century < 0 || yearInCentury < 0 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 61) {
        return false;
    }
    *seconds = daysFromCivil(century * 100 + yearInCentury, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return true;
}

// HTTP dates are UTC, and so are the cache's seconds; 0 when unreadable.
std::int64_t parseHttpDate(std::string_view line, std::size_t colon) {
    std::int64_t parsed = 0;
    if (colon + 2 <= line.size() && parseCanonicalDate(line.substr(colon + 2), &parsed)) {
        return parsed;
    }
    std::string value = headerValue(line, colon);
    StringUtils::ReplaceAll(&value, " GMT", "");
    std::tm parts{};
    if (strptime(value.c_str(), "%a, %d %b %Y %H:%M:%S", &parts) != nullptr) {
        parsed = static_cast<std::int64_t>(timegm(&parts));
    }
    return parsed;
}

bool isSuccessStatus(long status) {
    return status >= 200 && status <= 299;
}

constexpr long kNotModified = 304;

}  // namespace

Http2Stream::Http2Stream(void* handle, std::shared_ptr<cache::DiskCache> diskCache)
    : _handle(handle), _diskCache(std::move(diskCache)) {}

Http2Stream::~Http2Stream() { _dropBody(); }

void Http2Stream::HeaderListDeleter::operator()(void* list) const {
    curl_slist_free_all(static_cast<curl_slist*>(list));
}

std::size_t Http2Stream::BodyBytesInFlight() { return bodiesInFlight().load(); }

void Http2Stream::SetCaFile(std::string const& path) {
    std::lock_guard<std::mutex> guard(caFileLock());
    caFilePath() = path;
    caGeneration().fetch_add(1);
}

std::string Http2Stream::GetCaFile() {
    std::lock_guard<std::mutex> guard(caFileLock());
    return caFilePath();
}

void Http2Stream::initialize() {
    _emptyBytes = std::make_shared<ByteArray>(0u);
    _state = Idle;
}

void Http2Stream::request(RequestParam const& param, int connectTimeoutMs) {
    _uri = param.uri;
    if (_uri.getScheme() != UriScheme::HTTP && _uri.getScheme() != UriScheme::HTTPS) {
        // libcurl refuses it before any I/O (the protocol settings below);
        // the transfer then fails like any other.
        common::log2Error(common::kTagCore, "address refused, only http and https are fetched: %s",
                          _uri.getUri().c_str());
    }
    _initSocket();
    _diskCacheItem = param.diskCacheItem ? param.diskCacheItem : std::make_shared<cache::DiskCacheItem>();
    _cacheType = param.cacheType;
    _callback = param.callback;
    _requestTimeout = param.requestTimeout;
    _connectTimeout = connectTimeoutMs;
    _retryCount = 0;
    _timedOut = false;
    _maxBody = param.maxBodyBytes > 0 ? std::min<std::size_t>(param.maxBodyBytes, kMaxBodyBytes) : kMaxBodyBytes;
    // Stale until the response says how long it stays fresh.
    _diskCacheItem->maxage = 0;
    _doRequest();
}

void Http2Stream::retry(int connectTimeoutMs) {
    curl_easy_reset(_handle);
    _state = Idle;
    ++_retryCount;
    _connectTimeout = connectTimeoutMs;
    _initSocket();
    _doRequest();
}

void Http2Stream::done() {
    if (_state == Requesting) {
        _endContent();
    }
}

void Http2Stream::cancel() {
    _doCancel();
}

void Http2Stream::release() {
    _closeStream();
}

void Http2Stream::_initSocket() {
    CURL* const h = _handle;
    // A pooled handle keeps the options that are the same for every transfer
    // (its private word records the CA generation they were set under), so
    // only a fresh, reset or outdated handle is set up in full.
    std::uintptr_t const generation = caGeneration().load();
    char* tag = nullptr;
    curl_easy_getinfo(h, CURLINFO_PRIVATE, &tag);
    if (reinterpret_cast<std::uintptr_t>(tag) != generation) {
        curl_easy_reset(h);
        curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2_0));
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
        curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
        // The transfers run on io threads among others: libcurl must not
        // install signal handlers (and restore them) around its work.
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
        // Every peer is verified: tiles, styles and fonts from an unchecked
        // peer could be anyone's, and fonts go on to the font parser.
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        std::string const caFile = GetCaFile();
        if (!caFile.empty()) {
            curl_easy_setopt(h, CURLOPT_CAINFO, caFile.c_str());
        }
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Http2Stream::_HeaderFunction);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Http2Stream::_WriteCallback);
        curl_easy_setopt(h, CURLOPT_PRIVATE, reinterpret_cast<char*>(generation));
    }
    // Waiting for a multiplexable connection only pays where TLS tells at
    // connect time whether HTTP/2 was agreed. On a cleartext address the
    // answer comes only with a whole response, so every other transfer to the
    // host would wait for the first one to end.
    curl_easy_setopt(h, CURLOPT_PIPEWAIT, _uri.getScheme() == UriScheme::HTTPS ? 1L : 0L);
    _errorBuffer[0] = '\0';
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, _errorBuffer);
    _dropBody();
}

void Http2Stream::_setConditionalHeaders() {
    // A pooled handle may carry the list of an earlier stream: always set.
    curl_slist* list = nullptr;
    auto const& entry = *_diskCacheItem;
    if (entry.data && entry.data->getLength() > 0) {
        if (entry.ctime > 0) {
            std::string const date = formatHttpDate(entry.ctime);
            if (!date.empty()) {
                list = curl_slist_append(list, ("If-Modified-Since: " + date).c_str());
            }
        }
        if (isSendableTag(entry.etag)) {
            if (curl_slist* const grown = curl_slist_append(list, ("If-None-Match: " + entry.etag).c_str())) {
                list = grown;
            }
        }
    }
    _requestHeaders.reset(list);
    curl_easy_setopt(_handle, CURLOPT_HTTPHEADER, list);
}

void Http2Stream::_doRequest() {
    CURL* const h = _handle;
    curl_easy_setopt(h, CURLOPT_URL, _uri.getUri().c_str());
    // No limit on the whole transfer: a large body on a slow line may take
    // far longer than the request's time-out and still be arriving. The
    // connector gives up a transfer that receives nothing for that long.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 0L);
    curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, static_cast<long>(_connectionIdleLimit / 1000));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(_connectTimeout));
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    _bodyBytes = 0;
    _bodyCount = 0;
    _headerCount = 0;
    _maxAgeSeen = false;
    _lastModifiedSeen = false;
    _etag.clear();
    _setConditionalHeaders();
    _lastProgress = std::chrono::steady_clock::now();
    _state = Requesting;
}

std::size_t Http2Stream::_HeaderFunction(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<Http2Stream*>(user);
    std::size_t const n = size * count;
    if (self->_state == Canceled) {
        return 0;
    }
    self->_lastProgress = std::chrono::steady_clock::now();
    // Only names of 13 characters are examined; every other line (the
    // status line, most headers) is counted without being copied.
    auto const* colon = static_cast<char const*>(std::memchr(data, ':', n));
    std::size_t const nameLength = colon == nullptr ? n : static_cast<std::size_t>(colon - data);
    if (!isExaminedName(nameLength)) {
        self->_headerCount += static_cast<std::int32_t>(n);
        return n;
    }
    try {
        // Headers of an error response say nothing about the cached copy; a
        // 304's renew it.
        long status = 0;
        curl_easy_getinfo(self->_handle, CURLINFO_RESPONSE_CODE, &status);
        if ((isSuccessStatus(status) || status == kNotModified) && !self->_readHeader(std::string_view(data, n))) {
            return 0;
        }
        self->_headerCount += static_cast<std::int32_t>(n);
        return n;
    } catch (std::exception const& e) {
        common::log2Error(common::kTagCore, "header handling failed: %s", e.what());
        return 0;
    }
}

bool Http2Stream::handle_read_headers(std::string& line) {
    std::size_t const colon = line.find(':');
    std::size_t const nameLength = colon == std::string::npos ? line.size() : colon;
    if (!isExaminedName(nameLength)) {
        return true;
    }
    std::transform(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(nameLength), line.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return _readHeader(line);
}

bool Http2Stream::_readHeader(std::string_view line) {
    std::size_t const colon = line.find(':');
    std::size_t const nameLength = colon == std::string_view::npos ? line.size() : colon;
    if (!isExaminedName(nameLength)) {
        return true;
    }
    if (nameLength == 4) {
        if (nameIs(line, "etag") && colon != std::string_view::npos) {
            _etag = trimmed(line.substr(colon + 1));
        }
        return true;
    }
    if (nameIs(line, "last-modified")) {
        std::int64_t const parsed = colon == std::string_view::npos ? 0 : parseHttpDate(line, colon);
        // An unchanged date proves nothing about the bytes held: only the
        // server's 304 to a conditional request confirms them.
        _diskCacheItem->ctime = parsed == 0 ? -1 : parsed;
        _lastModifiedSeen = true;
        return true;
    }
    if (nameIs(line, "cache-control")) {
        if (colon == std::string_view::npos) {
            return true;
        }
        std::vector<std::string> pieces;
        StringUtils::Tokenize(&pieces, headerValue(line, colon), ",");
        for (auto const& piece : pieces) {
            if (piece.find("no-cache") != std::string::npos || piece.find("no-store") != std::string::npos) {
                // Stored, but asked about again before every use.
                _diskCacheItem->maxage = 0;
                _maxAgeSeen = true;
                continue;
            }
            if (piece.find("max-age") == std::string::npos) {
                continue;
            }
            std::size_t const equals = piece.find('=');
            std::string const number = equals == std::string::npos ? piece : piece.substr(equals + 1);
            // Saturating conversion: a hostile lifetime cannot overflow.
            _diskCacheItem->maxage = StringUtils::ToInt64(number);
            _maxAgeSeen = true;
        }
    }
    return true;
}

std::size_t Http2Stream::_WriteCallback(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<Http2Stream*>(user);
    std::size_t const n = size * count;
    if (n == 0 || self->_state == Canceled) {
        return 0;
    }
    self->_lastProgress = std::chrono::steady_clock::now();
    return self->_appendBody(data, n) ? n : 0;
}

bool Http2Stream::_appendBody(char const* data, std::size_t n) {
    // The bytes arrive inflated when the server compressed the transfer: the
    // cap stops a small compressed body while it inflates.
    if (n > _maxBody - std::min(_bodyBytes, _maxBody)) {
        // Told of by whoever asked (the content manager: once per layer,
        // level and kind), as other failures are.
        std::string detail = "response body over " + std::to_string(_maxBody) + " bytes refused";
        common::log2Info(common::kTagCore, "%s: %s", detail.c_str(), _uri.getUri().c_str());
        TransferFailures::record(_uri.getUri(), {TransferFailureKind::BodyTooLarge, 0, std::move(detail), -1});
        return false;
    }
    std::size_t const needed = _bodyBytes + n;
    if (needed > _bodyCapacity && !_growBody(needed)) {
        return false;
    }
    std::memcpy(_bodyBegin() + _bodyBytes, data, n);
    _bodyBytes = needed;
    return true;
}

bool Http2Stream::_growBody(std::size_t needed) {
    bool const paged = _bigBody.reserved() || needed > kBodyPresizeLimit;
    std::size_t capacity = 0;
    if (paged) {
        capacity = std::min((needed + kBodyPageStep - 1) / kBodyPageStep * kBodyPageStep, _maxBody);
    } else {
        capacity = std::max(_bodyCapacity * 2, kBodyFirstBlock);
        curl_off_t announced = -1;
        curl_easy_getinfo(_handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced > 0) {
            auto const declared = static_cast<std::size_t>(std::min<curl_off_t>(announced, kMaxBodyBytes));
            if (_bodyCapacity == 0) {
                // A body of the announced length fills its block exactly, so
                // the block becomes the delivered array without a copy. A
                // length that lies short only makes the block grow.
                capacity = declared;
            } else if (declared >= needed) {
                // The last doubling stops at the announced length.
                capacity = std::min(capacity, declared);
            }
        }
        capacity = std::min({std::max(capacity, needed), kBodyPresizeLimit, _maxBody});
    }
    std::size_t const more = capacity - _bodyCapacity;
    if (bodiesInFlight().fetch_add(more) + more > kMaxBodyBytesInFlight) {
        bodiesInFlight().fetch_sub(more);
        common::log2Warn(common::kTagCore, "response body refused: bodies being received would hold over %zu bytes: %s",
                         kMaxBodyBytesInFlight, _uri.getUri().c_str());
        return false;
    }
    bool grown = false;
    if (!paged) {
        std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[capacity]);
        if (block) {
            if (_bodyBytes > 0) {
                std::memcpy(block.get(), _body.get(), _bodyBytes);
            }
            _body = std::move(block);
            grown = true;
        }
    } else if (_bigBody.reserved()) {
        grown = _bigBody.commit(capacity);
    } else if (_bigBody.reserve(_maxBody) && _bigBody.commit(capacity)) {
        if (_bodyBytes > 0) {
            std::memcpy(_bigBody.data(), _body.get(), _bodyBytes);
        }
        _body.reset();
        grown = true;
    } else {
        _bigBody.reset();
    }
    if (!grown) {
        bodiesInFlight().fetch_sub(more);
        common::log2Error(common::kTagCore, "no memory for a response body of %zu bytes", capacity);
        return false;
    }
    _bodyCapacity = capacity;
    return true;
}

void Http2Stream::_dropBody() {
    bodiesInFlight().fetch_sub(_bodyCapacity);
    _body.reset();
    _bigBody.reset();
    _bodyCapacity = 0;
}

std::int64_t Http2Stream::_freshnessLifetime() const {
    auto const& entry = *_diskCacheItem;
    if (_maxAgeSeen) {
        return std::max<std::int64_t>(entry.maxage, 0);
    }
    if (entry.ctime <= 0) {
        return 0;
    }
    std::int64_t const now = entry.requestTime > 0 ? entry.requestTime : static_cast<std::int64_t>(std::time(nullptr));
    // Content unchanged for long is likely to stay unchanged a while yet.
    return std::clamp<std::int64_t>((now - entry.ctime) / 10, 0, kMaxHeuristicLifetime);
}

std::shared_ptr<ByteArray> Http2Stream::_inflated(std::shared_ptr<ByteArray> const& bytes) const {
    if (!compression::Zip::CheckHeader(bytes.get())) {
        return bytes;
    }
    bytes->setPosition(0);
    auto inflated = compression::Zip::Uncompress(bytes.get(), static_cast<unsigned int>(_maxBody));
    inflated->setPosition(0);
    return inflated;
}

void Http2Stream::_endNotModified() {
    auto& entry = *_diskCacheItem;
    if (!entry.data || entry.data->getLength() == 0) {
        // Nothing was asked about: a 304 here is no content.
        common::log2Warn(common::kTagCore, "http status 304 without a cached copy for %s", _uri.getUri().c_str());
        _deliverFailure("download canceled");
        return;
    }
    std::int64_t const lifetime = _freshnessLifetime();
    entry.maxage = lifetime;
    entry.atime = entry.requestTime;
    if (!_etag.empty()) {
        entry.etag = _etag;
    }
    if (_diskCache && _cacheType != -1) {
        _diskCache->renewCache(_uri.getKey(), static_cast<long>(entry.requestTime), lifetime);
    }
    _statusCode = 2;
    TransferFailures::forget(_uri.getUri());
    auto info = std::make_shared<DownloaderInfo>();
    info->code = 2;
    info->message = "not modified";
    info->cached = true;
    _complete(_inflated(entry.data), info);
}

void Http2Stream::_endContent() {
    if (_state != Requesting) {
        return;
    }
    _state = Finished;
    long status = 0;
    curl_easy_getinfo(_handle, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(_handle, CURLINFO_HTTP_VERSION, &_httpVersion);
    if (status == kNotModified) {
        _endNotModified();
        return;
    }
    if (!isSuccessStatus(status)) {
        // An error page is no content: it must neither reach the reader nor
        // replace a good copy on disk.
        // A 404 is most often a tile the data does not have, and a layer's
        // other failing statuses come a tile at a time: the content manager
        // sums them up per layer, level and status.
        common::log2Info(common::kTagCore, "http status %ld for %s", status, _uri.getUri().c_str());
        TransferFailures::record(_uri.getUri(), {TransferFailureKind::HttpStatus, static_cast<int>(status),
                                                 "HTTP status " + std::to_string(status)});
        _dropBody();
        _deliverFailure("download canceled");
        return;
    }
    TransferFailures::forget(_uri.getUri());
    auto info = std::make_shared<DownloaderInfo>();
    if (_bodyBytes <= 7) {
        _dropBody();
        info->code = 404;
        info->message = "small size contents";
        _complete(_emptyBytes, info);
        return;
    }
    auto const length = static_cast<unsigned int>(_bodyBytes);
    std::shared_ptr<ByteArray> body;
    // The block becomes the array's own unless it is mostly slack; set-aside
    // pages always do, keeping none beyond the body's last page.
    if (_bigBody.reserved()) {
        body = _bigBody.release(length);
    } else if (_bodyCapacity - _bodyBytes <= _bodyBytes / 4) {
        body = std::make_shared<ByteArray>(_body.release(), length);
    } else {
        body = std::make_shared<ByteArray>(length);
        body->writeBuffer(_body.get(), length);
    }
    // Handed on: no longer a body being received.
    _dropBody();
    body->setPosition(0);
    // A compressed body is inflated under the same cap before anything of it
    // is kept: a bomb costs this request alone.
    std::shared_ptr<ByteArray> const content = _inflated(body);
    if (content != body && content->getLength() == 0) {
        common::log2Warn(common::kTagCore, "compressed body refused (corrupt or over %zu bytes inflated): %s",
                         _maxBody, _uri.getUri().c_str());
        _deliverFailure("download canceled");
        return;
    }
    auto& entry = *_diskCacheItem;
    // What the new body's response did not say does not carry over from the
    // copy it replaces.
    if (!_lastModifiedSeen) {
        entry.ctime = -1;
    }
    entry.etag = _etag;
    entry.maxage = _freshnessLifetime();
    if (_cacheType != -1) {
        entry.data = body;
        entry.atime = entry.requestTime;
        entry.type = static_cast<cache::DiskCacheType>(_cacheType);
        if (_diskCache) {
            _diskCache->addCache(_uri.getKey(), entry);
        }
    }
    info->code = 200;
    info->message = "success";
    _bodyCount = static_cast<std::int32_t>(body->getLength());
    _complete(content, info);
}

void Http2Stream::_doCancel() {
    if (_state != Requesting || !_callback) {
        return;
    }
    _state = Canceled;
    _deliverFailure("download canceled");
}

void Http2Stream::_deliverFailure(char const* message) {
    auto info = std::make_shared<DownloaderInfo>();
    info->code = 1;
    info->message = message;
    std::shared_ptr<ByteArray> bytes = _emptyBytes;
    info->timedOut = _timedOut;
    if (_diskCacheItem && _diskCacheItem->data) {
        _statusCode = 2;
        info->cached = true;
        bytes = _inflated(_diskCacheItem->data);
    } else {
        info->code = 404;
    }
    _complete(bytes, info);
}

void Http2Stream::_complete(std::shared_ptr<ByteArray> const& bytes,
                            std::shared_ptr<DownloaderInfo> const& info) {
    if (!_callback || !*_callback) {
        return;
    }
    // The callback runs on an io thread: nothing it throws may escape there.
    try {
        (*_callback)(bytes, info);
    } catch (std::exception const& e) {
        common::log2Error(common::kTagCore, "download callback failed: %s", e.what());
    } catch (...) {
        common::log2Error(common::kTagCore, "download callback failed");
    }
}

void Http2Stream::_closeStream() {
    if (_handle != nullptr) {
        // The handle goes back to the pool with its common options kept (see
        // _initSocket); nothing of this stream may stay reachable from it.
        curl_easy_setopt(_handle, CURLOPT_ERRORBUFFER, nullptr);
        curl_easy_setopt(_handle, CURLOPT_HEADERDATA, nullptr);
        curl_easy_setopt(_handle, CURLOPT_WRITEDATA, nullptr);
        curl_easy_setopt(_handle, CURLOPT_HTTPHEADER, nullptr);
    }
    _requestHeaders.reset();
    _callback.reset();
    _dropBody();
    _state = Idle;
}

}  // namespace varmo::base::io::net
