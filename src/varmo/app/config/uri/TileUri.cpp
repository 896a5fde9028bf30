#include "varmo/app/config/uri/TileUri.h"

namespace varmo::app::config::uri {

void TileUriBase::setData(UriData const& data) {
    _data = data;
    _updateUri();
}

void TileUri::_updateUri() {
    auto spread = SpreadHosts(_data);
    _funcData->templates = std::move(spread.templates);
    _funcData->searchOffset = spread.searchOffset;
    _funcData->suffix.clear();
}

void LabelTileUri::_updateUri() {
    // Built in a local: GCC 12 reports a false -Wrestrict on assigning a
    // conditional literal to the member string.
    std::string suffix;
    if (_data.url.find('?') == std::string::npos) suffix.push_back('?');
    suffix.append(_h ? "&h=true" : "&h=false");
    suffix.append("&language=").append(_language);
    // Replaced, not appended: every rebuild (a new language after each
    // style load) would otherwise grow the list by one more copy.
    _funcData->templates.assign(1, _data.url);
    _funcData->suffix = std::move(suffix);
}

void LabelTileUri::setLanguage(std::string const& language) {
    _language = language;
    _updateUri();
}

void RequestUri::setData(UriData const& data) {
    _data = data;
    _updateUri();
}

void RequestUri::_updateUri() {
    auto spread = SpreadHosts(_data);
    _funcData->templates = std::move(spread.templates);
    _funcData->searchOffset = spread.searchOffset;
    _funcData->parameters.clear();
}

}  // namespace varmo::app::config::uri
