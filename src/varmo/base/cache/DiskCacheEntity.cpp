#include "varmo/base/cache/DiskCacheEntity.h"

namespace varmo::base::cache {

std::string trim(std::string const& text) {
    static constexpr char kBlanks[] = "\t\n\r";
    std::size_t const first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) {
        return std::string();
    }
    std::size_t const last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

void DiskCacheEntity::setResponseHeaders(std::string const& text) {
    if (text.empty()) {
        return;
    }
    auto headers = std::make_shared<ResponseHeaders>();
    std::size_t start = 0;
    // Text after the last line feed is not a complete line and is dropped.
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        std::size_t const colon = text.find(':', start);
        // A line without a colon names nothing: skip it.
        if (colon < end) {
            std::string name = trim(text.substr(start, colon - start));
            auto value = std::make_shared<std::string>(trim(text.substr(colon + 1, end - colon)));
            (*headers)[std::move(name)] = std::move(value);
        }
        start = end + 1;
    }
    _responseHeaders = std::move(headers);
}

std::shared_ptr<std::string> DiskCacheEntity::getResponseHeaderString() const {
    auto text = std::make_shared<std::string>();
    if (!_responseHeaders) {
        return text;
    }
    for (auto const& [name, value] : *_responseHeaders) {
        if (name.empty() || !value || value->empty()) {
            continue;
        }
        text->append(name).append(": ").append(*value).append("\r\n");
    }
    return text;
}

bool DiskCacheEntity::isValid() const { return !_key.empty() && _data && _data->getLength() != 0; }

DiskCacheEntityList::DiskCacheEntityList() : _entities(std::make_shared<Entities>()) {}

DiskCacheEntityList::~DiskCacheEntityList() {
    // The entities go with the list, even where the sequence is still shared.
    if (_entities) {
        _entities->clear();
    }
    _entities.reset();
}

}  // namespace varmo::base::cache
